/*
 * Fixes the exact bytes and fingerprint of a track, the way tracks are read from JSON, and two
 * calculations on notes: chord grouping and the last written beat. A fingerprint is the SHA-256 of
 * the canonical JSON, so whatever alters those bytes alters the identity of a track. The frozen
 * text guards against change over time, while a second test holds the direct writer to the output
 * of the general codecs. The remaining tests settle what does not matter to the bytes, such as key
 * order in the source, and what does, such as note order.
 */
#include "core/model/TrackDefinition.h"

#include "core/base/ContentHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tonemoor {
namespace {

// The values are chosen so that optional fields occur both present and absent: the second note has
// no velocity or spelling, the bass note has only a spelling, and the second action has neither
// beat nor prerequisite. The frozen text and digest below depend on each value here.
TrackDefinition smallTrack() {
    TrackNote c4{"n1", 60, 0, 1, "player", "g1", 90, NoteHand::right, 1, "C"};
    TrackNote e4{"n2", 64, 0, 1, "player", "g1", std::nullopt, NoteHand::right, 3, std::nullopt};
    TrackNote bass{"b1",         48,           0.5,          1.5,          "backing",
                   std::nullopt, std::nullopt, std::nullopt, std::nullopt, "C"};
    return {"t1",
            {{0, 120}, {4, 90.5}},
            {{0, 4, 4}},
            {c4, e4, bass},
            {{"whole", 0, 8}},
            {{"cue1", "audio1", 0, 8, 0.25, 0.8}},
            {{"p1", "voice", 2.0, "007", "001", 1, A50ActionObservation::displayAndListen},
             {"p2", "tempo", std::nullopt, "90", std::nullopt, 0, A50ActionObservation::display}}};
}

// Imported-practice results and the panel-ready check store the fingerprint, so these
// bytes and their digest must never change.
TEST(TrackDefinitionJson, CanonicalBytesAndFingerprintAreFrozen) {
    // Keys are sorted at each level, lists keep their own order, absent fields leave no key, and
    // whole numbers have no decimal point, so 8.0 is written as 8.
    const std::string expected =
        R"({"backingAudio":[{"assetID":"audio1","durationBeats":8,"gain":0.8,"id":"cue1",)"
        R"("sourceOffsetSeconds":0.25,"startBeat":0}],"id":"t1",)"
        R"("meterMap":[{"denominator":4,"numerator":4,"startBeat":0}],)"
        R"("notes":[{"chordGroupID":"g1","durationBeats":1,"finger":1,"hand":"right","id":"n1",)"
        R"("part":"player","pitch":60,"spelling":"C","startBeat":0,"targetVelocity":90},)"
        R"({"chordGroupID":"g1","durationBeats":1,"finger":3,"hand":"right","id":"n2",)"
        R"("part":"player","pitch":64,"startBeat":0},)"
        R"({"durationBeats":1.5,"id":"b1","part":"backing","pitch":48,"spelling":"C","startBeat":0.5}],)"
        R"("panelActions":[{"beat":2,"controlID":"voice","id":"p1","leadBeats":1,)"
        R"("observation":"displayAndListen","prerequisiteValue":"001","targetValue":"007"},)"
        R"({"controlID":"tempo","id":"p2","leadBeats":0,"observation":"display","targetValue":"90"}],)"
        R"("sections":[{"endBeat":8,"id":"whole","startBeat":0}],)"
        R"("tempoMap":[{"bpm":120,"startBeat":0},{"bpm":90.5,"startBeat":4}]})";
    const TrackDefinition track = smallTrack();
    EXPECT_EQ(track.canonicalJSON(), expected);
    EXPECT_EQ(track.fingerprint(), "a0f905476811f4e9f96f5f88441e09f39578834452a32b4366822aa305ca3791");
    // The literal digest above catches a change in either the bytes or the hash; this line shows
    // that the hash is taken over exactly the canonical text.
    EXPECT_EQ(track.fingerprint(), ContentHash::sha256Hex(expected));
    EXPECT_EQ(decodeJson<TrackDefinition>(expected), track);
}

// The canonical bytes are written straight from the records; the codecs and the canonical
// writer are the reference they must agree with, for every optional field and awkward value.
TEST(TrackDefinitionJson, CanonicalBytesAgreeWithTheCanonicalWriterOfTheCodecs) {
    TrackDefinition track = smallTrack();
    // Covers characters that JSON must escape, a slash, which may be written either way, and
    // characters of two and four UTF-8 bytes.
    track.id = "quote \" backslash \\ control \x01 slash / \u00e9 \U0001F3B9";
    // Magnitudes this small and this large are where number writers tend to switch to exponents,
    // so two writers could easily differ.
    track.tempoMap.push_back({1e-7, 1.5e21});
    // Negative zero and a negative numerator are no sensible meter, but the writer does not judge
    // values. It only has to agree with the codecs on them.
    track.meterMap.push_back({-0.0, -3, 16});
    // The differing divisors mix the optional fields in many combinations. Note 1 has only a hand;
    // note 12 has group g4, velocity 12, the right hand and finger -12, but no spelling.
    for (int i = 0; i < 50; ++i) {
        TrackNote note;
        note.id = "midi_" + std::to_string(i);
        note.pitch = i;
        // Thirds have no exact binary or decimal form, so both writers must settle on the same
        // digits.
        note.startBeat = i / 3.0;
        note.durationBeats = 0.1 * i + 1e-9;
        note.part = i % 2 ? "player" : "backing";
        if (i % 3 == 0)
            note.chordGroupID = "g" + std::to_string(i / 3);
        if (i % 4 == 0)
            note.targetVelocity = i;
        if (i % 5 != 0)
            note.hand = i % 2 ? NoteHand::left : NoteHand::right;
        if (i % 6 == 0)
            note.finger = -i;
        if (i % 7 == 0)
            note.spelling = "B\u266d";
        track.notes.push_back(note);
    }
    // The end beat is 2^53 + 1, which a double cannot hold; it is stored as 9007199254740992. The
    // empty id checks that an empty text is still written.
    track.sections.push_back({"", 123456.789, 9007199254740993.0});
    EXPECT_EQ(track.canonicalJSON(), encodeJson(track, JsonStyle::canonical));
    // A default track and one with only an id check that empty lists come out the same from both
    // writers.
    for (const TrackDefinition& empty : {TrackDefinition{}, TrackDefinition{"e", {}, {}, {}, {}, {}, {}}})
        EXPECT_EQ(empty.canonicalJSON(), encodeJson(empty, JsonStyle::canonical));
}

TEST(TrackDefinitionJson, AbsentOrNullCueAndActionListsReadEmptyAndAreAlwaysWritten) {
    // The first round leaves both keys out and the second sets them to null. Both must yield the
    // same canonical text, and so the same fingerprint.
    for (const std::string extra : {"", R"(,"backingAudio":null,"panelActions":null)"}) {
        const std::string json =
            R"({"id":"t","tempoMap":[{"startBeat":0,"bpm":60}],"meterMap":[],"notes":[],"sections":[])" +
            extra + "}";
        const auto track = decodeJson<TrackDefinition>(json);
        EXPECT_TRUE(track.backingAudio.empty());
        EXPECT_TRUE(track.panelActions.empty());
        EXPECT_EQ(track.canonicalJSON(),
                  R"({"backingAudio":[],"id":"t","meterMap":[],"notes":[],)"
                  R"("panelActions":[],"sections":[],"tempoMap":[{"bpm":60,"startBeat":0}]})");
    }
}

TEST(TrackDefinitionJson, NoteWritesOptionalFieldsOnlyWhenPresent) {
    // Finger 0 is a present value and is written. Only an absent optional is left out, so testing
    // the number instead of its presence would lose it.
    const TrackNote bare{"n", 60, 0, 1, "player", std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt};
    EXPECT_EQ(encodeJson(bare, JsonStyle::sortedCompact),
              R"({"durationBeats":1,"finger":0,"id":"n","part":"player","pitch":60,"startBeat":0})");
}

TEST(TrackDefinitionJson, ReadsEnumerationsByExactCaseText) {
    // The action is complete except for its optional beat, so a failure can only come from the
    // observation text.
    const auto read = [](const std::string& observation) {
        return decodeJson<A50PanelAction>(R"({"id":"a","controlID":"c","targetValue":"1","leadBeats":0,)"
                                          R"("observation":")" +
                                          observation + R"("})");
    };
    EXPECT_EQ(read("display").observation, A50ActionObservation::display);
    EXPECT_EQ(read("listen").observation, A50ActionObservation::listen);
    EXPECT_EQ(read("displayAndListen").observation, A50ActionObservation::displayAndListen);
    EXPECT_FALSE(read("displayAndListen").beat.has_value());
    EXPECT_THROW(read("Display"), DecodingError);
    EXPECT_THROW(read("display "), DecodingError);
}

