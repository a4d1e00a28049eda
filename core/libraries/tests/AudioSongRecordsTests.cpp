/*
 * Checks the audio records in memory, without a library or files: their display texts, how a
 * revision is made, what validation accepts, and the JSON they are stored as. Most checks begin
 * with one valid revision and change a single thing, so the outcome can be put down to that
 * change. Validation reports through a thrown error, which a helper turns into a value that the
 * table of cases can compare.
 */
#include "core/libraries/AudioTranscriptionRevision.h"

#include "core/base/tests/DecodeFailure.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace tonemoor {
namespace {

using Case = AudioLibraryError::Case;

// Has the form of a digest, 64 hexadecimal digits, and belongs to no recording. Validation is
// content with the form.
const std::string sourceID(64, 'a');

// Two bytes are needed because the limit tests make 20,001 notes: 20,000 is stored as 78 and 32.
// With one byte the ids would repeat after 256 notes, and the list would fail for that instead of
// for its length.
Uuid noteID(int number) {
    Uuid::Bytes bytes{};
    bytes[14] = static_cast<std::uint8_t>(number >> 8);
    bytes[15] = static_cast<std::uint8_t>(number);
    return Uuid(bytes);
}

TranscribedNote note(int number, std::int64_t pitch, double start, double end, double strength = 0.5) {
    return {noteID(number), pitch, start, end, strength};
}

// The passage starts at 12.5 seconds and lasts 10, and note times count from its start, so a note
// may end at about 10. The cases further down depend on these numbers and on the pitch range 40 to
// 90. Each call makes a new id.
AudioTranscriptionRevision validRevision() {
    return AudioTranscriptionRevision::make(sourceID, AudioPart::vocals,
                                            {note(1, 60, 0, 1), note(2, 62, 1, 2)}, 12.5, 10, 0.5, 40, 90,
                                            Instant{300});
}

// Gives nullopt for a valid revision. Exceptions of other types are not caught and fail the test.
std::optional<Case> validationError(const AudioTranscriptionRevision& revision) {
    try {
        revision.validate();
    } catch (const AudioLibraryError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

TEST(AudioSongRecords, NamesPartsNotesAndErrors) {
    EXPECT_EQ(allCases<AudioPart>(), (std::array{AudioPart::instrument, AudioPart::vocals, AudioPart::bass}));
    EXPECT_EQ(title(AudioPart::instrument), "Single instrument");
    EXPECT_EQ(title(AudioPart::vocals), "Sung melody");
    EXPECT_EQ(title(AudioPart::bass), "Bass line");
    EXPECT_EQ(guidance(AudioPart::instrument), "Use a clear instrumental passage or a solo recording.");
    EXPECT_EQ(guidance(AudioPart::vocals),
              "Separate the singing first. Doubled voices and pitch slides can need corrections.");
    EXPECT_EQ(guidance(AudioPart::bass),
              "Separate the bass first. Review low notes before arranging them for the A50.");

    // The octave is the pitch divided by 12, less 1: 60 gives 5 - 1 = 4. For 130 the class comes
    // from 127, a G, while the octave comes from 130 itself, 10 - 1 = 9; for 140 it is 11 - 1 =
    // 10. The division cuts toward zero, so -5 gives octave -1 and not -2.
    const std::pair<std::int64_t, const char*> names[] = {
        {60, "C4"},
        {61, "C♯4"},
        {0, "C-1"},
        {11, "B-1"},
        {127, "G9"},
        {70, "A♯4"},
        // Outside the MIDI range the class is clamped but the octave is not.
        {130, "G9"},
        {-5, "C-1"},
        {140, "G10"}};
    for (const auto& [pitch, name] : names)
        EXPECT_EQ(note(0, pitch, 0, 1).noteName(), name) << pitch;

    const std::pair<Case, const char*> texts[] = {
        {Case::invalidData, "The recording or transcription is invalid. Choose another file or passage."},
        {Case::tooLarge, "Choose a recording up to 10 minutes and 200 MB, then a passage up to 90 seconds."},
        {Case::noNotes,
         "No usable notes were found. Try a clearer passage, another part, or more sensitivity."},
        {Case::changedSource, "The saved recording failed its integrity check. Import the original again."},
        {Case::overlappingNotes, "These notes overlap on the same key. Shorten one note before exporting."}};
    for (const auto& [c, text] : texts)
        EXPECT_EQ(AudioLibraryError(c).description(), text);
}

TEST(AudioSongRecords, MakesRevisionsWithTheModelsThatProducedThem) {
    const AudioTranscriptionRevision vocals = validRevision();
    EXPECT_EQ(vocals.createdAt, Instant{300});
    // A new revision begins with the raw notes equal to the edited ones; later changes to one list
    // leave the other alone.
    EXPECT_EQ(vocals.rawNotes, vocals.notes);
    // Only the lengths of the two model names are pinned, so another name of the same length would
    // still pass.
    EXPECT_EQ(vocals.detector.size(), 37u);
    EXPECT_EQ(vocals.separator.value().size(), 29u);
    EXPECT_FALSE(vocals.reviewedBPM || vocals.midiID);
    EXPECT_NE(validRevision().id, vocals.id);
    // Making a revision does not validate it, and an empty note list is accepted. The time may be
    // left out, and a single instrument has no separator, unlike the vocals above.
    const auto instrument =
        AudioTranscriptionRevision::make(sourceID, AudioPart::instrument, {}, 0, 1, 0.5, 21, 108);
    EXPECT_FALSE(instrument.separator);
}

TEST(AudioSongRecords, ValidationChecksEveryLimitInOrder) {
    using Revision = AudioTranscriptionRevision;
    // Notes of 0.4 milliseconds back to back on one key. Even 20,001 of them end at 8.0004
    // seconds, inside the 10-second passage, and each end is computed by the same expression as
    // the next start, so they touch exactly. The count is then the one thing that can be wrong.
    const auto many = [](std::size_t count) {
        std::vector<TranscribedNote> notes;
        for (std::size_t i = 0; i < count; ++i)
            notes.push_back(note(static_cast<int>(i), 60, 0.0004 * double(i), 0.0004 * double(i + 1)));
        return notes;
    };
    // NaN is not below 0, so a check for a negative start alone would accept it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Raw notes are held to the limits on count, time and pitch, but may repeat ids or overlap.
    // The chosen pitch range does not bind the notes either: 21 to 21 is accepted although the
    // notes are at 60 and 62.
    const struct {
        const char* name;
        std::function<void(Revision&)> change;
        std::optional<Case> expected;
    } cases[] = {
        {"valid", [](Revision&) {}, std::nullopt},
        {"upper-case source", [](Revision& r) { r.sourceID = std::string(64, 'F'); }, std::nullopt},
        {"63-digit source", [](Revision& r) { r.sourceID = std::string(63, 'a'); }, Case::invalidData},
        {"65-digit source", [](Revision& r) { r.sourceID = std::string(65, 'a'); }, Case::invalidData},
        {"source with a g", [](Revision& r) { r.sourceID = std::string(63, 'a') + "g"; }, Case::invalidData},
        {"start at 0", [](Revision& r) { r.excerptStart = 0; }, std::nullopt},
        {"negative start", [](Revision& r) { r.excerptStart = -0.1; }, Case::invalidData},
        {"start NaN", [&](Revision& r) { r.excerptStart = nan; }, Case::invalidData},
        {"90 seconds", [](Revision& r) { r.excerptDuration = 90; }, std::nullopt},
        {"90.0001 seconds", [](Revision& r) { r.excerptDuration = 90.0001; }, Case::invalidData},
        {"no duration", [](Revision& r) { r.excerptDuration = 0; }, Case::invalidData},
        {"sensitivity 0.1", [](Revision& r) { r.sensitivity = 0.1; }, std::nullopt},
        {"sensitivity 0.9", [](Revision& r) { r.sensitivity = 0.9; }, std::nullopt},
        {"sensitivity 0.09", [](Revision& r) { r.sensitivity = 0.09; }, Case::invalidData},
        {"pitches 21 to 21", [](Revision& r) { r.minimumPitch = r.maximumPitch = 21; }, std::nullopt},
        {"minimum 20", [](Revision& r) { r.minimumPitch = 20; }, Case::invalidData},
        {"maximum 109", [](Revision& r) { r.maximumPitch = 109; }, Case::invalidData},
        {"maximum below minimum", [](Revision& r) { r.maximumPitch = 39; }, Case::invalidData},
        {"40 bpm", [](Revision& r) { r.reviewedBPM = 40; }, std::nullopt},
        {"240 bpm", [](Revision& r) { r.reviewedBPM = 240; }, std::nullopt},
        {"39.9 bpm", [](Revision& r) { r.reviewedBPM = 39.9; }, Case::invalidData},
        {"20,000 notes", [&](Revision& r) { r.notes = r.rawNotes = many(20'000); }, std::nullopt},
        {"20,001 notes", [&](Revision& r) { r.notes = many(20'001); }, Case::invalidData},
        {"20,001 raw notes", [&](Revision& r) { r.rawNotes = many(20'001); }, Case::invalidData},
        {"repeated note id", [](Revision& r) { r.notes[1].id = r.notes[0].id; }, Case::invalidData},
        {"repeated raw note id", [](Revision& r) { r.rawNotes[1].id = r.rawNotes[0].id; }, std::nullopt},
        {"ends 0.005 s after the passage", [](Revision& r) { r.notes[1].end = 10.005; }, std::nullopt},
        {"ends 0.02 s after the passage", [](Revision& r) { r.notes[1].end = 10.02; }, Case::invalidData},
        {"raw note ends 0.02 s after", [](Revision& r) { r.rawNotes[1].end = 10.02; }, Case::invalidData},
        {"no length", [](Revision& r) { r.notes[0].end = r.notes[0].start; }, Case::invalidData},
        {"pitch 128", [](Revision& r) { r.notes[0].pitch = 128; }, Case::invalidData},
        {"strength above 1", [](Revision& r) { r.notes[0].strength = 1.01; }, Case::invalidData},
        {"raw pitch -1", [](Revision& r) { r.rawNotes[0].pitch = -1; }, Case::invalidData},
        {"notes of one key that touch",
         [](Revision& r) {
             r.notes = {note(1, 60, 0, 1), note(2, 60, 1, 2)};
         },
         std::nullopt},
        {"notes of one key that overlap",
         [](Revision& r) {
             // The later note is listed first, so the overlap from 0.9 to 1 is found only if the
             // notes are compared in order of time and not of the list.
             r.notes = {note(1, 60, 0.9, 2), note(2, 60, 0, 1)};
         },
         Case::overlappingNotes},
        {"overlap within a microsecond",
         [](Revision& r) {
             // The second note starts half a microsecond before the first ends, which is tolerated
             // so that tiny rounding differences do not count as overlaps.
             r.notes = {note(1, 60, 0, 1), note(2, 60, 0.9999995, 2)};
         },
         std::nullopt},
        {"a short note after a long one counts from its own end",
         [](Revision& r) {
             // The third note starts at 3.6, after the second ends at 3.5. Carrying over the first
             // note's length of 3 would put that end at 6 and report an overlap that is not there.
             r.notes = {note(1, 60, 0, 3), note(2, 60, 3, 3.5), note(3, 60, 3.6, 4)};
         },
         std::nullopt},
        {"overlap of different keys",
         [](Revision& r) {
             r.notes = {note(1, 60, 0, 2), note(2, 61, 1, 2)};
         },
         std::nullopt},
        {"overlap only in the raw notes",
         [](Revision& r) {
             // The edited notes stay as they were, so the raw list may hold an overlap that the
             // edited list may not.
             r.rawNotes = {note(1, 60, 0, 2), note(2, 60, 1, 2)};
         },
         std::nullopt},
        {"limits before overlaps",
         [](Revision& r) {
             // The first two notes overlap, but the third ends at 20, beyond the passage. The
             // limits of every note are checked before overlaps are looked for, so invalidData
             // wins.
             r.notes = {note(1, 60, 0, 2), note(2, 60, 1, 2), note(3, 60, 2, 20)};
         },
         Case::invalidData},
    };
    for (const auto& c : cases) {
        // A fresh revision for each row keeps one row's change from reaching the next.
        Revision revision = validRevision();
        c.change(revision);
        EXPECT_EQ(validationError(revision), c.expected) << c.name;
    }
}

TEST(AudioSongRecords, ReadsAndWritesTheStoredForms) {
    AudioTranscriptionRevision revision = validRevision();
    revision.reviewedBPM = 96;
    revision.midiID = std::string(64, 'c');
    const std::string json = encodeJson(revision);
    // The text before the source id must be the id and nothing else, which fixes the order of the
    // first two keys in the stored form.
    EXPECT_EQ(json.substr(0, json.find(",\"sourceID\"")), "{\"id\":\"" + revision.id.text() + "\"");
    EXPECT_EQ(decodeJson<AudioTranscriptionRevision>(json), revision);

    const AudioSource source{sourceID, "Take five", "wav", 12.5, Instant{42.25}};
    EXPECT_EQ(encodeJson(source),
              R"({"id":")" + sourceID +
                  R"(","name":"Take five","fileExtension":"wav","duration":12.5,"importedAt":42.25})");

    // Optional keys may be null; the part and the note lists may not be missing or unknown.
    nlohmann::json document = nlohmann::json::parse(json);
    document["separator"] = nullptr;
    document["midiID"] = nullptr;
    // An empty text means that decoding succeeded. The parsed document also writes its keys in
    // alphabetical order, so this shows that reading does not depend on the order they were stored
    // in.
    EXPECT_EQ(testing::decodeFailure<AudioTranscriptionRevision>(document.dump()), "");
    for (const char* key : {"notes", "rawNotes", "detector", "createdAt"}) {
        // Parsed anew for each key, so exactly one is missing at a time.
        nlohmann::json missing = nlohmann::json::parse(json);
        missing.erase(key);
        EXPECT_NE(testing::decodeFailure<AudioTranscriptionRevision>(missing.dump()), "") << key;
    }
    nlohmann::json otherPart = nlohmann::json::parse(json);
    otherPart["part"] = "drums";
    EXPECT_NE(testing::decodeFailure<AudioTranscriptionRevision>(otherPart.dump()), "");
}

} // namespace
} // namespace tonemoor
