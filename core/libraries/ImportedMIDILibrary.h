#pragma once

// The learner's MIDI files, each kept as its bytes exactly as imported ("<id>.mid") beside its
// record ("<id>.json"), named by the SHA-256 of the bytes. Every read checks the bytes
// against their name, and every update is one atomic write of the record, so a failed call
// leaves the previous state whole.

#include "core/base/Instant.h"
#include "core/libraries/ImportedMIDIFile.h"
#include "core/model/StoredMIDIFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tonemoor {

class ImportedMIDILibrary {
public:
    // A record file of this size or more is refused unread, so none is ever written.
    static constexpr std::uint64_t recordByteLimit = 131'072;
    // The longest name a record keeps, in bytes of UTF-8.
    static constexpr std::size_t nameByteLimit = 1'024;

    struct Loaded {
        StoredMIDIFile metadata;
        ImportedMIDIFile file;
    };

    struct Listing {
        std::vector<StoredMIDIFile> files; // newest import first
        std::vector<std::string> errors;   // "<entry name>: <description>", in folder order
        std::vector<std::string> damagedIDs;

        bool operator==(const Listing&) const = default;
    };

    // `now` gives the time of new receipts; the system's wall clock when empty.
    explicit ImportedMIDILibrary(std::filesystem::path root, std::function<Instant()> now = {});

    const std::filesystem::path& root() const { return root_; }

    // Who asks for an import: the learner, or the content bringing its own file (a curated
    // piece's, a lesson's supplied file).
    enum class Importer { learner, content };

    // The name a record keeps for a file imported under `originalName`: its last path component.
    static std::string recordName(const std::string& originalName);
    // A name that is not UTF-8 or is longer than nameByteLimit is refused (invalidName)
    // before anything is written. The content marks only a record it makes: one already there
    // may be the learner's and stays as it is. The learner's import marks the record theirs,
    // also one the content made, which becomes theirs too.
    StoredMIDIFile importFile(std::span<const std::uint8_t> data, const std::string& originalName,
                              Instant importedAt, Importer importer = Importer::learner) const;
    StoredMIDIFile metadata(const std::string& id) const;
    Loaded load(const std::string& id) const;
    // Tolerant: a damaged entry becomes an error text and never stops the listing.
    Listing list() const;
    // Strict: the first damaged record fails the whole call.
    std::vector<StoredMIDIFile> loadAllMetadata() const;
    // A copy the content's own import makes: the identifier of its bytes and the name its
    // import gives the record.
    struct ContentCopyName {
        std::string id;
        std::string name;
        auto operator<=>(const ContentCopyName&) const = default;
    };
    // Settles who made each record written before the content mark existed (it carries none)
    // among those that `copies` names: one under the very name the content's import gives that
    // copy, over stored bytes that are that content's, is marked the content's; every other
    // record is left as it is, the learner's. Each mark is one atomic write of its record, so a
    // failure leaves that record whole and unmarked; such failures are returned as "<id>:
    // <description>" and the others are still settled. Records already marked are not read
    // twice: running it again changes nothing. Returns the identifiers marked.
    struct ContentCopyMarking {
        std::vector<std::string> marked;
        std::vector<std::string> errors;
        bool operator==(const ContentCopyMarking&) const = default;
    };
    ContentCopyMarking markEarlierContentCopies(const std::vector<ContentCopyName>& copies) const;
    // Removes the record first, then the MIDI file; a file is never left without its record.
    void deleteFile(const std::string& id) const;

    void setPartChoices(std::vector<MIDITrackChoice> choices, ArrangementMode arrangementMode,
                        const std::string& id) const;
    // `opened` as for setPartChoicesAndPracticeSettings below.
    void savePracticeSettings(std::optional<std::int64_t> startBar, std::optional<std::int64_t> endBar,
                              double speed, PracticePart part, AssessmentMode mode, const std::string& id,
                              const ImportedMIDIFile* opened = nullptr) const;
    // Both in one write, as a screen saves a piece whose part changed: refused whole, with
    // nothing written, when either would be refused, and both receipts added otherwise.
    // `opened` is the file as the caller already read it from this library under `id`: a
    // screen that keeps it open spares reading, hashing and parsing it again for each choice.
    void setPartChoicesAndPracticeSettings(std::vector<MIDITrackChoice> choices,
                                           ArrangementMode arrangementMode,
                                           std::optional<std::int64_t> startBar,
                                           std::optional<std::int64_t> endBar, double speed,
                                           PracticePart part, AssessmentMode mode, const std::string& id,
                                           const ImportedMIDIFile* opened = nullptr) const;
    void recordRangeReviewed(const std::string& id, const std::string& arrangementID) const;
    void recordPracticeResult(const ImportedPracticeResult& result, const std::string& id) const;
    // Several results of one file in one write, in order; refused whole, with nothing
    // written, when any one of them would be refused on its own after those before it.
    void recordPracticeResults(const std::vector<ImportedPracticeResult>& results,
                               const std::string& id) const;

    // The fingerprint of an arranged track stored in receipts and results: the SHA-256 of its
    // canonical JSON (sorted, compact, the solidus escaped). No value when the track holds a number that
    // cannot be written.
    static std::optional<std::string> arrangementID(const TrackDefinition& track);

    std::filesystem::path midiFilePath(const std::string& id) const;
    std::filesystem::path recordFilePath(const std::string& id) const;

private:
    // The one writer of updates: adds the action's receipt for the arrangement of `updated`,
    // trims the receipts and writes the record. `reading` is the file as just loaded. A
    // record that would be too large to read back is refused (recordFull) unwritten.
    void save(StoredMIDIFile updated, const StoredMIDIFile& previous,
              const std::vector<ImportWorkflowAction>& actions, const ImportedMIDIFile& reading) const;

    std::filesystem::path root_;
    std::function<Instant()> now_;
};

} // namespace tonemoor
