#include "core/backup/LearnerContentRetirement.h"

#include "core/backup/RetirementFiles.h"
#include "core/base/ContentHash.h"
#include "core/content/ContentPackLibrary.h"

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

void checkArchive(const fs::path& archive, const Journal& journal) {
    if (RetirementFiles::digestBeneath(archive, "complete-backup.json") != journal.backupSHA256)
        throw FullLearningBackupError::alteredFile(archive.string());
    if (!RetirementFiles::holdsBytes(archive / "inventory.json", encodedJournal(journal)))
        throw FullLearningBackupError::alteredFile(archive.string());
    for (const auto& [name, digest] : journal.sidecarHashes)
        // Beneath the archive: a name cannot lead out of it.
        if (RetirementFiles::digestBeneath(archive, name) != digest)
            throw FullLearningBackupError::alteredFile(name);
}

void deactivatePacks(const fs::path& root, const Journal& journal) {
    const fs::path indexFile = root / "Packs" / "active.json";
    auto index = decodeJson<std::map<std::string, std::string>>(
        textOf(Files::readCapped(indexFile, ContentPackLibrary::indexByteLimit)));
    for (const std::string& packID : journal.activePackIDs)
        index.erase(packID);
    Files::writeAtomically(indexFile, encodedIndex(index));
}

void removeFiles(const fs::path& root, const Journal& journal) {
    for (const FullBackupFile& file : journal.files) {
        if (!RetirementFiles::isSafeJournalPath(file.path))
            throw FullLearningBackupError::unsafePath(file.path);
        const fs::path location = root / file.path;
        if (!Files::exists(location))
            continue; // an earlier run removed it
        fs::path resolved;
        try {
            resolved = Files::canonical(location);
        } catch (const FileError&) {
            // A link that leads nowhere.
            throw FullLearningBackupError::conflictingFile(file.path);
        }
        if (resolved != location.lexically_normal())
            throw FullLearningBackupError::conflictingFile(file.path);
        // A file that changed since the plan is never removed.
        if (RetirementFiles::digestBeneath(root, file.path) != file.sha256)
            throw FullLearningBackupError::conflictingFile(file.path);
        Files::removeTree(location);
    }
}

void checkPreservedFiles(const fs::path& root, const Journal& journal) {
    for (const auto& [path, digest] : journal.preservedHashes) {
        // Only read, but a hand-edited journal must not lead the check out of the data root.
        if (!RetirementFiles::isSafeJournalPath(path))
            throw FullLearningBackupError::unsafePath(path);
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
    const Journal journal = decodeJournal(textOf(RetirementFiles::readWhole(root / journalName)));
    const fs::path archive = archiveFolderOf(root, journal.archivePath);
    checkArchive(archive, journal);

    deactivatePacks(root, journal);
    tell(Boundary::indexChanged);
    operations.deleteEvidence(journal.evidenceIDs);
    tell(Boundary::evidenceChanged);
    operations.deleteDiagnostics(journal.diagnosticIDs);
    tell(Boundary::diagnosticsChanged);
    removeFiles(root, journal);
    tell(Boundary::filesChanged);

    checkPreservedFiles(root, journal);
    const std::vector<LearningEvidence> fetched = operations.fetchEvidence();
    checkEvidenceAndCurriculum(root, journal, fetched);
    tell(Boundary::beforeCompletion);

    RetirementReceipt receipt;
    receipt.archivePath = archive.string();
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
    Files::writeAtomically(root / receiptName, bytes);
    Files::writeAtomically(archive / "receipt.json", bytes);
    Files::removeTree(root / journalName);
    Files::synchronizeFolder(root);
    return receipt;
}

} // namespace tonemoor::LearnerContentRetirement