TEST(TrackDefinitionJson, RefusesMalformedTracks) {
    // Both fragments lack their closing brace so that rows can add keys. The action also lacks
    // leadBeats, which the first row uses as its fault.
    const std::string note = R"({"id":"n","pitch":60,"startBeat":0,"durationBeats":1,"part":"player")";
    const std::string action = R"({"id":"a","controlID":"c","targetValue":"1","observation":"display")";
    const auto track = [](const std::string& notes, const std::string& actions) {
        return R"({"id":"t","tempoMap":[],"meterMap":[],"notes":[)" + notes +
               R"(],"sections":[],"panelActions":[)" + actions + "]}";
    };
    // A missing key is reported at the object that should hold it: panelActions[0] for leadBeats,
    // and an empty path for meterMap at the top level. A wrong value is reported at its own place,
    // such as notes[0].hand. An object in place of backingAudio is an error, although null is
    // accepted there.
    const struct {
        std::string json;
        DecodingError::Case expected;
        std::string path;
    } cases[] = {
        {track(note + "}", action + "}"), DecodingError::Case::keyNotFound,
         "panelActions[0]"}, // no leadBeats
        {track(note + R"(,"hand":"Left"})", ""), DecodingError::Case::invalidValue, "notes[0].hand"},
        {track(note + R"(,"finger":1.5})", ""), DecodingError::Case::invalidValue, "notes[0].finger"},
        {track(note + R"(,"spelling":7})", ""), DecodingError::Case::typeMismatch, "notes[0].spelling"},
        {track(R"({"id":"n","pitch":null,"startBeat":0,"durationBeats":1,"part":"player"})", ""),
         DecodingError::Case::valueIsNull, "notes[0].pitch"},
        {R"({"id":"t","tempoMap":[],"notes":[],"sections":[]})", DecodingError::Case::keyNotFound, ""},
        {R"({"id":"t","tempoMap":[],"meterMap":[],"notes":[],"sections":[],"backingAudio":{}})",
         DecodingError::Case::typeMismatch, "backingAudio"},
    };
    for (const auto& c : cases) {
        try {
            decodeJson<TrackDefinition>(c.json);
            ADD_FAILURE() << c.json;
        } catch (const DecodingError& error) {
            // The kind of error and the path are compared separately, so the wording of messages
            // can change without touching this table.
            EXPECT_EQ(error.errorCase(), c.expected) << c.json;
            EXPECT_EQ(error.path(), c.path) << c.json;
        }
    }
}

