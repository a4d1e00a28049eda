/*
 * Stores imported MIDI files in one folder, each as a pair named by the SHA-256 of its bytes: the
 * ".mid" file itself and a ".json" record of its choices, receipts and results. Because the name
 * follows from the content, the same bytes imported again meet the same pair. Reading goes through
 * metadata, which vets the record, and load, which also checks the bytes against the name and
 * parses them. The methods that change choices, settings or results alter a copy of the record and
 * pass it to save, which renews the receipts and replaces the record file. Import and deletion
 * order their two file operations so that a failure halfway can be recovered from.
 */
#include "core/libraries/ImportedMIDILibrary.h"

#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/base/Text.h"
#include "core/libraries/ImportWorkflow.h"
#include "core/libraries/StandardMIDIFile.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

namespace tonemoor {

namespace fs = std::filesystem;

namespace {

// The view borrows the bytes, so their owner has to outlive it.
std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string digestText(std::span<const std::uint8_t> bytes) {
    return ContentHash::sha256Hex(asText(bytes));
}

// The stored MIDI bytes, or no value when there is no file. A file larger than any readable
// MIDI file cannot hold the bytes its name promises.
std::optional<Bytes> readStoredMIDI(const fs::path& path) {
    try {
        return Files::readOutsideFile(path, StandardMIDIFile::byteLimit);
    } catch (const FileError& error) {
        if (error.errorCase() == FileError::Case::notFound)
            return std::nullopt;
        if (error.errorCase() == FileError::Case::tooLarge)
            throw ImportedMIDILibraryError::alteredFile();
        // Other read failures go on to the caller. Taken for an absent file, they would make
        // importFile write the bytes again and start a fresh record over the learner's choices.
        throw;
    }
}

const std::vector<ImportWorkflowReceipt> noReceipts;

bool hasImportedReceipt(const StoredMIDIFile& record) {
    return record.workflowReceipts && std::ranges::any_of(*record.workflowReceipts, [](const auto& receipt) {
               return receipt.action == ImportWorkflowAction::imported;
           });
}

// The last field, the arrangement, stays empty: at import no parts have been chosen yet.
ImportWorkflowReceipt importedReceipt(const std::string& id, Instant importedAt) {
    return {Uuid::generate(), ImportWorkflowAction::imported, importedAt, id, std::nullopt};
}

// The first "imported" receipt followed by the newest others, so that a record never grows
// past its receipt limit however often the learner goes through the steps.
std::vector<ImportWorkflowReceipt> trimmed(const std::vector<ImportWorkflowReceipt>& receipts) {
    std::vector<ImportWorkflowReceipt> result;
    // Pointers into the caller's list, which does not change here, spare copying receipts that are
    // about to be dropped.
    std::vector<const ImportWorkflowReceipt*> others;
    for (const ImportWorkflowReceipt& receipt : receipts) {
        if (receipt.action != ImportWorkflowAction::imported)
            others.push_back(&receipt);
        else if (result.empty())
            result.push_back(receipt);
    }
    // The sizes are unsigned, so they are compared before subtracting. Receipts are appended as
    // they arise, so the oldest stand in front: with three more than the limit, the first three
    // are skipped.
    const std::size_t skipped = others.size() > StoredMIDIFile::keptReceiptLimit
                                    ? others.size() - StoredMIDIFile::keptReceiptLimit
                                    : 0;
    for (std::size_t i = skipped; i < others.size(); ++i)
        result.push_back(*others[i]);
    return result;
}

// The last path component of a name given by the caller.
std::string lastComponent(const std::string& name) {
    // Without a slash the name is returned whole; "songs/a.mid" gives "a.mid", and a name ending
    // in a slash gives an empty one.
    const std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool isHidden(const std::string& name) {
    return !name.empty() && name.front() == '.';
}

// The names of the record files directly in the folder, in byte order; none when the folder
// does not exist.
std::vector<std::string> recordEntries(const fs::path& root) {
    // The folder is made by the first import, so its absence means an empty library and not a
    // failure.
    if (!Files::exists(root))
        return {};
    std::vector<std::string> entries;
    for (std::string& name : Files::names(root))
        if (!isHidden(name) && fs::path(name).extension() == ".json")
            entries.push_back(std::move(name));
    return entries;
}

// The entry must end in ".json", as those from recordEntries do; a shorter text would make the
// subtraction wrap.
std::string stemOf(const std::string& entry) {
    return entry.substr(0, entry.size() - std::string_view(".json").size());
}

// A record is measured before it is written: one the reader would refuse for its size would
// make the file unreachable.
std::string encodedRecord(const StoredMIDIFile& record) {
    std::string bytes = encodeJson(record);
    // A record of exactly the limit is refused as well, because the readers accept at most one
    // byte less.
    if (bytes.size() >= ImportedMIDILibrary::recordByteLimit)
        throw ImportedMIDILibraryError::recordFull();
    return bytes;
}

} // namespace

// A root given as "library/" keeps its final slash when normalised and then has no file name;
// taking the parent drops the slash. The test for a relative path leaves a bare "/" as it is.
// Without a clock from the caller, receipts are stamped with Instant::now.
ImportedMIDILibrary::ImportedMIDILibrary(fs::path root, std::function<Instant()> now)
    : root_(root.lexically_normal()), now_(std::move(now)) {
    if (root_.has_relative_path() && !root_.has_filename())
        root_ = root_.parent_path();
    if (!now_)
        now_ = &Instant::now;
}

// The id goes into the path as it stands, so it must be a digest made here or have passed
// isValidFileID first. The same holds for recordFilePath.
fs::path ImportedMIDILibrary::midiFilePath(const std::string& id) const {
    return root_ / (id + ".mid");
}

fs::path ImportedMIDILibrary::recordFilePath(const std::string& id) const {
    return root_ / (id + ".json");
}

// A track whose fingerprint cannot be made has no identifier; save then adds no receipt for it.
std::optional<std::string> ImportedMIDILibrary::arrangementID(const TrackDefinition& track) {
    try {
        return track.fingerprint();
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::string ImportedMIDILibrary::recordName(const std::string& originalName) {
    return lastComponent(originalName);
}

// Parsing comes first, so bytes that are no readable MIDI file throw before anything touches the
// disk. For bytes already stored with a record, the stored record is returned with its own name
// and import time, and the name given now is merely checked.
StoredMIDIFile ImportedMIDILibrary::importFile(std::span<const std::uint8_t> data,
                                               const std::string& originalName, Instant importedAt,
                                               Importer importer) const {
    (void)StandardMIDIFile::parse(data);
    const std::string name = recordName(originalName);
    // The reader refuses a record whose texts are not UTF-8, and the same bytes could then
    // never be imported again.
    if (!Text::isValidUTF8(name) || name.size() > nameByteLimit)
        throw ImportedMIDILibraryError::invalidName();
    const std::string id = digestText(data);
    Files::makeFolders(root_);

    const fs::path midiPath = midiFilePath(id);
    // The stored bytes are compared in full with the new ones, so a file that no longer matches
    // its name is reported rather than accepted as this import.
    if (const std::optional<Bytes> stored = readStoredMIDI(midiPath)) {
        if (!std::ranges::equal(*stored, data))
            throw ImportedMIDILibraryError::alteredFile();
        std::optional<StoredMIDIFile> record;
        // A missing record is the one failure passed over: the MIDI file is there alone, and the
        // code below gives it a new record. A damaged record is rethrown, so that an import does
        // not overwrite it.
        try {
            record = metadata(id);
        } catch (const ImportedMIDILibraryError& error) {
            if (error.errorCase() != ImportedMIDILibraryError::Case::missingFile)
                throw;
        }
        if (record) {
            // An import by the learner turns any contentCopy other than false into false. One by
            // the content leaves the field of an existing record alone, so a file the learner has
            // claimed stays claimed.
            const bool claimed = importer == Importer::learner && record->contentCopy != false;
            if (claimed)
                record->contentCopy = false;
            // With its import receipt in place the record is rewritten just for a new claim;
            // otherwise importing again leaves the disk as it was.
            if (hasImportedReceipt(*record)) {
                if (claimed)
                    Files::writeAtomically(recordFilePath(id), encodedRecord(*record));
                return *record;
            }
            std::vector<ImportWorkflowReceipt> receipts = record->workflowReceipts.value_or(noReceipts);
            receipts.push_back(importedReceipt(id, importedAt));
            // A record restored with the most receipts a reader accepts would otherwise be
            // written past that limit and never read again.
            record->workflowReceipts =
                receipts.size() > StoredMIDIFile::receiptReadLimit ? trimmed(receipts) : std::move(receipts);
            Files::writeAtomically(recordFilePath(id), encodedRecord(*record));
            return *record;
        }
    } else {
        // The MIDI file is written before its record. Should the second write fail, the bytes lie
        // there without a record and the next import of them completes the pair; the other way
        // round, a record would be listed whose file cannot be loaded.
        Files::writeAtomically(midiPath, asText(data));
    }

    // Reached for new bytes and for stored bytes that had lost their record.
    StoredMIDIFile record;
    record.id = id;
    record.originalName = name;
    record.importedAt = importedAt;
    record.byteCount = static_cast<std::int64_t>(data.size());
    record.workflowReceipts = std::vector{importedReceipt(id, importedAt)};
    record.contentCopy = importer == Importer::content;
    Files::writeAtomically(recordFilePath(id), encodedRecord(record));
    return record;
}

// Each copy is handled on its own: a failure is added to the errors as text and the rest go on. A
// copy is marked when its record exists, bears the same name and belongs to intact bytes.
ImportedMIDILibrary::ContentCopyMarking
ImportedMIDILibrary::markEarlierContentCopies(const std::vector<ContentCopyName>& copies) const {
    ContentCopyMarking marking;
    std::set<std::string> settled;
    // The set drops repeated entries and fixes the order of the work, whatever order the caller
    // used. One id may still occur under several names, which is what `settled` is for.
    for (const ContentCopyName& copy : std::set(copies.begin(), copies.end())) {
        if (settled.contains(copy.id) || !StoredMIDIFile::isValidFileID(copy.id))
            continue;
        try {
            // Only a record that exists is read: the content brings many files the learner never
            // practised.
            if (!Files::exists(recordFilePath(copy.id)))
                continue;
            StoredMIDIFile record = metadata(copy.id);
            if (record.contentCopy || record.originalName != recordName(copy.name))
                continue;
            const std::optional<Bytes> bytes = readStoredMIDI(midiFilePath(copy.id));
            // The bytes are checked before the mark is made. Missing or mismatched bytes pass
            // without an entry in the errors.
            if (!bytes || digestText(*bytes) != copy.id ||
                static_cast<std::int64_t>(bytes->size()) != record.byteCount)
                continue;
            record.contentCopy = true;
            Files::writeAtomically(recordFilePath(copy.id), encodedRecord(record));
            // Noted after the write has succeeded, so if it throws, a later entry with the same id
            // can try again.
            settled.insert(copy.id);
            marking.marked.push_back(copy.id);
        } catch (const Error& error) {
            marking.errors.push_back(copy.id + ": " + error.description());
        }
    }
    return marking;
}

// The id is checked before it becomes part of a path. An absent record gives missingFile; one that
// is too large, cannot be decoded or breaks the record rules gives alteredFile; other read errors
// keep their own type.
StoredMIDIFile ImportedMIDILibrary::metadata(const std::string& id) const {
    if (!StoredMIDIFile::isValidFileID(id))
        throw ImportedMIDILibraryError::invalidID();
    Bytes bytes;
    try {
        bytes = Files::readCapped(recordFilePath(id), recordByteLimit - 1);
    } catch (const FileError& error) {
        if (error.errorCase() == FileError::Case::notFound)
            throw ImportedMIDILibraryError::missingFile();
        if (error.errorCase() == FileError::Case::tooLarge)
            throw ImportedMIDILibraryError::alteredFile();
        throw;
    }
    StoredMIDIFile record;
    try {
        record = decodeJson<StoredMIDIFile>(asText(bytes));
    } catch (const DecodingError&) {
        throw ImportedMIDILibraryError::alteredFile();
    }
    if (!record.satisfiesRecordRules(id))
        throw ImportedMIDILibraryError::alteredFile();
    return record;
}

ImportedMIDILibrary::Loaded ImportedMIDILibrary::load(const std::string& id) const {
    StoredMIDIFile record = metadata(id);
    const std::optional<Bytes> bytes = readStoredMIDI(midiFilePath(id));
    if (!bytes)
        throw ImportedMIDILibraryError::missingFile();
    // The digest is taken afresh on each load, so a MIDI file changed on disk is caught before it
    // is parsed, and choices made for one file are not applied to another.
    if (digestText(*bytes) != id || static_cast<std::int64_t>(bytes->size()) != record.byteCount)
        throw ImportedMIDILibraryError::alteredFile();
    return {std::move(record), StandardMIDIFile::parse(*bytes)};
}

// A record that cannot be read becomes an error line and the listing goes on, unlike
// loadAllMetadata, which throws at the first one.
ImportedMIDILibrary::Listing ImportedMIDILibrary::list() const {
    Listing listing;
    for (const std::string& entry : recordEntries(root_)) {
        const std::string stem = stemOf(entry);
        try {
            listing.files.push_back(metadata(stem));
        } catch (const Error& error) {
            listing.errors.push_back(entry + ": " + error.description());
            // Just the stems that are valid ids are offered as damaged files, since deleteFile
            // refuses any other.
            if (StoredMIDIFile::isValidFileID(stem))
                listing.damagedIDs.push_back(stem);
        }
    }
    // Newest first; the stable sort leaves files imported at the same instant in the byte order of
    // their names.
    std::ranges::stable_sort(listing.files, std::ranges::greater{}, &StoredMIDIFile::importedAt);
    std::ranges::sort(listing.damagedIDs);
    return listing;
}

std::vector<StoredMIDIFile> ImportedMIDILibrary::loadAllMetadata() const {
    std::vector<StoredMIDIFile> files;
    for (const std::string& entry : recordEntries(root_))
        files.push_back(metadata(stemOf(entry)));
    // Equal import times are settled by id, so the order does not depend on the sort.
    std::ranges::sort(files, [](const StoredMIDIFile& a, const StoredMIDIFile& b) {
        if (a.importedAt != b.importedAt)
            return a.importedAt > b.importedAt;
        return a.id < b.id;
    });
    return files;
}

void ImportedMIDILibrary::deleteFile(const std::string& id) const {
    if (!StoredMIDIFile::isValidFileID(id))
        throw ImportedMIDILibraryError::invalidID();
    const fs::path recordPath = recordFilePath(id);
    const fs::path midiPath = midiFilePath(id);
    // Read with the record's own limit: a larger file is no record anyone can read, and
    // holding it whole could take any amount of memory.
    std::optional<Bytes> safetyCopy;
    try {
        safetyCopy = Files::readCapped(recordPath, recordByteLimit - 1);
    } catch (const FileError& error) {
        // An oversized record is let through so that it can be deleted without a copy. Other
        // failures, an absent record among them, end the deletion before anything is removed.
        if (error.errorCase() != FileError::Case::tooLarge)
            throw;
    }
    // Looked at before either removal, so a folder in the MIDI file's place stops the deletion
    // with the record still there.
    if (const std::optional<FileStatus> status = Files::examine(midiPath);
        status && status->kind == FileKind::folder)
        throw ImportedMIDILibraryError::alteredFile();
    if (!safetyCopy) {
        // Without a copy to write back, the MIDI file goes first: should its removal fail,
        // the damaged record stays and still lists the file, so it can be deleted again.
        Files::removeTree(midiPath);
        Files::removeTree(recordPath);
        return;
    }
    // With a copy in memory the record can go first. If this removal fails, the MIDI file has not
    // been touched; if the next one fails, the copy restores the record.
    Files::removeTree(recordPath);
    try {
        Files::removeTree(midiPath);
    } catch (const FileError&) {
        // The bytes stay, so their record must come back; a failed write-back is the worse news.
        Files::writeAtomically(recordPath, *safetyCopy);
        throw;
    }
}

namespace {

// The choices in the order they are stored; throws unless they suit the file.
std::vector<MIDITrackChoice> acceptedChoices(std::vector<MIDITrackChoice> choices,
                                             const ImportedMIDIFile& file) {
    if (!MIDITrackChoice::areAcceptable(choices, file.noteChannels()))
        throw ImportedMIDILibraryError::invalidChoices();
    // Sorted so that the same choices given in another order are stored alike.
    MIDITrackChoice::sortBySource(choices);
    return choices;
}

// Speed and bars are checked before the first assignment, so a refused setting leaves the record
// as it was.
void applyPracticeSettings(StoredMIDIFile& record, std::optional<std::int64_t> startBar,
                           std::optional<std::int64_t> endBar, double speed, PracticePart part,
                           AssessmentMode mode) {
    if (!isPracticeSpeed(speed) || !isPracticeBarRange(startBar, endBar))
        throw ImportedMIDILibraryError::invalidChoices();
    record.practiceSpeed = speed;
    record.practiceStartBar = startBar;
    record.practiceEndBar = endBar;
    record.practicePart = part;
    record.practiceMode = mode;
}

} // namespace

void ImportedMIDILibrary::setPartChoices(std::vector<MIDITrackChoice> choices,
                                         ArrangementMode arrangementMode, const std::string& id) const {
    Loaded loaded = load(id);
    StoredMIDIFile updated = loaded.metadata;
    updated.partChoices = acceptedChoices(std::move(choices), loaded.file);
    updated.arrangementMode = arrangementMode;
    save(std::move(updated), loaded.metadata, {ImportWorkflowAction::partsSelected}, loaded.file);
}

// A caller that already holds the parsed file passes it as `opened` and spares reading and parsing
// the MIDI again. It must be the file of `id`, because the arrangement named in the receipt is
// made from it. The record is read afresh either way.
void ImportedMIDILibrary::savePracticeSettings(std::optional<std::int64_t> startBar,
                                               std::optional<std::int64_t> endBar, double speed,
                                               PracticePart part, AssessmentMode mode, const std::string& id,
                                               const ImportedMIDIFile* opened) const {
    std::optional<Loaded> loaded;
    if (!opened)
        loaded = load(id);
    const StoredMIDIFile previous = loaded ? loaded->metadata : metadata(id);
    StoredMIDIFile updated = previous;
    applyPracticeSettings(updated, startBar, endBar, speed, part, mode);
    save(std::move(updated), previous, {ImportWorkflowAction::practiceSaved},
         loaded ? loaded->file : *opened);
}

// Saves both changes in one write. The two receipts name the same arrangement, made from the new
// choices and the new settings together; with two separate calls the first receipt would name an
// arrangement built with the old settings.
void ImportedMIDILibrary::setPartChoicesAndPracticeSettings(
    std::vector<MIDITrackChoice> choices, ArrangementMode arrangementMode,
    std::optional<std::int64_t> startBar, std::optional<std::int64_t> endBar, double speed, PracticePart part,
    AssessmentMode mode, const std::string& id, const ImportedMIDIFile* opened) const {
    std::optional<Loaded> loaded;
    if (!opened)
        loaded = load(id);
    const StoredMIDIFile previous = loaded ? loaded->metadata : metadata(id);
    // Refers into `loaded` when the file was read here, so `loaded` has to live until save
    // returns.
    const ImportedMIDIFile& file = loaded ? loaded->file : *opened;
    StoredMIDIFile updated = previous;
    updated.partChoices = acceptedChoices(std::move(choices), file);
    updated.arrangementMode = arrangementMode;
    applyPracticeSettings(updated, startBar, endBar, speed, part, mode);
    save(std::move(updated), previous,
         {ImportWorkflowAction::partsSelected, ImportWorkflowAction::practiceSaved}, file);
}

void ImportedMIDILibrary::recordRangeReviewed(const std::string& id, const std::string& reviewedID) const {
    Loaded loaded = load(id);
    const std::optional<TrackDefinition> track =
        ImportWorkflow::practiceArrangement(loaded.metadata, loaded.file);
    // The arrangement is made again from the stored choices and must be the one the learner looked
    // at. If the choices have changed since, the identifiers differ and no review is recorded.
    const std::optional<std::string> current = track ? arrangementID(*track) : std::nullopt;
    if (!current || *current != reviewedID)
        throw ImportedMIDILibraryError::invalidChoices();
    save(loaded.metadata, loaded.metadata, {ImportWorkflowAction::rangeReviewed}, loaded.file);
}

void ImportedMIDILibrary::recordPracticeResult(const ImportedPracticeResult& result,
                                               const std::string& id) const {
    recordPracticeResults({result}, id);
}

void ImportedMIDILibrary::recordPracticeResults(const std::vector<ImportedPracticeResult>& taken,
                                                const std::string& id) const {
    Loaded loaded = load(id);
    StoredMIDIFile updated = loaded.metadata;
    // A reference into `updated`, to its existing list or to a new empty one. If nothing is added,
    // `updated` is thrown away and no empty list reaches the disk.
    std::vector<ImportedPracticeResult>& results =
        updated.practiceResults ? *updated.practiceResults : updated.practiceResults.emplace();
    bool added = false;
    for (const ImportedPracticeResult& result : taken) {
        // Throwing here or below leaves the stored record unchanged, as nothing is saved until the
        // whole batch has passed.
        if (!result.isRecordable())
            throw ImportedMIDILibraryError::invalidChoices();
        bool seen = false;
        // The search covers results added earlier in this batch too. The same id with the same
        // content is skipped; the same id with different content is refused, since an id stands
        // for one take.
        for (const ImportedPracticeResult& existing : results) {
            if (existing.id != result.id)
                continue;
            if (existing != result)
                throw ImportedMIDILibraryError::invalidChoices();
            seen = true;
        }
        if (seen)
            continue; // the same take recorded twice changes nothing
        results.push_back(result);
        added = true;
        // The oldest results leave from the front. As this happens after each addition, a batch
        // longer than the limit keeps its last results.
        if (results.size() > StoredMIDIFile::resultLimit)
            results.erase(results.begin(),
                          results.begin() +
                              static_cast<std::ptrdiff_t>(results.size() - StoredMIDIFile::resultLimit));
    }
    // Results bring no receipt, so the action list is empty and save does not build an
    // arrangement.
    if (added)
        save(std::move(updated), loaded.metadata, {}, loaded.file);
}

// Receipts start from those of `previous`; any in `updated` are replaced. New ones are tied to the
// arrangement that `updated` gives. When it gives none, the record is still saved, but without a
// new receipt.
void ImportedMIDILibrary::save(StoredMIDIFile updated, const StoredMIDIFile& previous,
                               const std::vector<ImportWorkflowAction>& actions,
                               const ImportedMIDIFile& reading) const {
    std::vector<ImportWorkflowReceipt> receipts = previous.workflowReceipts.value_or(noReceipts);
    if (!actions.empty()) {
        const std::optional<TrackDefinition> track = ImportWorkflow::practiceArrangement(updated, reading);
        if (const std::optional<std::string> aid = track ? arrangementID(*track) : std::nullopt) {
            for (const ImportWorkflowAction action : actions) {
                // An action has one receipt per arrangement, and repeating it moves that receipt
                // to the end with a new time. Choosing parts for arrangement A, then B, then A
                // again leaves B and A, so the trimming below treats A as the newest.
                std::erase_if(receipts, [&](const ImportWorkflowReceipt& receipt) {
                    return receipt.action == action && receipt.arrangementID == aid;
                });
                receipts.push_back({Uuid::generate(), action, now_(), previous.id, aid});
            }
        }
    }
    // Trimmed on every save, also when no action was recorded, so an overlong list from a restored
    // record shrinks at its next change.
    updated.workflowReceipts = trimmed(receipts);
    Files::writeAtomically(recordFilePath(updated.id), encodedRecord(updated));
}

} // namespace tonemoor
