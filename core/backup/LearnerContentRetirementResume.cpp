#include "core/backup/LearnerContentRetirement.h"

#include "core/backup/RetirementFiles.h"
#include "core/base/ContentHash.h"
#include "core/content/ContentPackLibrary.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tonemoor::LearnerContentRetirement {

namespace fs = std::filesystem;
using RetirementFiles::textOf;

namespace {

// The journal names the archive it belongs to; only an archive folder of this data root is
// ever read, whatever the journal says.
fs::path archiveFolderOf(const fs::path& root, const std::string& archivePath) {
    const fs::path path(archivePath);
    const std::string name = path.filename().string();
    const auto id = Uuid::parse(name);
    if (!id || id->text() != name || path != root / archiveFolderName / name)
        throw FullLearningBackupError::unsafePath(archivePath);
    return path;
}

void checkArchive(const Files::OpenFolder& archive, const Journal& journal) {
    if (RetirementFiles::digestBeneath(archive, "complete-backup.json") != journal.backupSHA256)
        throw FullLearningBackupError::alteredFile(archive.path().string());
    if (!RetirementFiles::holdsBytes(archive.openBeneath("inventory.json"), encodedJournal(journal)))
        throw FullLearningBackupError::alteredFile(archive.path().string());
    for (const auto& [name, digest] : journal.sidecarHashes)
        // Beneath the archive: a name cannot lead out of it.
        if (RetirementFiles::digestBeneath(archive, name) != digest)
            throw FullLearningBackupError::alteredFile(name);
}

constexpr const char* indexPath = "Packs/active.json";

void deactivatePacks(const Files::OpenFolder& root, const Journal& journal) {
    auto index = decodeJson<std::map<std::string, std::string>>(
        textOf(root.readCappedBeneath(indexPath, ContentPackLibrary::indexByteLimit)));
    for (const std::string& packID : journal.activePackIDs)
        index.erase(packID);
    root.writeAtomicallyBeneath(indexPath, encodedIndex(index));
}

// Each file is examined, digested and removed through its own folder, held open: a folder on
// the way swapped for a link stops the removal, and a link is never removed in a file's stead.
void removeFiles(const Files::OpenFolder& root, const Journal& journal) {
    for (const FullBackupFile& file : journal.files) {
        if (!RetirementFiles::isSafeJournalPath(file.path))
            throw FullLearningBackupError::unsafePath(file.path);
        const std::size_t slash = file.path.find_last_of('/');
        const std::string folderPath =
            slash == std::string::npos ? std::string() : file.path.substr(0, slash);
        const std::string name = slash == std::string::npos ? file.path : file.path.substr(slash + 1);
        std::optional<Files::OpenFolder> folder;
        std::optional<FileStatus> status;
        try {
            folder.emplace(root.folderBeneath(folderPath));
            status = folder->examineBeneath(name);
        } catch (const FileError& error) {
            if (error.errorCase() != FileError::Case::notFound)
                throw FullLearningBackupError::conflictingFile(file.path); // a link on the way
        }
        if (!status)
            continue; // an earlier run removed it
        // Only the file planned, unchanged since the plan, is ever removed.
        if (status->kind != FileKind::file || RetirementFiles::digestBeneath(*folder, name) != file.sha256)
            throw FullLearningBackupError::conflictingFile(file.path);
        folder->removeFileBeneath(name);
    }
}

void checkPreservedFiles(const Files::OpenFolder& root, const Journal& journal,
                         const std::vector<fs::path>& clearedWrites) {
    for (const auto& [path, digest] : journal.preservedHashes) {
        // Only read, but a hand-edited journal must not lead the check out of the data root.
        if (!RetirementFiles::isSafeJournalPath(path))
            throw FullLearningBackupError::unsafePath(path);
        // A leftover of an interrupted write that this resume cleared away: an earlier
        // retirement inventoried it, and requiring it now would fail every resume.
        if (std::ranges::any_of(clearedWrites, [&](const fs::path& file) {
                return Files::isWriteLeftover(root.path() / path, file);
            }))
            continue;
        if (RetirementFiles::digestBeneath(root, path) != digest)
            throw FullLearningBackupError::alteredFile(path);
    }
}

void checkEvidenceAndCurriculum(const fs::path& root, const Journal& journal,
                                const std::vector<LearningEvidence>& fetched) {
    std::unordered_multimap<std::string, const LearningEvidence*> byID;
    for (const LearningEvidence& record : fetched)
        byID.emplace(record.id.text(), &record);
    for (const LearningEvidence& kept : journal.retainedEvidence) {
        const auto [first, last] = byID.equal_range(kept.id.text());
        if (std::none_of(first, last, [&](const auto& entry) { return *entry.second == kept; }))
            throw FullLearningBackupError::invalidFormat();
    }
    std::unordered_set<std::string> removed;
    for (const Uuid& id : journal.evidenceIDs)
        removed.insert(id.text());
    for (const LearningEvidence& record : fetched)
        if (removed.contains(record.id.text()))
            throw FullLearningBackupError::invalidFormat();

    const std::set<std::string> capabilities(journal.capabilities.begin(), journal.capabilities.end());
    const ContentPackLibrary library((root / "Packs").lexically_normal(), journal.appVersion, capabilities);
    if (!library.activePackReport().playablePackIDs.contains(std::string(beginningCurriculumID)))
        throw FullLearningBackupError::recoveryRequired("Production curriculum unavailable");
}

} // namespace