TEST(TrackDefinitionJson, FingerprintIgnoresKeyOrderButNotNoteOrder) {
    const auto a = decodeJson<TrackDefinition>(
        R"({"id":"t","tempoMap":[{"startBeat":0,"bpm":60}],"meterMap":[],"sections":[],"extra":true,)"
        R"("notes":[{"id":"x","pitch":60,"startBeat":0,"durationBeats":1,"part":"player"},)"
        R"({"id":"y","pitch":62,"startBeat":1,"durationBeats":1,"part":"player"}]})");
    // The same track with its keys shuffled at each level and without the unknown "extra" key.
    // Neither difference reaches the canonical text, because it is written from the decoded
    // fields.
    const auto b = decodeJson<TrackDefinition>(
        R"({"notes":[{"part":"player","durationBeats":1,"startBeat":0,"pitch":60,"id":"x"},)"
        R"({"durationBeats":1,"part":"player","id":"y","startBeat":1,"pitch":62}],)"
        R"("sections":[],"meterMap":[],"tempoMap":[{"bpm":60,"startBeat":0}],"id":"t"})");
    EXPECT_EQ(a.fingerprint(), b.fingerprint());

    TrackDefinition reordered = a;
    // The two notes are unchanged apart from their places in the list. Sorting notes before
    // hashing would make this check fail.
    std::swap(reordered.notes[0], reordered.notes[1]);
    EXPECT_NE(reordered.fingerprint(), a.fingerprint());
}

