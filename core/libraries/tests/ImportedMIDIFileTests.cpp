/*
 * Checks how a parsed MIDI file becomes a practice track: which choices and files are refused and
 * with what words, how ticks turn into beats, how notes get identifiers, hands and parts, and how
 * long the section is. Many tests take one small sample file, change it and build the track from a
 * choice of player and backing sources. The last two go through the real reader from written
 * bytes, and the golden one fixes the exact JSON and fingerprint of the result.
 */
#include "core/libraries/ImportedMIDIFile.h"
#include "core/libraries/StandardMIDIFile.h"
#include "core/libraries/tests/SMFWriter.h"
#include "core/model/tests/PackBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tonemoor {
namespace {

using Sources = std::unordered_set<MIDITrackChannel>;
using Hands = std::unordered_map<MIDITrackChannel, NoteHand>;
using Splits = std::unordered_map<MIDITrackChannel, std::int64_t>;

// Track and channel count from zero here and from one in the messages, so melody is Track 2,
// channel 1 and drums is Track 3, channel 10. The third source has no notes in the sample file.
constexpr MIDITrackChannel melody{1, 0};
constexpr MIDITrackChannel drums{2, 9};
constexpr MIDITrackChannel silent{3, 4};

ImportedMIDINote note(MIDITrackChannel source, int pitch, std::uint64_t start, std::uint64_t end,
                      int velocity = 80) {
    // Start and end are absolute ticks, and nothing here checks their order, so a case can build a
    // note that ends before it starts.
    return {source, static_cast<std::uint8_t>(pitch), static_cast<std::uint8_t>(velocity), start, end};
}

// 480 pulses per quarter, 120 bpm and 4/4: a melody note, a drum hit, a second melody note.
ImportedMIDIFile sampleFile() {
    // In beats the melody notes run from 0 to 1 and from 1 to 3, and the drum hit from 0.5 to 1.
    // The four unnamed tracks cover index 3, the highest one used above.
    return {.format = 1,
            .pulsesPerQuarter = 480,
            .notes = {note(melody, 60, 0, 480), note(drums, 36, 240, 480), note(melody, 59, 480, 1440)},
            .tempoMap = {{0, 120}},
            .meterMap = {{0, 4, 4}},
            .trackNames = {std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
}

// A case names just the fields it changes. Left alone, the melody is played and the other sources
// are dropped.
struct Choice {
    Sources player = {melody};
    Sources backing = {};
    Hands hands = {};
    Splits splits = {};
};

std::optional<TrackDefinition> practise(const ImportedMIDIFile& file, const Choice& choice = {}) {
    return file.practiceTrack("imported", choice.player, choice.backing, choice.hands, choice.splits);
}

// A choice made on the sample file after a change to it.
struct FileCase {
    const char* name;
    Choice choice;
    std::function<void(ImportedMIDIFile&)> change = [](ImportedMIDIFile&) {};
};

// A choice that cannot be practised, and the words that tell the learner why.
struct RefusedCase {
    const char* name;
    Choice choice;
    std::function<void(ImportedMIDIFile&)> change;
    std::string reason;
};

// Runs each case through both entry points: one answers with an empty result, the other with a
// reason. The whole sentence is compared, so a change of wording or of the place named fails here.
TEST(ImportedMIDIFile, RefusesChoicesAndFilesThatCannotBePractisedAndSaysWhy) {
    const auto same = [](ImportedMIDIFile&) {};
    const std::string meter =
        " is not one practice can count (1 to 32 beats of a whole, half, quarter, eighth "
        "or sixteenth note), so this file cannot be practised.";
    const std::string tempo =
        " lies outside the 11 to 280 that practice follows, so this file cannot be practised.";
    // Begins with the bracket that closes the one opened in a case's own text.
    const std::string zeroLength =
        ") that ends where it starts. Set that part to Ignore to practise the rest.";
    const std::vector<RefusedCase> cases = {
        {"no player source", {.player = {}, .backing = {drums}}, same, "Choose a main part to play."},
        {"a source in both sets",
         {.player = {melody, drums}, .backing = {drums}},
         same,
         "Track 3 \u00b7 channel 10 is set both to play and to Computer backing. Give it one role."},
        {"player sources without notes",
         {.player = {silent}, .backing = {melody, drums}},
         same,
         "The parts chosen to play have no notes. Choose a main part that has notes."},
        {"split pitch 0 on a source not chosen",
         {.splits = {{silent, 0}}},
         same,
         "The split point of Track 4 \u00b7 channel 5 lies outside MIDI notes 1 to 127. Choose another split "
         "point."},
        {"split pitch 128 on a source not chosen",
         {.splits = {{drums, 128}}},
         same,
         "The split point of Track 3 \u00b7 channel 10 lies outside MIDI notes 1 to 127. Choose another "
         "split "
         "point."},
        {"tempo 10.5 later in the map",
         {},
         [](auto& f) {
             // Beat 8 comes after two full bars of four, so the message says bar 3, beat 1.
             f.tempoMap.push_back({8, 10.5});
         },
         "The tempo of 10.5 beats per minute at bar 3, beat 1" + tempo},
        {"tempo 281 later in the map",
         {},
         [](auto& f) {
             f.tempoMap.push_back({8, 281});
         },
         "The tempo of 281.0 beats per minute at bar 3, beat 1" + tempo},
        {"tempo not a number",
         {},
         [](auto& f) { f.tempoMap[0].bpm = std::nan(""); },
         "The tempo of nan beats per minute at bar 1, beat 1" + tempo},
        // A tick into the file at 480 a beat: where a sequencer leaves its first tempo.
        {"tempo 300 a tick in",
         {},
         [](auto& f) {
             // One tick is about 0.002 of a beat, which the message rounds to beat 1.
             f.tempoMap.push_back({1.0 / 480, 300});
         },
         "The tempo of 300.0 beats per minute at bar 1, beat 1" + tempo},
        {"tempo 300 in the middle of bar 2 of 3/4",
         {},
         [](auto& f) {
             f.meterMap = {{0, 3, 4}};
             // Bar 1 takes beats 0 to 3, so 4.5 is 1.5 beats into bar 2 and is named beat 2.5.
             f.tempoMap.push_back({4.5, 300});
         },
         "The tempo of 300.0 beats per minute at bar 2, beat 2.5" + tempo},
        {"meter 7/32 seven ticks in",
         {},
         [](auto& f) {
             // This change is also off the bar line, yet the message is about 7/32: a meter that
             // cannot be counted is reported first.
             f.meterMap.push_back({7.0 / 480, 7, 32});
         },
         "The meter 7/32 at bar 1, beat 1" + meter},
        // Meters off the bar lines count no bars: the time at 120 and then 60 bpm says where.
        {"meter 4/32 after meters that count no bars",
         {},
         [](auto& f) {
             // Four beats at 120 take 2 seconds, and the 66 beats from there to beat 70 take 66
             // seconds at 60: 68 seconds, shown as 1:08. The change at beat 2, inside a 4/4 bar,
             // is what breaks the bar count.
             f.tempoMap.push_back({4, 60});
             f.meterMap = {{0, 4, 4}, {2, 3, 4}, {70, 4, 32}};
         },
         "The meter 4/32 at 1:08 into the file" + meter},
        {"meter 4/32",
         {},
         [](auto& f) {
             f.meterMap.push_back({8, 4, 32});
         },
         "The meter 4/32 at bar 3, beat 1" + meter},
        {"meter 0/4",
         {},
         [](auto& f) { f.meterMap[0].numerator = 0; },
         "The meter 0/4 at bar 1, beat 1" + meter},
        {"meter 33/4",
         {},
         [](auto& f) { f.meterMap[0].numerator = 33; },
         "The meter 33/4 at bar 1, beat 1" + meter},
        {"meter 3/3",
         {},
         [](auto& f) {
             f.meterMap[0] = {0, 3, 3};
         },
         "The meter 3/3 at bar 1, beat 1" + meter},
        {"kept player note of zero length",
         {},
         [](auto& f) { f.notes[2].endTick = f.notes[2].startTick; },
         "Track 2 \u00b7 channel 1, chosen to play, has a note (MIDI 59 at bar 1, beat 2" + zeroLength},
        // One drum hit of no length in a part the computer plays stops the whole track.
        {"kept backing note of zero length",
         {.backing = {drums}},
         [](auto& f) {
             // Tick 240 of 480 is half a beat in, hence beat 1.5. Giving the track a name adds it
             // to the label in the message.
             f.notes[1].endTick = f.notes[1].startTick;
             f.trackNames[2] = "Drums";
         },
         "Track 3 \u00b7 channel 10 \u00b7 Drums, set to Computer backing, has a note (MIDI 36 at bar 1, "
         "beat 1.5" +
             zeroLength},
        {"note ending before it starts",
         {},
         [](auto& f) { f.notes[0] = note(melody, 60, 480, 0); },
         "Track 2 \u00b7 channel 1, chosen to play, has a note (MIDI 60 at bar 1, beat 2" + zeroLength},
        {"no resolution",
         {},
         [](auto& f) { f.pulsesPerQuarter = 0; },
         "The file gives no ticks per beat, so its notes cannot be placed on beats."},
        {"negative resolution",
         {},
         [](auto& f) { f.pulsesPerQuarter = -480; },
         "The file gives no ticks per beat, so its notes cannot be placed on beats."},
        {"meter change inside a bar",
         {},
         [](auto& f) {
             // Practice can count 3/4; the refusal comes from its place, halfway through a 4/4
             // bar.
             f.meterMap.push_back({2, 3, 4});
         },
         "The file's meter changes do not fall on bar lines, so practice cannot count its bars."},
        {"tempo map not starting at beat 0",
         {},
         [](auto& f) { f.tempoMap[0].startBeat = 1; },
         "The file's tempo changes cannot be laid out on its beats, so this file cannot be practised."},
        {"tempo changes out of order",
         {},
         [](auto& f) {
             f.tempoMap = {{0, 120}, {4, 90}, {2, 100}};
         },
         "The file's tempo changes cannot be laid out on its beats, so this file cannot be practised."},
        {"no tempo map",
         {},
         [](auto& f) { f.tempoMap.clear(); },
         "The file's tempo changes cannot be laid out on its beats, so this file cannot be practised."},
        {"no meter map",
         {},
         [](auto& f) { f.meterMap.clear(); },
         "The file's meter changes do not fall on bar lines, so practice cannot count its bars."},
    };
    for (const RefusedCase& c : cases) {
        ImportedMIDIFile file = sampleFile();
        c.change(file);
        EXPECT_EQ(practise(file, c.choice), std::nullopt) << c.name;
        const auto outcome = file.practiceTrackOrRefusal("imported", c.choice.player, c.choice.backing,
                                                         c.choice.hands, c.choice.splits);
        // Ends the test here on a mismatch, since std::get would throw on the other alternative.
        ASSERT_TRUE(std::holds_alternative<PracticeTrackRefusal>(outcome)) << c.name;
        EXPECT_EQ(std::get<PracticeTrackRefusal>(outcome).reason, c.reason) << c.name;
    }
}

TEST(ImportedMIDIFile, AcceptsTheLimitsOfEveryRule) {
    // Split points are checked even for sources that are not chosen, so 1 and 127 are tried on two
    // of those. A note of zero length matters when its part is kept, and here the drums are
    // dropped. A source without notes is accepted as backing, or as player beside one that has
    // some.
    const std::vector<FileCase> cases = {
        {"split pitches 1 and 127 on sources not chosen", {.splits = {{drums, 1}, {silent, 127}}}},
        {"tempi of 11 and 280",
         {},
         [](auto& f) {
             f.tempoMap = {{0, 11}, {4, 280}};
         }},
        // The microseconds per beat a sequencer writes for 280 and 11.
        {"tempi of 280.0009 and 10.999998",
         {},
         [](auto& f) {
             // The first value is about 280.0009 and the second just under 11, both slightly
             // outside the named limits. The check has to allow for this rounding and still refuse
             // 281 and 10.5.
             f.tempoMap = {{0, 60'000'000.0 / 214'285}, {4, 60'000'000.0 / 5'454'546}};
         }},
        {"meters 1/1 and 32/16",
         {},
         [](auto& f) {
             // A bar of 1/1 is four quarter beats long, so the change at beat 4 lies on a bar
             // line.
             f.meterMap = {{0, 1, 1}, {4, 32, 16}};
         }},
        {"dropped note of zero length", {}, [](auto& f) { f.notes[1].endTick = f.notes[1].startTick; }},
        {"chosen backing source without notes", {.backing = {silent}}},
        {"one player source without notes beside one with", {.player = {melody, silent}}},
    };
    for (const FileCase& c : cases) {
        ImportedMIDIFile file = sampleFile();
        c.change(file);
        EXPECT_NE(practise(file, c.choice), std::nullopt) << c.name;
    }
}

std::vector<std::string> noteIDs(const TrackDefinition& track) {
    std::vector<std::string> ids;
    for (const TrackNote& n : track.notes)
        ids.push_back(n.id);
    return ids;
}

// The number in an identifier is the note's index among all notes of the file, so it stays the
// same whichever parts are chosen. The melody keeps 0 and 2 when the drums are dropped, and the
// drum hit is 1 both as player and as backing.
TEST(ImportedMIDIFile, NumbersNotesByTheirPlaceInTheWholeFile) {
    const ImportedMIDIFile file = sampleFile();
    EXPECT_EQ(noteIDs(*practise(file)), (std::vector<std::string>{"midi_0", "midi_2"}));
    EXPECT_EQ(noteIDs(*practise(file, {.backing = {drums}})),
              (std::vector<std::string>{"midi_0", "midi_1", "midi_2"}));
    EXPECT_EQ(noteIDs(*practise(file, {.player = {drums}, .backing = {melody}})),
              (std::vector<std::string>{"midi_0", "midi_1", "midi_2"}));
    EXPECT_EQ(noteIDs(*practise(file, {.player = {drums}})), (std::vector<std::string>{"midi_1"}));

    // Past ten notes the number has no leading zeros and keeps counting dropped notes.
    ImportedMIDIFile many = sampleFile();
    many.notes.clear();
    // Even places go to the drums, which are dropped, and odd ones to the melody, so the kept
    // numbers run from 1 to 11 in steps of two.
    for (std::uint64_t i = 0; i < 12; ++i)
        many.notes.push_back(note(i % 2 == 0 ? drums : melody, 60, i * 10, i * 10 + 5));
    EXPECT_EQ(noteIDs(*practise(many)),
              (std::vector<std::string>{"midi_1", "midi_3", "midi_5", "midi_7", "midi_9", "midi_11"}));
}

TrackNote trackNote(std::string id, int pitch, double start, double duration, std::string part, int velocity,
                    std::optional<NoteHand> hand) {
    // Qualified because plain note is the MIDI note builder above.
    TrackNote n = testing::note(std::move(id), pitch, start, duration, hand, std::move(part));
    n.targetVelocity = velocity;
    return n;
}

TEST(ImportedMIDIFile, FillsEveryNoteFieldFromItsSourceAndPart) {
    ImportedMIDIFile file = sampleFile();
    // 1 is the lowest velocity a sounding note can have, since MIDI reads a note-on at 0 as a
    // release. It must come through unscaled.
    file.notes[2].velocity = 1;
    const TrackDefinition track =
        *practise(file, {.backing = {drums}, .hands = {{melody, NoteHand::left}, {drums, NoteHand::right}}});
    // The drums were given the right hand, but as backing they carry none. Ticks 240 to 480 become
    // a start of 0.5 and a length of 0.5.
    const std::vector<TrackNote> expected = {
        trackNote("midi_0", 60, 0, 1, "player", 80, NoteHand::left),
        trackNote("midi_1", 36, 0.5, 0.5, "backing", 80, std::nullopt),
        trackNote("midi_2", 59, 1, 2, "player", 1, NoteHand::left),
    };
    EXPECT_EQ(track.notes, expected);
}

TEST(ImportedMIDIFile, ChoosesHandsBySplitPitchThenChosenHand) {
    ImportedMIDIFile file = sampleFile();
    file.notes = {note(melody, 59, 0, 10), note(melody, 60, 0, 10), note(drums, 40, 0, 10),
                  note(silent, 90, 0, 10)};
    struct Case {
        const char* name;
        Hands hands;
        Splits splits;
        std::vector<std::optional<NoteHand>> expected; // melody 59, melody 60, drums 40, silent 90
    };
    // A split sends pitches below it to the left hand and those at or above it to the right, and
    // it outranks a chosen hand. At 60 the melody's 59 goes left and its 60 right, although left
    // was chosen for both. At 91 the single 90 goes left with no hand chosen. Without a split the
    // chosen hand is used, and without either the hand stays empty.
    const std::vector<Case> cases = {
        {"no choice", {}, {}, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"hands only",
         {{melody, NoteHand::right}, {silent, NoteHand::left}},
         {},
         {NoteHand::right, NoteHand::right, std::nullopt, NoteHand::left}},
        {"split at 60 over a chosen hand",
         {{melody, NoteHand::left}, {drums, NoteHand::left}},
         {{melody, 60}, {silent, 91}},
         {NoteHand::left, NoteHand::right, NoteHand::left, NoteHand::left}},
        {"split at 1 and 127",
         {},
         {{melody, 127}, {drums, 1}},
         {NoteHand::left, NoteHand::left, NoteHand::right, std::nullopt}},
    };
    for (const Case& c : cases) {
        const auto track =
            practise(file, {.player = {melody, drums, silent}, .hands = c.hands, .splits = c.splits});
        ASSERT_TRUE(track) << c.name;
        std::vector<std::optional<NoteHand>> hands;
        for (const TrackNote& n : track->notes)
            hands.push_back(n.hand);
        EXPECT_EQ(hands, c.expected) << c.name;
    }

    // Backing notes have no hand whatever is chosen for their source.
    const auto track = practise(file, {.player = {melody},
                                       .backing = {drums},
                                       .hands = {{drums, NoteHand::left}},
                                       .splits = {{drums, 30}}});
    // Place 2 is the drum note: the two melody notes come before it, and the fourth note is
    // dropped.
    EXPECT_EQ(track->notes[2].part, "backing");
    EXPECT_EQ(track->notes[2].hand, std::nullopt);
}

TEST(ImportedMIDIFile, SpansOneWholeSectionToTheLatestEndAndAtLeastOneBeat) {
    struct Case {
        const char* name;
        std::vector<ImportedMIDINote> notes;
        double endBeat;
    };
    // At 480 ticks a beat, the first case ends at 300, or 0.625 of a beat, and is raised to 1. The
    // second ends at beat 10 because of its first note, although the last one to start ends at
    // 2.5. The third ignores the dropped drum note, which runs to beat 20.
    const std::vector<Case> cases = {
        {"notes ending before beat 1", {note(melody, 60, 0, 100), note(melody, 62, 200, 300)}, 1},
        {"a long note ending after a later short one",
         {note(melody, 60, 0, 4800), note(melody, 62, 960, 1200)},
         10},
        {"a dropped note ending last", {note(melody, 60, 0, 960), note(drums, 36, 0, 9600)}, 2},
    };
    for (const Case& c : cases) {
        ImportedMIDIFile file = sampleFile();
        file.notes = c.notes;
        const auto track = practise(file);
        ASSERT_TRUE(track) << c.name;
        EXPECT_EQ(track->sections, (std::vector<TrackSection>{{"whole", 0, c.endBeat}})) << c.name;
    }
}

TEST(ImportedMIDIFile, ConvertsTicksExactlyAtAnyResolution) {
    ImportedMIDIFile file = sampleFile();
    file.pulsesPerQuarter = 96;
    // At 96 ticks a beat, tick 48 is beat 0.5 and the 96 ticks up to 144 make one beat.
    file.notes = {note(melody, 60, 48, 144)};
    auto track = practise(file);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->notes[0].startBeat, 0.5);
    EXPECT_EQ(track->notes[0].durationBeats, 1);

    // Ticks far beyond any real file still give finite beats, and the duration comes from
    // the exact tick difference.
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    file.pulsesPerQuarter = 1;
    // As doubles both ticks round to 2 to the power 64, so subtracting the converted beats would
    // give 0. Subtracting the integers first keeps the length of 1.
    file.notes = {note(melody, 60, huge - 1, huge)};
    track = practise(file);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->notes[0].startBeat, 18446744073709551616.0);
    EXPECT_EQ(track->notes[0].durationBeats, 1);
    EXPECT_NO_THROW(track->canonicalJSON());
}

TEST(ImportedMIDIFile, KeepsTheFileMapsAndAddsNothingElse) {
    ImportedMIDIFile file = sampleFile();
    // The tempo may change inside a bar, as it does at 2.5. The meter changes at beat 3, where the
    // first 3/4 bar ends.
    file.tempoMap = {{0, 90}, {2.5, 140}};
    file.meterMap = {{0, 3, 4}, {3, 6, 8}};
    const auto track = practise(file);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->id, "imported");
    EXPECT_EQ(track->tempoMap, file.tempoMap);
    EXPECT_EQ(track->meterMap, file.meterMap);
    EXPECT_TRUE(track->backingAudio.empty());
    EXPECT_TRUE(track->panelActions.empty());
}

TEST(ImportedMIDIFile, ListsNoteSourcesByTrackThenChannel) {
    ImportedMIDIFile file = sampleFile();
    // Two sources appear twice and out of order, so the list has to drop repeats as well as sort.
    file.notes = {note({2, 3}, 60, 0, 1), note({0, 9}, 60, 0, 1), note({2, 0}, 60, 0, 1),
                  note({2, 3}, 61, 5, 9), note({0, 9}, 40, 9, 10)};
    EXPECT_EQ(file.noteChannels(), (std::vector<MIDITrackChannel>{{0, 9}, {2, 0}, {2, 3}}));
    EXPECT_EQ(ImportedMIDINote::sortedSources({}), std::vector<MIDITrackChannel>{});
}

// 280 beats per minute is 214,285.71 microseconds per beat; a sequencer writes 214,285.
TEST(ImportedMIDIFile, AFileAtASequencersRoundingOf280CanBePractised) {
    using namespace testing;
    TrackWriter track;
    track.tempo(0, 214'285).noteOn(0, 0, 60, 90).noteOff(480, 0, 60).endOfTrack();
    const ImportedMIDIFile file = StandardMIDIFile::parse(smf({track}, 480));
    // Makes sure the tempo read back really is above 280; otherwise the acceptance below would
    // prove nothing.
    ASSERT_GT(file.tempoMap.front().bpm, 280);
    const auto practised = file.practiceTrack("piece", {{0, 0}}, {}, {}, {});
    ASSERT_TRUE(practised);
    EXPECT_EQ(practised->tempoMap, file.tempoMap); // kept as the file gives it
}

// A two-track file through the reader: tempo, meter and names in track 0, a melody on
// channel 0 and a bass on channel 1 in track 1, and a percussion hit on channel 9 that is
// dropped. These bytes are hashed into stored arrangement identifiers and must never change.
TEST(ImportedMIDIFile, GoldenTrackFromAWrittenFile) {
    using namespace testing;
    TrackWriter conductor;
    // The first number of an event is the ticks since the one before. 600,000 microseconds a beat
    // is 100 beats per minute. The time signature gives its denominator as a power of two, so 2
    // means 4. Tick 1440 at 240 a beat is beat 6, where 500,000 sets 120.
    conductor.name(0, "Conductor").tempo(0, 600'000).timeSignature(0, 3, 2).tempo(1440, 500'000).endOfTrack();
    TrackWriter band;
    // The waits add up: the bass sounds from tick 0 to 120 + 120 + 240 + 960 = 1440, or 6 beats.
    // The last melody note runs from 480 to 1440, which is 4 beats from beat 2.
    band.noteOn(0, 0, 64, 100)
        .noteOn(0, 1, 40, 70)
        .noteOn(0, 9, 42, 90)
        .noteOff(120, 9, 42)
        .noteOff(120, 0, 64)
        .noteOn(0, 0, 62, 96)
        .noteOff(240, 0, 62)
        .noteOn(0, 0, 55, 88)
        .noteOff(960, 1, 40)
        .noteOff(0, 0, 55)
        .endOfTrack();
    const ImportedMIDIFile file = StandardMIDIFile::parse(smf({conductor, band}, 240));

    // The split at 60 outranks the left hand chosen for the melody: 64 and 62 go right and 55 goes
    // left. The percussion hit is in neither set, so midi_2 is missing from the result.
    const auto track =
        file.practiceTrack("piece", {{1, 0}}, {{1, 1}}, {{{1, 0}, NoteHand::left}}, {{{1, 0}, 60}});
    ASSERT_TRUE(track);
    // Keys stand in alphabetical order, whole numbers have no decimal point and the backing note
    // has no hand key at all. These details are part of the bytes compared.
    EXPECT_EQ(
        track->canonicalJSON(),
        R"({"backingAudio":[],"id":"piece","meterMap":[{"denominator":4,"numerator":3,"startBeat":0}],)"
        R"("notes":[{"durationBeats":1,"hand":"right","id":"midi_0","part":"player","pitch":64,"startBeat":0,"targetVelocity":100},)"
        R"({"durationBeats":6,"id":"midi_1","part":"backing","pitch":40,"startBeat":0,"targetVelocity":70},)"
        R"({"durationBeats":1,"hand":"right","id":"midi_3","part":"player","pitch":62,"startBeat":1,"targetVelocity":96},)"
        R"({"durationBeats":4,"hand":"left","id":"midi_4","part":"player","pitch":55,"startBeat":2,"targetVelocity":88}],)"
        R"("panelActions":[],"sections":[{"endBeat":6,"id":"whole","startBeat":0}],)"
        R"("tempoMap":[{"bpm":100,"startBeat":0},{"bpm":120,"startBeat":6}]})");
    EXPECT_EQ(track->fingerprint(), "5a01932ac37e95551b483f236989c3829ca67a551fbea1ed85a026d97140a5c4");
}

} // namespace
} // namespace tonemoor
