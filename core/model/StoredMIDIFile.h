#pragma once

// The record kept beside every imported MIDI file: the learner's part choices, saved practice
// settings, scored takes and the receipts of the guided import, with the rules a record read
// from disk and a take to be recorded must satisfy.

#include "core/base/EnumTable.h"
#include "core/base/Error.h"
#include "core/base/Instant.h"
#include "core/base/Json.h"
#include "core/base/PlatformWords.h"
#include "core/base/Uuid.h"
#include "core/model/AssessmentProfileDefinition.h"
#include "core/model/MIDITrackChannel.h"
#include "core/model/PracticePart.h"
#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

// What the notes of one source become. The raw text is also the label on the import screen.
enum class ImportedPartRole { ignore, melody, support, backing };
template <>
inline constexpr EnumTable<ImportedPartRole, 4> enumTable<ImportedPartRole>{
    {{"Ignore", "Main part", "A50 support", PlatformWords::computerBacking}}};

// The learner's decision for one source of notes. `hand` and `splitPitch` never occur together.
struct MIDITrackChoice {
    MIDITrackChannel source;
    ImportedPartRole role = ImportedPartRole::ignore;
    std::optional<NoteHand> hand;
    std::optional<std::int64_t> splitPitch; // at or above: right hand; below: left hand

    bool operator==(const MIDITrackChoice&) const = default;

    // Whether the choices name every note source of a file exactly once, with split pitches
    // of 1 to 127 that stand alone.
    static bool areAcceptable(const std::vector<MIDITrackChoice>& choices,
                              const std::vector<MIDITrackChannel>& noteSources);
    // Ascending by track index, then channel: the order in which choices are stored.
    static void sortBySource(std::vector<MIDITrackChoice>& choices);
};

// The four practice speeds, compared exactly.
bool isPracticeSpeed(double speed);

// A bar range of a practice: both bars absent (the whole piece), or a first bar from 1 and a
// last bar not before it.
bool isPracticeBarRange(const std::optional<std::int64_t>& startBar,
                        const std::optional<std::int64_t>& endBar);

// One scored take on a stored file.
struct ImportedPracticeResult {
    std::string id;
    Instant recordedAt;
    std::string arrangementID;
    std::optional<std::int64_t> startBar;
    std::optional<std::int64_t> endBar;
    double speed = 1.0;
    PracticePart part = PracticePart::both;
    std::int64_t matchedNotes = 0;
    std::int64_t targetNotes = 0;
    std::int64_t extraAttacks = 0;
    bool passed = false;
    std::optional<AssessmentMode> mode;
    std::optional<bool> timed;
    std::optional<double> segmentStartBeat;
    std::optional<std::vector<std::string>> assistanceReasons;
    std::optional<bool> completed;
    std::optional<std::string> evaluatorVersion;

    bool operator==(const ImportedPracticeResult&) const = default;

    // Whether the library may record this take.
    bool isRecordable() const;
};

enum class ImportWorkflowAction { imported, partsSelected, rangeReviewed, practiceSaved };
template <>
inline constexpr EnumTable<ImportWorkflowAction, 4> enumTable<ImportWorkflowAction>{
    {{"imported", "partsSelected", "rangeReviewed", "practiceSaved"}}};

// One step of the guided import, tied to the arrangement current when it was taken.
struct ImportWorkflowReceipt {
    Uuid id;
    ImportWorkflowAction action = ImportWorkflowAction::imported;
    Instant recordedAt;
    std::string fileID;
    std::optional<std::string> arrangementID; // absent on "imported" receipts

    bool operator==(const ImportWorkflowReceipt&) const = default;
};

struct StoredMIDIFile {
    // The largest MIDI file a record may describe.
    static constexpr std::int64_t byteCountLimit = 50'000'000;
    static constexpr std::size_t resultLimit = 100;
    // Receipts a reader accepts; the library itself keeps one "imported" receipt and the
    // newest 60 others.
    static constexpr std::size_t receiptReadLimit = 64;
    static constexpr std::size_t keptReceiptLimit = 60;

    std::string id; // SHA-256 of the MIDI bytes, 64 lowercase hexadecimal digits
    std::string originalName;
    Instant importedAt;
    std::int64_t byteCount = 0;
    std::optional<std::vector<MIDITrackChoice>> partChoices;
    std::optional<ArrangementMode> arrangementMode;
    std::optional<double> practiceSpeed;
    std::optional<std::int64_t> practiceStartBar;
    std::optional<std::int64_t> practiceEndBar;
    std::optional<PracticePart> practicePart;
    std::optional<AssessmentMode> practiceMode;
    std::optional<std::vector<ImportedPracticeResult>> practiceResults;
    std::optional<std::vector<ImportWorkflowReceipt>> workflowReceipts;
    // True on a record the content's own import made (a curated piece's copy, a lesson's supplied
    // file), false on one the learner imported. Absent on every record made before the mark
    // existed: the library settles those once, from their names and bytes.
    std::optional<bool> contentCopy;

    bool operator==(const StoredMIDIFile&) const = default;

    bool isContentCopy() const { return contentCopy.value_or(false); }

    // Exactly 64 characters of 0-9 and a-f: upper-case digits do not name a stored file.
    static bool isValidFileID(std::string_view id);

    // Whether a record read under `expectedID` may be used. Results, choices and settings are
    // not examined here.
    bool satisfiesRecordRules(std::string_view expectedID) const;
};

// 64 hexadecimal digits of either case.
bool isArrangementIDText(std::string_view text);

class ImportedMIDILibraryError : public Error {
public:
    enum class Case { invalidID, missingFile, alteredFile, invalidChoices, invalidName, recordFull };

    explicit ImportedMIDILibraryError(Case c);

    static ImportedMIDILibraryError invalidID() { return ImportedMIDILibraryError(Case::invalidID); }
    static ImportedMIDILibraryError missingFile() { return ImportedMIDILibraryError(Case::missingFile); }
    static ImportedMIDILibraryError alteredFile() { return ImportedMIDILibraryError(Case::alteredFile); }
    static ImportedMIDILibraryError invalidChoices() {
        return ImportedMIDILibraryError(Case::invalidChoices);
    }
    // The file's name is no text a record can hold, or an update would make the record too
    // large to be read back; either way nothing is written.
    static ImportedMIDILibraryError invalidName() { return ImportedMIDILibraryError(Case::invalidName); }
    static ImportedMIDILibraryError recordFull() { return ImportedMIDILibraryError(Case::recordFull); }

    Case errorCase() const { return case_; }
    bool operator==(const ImportedMIDILibraryError& other) const { return case_ == other.case_; }

private:
    Case case_;
};

template <> struct JsonCodec<MIDITrackChoice> {
    static MIDITrackChoice read(const JsonValue& v);
    static JsonNode write(const MIDITrackChoice& value);
};
template <> struct JsonCodec<ImportedPracticeResult> {
    static ImportedPracticeResult read(const JsonValue& v);
    static JsonNode write(const ImportedPracticeResult& value);
};
template <> struct JsonCodec<ImportWorkflowReceipt> {
    static ImportWorkflowReceipt read(const JsonValue& v);
    static JsonNode write(const ImportWorkflowReceipt& value);
};
template <> struct JsonCodec<StoredMIDIFile> {
    static StoredMIDIFile read(const JsonValue& v);
    static JsonNode write(const StoredMIDIFile& value);
};

} // namespace tonemoor
