/*
 * Tests the JSON form of assessment profiles and how a profile is fitted to a track. The JSON
 * tests compare whole texts after a round trip and list inputs that must be refused. The
 * adaptation tests run one profile against small tracks built by note() and trackWith(), checking
 * which required notes and which chord overlap survive.
 */
#include "core/model/AssessmentProfileDefinition.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

// Left without its closing brace so that each test can append further keys or just close it.
const std::string minimalProfile =
    R"({"id":"p","mode":"perform","onsetToleranceBeats":0.25,"passAccuracy":0.8,)"
    R"("minimumTempoBPM":60,"maximumTempoBPM":120)";

TEST(AssessmentProfileJson, WritesOptionalKeysOnlyWhenPresent) {
    const auto bare = decodeJson<AssessmentProfileDefinition>(minimalProfile + "}");
    EXPECT_EQ(bare.mode, AssessmentMode::perform);
    // Comparing text, not fields, also fixes the key order and shows that no absent option is
    // written as null.
    EXPECT_EQ(encodeJson(bare), minimalProfile + "}");

    const std::string full = minimalProfile +
                             R"(,"releaseToleranceBeats":0.5,"velocityTolerance":20,)"
                             R"("chordPitchPolicy":"pitchClass","chordSpreadToleranceBeats":0.125,)"
                             R"("minimumChordOverlapBeats":0.5,"requiredNoteIDs":["b","a","b"],)"
                             R"("minimumReleaseAccuracy":0.75})";
    const auto profile = decodeJson<AssessmentProfileDefinition>(full);
    EXPECT_EQ(profile.velocityTolerance, 20);
    EXPECT_EQ(profile.chordPitchPolicy, ChordPitchPolicy::pitchClass);
    // Order and the repeated "b" must survive; the list is not treated as a set.
    EXPECT_EQ(profile.requiredNoteIDs, (std::vector<std::string>{"b", "a", "b"}));
    EXPECT_EQ(encodeJson(profile), full);

    // An empty list is a value, not an absence.
    const auto emptyList =
        decodeJson<AssessmentProfileDefinition>(minimalProfile + R"(,"requiredNoteIDs":[]})");
    EXPECT_EQ(emptyList.requiredNoteIDs, std::vector<std::string>{});
    EXPECT_FALSE(decodeJson<AssessmentProfileDefinition>(minimalProfile + R"(,"velocityTolerance":null})")
                     .velocityTolerance.has_value());
}

// In turn: a mode in the wrong case, a missing maximum tempo, a fraction where an integer belongs,
// a policy in the wrong case, and a string in place of a list.
TEST(AssessmentProfileJson, RefusesMalformedProfiles) {
    const std::string cases[] = {
        R"({"id":"p","mode":"Perform","onsetToleranceBeats":0.25,"passAccuracy":0.8,"minimumTempoBPM":60,"maximumTempoBPM":120})",
        R"({"id":"p","mode":"perform","onsetToleranceBeats":0.25,"passAccuracy":0.8,"minimumTempoBPM":60})",
        minimalProfile + R"(,"velocityTolerance":2.5})",
        minimalProfile + R"(,"chordPitchPolicy":"pitchclass"})",
        minimalProfile + R"(,"requiredNoteIDs":"a"})",
    };
    for (const auto& json : cases)
        EXPECT_THROW(decodeJson<AssessmentProfileDefinition>(json), DecodingError) << json;
}

// Every note has pitch 60, starts at beat 0 and lasts one beat, as these tests depend only on ID,
// part and chord group.
TrackNote note(std::string id, std::string part, std::optional<std::string> group = std::nullopt) {
    return {std::move(id), 60, 0, 1, std::move(part), std::move(group), {}, {}, {}, {}};
}

// One tempo of 120 and one 4/4 meter from beat 0; the sections, backing cues and panel actions
// stay empty.
TrackDefinition trackWith(std::vector<TrackNote> notes) {
    return {"t", {{0, 120}}, {{0, 4, 4}}, std::move(notes), {}, {}, {}};
}

