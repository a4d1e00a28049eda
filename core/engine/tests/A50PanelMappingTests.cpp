/*
 * Checks a panel setting, an octave shift plus a transpose, from its creation to the pitch each
 * key sounds under it. create() turns away values outside -4 to 4 and -12 to 12, while the fields
 * can also be filled in directly, so soundingPitch() has to cope with both. A50KeyMap::key()
 * undoes soundingPitch(), and one test runs that round trip over every valid setting. The rest
 * covers the texts, evidence and hash derived from the two fields.
 */
#include "core/engine/a50/A50KeyMap.h"
#include "core/engine/a50/A50PanelMapping.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace tonemoor {
namespace {

A50PanelMapping mapping(std::int64_t octave, std::int64_t transpose) {
    const auto created = A50PanelMapping::create(octave, transpose);
    EXPECT_TRUE(created.has_value()) << octave << " " << transpose;
    // EXPECT_TRUE does not stop the test, so a refused setting falls back to a default mapping
    // instead of reading an empty optional.
    return created.value_or(A50PanelMapping{});
}

TEST(A50PanelMapping, CreationKeepsToTheInstrumentsRanges) {
    EXPECT_EQ(A50PanelMapping::create(4, -12), (A50PanelMapping{4, -12}));
    EXPECT_EQ(A50PanelMapping::create(-4, 12), (A50PanelMapping{-4, 12}));
    // The arguments are 64-bit and the fields are int. 4294967296 is 2^32, which would narrow to a
    // valid octave 0, so the range check has to come before the cast.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    for (const auto& [octave, transpose] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {5, 0}, {-5, 0}, {0, 13}, {0, -13}, {huge, 0}, {0, -huge}, {4294967296, 0}})
        EXPECT_EQ(A50PanelMapping::create(octave, transpose), std::nullopt) << octave << " " << transpose;
}

// The pitch is 48 + index + 12 * octave + transpose. At octave 4 and transpose 12, key 19 gives 48
// + 19 + 48 + 12 = 127, the highest MIDI note, and key 20 gives none. The index is checked
// separately from the pitch: key -1 at that setting would compute to 107, a valid note on a key
// that does not exist.
TEST(A50PanelMapping, SoundingPitchStaysWithinKeysAndMIDIRange) {
    // octave, transpose, key index, pitch (-1: no pitch)
    const std::vector<std::tuple<int, int, std::int64_t, int>> cases{
        {0, 0, 0, 48},
        {1, 0, 0, 60},
        {0, 1, 36, 85},
        {0, 0, 36, 84},
        {4, 12, 36, -1},
        {4, 12, 0, 108},
        {4, 12, 19, 127},
        {4, 12, 20, -1},
        {-4, -12, 0, -1},
        {-4, -12, 12, 0},
        {-4, -12, 11, -1},
        {0, 0, 37, -1},
        {0, 0, -1, -1},
        {4, 12, -1, -1},
        {-4, -12, 37, -1},
        {0, 0, std::numeric_limits<std::int64_t>::min(), -1},
        {0, 0, std::numeric_limits<std::int64_t>::max(), -1},
    };
    for (const auto& [octave, transpose, index, pitch] : cases) {
        SCOPED_TRACE(testing::Message() << octave << " " << transpose << " key " << index);
        const auto sounding = mapping(octave, transpose).soundingPitch(index);
        if (pitch < 0)
            EXPECT_EQ(sounding, std::nullopt);
        else
            EXPECT_EQ(sounding, pitch);
    }
}

TEST(A50PanelMapping, KeyMapInvertsSoundingPitchForEveryValidSetting) {
    for (int octave = -4; octave <= 4; ++octave)
        for (int transpose = -12; transpose <= 12; ++transpose) {
            const A50PanelMapping m = mapping(octave, transpose);
            // Keys whose pitch falls outside MIDI range give no value and are skipped, since there
            // is nothing to invert.
            for (int index = 0; index < 37; ++index)
                if (const auto pitch = m.soundingPitch(index)) {
                    const auto key = A50KeyMap::key(*pitch, m.octaveShift, m.transposeSemitones);
                    // ASSERT rather than EXPECT, because the next line dereferences the optional.
                    ASSERT_TRUE(key);
                    EXPECT_EQ(key->index, index);
                }
        }
}

TEST(A50PanelMapping, FieldsAssembledOutsideTheRangesStaySafe) {
    // Aggregate initialisation bypasses create(), so no range has been applied to these fields.
    const A50PanelMapping wild{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
    // The sum is 13 * 2147483647 = 27917287411, too large for a 32-bit int, so the offset has to
    // be computed in 64 bits.
    EXPECT_EQ(wild.semitoneOffset(),
              12 * std::int64_t{std::numeric_limits<int>::max()} + std::numeric_limits<int>::max());
    EXPECT_EQ(wild.soundingPitch(0), std::nullopt);
    const A50PanelMapping low{std::numeric_limits<int>::min(), std::numeric_limits<int>::min()};
    EXPECT_EQ(low.soundingPitch(36), std::nullopt);
}

TEST(A50PanelMapping, EvidenceLabelAndID) {
    using E = A50PanelMapping::Evidence;
    // octave, transpose, evidence, label, id
    const std::vector<std::tuple<int, int, E, std::string, std::string>> cases{
        {0, 0, E::observedFixture, "Default octave · transpose 00", "octave:0,transpose:0"},
        {1, 0, E::observedFixture, "Octave +1 · transpose 00", "octave:1,transpose:0"},
        {0, 1, E::observedFixture, "Default octave · transpose +1", "octave:0,transpose:1"},
        {-1, 0, E::calculated, "Octave -1 · transpose 00", "octave:-1,transpose:0"},
        {0, -1, E::calculated, "Default octave · transpose -1", "octave:0,transpose:-1"},
        {1, 1, E::calculated, "Octave +1 · transpose +1", "octave:1,transpose:1"},
        {-2, -5, E::calculated, "Octave -2 · transpose -5", "octave:-2,transpose:-5"},
        {4, 12, E::calculated, "Octave +4 · transpose +12", "octave:4,transpose:12"},
    };
    // Only the three fixture settings count as observed; octave -1 or a mix of both shifts is
    // calculated. Labels show a plus sign for positive values and special wording for zero, while
    // IDs use plain integers.
    for (const auto& [octave, transpose, evidence, label, id] : cases) {
        SCOPED_TRACE(id);
        const A50PanelMapping m = mapping(octave, transpose);
        EXPECT_EQ(m.evidence(), evidence);
        EXPECT_EQ(m.label(), label);
        EXPECT_EQ(m.id(), id);
    }
    // The raw strings are checked literally in both directions, so renaming an enumerator's text
    // fails here.
    EXPECT_EQ(toRaw(E::observedFixture), "observedFixture");
    EXPECT_EQ(fromRaw<E>("calculated"), E::calculated);
}

TEST(A50PanelMapping, FixturesAndHashing) {
    EXPECT_EQ(A50PanelMapping::observedFixtures,
              (std::array<A50PanelMapping, 3>{A50PanelMapping{0, 0}, A50PanelMapping{1, 0},
                                              A50PanelMapping{0, 1}}));
    // The default has to stay first in the array, so its order matters as well as its contents.
    EXPECT_EQ(A50PanelMapping::defaultMapping, A50PanelMapping::observedFixtures[0]);
    std::unordered_set<A50PanelMapping> settings;
    for (int octave = -4; octave <= 4; ++octave)
        for (int transpose = -12; transpose <= 12; ++transpose)
            settings.insert(mapping(octave, transpose));
    // Nine octaves times 25 transposes must give 225 entries; settings that compared equal by
    // mistake would merge and lower the count.
    EXPECT_EQ(settings.size(), 9u * 25u);
    EXPECT_TRUE(settings.contains(A50PanelMapping::transposeUpFixture));
    // Field order matters: (1, 0) and (0, 1) are different settings.
    EXPECT_NE(std::hash<A50PanelMapping>{}(A50PanelMapping{1, 0}),
              std::hash<A50PanelMapping>{}(A50PanelMapping{0, 1}));
}

} // namespace
} // namespace tonemoor