TEST(TrackDefinitionJson, NonFiniteNumbersCannotBeWritten) {
    TrackDefinition track = smallTrack();
    track.backingAudio[0].gain = std::numeric_limits<double>::infinity();
    EXPECT_THROW(track.canonicalJSON(), Error);
    // Starts again from a clean track. Otherwise the infinite gain would still be there and could
    // cause the second exception by itself.
    track = smallTrack();
    track.panelActions[0].beat = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(track.fingerprint(), Error);
}

TEST(TrackNoteChordGroups, GroupsInOrderOfFirstAppearanceKeepingNoteOrder) {
    const auto note = [](std::string id, std::optional<std::string> group) {
        return TrackNote{std::move(id), 60, 0, 1, "player", std::move(group), {}, {}, {}, {}};
    };
    // Group z comes first because note 0 carries it, although its name sorts last. Note d belongs
    // to no group and is left out, but it still takes up position 3.
    const std::vector<TrackNote> notes{note("a", "z"),          note("b", "m"), note("c", "z"),
                                       note("d", std::nullopt), note("e", "m"), note("f", "a")};
    const std::vector<TrackNote::ChordGroup> expected{{"z", {0, 2}}, {"m", {1, 4}}, {"a", {5}}};
    EXPECT_EQ(TrackNote::chordGroups(notes), expected);
    EXPECT_TRUE(TrackNote::chordGroups(std::vector<TrackNote>{}).empty());

    // Through pointers the positions are those of the pointer list, and no note is copied.
    const std::vector<const TrackNote*> reversed{&notes[5], &notes[4], &notes[3],
                                                 &notes[2], &notes[1], &notes[0]};
    const auto groups = TrackNote::chordGroups(reversed);
    // In the reversed list the ungrouped note sits at position 2, so z holds 3 and 5. The group
    // order follows the new list as well: a, m, z.
    EXPECT_EQ(groups, (std::vector<TrackNote::ChordGroup>{{"a", {0}}, {"m", {1, 4}}, {"z", {3, 5}}}));
    // The group name points at the text inside the note itself. The notes must therefore outlive
    // the groups and keep their group ids unchanged while the groups are in use.
    EXPECT_EQ(groups[0].chordGroupID.data(), notes[5].chordGroupID->data());
}

TEST(TrackDefinitionLastWrittenBeat, TakesTheLatestEndAndAnyNaNEndWherever) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const auto note = [](double start, double duration) {
        return TrackNote{"n", 60, start, duration, "backing", {}, {}, {}, {}, {}};
    };
    struct Row {
        std::string name;
        std::vector<TrackNote> notes;
        std::vector<TrackSection> sections;
        std::vector<BackingAudioCue> cues;
        double expected;
    };
    // The result never drops below zero: a note from -4 to -3 gives 0. Otherwise the latest end
    // wins, so a cue from 6 lasting 4 beats gives 10, past the section's 8. An ordinary maximum
    // can keep or lose a NaN depending on operand order, so NaN is placed first, last, in an
    // earlier list and after infinity.
    const Row rows[] = {
        {"nothing written", {}, {}, {}, 0},
        {"a note", {note(2, 1.5)}, {}, {}, 3.5},
        {"a section past the notes", {note(0, 1)}, {{"s", 0, 8}}, {}, 8},
        {"a cue past the section", {}, {{"s", 0, 8}}, {{"c", "a", 6, 4, 0, 1}}, 10},
        {"ends before zero", {note(-4, 1)}, {}, {}, 0},
        {"an infinite end", {note(0, inf), note(0, 1)}, {}, {}, inf},
        {"NaN first", {note(0, nan), note(0, 4)}, {}, {}, nan},
        {"NaN last", {note(0, 4), note(nan, 1)}, {}, {}, nan},
        {"NaN in a section before a later cue", {}, {{"s", 0, nan}}, {{"c", "a", 0, 4, 0, 1}}, nan},
        {"NaN after an infinite end", {note(0, inf), note(0, nan)}, {}, {}, nan},
    };
    for (const auto& row : rows) {
        TrackDefinition track;
        track.notes = row.notes;
        track.sections = row.sections;
        track.backingAudio = row.cues;
        // NaN is not equal to itself, so a plain comparison would fail even for the right result.
        if (std::isnan(row.expected))
            EXPECT_TRUE(std::isnan(track.lastWrittenBeat())) << row.name;
        else
            EXPECT_EQ(track.lastWrittenBeat(), row.expected) << row.name;
    }
}

} // namespace
} // namespace tonemoor
