/*
 * Builds the keyboard's table of keys and converts between pitches and keys. The table is made
 * once, on the first call of keys(), from consecutive semitones starting at 48, so a key's
 * position in it equals its index. key() takes the octave and transpose offsets off a pitch and
 * uses what remains as that position. Names in the table come from the same noteName() that
 * callers can use for other pitches.
 */
#include "core/engine/a50/A50KeyMap.h"

#include "core/base/NumberText.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace tonemoor {

namespace {

constexpr int keyCount = 37;
constexpr int lowestDefaultPitch = 48;

constexpr std::array<std::string_view, 12> pitchClassNames{"C",  "C♯", "D",  "D♯", "E",  "F",
                                                           "F♯", "G",  "G♯", "A",  "A♯", "B"};

bool isBlackPitchClass(std::int64_t pitchClass) {
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

// Floor division and a remainder in 0…11, so names stay right below pitch 0. Neither can
// overflow: the divisor is a positive constant.
std::int64_t pitchClassOf(std::int64_t pitch) {
    const std::int64_t remainder = pitch % 12;
    return remainder < 0 ? remainder + 12 : remainder;
}
std::int64_t octaveGroupOf(std::int64_t pitch) {
    // Division truncates toward zero, so a negative pitch with a remainder needs one more taken
    // off: −1 gives 0 − 1 = −1, while −12 divides evenly and is −1 already.
    return pitch / 12 - (pitch % 12 < 0 ? 1 : 0);
}

} // namespace

std::string A50PhysicalKey::id() const {
    char text[32];
    std::snprintf(text, sizeof text, "key_%02d", index);
    return text;
}

const std::vector<A50PhysicalKey>& A50KeyMap::keys() {
    static const std::vector<A50PhysicalKey> table = [] {
        std::vector<A50PhysicalKey> result;
        result.reserve(keyCount);
        for (int index = 0; index < keyCount; ++index) {
            const int pitch = lowestDefaultPitch + index;
            result.push_back({index, pitch, noteName(pitch), isBlackPitchClass(pitch % 12)});
        }
        return result;
    }();
    return table;
}

std::optional<A50PhysicalKey> A50KeyMap::key(std::int64_t pitch, std::int64_t octaveShift,
                                             std::int64_t transpose) {
    std::int64_t octaveSemitones = 0;
    std::int64_t index = 0;
    // Solves pitch = 48 + index + 12 × octaveShift + transpose for the index. Pitch 61 with shift
    // 1 and transpose 0 leaves 61 − 12 − 0 − 48 = 1, the second key.
    if (__builtin_mul_overflow(octaveShift, std::int64_t{12}, &octaveSemitones) ||
        __builtin_sub_overflow(pitch, octaveSemitones, &index) ||
        __builtin_sub_overflow(index, transpose, &index) ||
        __builtin_sub_overflow(index, std::int64_t{lowestDefaultPitch}, &index))
        return std::nullopt;
    if (index < 0 || index >= keyCount)
        return std::nullopt;
    return keys()[static_cast<std::size_t>(index)];
}

std::string A50KeyMap::noteName(std::int64_t pitch) {
    std::string name(pitchClassNames[static_cast<std::size_t>(pitchClassOf(pitch))]);
    // Pitches 60 to 71 form group 5, and taking 1 off names their octave 4.
    name += integerText(octaveGroupOf(pitch) - 1);
    return name;
}

} // namespace tonemoor