RetirementReceipt resume(const fs::path& dataRoot, const Operations& operations) {
    const auto tell = [&](Boundary boundary) {
        if (operations.boundaryReached)
            operations.boundaryReached(boundary);
    };
    const fs::path root = Files::canonical(dataRoot);
    // Every write and removal below goes through these two folders, held open.
    const Files::OpenFolder rootFolder(root);
    const Journal journal = decodeJournal(textOf(RetirementFiles::readWhole(root / journalName)));
    const fs::path archivePath = archiveFolderOf(root, journal.archivePath);
    const Files::OpenFolder archive =
        rootFolder.folderBeneath(std::string(archiveFolderName) + "/" + archivePath.filename().string());
    checkArchive(archive, journal);
    // An interrupted run may have left half-written files of its own; they would otherwise stay
    // in the data root for good.
    rootFolder.removeWriteLeftoversBeneath(indexPath);
    rootFolder.removeWriteLeftoversBeneath(std::string(receiptName));
    archive.removeWriteLeftoversBeneath("receipt.json");
    const std::vector<fs::path> clearedWrites{root / indexPath, root / receiptName,
                                              archivePath / "receipt.json"};

    deactivatePacks(rootFolder, journal);
    tell(Boundary::indexChanged);
    operations.deleteEvidence(journal.evidenceIDs);
    tell(Boundary::evidenceChanged);
    operations.deleteDiagnostics(journal.diagnosticIDs);
    tell(Boundary::diagnosticsChanged);
    removeFiles(rootFolder, journal);
    tell(Boundary::filesChanged);

    checkPreservedFiles(rootFolder, journal, clearedWrites);
    const std::vector<LearningEvidence> fetched = operations.fetchEvidence();
    checkEvidenceAndCurriculum(root, journal, fetched);
    tell(Boundary::beforeCompletion);

    RetirementReceipt receipt;
    receipt.archivePath = archivePath.string();
    receipt.backupSHA256 = journal.backupSHA256;
    for (const FullBackupFile& file : journal.files)
        receipt.removedFiles.push_back(file.path);
    receipt.removedEvidenceIDs = journal.evidenceIDs;
    receipt.removedDiagnosticIDs = journal.diagnosticIDs;
    for (const LearningEvidence& record : fetched)
        receipt.retainedEvidenceIDs.push_back(record.id);
    receipt.preservedFileHashes = journal.preservedHashes;
    receipt.preservedItems = journal.preservedItems;
    receipt.completedAt = Instant::now();

    const std::string bytes = encodedReceipt(receipt);
    rootFolder.writeAtomicallyBeneath(std::string(receiptName), bytes);
    archive.writeAtomicallyBeneath("receipt.json", bytes);
    rootFolder.removeFileBeneath(std::string(journalName));
    rootFolder.synchronize();
    return receipt;
}

} // namespace tonemoor::LearnerContentRetirement