TEST(AssessmentProfileAdaptation, KeepsOnlyRequiredNotesOfThePlayerPart) {
    AssessmentProfileDefinition profile = decodeJson<AssessmentProfileDefinition>(minimalProfile + "}");
    // Required IDs stay only if a player note bears them, in their original order and with
    // repeats. When none is left the result is no value, not an empty list, and an empty list
    // given at the start ends the same way. The part must match exactly, so "Player" does not
    // count.
    const struct {
        std::optional<std::vector<std::string>> required;
        std::vector<TrackNote> notes;
        std::optional<std::vector<std::string>> expected;
    } cases[] = {
        {std::vector<std::string>{"a", "b"},
         {note("b", "player"), note("c", "player")},
         std::vector<std::string>{"b"}},
        {std::vector<std::string>{"a", "b"}, {note("c", "player")}, std::nullopt},
        {std::vector<std::string>{"b", "a", "b"},
         {note("a", "player"), note("b", "player")},
         std::vector<std::string>{"b", "a", "b"}},
        {std::vector<std::string>{"a", "x"},
         {note("a", "backing"), note("x", "player")},
         std::vector<std::string>{"x"}},
        {std::vector<std::string>{"a"}, {note("a", "Player")}, std::nullopt},
        {std::vector<std::string>{}, {note("a", "player")}, std::nullopt},
        {std::nullopt, {note("a", "player")}, std::nullopt},
    };
    for (const auto& c : cases) {
        profile.requiredNoteIDs = c.required;
        EXPECT_EQ(profile.adaptedToTrack(trackWith(c.notes)).requiredNoteIDs, c.expected);
    }
}

TEST(AssessmentProfileAdaptation, KeepsChordOverlapOnlyWhenEveryPlayerGroupIsAChord) {
    // The groups interleave: g1 has notes 1 and 3, g2 has 2, 4 and 5, so members need not be
    // neighbours. Note 6 has no group and must not count as a chord of one.
    const std::vector<TrackNote> twoChords{note("1", "player", "g1"), note("2", "player", "g2"),
                                           note("3", "player", "g1"), note("4", "player", "g2"),
                                           note("5", "player", "g2"), note("6", "player")};
    std::vector<TrackNote> withSingle = twoChords;
    // A third group with a single player note is enough to lose the overlap.
    withSingle.push_back(note("7", "player", "g3"));
    std::vector<TrackNote> backingSingle = twoChords;
    // The same lone note in the backing part changes nothing, as only player groups are judged.
    backingSingle.push_back(note("7", "backing", "g3"));
    // The chord here is in the backing part alone, which leaves the player without any group. That
    // gives no value, as does the track without notes.
    const std::vector<TrackNote> backingChordsOnly{note("1", "backing", "g"), note("2", "backing", "g"),
                                                   note("3", "player")};
    const struct {
        std::vector<TrackNote> notes;
        std::optional<double> expected;
    } cases[] = {
        {twoChords, 0.5},     {withSingle, std::nullopt},
        {backingSingle, 0.5}, {backingChordsOnly, std::nullopt},
        {{}, std::nullopt},
    };

    // Every other optional tolerance and policy is set as well, so that the comparison below would
    // show one being dropped.
    AssessmentProfileDefinition profile = decodeJson<AssessmentProfileDefinition>(
        minimalProfile +
        R"(,"minimumChordOverlapBeats":0.5,"releaseToleranceBeats":0.25,"velocityTolerance":10,)"
        R"("chordPitchPolicy":"exactVoicing","chordSpreadToleranceBeats":0.1,"minimumReleaseAccuracy":0.9})");
    for (const auto& c : cases) {
        const auto adapted = profile.adaptedToTrack(trackWith(c.notes));
        EXPECT_EQ(adapted.minimumChordOverlapBeats, c.expected);
        // Nothing else is fitted to the track.
        AssessmentProfileDefinition expected = profile;
        expected.minimumChordOverlapBeats = c.expected;
        // Comparing the whole profile catches a change in any field, not just the overlap.
        EXPECT_EQ(adapted, expected);
    }

    // A track full of chords must not supply an overlap that the profile never had.
    profile.minimumChordOverlapBeats.reset();
    EXPECT_FALSE(profile.adaptedToTrack(trackWith(twoChords)).minimumChordOverlapBeats.has_value());
}

} // namespace
} // namespace tonemoor
