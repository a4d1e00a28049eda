/*
 * Turns an octave and a transpose setting into a semitone offset, the pitch of a key, texts and a
 * hash. create() checks the ranges, but the fields can also be set directly, so soundingPitch()
 * tests its own result instead of relying on them. semitoneOffset() is the shared step between the
 * settings and the pitch.
 */
#include "core/engine/a50/A50PanelMapping.h"

#include "core/base/NumberText.h"

#include <algorithm>

namespace tonemoor {

namespace {

constexpr std::int64_t keyCount = 37;
constexpr std::int64_t lowestDefaultPitch = 48;

std::string signedText(std::int64_t value) {
    std::string text = integerText(value);
    if (value > 0)
        text.insert(text.begin(), '+');
    return text;
}

} // namespace

std::optional<A50PanelMapping> A50PanelMapping::create(std::int64_t octaveShift,
                                                       std::int64_t transposeSemitones) {
    // Tested at full width before the casts, so a huge value cannot wrap into the range when
    // narrowed.
    if (octaveShift < -4 || octaveShift > 4 || transposeSemitones < -12 || transposeSemitones > 12)
        return std::nullopt;
    return A50PanelMapping{static_cast<int>(octaveShift), static_cast<int>(transposeSemitones)};
}

A50PanelMapping::Evidence A50PanelMapping::evidence() const {
    // Both fields must match: {1, 0} is in the list, while {1, 1} counts as calculated.
    return std::ranges::find(observedFixtures, *this) != observedFixtures.end() ? Evidence::observedFixture
                                                                                : Evidence::calculated;
}

// Widened so a mapping assembled field by field, outside the checked range, cannot overflow.
std::int64_t A50PanelMapping::semitoneOffset() const {
    return 12 * std::int64_t{octaveShift} + transposeSemitones;
}

std::optional<int> A50PanelMapping::soundingPitch(std::int64_t physicalIndex) const {
    if (physicalIndex < 0 || physicalIndex >= keyCount)
        return std::nullopt;
    // At octave 4 and transpose 12 the offset is 60, so index 19 sounds 48 + 19 + 60 = 127 and
    // index 20 has no pitch.
    const std::int64_t pitch = lowestDefaultPitch + physicalIndex + semitoneOffset();
    if (pitch < 0 || pitch > 127)
        return std::nullopt;
    return static_cast<int>(pitch);
}

std::string A50PanelMapping::label() const {
    const std::string octave = octaveShift == 0 ? "Default octave" : "Octave " + signedText(octaveShift);
    // Zero reads "00" and has no sign, while a positive value gets a plus, as in "Octave +1 ·
    // transpose +3".
    const std::string transpose = transposeSemitones == 0 ? "00" : signedText(transposeSemitones);
    return octave + " · transpose " + transpose;
}

std::string A50PanelMapping::id() const {
    return "octave:" + integerText(octaveShift) + ",transpose:" + integerText(transposeSemitones);
}

} // namespace tonemoor

std::size_t
std::hash<tonemoor::A50PanelMapping>::operator()(const tonemoor::A50PanelMapping& mapping) const noexcept {
    const std::size_t first = std::hash<int>{}(mapping.octaveShift);
    // A plain XOR of the two hashes would make {0, 1} and {1, 0} collide; the shifts and the
    // addition make the order of the fields count.
    return first ^ (std::hash<int>{}(mapping.transposeSemitones) + 0x9e3779b97f4a7c15ULL + (first << 6) +
                    (first >> 2));
}
