/*
 * Archives everything a retirement needs, proves that archive by reading it back, and only then
 * writes the journal that makes the retirement binding. The rehearsal is checked first, the
 * digests of the archived bytes go into the journal, and resume works from that journal to carry
 * out the removals. Until the journal is written, nothing of the learner's is removed or changed.
 * The staging folder of the rehearsal is cleared away on success and on failure.
 */
#include "core/backup/LearnerContentRetirement.h"

#include "core/backup/RetirementFiles.h"
#include "core/base/ContentHash.h"

namespace tonemoor::LearnerContentRetirement {

namespace fs = std::filesystem;
using RetirementFiles::textOf;

namespace {

constexpr const char* backupName = "complete-backup.json";
constexpr const char* supportFilesName = "support-files.json";
constexpr const char* diagnosticStoreName = "diagnostic-store.json";
constexpr const char* preferencesName = "preferences.plist";
constexpr const char* inventoryName = "inventory.json";

std::set<Uuid> idsOf(const std::vector<LearningEvidence>& evidence) {
    std::set<Uuid> ids;
    for (const LearningEvidence& record : evidence)
        ids.insert(record.id);
    return ids;
}

// The rehearsed restore must have reproduced every file and every evidence record.
void checkRehearsal(const FullLearningBackup& backup, const Rehearsal& rehearsal) {
    // Compared as sets of ids, so the order in which the restore delivered the records does not
    // matter.
    if (idsOf(rehearsal.evidence) != idsOf(backup.progress.evidence))
        throw FullLearningBackupError::invalidFormat();
    for (const FullBackupFile& file : rehearsal.rehearsedBackup.files) {
        const fs::path staged = rehearsal.stagingFolder / file.path;
        if (file.path == "Packs/active.json") {
            // The restore writes the index itself, so only its entries must agree.
            using Index = std::map<std::string, std::string>;
            // Both indexes are decoded to maps before comparing, so a different key order or
            // spacing in the staged file is no difference.
            const Index stagedIndex = decodeJson<Index>(textOf(RetirementFiles::readWhole(staged)));
            if (stagedIndex != decodeJson<Index>(textOf(file.data)))
                throw FullLearningBackupError::alteredFile(file.path);
        } else if (RetirementFiles::digestBeneath(rehearsal.stagingFolder, file.path) != file.sha256) {
            throw FullLearningBackupError::alteredFile(file.path);
        }
    }
}

std::string digestOf(std::string_view bytes) {
    return ContentHash::sha256Hex(bytes);
}

} // namespace

RetirementReceipt commit(const fs::path& root, const FullLearningBackup& backup,
                         const std::string& backupBytes, Rehearsal rehearsal, const fs::path& archiveFolder,
                         const std::vector<InventoryFile>& inventory, const Plan& plan, const Inputs& inputs,
                         const Operations& operations) {
    // The callback is optional; without one the commit runs through its boundaries silently.
    const auto tell = [&](Boundary boundary) {
        if (operations.boundaryReached)
            operations.boundaryReached(boundary);
    };
    // Declared outside the try block so that it can still be returned after the staging folder is
    // removed.
    RetirementReceipt receipt;
    try {
        checkRehearsal(backup, rehearsal);
        rehearsal.rehearsedBackup = {}; // its contents are checked; the archive needs only the bytes
        tell(Boundary::beforeArchive);

        // Everything below the data root is written through the folders held here, so a folder
        // swapped for a link meanwhile stops the commit instead of leading a write outside.
        const std::string archiveBelowRoot = archiveFolder.lexically_relative(root).generic_string();
        // With root "/data", an archive at "/data/old/x" gives "old/x" and passes. One at
        // "/other/x" gives "../other/x" and the root itself gives ".", and both are refused for
        // the leading dot.
        if (archiveBelowRoot.empty() || !RetirementFiles::isSafeJournalPath(archiveBelowRoot) ||
            archiveBelowRoot.starts_with('.'))
            throw FullLearningBackupError::unsafePath(archiveFolder.string());
        const Files::OpenFolder rootFolder(root);
        const Files::OpenFolder archive = rootFolder.makeFoldersBeneath(archiveBelowRoot);
        archive.writeAtomicallyBeneath(backupName, backupBytes);
        // Fed with the same pieces that are written, so the digest is ready without encoding the
        // inventory again or holding it whole.
        ContentHash::Hasher inventoryHasher;
        archive.writeAtomicallyInPiecesBeneath(supportFilesName, [&](const Files::PieceWriter& write) {
            writeEncodedInventory(root, inventory, [&](std::string_view piece) {
                inventoryHasher.update(piece);
                write(piece);
            });
        });
        archive.writeAtomicallyBeneath(diagnosticStoreName, textOf(inputs.diagnosticStore));
        archive.writeAtomicallyBeneath(preferencesName, textOf(inputs.preferences));

        Journal journal;
        journal.archivePath = archiveFolder.string();
        journal.backupSHA256 = digestOf(backupBytes);
        journal.files = plan.files;
        journal.evidenceIDs = plan.evidenceIDs;
        journal.diagnosticIDs = inputs.diagnosticIDs;
        journal.retainedEvidence = plan.retainedEvidence;
        journal.preservedHashes = plan.preservedHashes;
        journal.preservedItems = plan.preservedItems;
        journal.activePackIDs = plan.activePackIDs;
        // These digests come from the bytes in memory, not from the archived files, so the check
        // in resume notices a file that differs on disk.
        journal.sidecarHashes = {{supportFilesName, ContentHash::hex(inventoryHasher.finish())},
                                 {diagnosticStoreName, digestOf(textOf(inputs.diagnosticStore))},
                                 {preferencesName, digestOf(textOf(inputs.preferences))}};
        journal.appVersion = inputs.appVersion;
        journal.capabilities.assign(inputs.capabilities.begin(), inputs.capabilities.end());
        // The same bytes serve as the archive's inventory and as the journal in the data root. On
        // resuming, the decoded journal is encoded again and compared with the archived copy, so
        // encoding must give identical bytes each time.
        const std::string journalBytes = encodedJournal(journal);
        archive.writeAtomicallyBeneath(inventoryName, journalBytes);

        // Everything is read back before the journal commits the retirement to this archive.
        const auto readBack = [&](const char* name, std::string_view expected) {
            if (!RetirementFiles::holdsBytes(archive.openBeneath(name), expected))
                throw FullLearningBackupError::alteredFile(name);
        };
        readBack(backupName, backupBytes);
        RetirementFiles::FileComparison supportFiles(archive.openBeneath(supportFilesName));
        // The inventory is encoded a second time and compared piece by piece; matches() is asked
        // only after the last piece.
        writeEncodedInventory(root, inventory, [&](std::string_view piece) { supportFiles.compare(piece); });
        if (!supportFiles.matches())
            throw FullLearningBackupError::alteredFile(supportFilesName);
        readBack(diagnosticStoreName, textOf(inputs.diagnosticStore));
        readBack(preferencesName, textOf(inputs.preferences));
        readBack(inventoryName, encodedJournal(journal));
        // Every later start reads the journal; one that does not read back as itself would
        // strand the retirement, so it is decoded once before it commits anything.
        try {
            if (decodeJournal(journalBytes) != journal)
                throw FullLearningBackupError::invalidFormat();
        } catch (const DecodingError&) {
            throw FullLearningBackupError::invalidFormat();
        }

        // The turning point: once this file exists, retire goes straight to resume instead of
        // planning afresh. It must stay after every check above.
        rootFolder.writeAtomicallyBeneath(std::string(journalName), journalBytes);
        tell(Boundary::journalled);
        receipt = resume(root, operations);
    } catch (...) {
        // Only the staging folder is undone. A journal already written is left for a later run to
        // resume from.
        RetirementFiles::removeQuietly(rehearsal.stagingFolder);
        throw;
    }
    RetirementFiles::removeQuietly(rehearsal.stagingFolder);
    return receipt;
}

} // namespace tonemoor::LearnerContentRetirement
