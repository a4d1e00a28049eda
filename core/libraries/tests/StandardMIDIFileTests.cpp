/*
 * Feeds the MIDI reader byte sequences built in memory and compares the notes, names, tempo and
 * meter maps, or the error it gives back. Short helpers turn track writers into a parsed file, a
 * note list or an optional error, so many tests are tables of named inputs with one check per row.
 * One test instead plays random events into a writer and a simple model side by side and expects
 * the same notes from both. Errors hold the track index counted from zero, while their text counts
 * from one.
 */
#include "core/libraries/StandardMIDIFile.h"
#include "core/libraries/tests/SMFWriter.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>

namespace tonemoor {
namespace {

using namespace testing;
using Error = MIDIFileImportError;

// The note as (track, channel, pitch, velocity, start, end).
ImportedMIDINote note(int track, int channel, int pitch, int velocity, std::uint64_t start,
                      std::uint64_t end) {
    // The inner braces fill the source, track then channel. The casts keep only the low eight
    // bits, so arguments have to fit a byte.
    return {{track, static_cast<std::uint8_t>(channel)},
            static_cast<std::uint8_t>(pitch),
            static_cast<std::uint8_t>(velocity),
            start,
            end};
}

ImportedMIDIFile parse(const SMFBytes& bytes) {
    return StandardMIDIFile::parse(bytes);
}

// Uses the default 480 ticks per quarter. A single writer becomes a format 0 file and several
// become format 1, so a test changes format just by adding a track.
std::vector<ImportedMIDINote> notesOf(const std::vector<TrackWriter>& tracks) {
    return parse(smf(tracks)).notes;
}

// The error a reading ends with, or no value when it succeeds.
std::optional<Error> failure(const SMFBytes& bytes) {
    // Only the import error is caught. Another exception type leaves the helper and fails the test
    // instead of passing for a refusal.
    try {
        parse(bytes);
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

// The rows with a track pass a zero-based index and expect one more in the text: truncatedTrack(2)
// speaks of track 3. The format number is printed as it is, up to 65535, the largest a two-byte
// field can hold.
TEST(MIDIFileImportError, DescribesEveryCaseWithTracksCountedFromOne) {
    const std::vector<std::pair<Error, std::string>> cases = {
        {Error::tooLarge(), "The MIDI file exceeds the 50 MB import limit."},
        {Error::invalidHeader(), "The file has no valid Standard MIDI File header."},
        {Error::unsupportedFormat(2), "MIDI format 2 is unsupported; use type 0 or 1."},
        {Error::unsupportedFormat(65535), "MIDI format 65535 is unsupported; use type 0 or 1."},
        {Error::unsupportedTimeDivision(), "SMPTE time division is unsupported; use a PPQ MIDI file."},
        {Error::truncatedTrack(2), "MIDI track 3 is incomplete."},
        {Error::invalidEvent(0), "MIDI track 1 contains an invalid event."},
        {Error::unclosedNote(127), "MIDI track 128 has a note without a release."},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.description(), text);
        EXPECT_STREQ(error.what(), text.c_str());
    }
    // Equality must take in both the kind of error and its track, or the tables below could accept
    // a refusal blamed on the wrong track.
    EXPECT_EQ(Error::invalidEvent(1), Error::invalidEvent(1));
    EXPECT_NE(Error::invalidEvent(1), Error::invalidEvent(2));
    EXPECT_NE(Error::invalidEvent(1), Error::unclosedNote(1));
}

// An expected value of nullopt marks a file that must be read without error. The accepted rows sit
// beside refused ones to fix the limits: 128 tracks against 129, and division 0x7FFF against
// 0x8018, whose top bit marks SMPTE time.
TEST(StandardMIDIFile, RefusesBadHeadersAndTrackChunks) {
    // The note is released, so this track reads without error and a refusal comes from what
    // surrounds it.
    const SMFBytes track = chunk("MTrk", TrackWriter().noteOn(0, 0, 60, 90).noteOff(10, 0, 60).body());
    // A chunk with no events at all, not even an end of track, counts as a complete track.
    const SMFBytes empty = chunk("MTrk", {});
    struct Case {
        const char* name;
        SMFBytes bytes;
        std::optional<Error> expected;
    };
    // The index in truncatedTrack is that of the first declared track that cannot be read: with
    // three declared and two present it is 2. The 129-track row supplies just one chunk yet
    // expects invalidHeader, so the count has to be judged before the tracks are read. Lengths of
    // 0xFFFFFFFF would slip through a bounds check that adds them to an offset in 32 bits and
    // wraps.
    const std::vector<Case> cases = {
        {"no bytes", {}, Error::invalidHeader()},
        {"shorter than eight bytes", {'M', 'T', 'h', 'd', 0, 0, 0}, Error::invalidHeader()},
        {"other magic", chunk("RIFF", {0, 1, 0, 1, 1, 0xE0}) + track, Error::invalidHeader()},
        {"header length 5", chunk("MThd", {0, 0, 0, 1, 1}) + track, Error::invalidHeader()},
        {"header body missing", SMFBytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1}, Error::invalidHeader()},
        {"header length beyond the file",
         SMFBytes{'M', 'T', 'h', 'd', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 1, 0}, Error::invalidHeader()},
        {"header length 10", header(0, 1, 480, 4) + track, std::nullopt},
        {"format 2", header(2, 1) + track, Error::unsupportedFormat(2)},
        {"format 0 with two tracks", header(0, 2) + track + track, Error::invalidHeader()},
        {"no tracks", header(1, 0), Error::invalidHeader()},
        {"129 tracks", header(1, 129) + track, Error::invalidHeader()},
        {"SMPTE division", header(0, 1, 0x8018) + track, Error::unsupportedTimeDivision()},
        {"zero division", header(0, 1, 0) + track, Error::unsupportedTimeDivision()},
        {"largest division", header(0, 1, 0x7FFF) + track, std::nullopt},
        {"third track missing", header(1, 3) + track + track, Error::truncatedTrack(2)},
        {"other chunk where a track belongs", header(1, 2) + track + chunk("XFIH", {}) + track,
         Error::truncatedTrack(1)},
        {"three bytes of a chunk type", header(1, 2) + track + SMFBytes{'M', 'T', 'r'},
         Error::truncatedTrack(1)},
        {"chunk length missing", header(0, 1) + SMFBytes{'M', 'T', 'r', 'k', 0, 0}, Error::truncatedTrack(0)},
        {"chunk shorter than its length", header(0, 1) + SMFBytes{'M', 'T', 'r', 'k', 0, 0, 0, 9, 0, 0x90},
         Error::truncatedTrack(0)},
        {"chunk length near 2^32", header(0, 1) + SMFBytes{'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFF, 0},
         Error::truncatedTrack(0)},
        {"chunks after the declared tracks",
         header(1, 2) + track + empty + chunk("JUNK", {1, 2}) + SMFBytes{0x4D}, std::nullopt},
        {"128 tracks",
         [&] {
             // Built in a lambda called on the spot, so the loop can sit inside the table's
             // initializer.
             SMFBytes bytes = header(1, 128);
             for (int i = 0; i < 128; ++i)
                 bytes = bytes + empty;
             return bytes;
         }(),
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure(c.bytes), c.expected) << c.name;
}

TEST(StandardMIDIFile, ReadsExactlyTheByteLimitAndRefusesOneMore) {
    SMFBytes bytes = smf({TrackWriter().noteOn(0, 0, 60, 90).noteOff(10, 0, 60)});
    bytes.resize(StandardMIDIFile::byteLimit, 0); // bytes after the last track are not read
    EXPECT_EQ(parse(bytes).notes, (std::vector{note(0, 0, 60, 90, 0, 10)}));
    // The size check covers the whole input: this byte belongs to no track, yet it tips the file
    // over the limit.
    bytes.push_back(0);
    EXPECT_EQ(failure(bytes), Error::tooLarge());
}

// A track without a name event gives nullopt, while one with an empty name gives an empty string,
// and trackNames keeps a place for both. With no tempo or meter event, the maps still hold a
// default at beat 0: 120 bpm and 4/4.
TEST(StandardMIDIFile, ReadsHeaderFieldsNamesAndEmptyTracks) {
    const ImportedMIDIFile file =
        parse(smf({TrackWriter().name(0, "Piano").noteOn(0, 2, 64, 70).noteOff(96, 2, 64), TrackWriter(),
                   TrackWriter().name(0, "").endOfTrack()},
                  96));
    EXPECT_EQ(file.format, 1);
    EXPECT_EQ(file.pulsesPerQuarter, 96);
    EXPECT_EQ(file.notes, (std::vector{note(0, 2, 64, 70, 0, 96)}));
    EXPECT_EQ(file.trackNames, (std::vector<std::optional<std::string>>{"Piano", std::nullopt, ""}));
    EXPECT_EQ(file.tempoMap, (std::vector{TempoChange{0, 120}}));
    EXPECT_EQ(file.meterMap, (std::vector{MeterChange{0, 4, 4}}));
}

// A data byte where a status is expected reuses the last channel status. Here 0x91 serves three
// further events, two of them after the name and tempo events. The deltas of 5 and 5 put both
// releases at tick 10.
TEST(StandardMIDIFile, RunningStatusCarriesAcrossMetaEventsButNotSysEx) {
    // Note-on under running status, then releases as note-ons of velocity 0.
    const auto notes = notesOf({TrackWriter()
                                    .event(0, {0x91, 60, 100})
                                    .event(0, {62, 80})
                                    .name(5, "Lead")
                                    .tempo(0, 500000)
                                    .event(5, {60, 0})
                                    .event(0, {62, 0})});
    EXPECT_EQ(notes, (std::vector{note(0, 1, 60, 100, 0, 10), note(0, 1, 62, 80, 0, 10)}));

    // System exclusive events clear the running status, so the 60 after them has no status to
    // belong to. The last row never had one.
    const std::vector<std::pair<const char*, TrackWriter>> refused = {
        {"data byte after F0",
         TrackWriter().event(0, {0x90, 60, 100}).sysEx(0, 0xF0, {1, 0xF7}).event(0, {60, 0})},
        {"data byte after F7", TrackWriter().event(0, {0x90, 60, 100}).sysEx(0, 0xF7, {}).event(0, {60, 0})},
        {"data byte first", TrackWriter().event(0, {60, 100})},
    };
    // The empty first writer moves the track under test to index 1, so a reader that blamed track
    // 0 regardless would fail.
    for (const auto& [name, track] : refused)
        EXPECT_EQ(failure(smf({TrackWriter(), track})), Error::invalidEvent(1)) << name;
}

// Covers two sources of bad events: statuses a file may not contain, and event bodies cut short or
// carrying values out of range. All must end in the same error, with the index of the track that
// holds them.
TEST(StandardMIDIFile, RefusesEveryMalformedEventAsInvalid) {
    std::vector<std::pair<std::string, TrackWriter>> cases;
    // F0, F7 and FF are left out because they open system exclusive and meta events, which are
    // legal in a file.
    for (int status : {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE})
        cases.emplace_back("status " + std::to_string(status), TrackWriter().event(0, {status, 0, 0}));
    // Written as raw bytes because TrackWriter works out deltas and lengths itself and would
    // encode them correctly. The five-byte rows break the four-byte limit on quantities. FF FF FF
    // 7F is a well-formed length of 0x0FFFFFFF, refused only because the chunk has one byte left.
    const std::vector<std::pair<std::string, SMFBytes>> bodies = {
        {"delta ends the chunk", {0x81}},
        {"five-byte delta", {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x90, 60, 1}},
        {"nothing after the delta", {0x00}},
        {"note-on without data", {0x00, 0x90}},
        {"note-on with one data byte", {0x00, 0x90, 60}},
        {"data byte above 127", {0x00, 0x90, 60, 0x80}},
        {"first data byte above 127", {0x00, 0xC0, 0x80}},
        {"program change without data", {0x00, 0xC0}},
        {"pitch bend with one data byte", {0x00, 0xE0, 0x00}},
        {"meta without type", {0x00, 0xFF}},
        {"meta without length", {0x00, 0xFF, 0x01}},
        {"meta longer than the chunk", {0x00, 0xFF, 0x01, 0x05, 'a', 'b'}},
        {"meta length of five bytes", {0x00, 0xFF, 0x01, 0x80, 0x80, 0x80, 0x80, 0x00}},
        {"sysex length truncated", {0x00, 0xF0, 0x81}},
        {"sysex longer than the chunk", {0x00, 0xF0, 0x03, 0x01, 0xF7}},
        {"sysex length near 2^28", {0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F, 0x01}},
    };
    for (const auto& [name, track] : cases)
        EXPECT_EQ(failure(smf({track})), Error::invalidEvent(0)) << name;
    for (const auto& [name, body] : bodies) {
        EXPECT_EQ(failure(header(1, 2) + chunk("MTrk", {}) + chunk("MTrk", body)), Error::invalidEvent(1))
            << name;
        // Goes straight to the track parser with a bare body and an arbitrary index. Only the
        // exception type is checked here; the line above checks the index.
        EXPECT_THROW(StandardMIDIFile::parseTrack(body, 5), Error) << name;
    }
}

// Program change and channel pressure carry one data byte. Reading two would swallow the next
// delta and put all later events out of step, so the one note at the end proves the lengths right.
// The system exclusive event's 200 bytes need a two-byte length, 0x81 0x48.
TEST(StandardMIDIFile, ReadsTheLongestQuantitiesAndShortChannelMessages) {
    const auto notes = notesOf({TrackWriter()
                                    .event(0, {0xC3, 5})     // program change: one data byte
                                    .event(0, {0xD3, 7})     // channel pressure: one data byte
                                    .event(0, {0xE3, 0, 64}) // pitch bend
                                    .event(0, {0xA3, 60, 1}) // polyphonic pressure
                                    .sysEx(0, 0xF0, SMFBytes(200, 1))
                                    .noteOn(0x0FFFFFFF, 3, 60, 1) // the largest delta
                                    .noteOff(0x0FFFFFFF, 3, 60)});
    // Ticks add up across deltas, so the note ends at twice 0x0FFFFFFF, which is 536,870,910.
    EXPECT_EQ(notes, (std::vector{note(0, 3, 60, 1, 0x0FFFFFFF, 2 * std::uint64_t{0x0FFFFFFF})}));
}

// On channel 0, pitch 60 starts at ticks 0 and 10. The release at 20 closes the older note, of
// velocity 10, and the one at 30 closes the other. On channel 1 the note-on of velocity 0 at tick
// 25 acts as a release. Pitch 62 starts and ends at tick 30 and is kept with zero length. Events
// after the end-of-track event still count, giving the note from 31 to 32.
TEST(StandardMIDIFile, PairsReleasesFirstInFirstOutPerChannelAndPitch) {
    const auto notes = notesOf({TrackWriter()
                                    .noteOn(0, 0, 60, 10)
                                    .noteOn(0, 1, 60, 30) // another channel, its own list
                                    .noteOn(10, 0, 60, 20)
                                    .noteOff(10, 0, 60, 127)
                                    .noteOff(0, 0, 61) // no open note: ignored
                                    .noteOn(5, 1, 60, 0)
                                    .noteOff(5, 0, 60)
                                    .noteOn(0, 0, 62, 40)
                                    .noteOff(0, 0, 62)
                                    .event(0, {0xFF, 0x2F, 0x00}) // end of track does not stop the reading
                                    .noteOn(1, 0, 63, 50)
                                    .noteOn(1, 0, 63, 0)});
    EXPECT_EQ(notes,
              (std::vector{note(0, 0, 60, 10, 0, 20), note(0, 1, 60, 30, 0, 25), note(0, 0, 60, 20, 10, 30),
                           note(0, 0, 62, 40, 30, 30), note(0, 0, 63, 50, 31, 32)}));
}

// A pedal value of 64 or more is down and 63 or less is up. All three notes on pitch 60 are
// released at tick 10: channel 2 ends there, channel 1 at 50 when its pedal drops to 63, and
// channel 0 at 60. Pitch 72 is still sounding at that lift, so it ends at its own release, tick
// 70.
TEST(StandardMIDIFile, SustainPedalDelaysOnlyTheEndsOfNotesReleasedUnderIt) {
    const auto notes = notesOf({TrackWriter()
                                    .pedal(0, 0, 127)
                                    .pedal(0, 1, 64)
                                    .noteOn(0, 0, 60, 90)
                                    .noteOn(0, 1, 60, 91)
                                    .noteOn(0, 2, 60, 92) // no pedal on channel 2
                                    .noteOff(10, 0, 60)
                                    .noteOff(0, 1, 60)
                                    .noteOff(0, 2, 60)
                                    .noteOn(0, 0, 72, 93) // still open when the pedal lifts
                                    .pedal(40, 1, 63)
                                    .pedal(10, 0, 0)
                                    .noteOff(10, 0, 72)
                                    .pedal(0, 0, 100)}); // down at the end with nothing held
    EXPECT_EQ(notes, (std::vector{note(0, 0, 60, 90, 0, 60), note(0, 1, 60, 91, 0, 50),
                                  note(0, 2, 60, 92, 0, 10), note(0, 0, 72, 93, 10, 70)}));

    // Every note held on a channel ends when its pedal lifts.
    const auto track = StandardMIDIFile::parseTrack(TrackWriter()
                                                        .pedal(0, 0, 64)
                                                        .noteOn(0, 0, 60, 1)
                                                        .noteOn(0, 0, 50, 2)
                                                        .noteOff(1, 0, 50)
                                                        .noteOff(1, 0, 60)
                                                        .pedal(1, 0, 0)
                                                        .body(),
                                                    0);
    // Both notes end at tick 3, where the pedal lifts, not at their releases at 1 and 2. Pitch 50
    // comes first although its note-on was second.
    EXPECT_EQ(track.notes, (std::vector{note(0, 0, 50, 2, 0, 3), note(0, 0, 60, 1, 0, 3)}));
}

// A note is finished only when it has been released and no pedal still holds it. In the second row
// the release closes the first of the two equal notes and leaves the other open. In the last one
// the lift on channel 2 does nothing for the note held on channel 3.
TEST(StandardMIDIFile, RefusesTracksEndingWithNotesOpenOrHeld) {
    const std::vector<std::pair<const char*, TrackWriter>> cases = {
        {"never released", TrackWriter().noteOn(0, 0, 60, 90)},
        {"one of two released", TrackWriter().noteOn(0, 0, 60, 90).noteOn(0, 0, 60, 90).noteOff(5, 0, 60)},
        {"released under a pedal never lifted",
         TrackWriter().pedal(0, 0, 127).noteOn(0, 0, 60, 90).noteOff(5, 0, 60).endOfTrack()},
        {"pedal lifted on another channel",
         TrackWriter().pedal(0, 3, 127).noteOn(0, 3, 60, 90).noteOff(5, 3, 60).pedal(0, 2, 0)},
    };
    for (const auto& [name, track] : cases) {
        // The first track is complete, so the error has to name the second one, index 1.
        const auto error = failure(smf({TrackWriter().noteOn(0, 0, 1, 1).noteOff(0, 0, 1), track}));
        EXPECT_EQ(error, Error::unclosedNote(1)) << name;
        EXPECT_EQ(error->description(), "MIDI track 2 has a note without a release.") << name;
    }
    // Dereferencing relies on an error being returned; a successful read would leave the optional
    // empty.
    EXPECT_EQ(failure(smf({TrackWriter().noteOn(0, 0, 60, 90)}))->description(),
              "MIDI track 1 has a note without a release.");
}

TEST(StandardMIDIFile, SortsNotesStablyByStartTrackChannelAndPitch) {
    TrackWriter first;
    // Equal in all four keys; completed in velocity order, which must survive the sort.
    for (int velocity = 1; velocity <= 40; ++velocity)
        first.noteOn(0, 5, 70, velocity);
    // Only the first release carries a delta, so all forty notes end at tick 100. First-in,
    // first-out pairing closes them in the order of their velocities.
    for (int velocity = 1; velocity <= 40; ++velocity)
        first.noteOff(velocity == 1 ? 100 : 0, 5, 70);
    // These start at tick 100 and are written in the order 9/40, 4/80, 4/30 by channel and pitch,
    // the reverse of the sorted order.
    first.noteOn(0, 9, 40, 1)
        .noteOn(0, 4, 80, 1)
        .noteOn(0, 4, 30, 1)
        .noteOff(1, 9, 40)
        .noteOff(0, 4, 80)
        .noteOff(0, 4, 30);
    TrackWriter second;
    // Pitch 11 starts later but is released first, both at tick 550, so completion order and start
    // order differ here.
    second.noteOn(0, 0, 10, 1).noteOn(50, 0, 11, 1).noteOff(500, 0, 11).noteOff(0, 0, 10);

    std::vector<ImportedMIDINote> expected;
    for (int velocity = 1; velocity <= 40; ++velocity)
        expected.push_back(note(0, 5, 70, velocity, 0, 100));
    // At tick 0 the forty notes of track 0 precede the note of track 1 even though their channel,
    // 5, is higher than 0: the track outranks the channel.
    expected.insert(expected.end(),
                    {note(1, 0, 10, 1, 0, 550), note(1, 0, 11, 1, 50, 550), note(0, 4, 30, 1, 100, 101),
                     note(0, 4, 80, 1, 100, 101), note(0, 9, 40, 1, 100, 101)});
    EXPECT_EQ(notesOf({first, second}), expected);
}

// Random tracks of chords, repeated pitches and pedalling, checked against the plain rule:
// notes collected as they complete, then stably sorted on the four keys.
TEST(StandardMIDIFile, MatchesCompletionOrderStablySortedOnRandomTracks) {
    // A fixed seed makes the rounds the same on each run, so a failing round can be repeated.
    std::uint64_t state = 7;
    // A linear congruential generator that relies on unsigned wrap-around at 64 bits. Its low bits
    // repeat after short cycles, so the top 31 are used, and those also fit an int. The result is
    // 0 to bound - 1.
    const auto below = [&state](unsigned bound) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<int>((state >> 33) % bound);
    };
    for (int round = 0; round < 20; ++round) {
        std::vector<TrackWriter> tracks(1 + static_cast<std::size_t>(below(5)));
        std::vector<ImportedMIDINote> expected;
        for (std::size_t k = 0; k < tracks.size(); ++k) {
            // The model of one track: `open` queues sounding notes by channel and pitch, `held`
            // keeps released notes waiting for a pedal, and `pedals` names the channels whose
            // pedal is down. All three are made anew for each track, because pedals and open notes
            // do not carry over to another.
            std::map<std::pair<int, int>, std::deque<ImportedMIDINote>> open;
            std::map<int, std::vector<ImportedMIDINote>> held;
            std::set<int> pedals;
            std::uint64_t tick = 0;
            // `tick` must already include `delta` when this is called, since it becomes the end of
            // the held notes. Lifting a pedal that is up still writes the event, and then finds
            // nothing held.
            const auto liftPedal = [&](std::uint32_t delta, int channel) {
                tracks[k].pedal(delta, channel, 0);
                pedals.erase(channel);
                for (ImportedMIDINote heldNote : held[channel]) {
                    heldNote.endTick = tick;
                    expected.push_back(heldNote);
                }
                held[channel].clear();
            };
            for (int step = 0; step < 300; ++step) {
                // About two events in three get a delta of 0, which produces many equal starts for
                // the sort to keep in order.
                const int delta = below(3) == 0 ? below(20) : 0; // many events share a tick
                tick += static_cast<std::uint64_t>(delta);
                // Each declarator is a full expression, so the three draws happen in this order on
                // any compiler. Three channels and four pitches give just twelve queues, which
                // makes repeated notes on one key common.
                const int channel = below(3), pitch = 60 + below(4), roll = below(10);
                auto& waiting = open[{channel, pitch}];
                // Of ten rolls, five start a note, four release one and one moves a pedal, down or
                // up with equal chance.
                if (roll < 5) {
                    // Starts at 1 because a velocity of 0 would turn the note-on into a release.
                    const int velocity = 1 + below(127);
                    tracks[k].noteOn(static_cast<std::uint32_t>(delta), channel, pitch, velocity);
                    waiting.push_back(note(static_cast<int>(k), channel, pitch, velocity, tick, 0));
                } else if (roll < 9) {
                    // Written before the queue is checked, so releases with no open note also
                    // reach the reader, which has to ignore them.
                    tracks[k].noteOff(static_cast<std::uint32_t>(delta), channel, pitch);
                    if (waiting.empty())
                        continue;
                    ImportedMIDINote released = waiting.front();
                    waiting.pop_front();
                    // Final only if the pedal is up. A held note gets a later end in liftPedal,
                    // and its place in `expected` follows that lift, not this release.
                    released.endTick = tick;
                    (pedals.count(channel) ? held[channel] : expected).push_back(released);
                } else if (below(2) == 0) {
                    tracks[k].pedal(static_cast<std::uint32_t>(delta), channel, 127);
                    pedals.insert(channel);
                } else {
                    liftPedal(static_cast<std::uint32_t>(delta), channel);
                }
            }
            // Closes the track one tick later, as notes left open or held would make the reader
            // refuse it. The first lift carries this tick as its delta; the other two follow at
            // delta 0.
            tick += 1;
            for (int channel = 0; channel < 3; ++channel)
                liftPedal(channel == 0 ? 1 : 0, channel);
            // All pedals are up by now, so these releases complete their notes at once. Taking
            // each queue from the front matches the order in which the reader pairs them.
            for (auto& [key, waiting] : open)
                for (ImportedMIDINote& left : waiting) {
                    tracks[k].noteOff(0, key.first, key.second);
                    left.endTick = tick;
                    expected.push_back(left);
                }
        }
        // `expected` holds the tracks one after another, each in completion order. The sort must
        // be stable: notes alike in all four keys keep that order, and only their velocities or
        // ends tell them apart.
        std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return std::tuple(a.startTick, a.source.trackIndex, a.source.channel, a.pitch) <
                   std::tuple(b.startTick, b.source.trackIndex, b.source.channel, b.pitch);
        });
        // An assertion rather than an expectation, so the first failing round ends the test.
        ASSERT_EQ(notesOf(tracks), expected) << "round " << round;
    }
}

// At 480 ticks per quarter, tick 960 is beat 2, and 960 + 1440 = 2400 is beat 5. Both tracks set a
// tempo at beat 2, and the later track's 250,000 microseconds, 240 bpm, replaces 120. Meter
// denominators are powers of two: 7 gives 128 and 0 gives 1, while 8 would be 256 and is dropped.
TEST(StandardMIDIFile, BuildsTempoAndMeterMapsInBeats) {
    const ImportedMIDIFile file = parse(smf({TrackWriter()
                                                 .tempo(0, 600000) // 100 bpm replaces the default at beat 0
                                                 .tempo(0, 0)      // ignored
                                                 .meta(0, 0x51, {0x07, 0xA1}) // wrong length: ignored
                                                 .timeSignature(0, 3, 2)
                                                 .timeSignature(0, 7, 8)    // power 8: ignored
                                                 .meta(0, 0x58, {6, 3, 24}) // wrong length: ignored
                                                 .tempo(960, 500000)        // beat 2
                                                 .timeSignature(0, 0, 7),   // numerator 0 is kept here
                                             TrackWriter().tempo(960, 250000).timeSignature(1440, 5, 0)}));
    EXPECT_EQ(file.tempoMap, (std::vector{TempoChange{0, 100}, TempoChange{2, 240}}));
    EXPECT_EQ(file.meterMap,
              (std::vector{MeterChange{0, 3, 4}, MeterChange{2, 0, 128}, MeterChange{5, 5, 1}}));
}

TEST(StandardMIDIFile, OrdersMapEventsByTickThenTrackWithTheLastWinning) {
    using StandardMIDIFile::MeterEvent;
    using StandardMIDIFile::TempoEvent;
    using StandardMIDIFile::TrackEvent;
    // Each entry is a track, then a tick with microseconds per quarter, deliberately out of order.
    // At tick 96 track 1 wins with 400,000, or 150 bpm, though it is listed before track 0. At
    // tick 0 both come from track 1, so the one listed last wins: 60,000,000 / 1,500,000 is 40
    // bpm.
    const std::vector<TrackEvent<TempoEvent>> tempi = {
        {1, {96, 400000}}, {0, {96, 300000}}, {0, {48, 1000000}}, {1, {0, 2000000}}, {1, {0, 1500000}}};
    EXPECT_EQ(StandardMIDIFile::buildTempoMap(tempi, 96),
              (std::vector{TempoChange{0, 40}, TempoChange{0.5, 60}, TempoChange{1, 150}}));
    EXPECT_EQ(StandardMIDIFile::buildTempoMap({}, 96), (std::vector{TempoChange{0, 120}}));
    // The events hold the denominator itself, 8 or 4, not its power. At 7 ticks per quarter both
    // fall on beat 1, where track 2 wins. Nothing is set at beat 0, so the default 4/4 stays in
    // front.
    const std::vector<TrackEvent<MeterEvent>> meters = {{2, {7, 6, 8}}, {0, {7, 2, 4}}};
    EXPECT_EQ(StandardMIDIFile::buildMeterMap(meters, 7),
              (std::vector{MeterChange{0, 4, 4}, MeterChange{1, 6, 8}}));
}

TEST(StandardMIDIFile, KeepsOnlyStrictUTF8TrackNames) {
    // Valid and invalid rows meet at the edges of the encoding: F4 8F BF BF is the last code point
    // and F4 90 80 80 the one after it, while ED 9F BF is the last before the surrogates begin at
    // ED A0 80. The string with a NUL inside needs its length given, or it would stop at "a".
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Grand piano", true},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9", true}, // é € 🎹
        {"\xF4\x8F\xBF\xBF", true},                     // U+10FFFF
        {"\xED\x9F\xBF", true},                         // U+D7FF
        {std::string("a\0b", 3), true},
        {"\xC0\x80", false},         // overlong NUL
        {"\xC1\xBF", false},         // overlong
        {"\xE0\x9F\xBF", false},     // overlong three-byte form
        {"\xF0\x8F\xBF\xBF", false}, // overlong four-byte form
        {"\xED\xA0\x80", false},     // high surrogate
        {"\xED\xBF\xBF", false},     // low surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\x80", false},         // stray continuation
        {"\xE2\x82", false},     // cut short
        {"\xE2\x28\xA1", false}, // bad continuation
        {"\xF0\x9F\x8E", false},
    };
    for (const auto& [text, valid] : cases) {
        // Copied from the string by its length, so an embedded NUL reaches the reader as part of
        // the name.
        const SMFBytes bytes(text.begin(), text.end());
        EXPECT_EQ(StandardMIDIFile::isValidUTF8(bytes), valid) << text;
        // An invalid name also drops a name read earlier in the track.
        const auto names = parse(smf({TrackWriter().name(0, "Earlier").meta(0, 0x03, bytes)})).trackNames;
        EXPECT_EQ(names, (std::vector{valid ? std::optional(text) : std::nullopt})) << text;
    }
}

// Encoding writes the track before the channel. Decoding takes the keys in either order and skips
// unknown ones, but needs both, as whole numbers, with a channel that fits a byte: 256 and -1 are
// refused.
TEST(MIDITrackChannel, EncodesBothKeysAndHashesBothFields) {
    EXPECT_EQ(encodeJson(MIDITrackChannel{2, 9}), R"({"trackIndex":2,"channel":9})");
    EXPECT_EQ(decodeJson<MIDITrackChannel>(R"({"channel":15,"trackIndex":127,"extra":1})"),
              (MIDITrackChannel{127, 15}));
    for (const char* refused :
         {R"({"trackIndex":1})", R"({"channel":1})", R"({"trackIndex":1,"channel":256})",
          R"({"trackIndex":1,"channel":-1})", R"({"trackIndex":1.5,"channel":1})"})
        EXPECT_THROW(decodeJson<MIDITrackChannel>(refused), DecodingError) << refused;
    // The repeated {0, 1} merges into one entry, while {1, 0}, with the same numbers swapped,
    // stays apart.
    const std::unordered_set<MIDITrackChannel> sources = {{0, 1}, {1, 0}, {0, 1}};
    EXPECT_EQ(sources.size(), 2u);
}

} // namespace
} // namespace tonemoor
