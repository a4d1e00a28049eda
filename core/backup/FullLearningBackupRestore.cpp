#include "core/backup/FullLearningBackup.h"

#include "core/backup/RetirementFiles.h"
#include "core/base/Files.h"
#include "core/content/ContentPackLibrary.h"
#include "core/libraries/AudioSongLibrary.h"
#include "core/libraries/ImportedMIDILibrary.h"

#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <thread>

namespace tonemoor {

namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 2> contentFolders{"Packs", "ImportedMIDI"};
constexpr std::string_view transactionPrefix = ".restore-";
constexpr const char* journalName = "transaction.json";

using RestoreJournal = FullLearningBackup::RestoreJournal;

using RetirementFiles::textOf;

// Every item below the folder, hidden ones too: a link could carry the swap outside the data
// root, and a folder that cannot be listed could hide one.
void refuseLinksBelow(const fs::path& folder) {
    std::vector<FileEntry> entries;
    try {
        entries = Files::walk(folder);
    } catch (const FileError& error) {
        throw FullLearningBackupError::unsafePath(error.path().string());
    }
    for (const FileEntry& entry : entries)
        if (entry.kind == FileKind::symbolicLink)
            throw FullLearningBackupError::unsafePath((folder / entry.relativePath).string());
}

// The checks a library makes when it opens, run on content about to become live.
void verifyContent(const fs::path& packs, const fs::path& importedMIDI, const std::string& appVersion,
                   const std::set<std::string>& supportedCapabilities, bool preservationRehearsal) {
    const ContentPackLibrary library(packs.lexically_normal(), appVersion, supportedCapabilities);
    if (preservationRehearsal) {
        (void)library.activePackReport();
        return;
    }
    (void)library.activePacks();
    const ImportedMIDILibrary midi(importedMIDI.lexically_normal());
    for (const StoredMIDIFile& record : midi.loadAllMetadata())
        (void)midi.load(record.id);
    AudioSongLibrary(importedMIDI.lexically_normal()).verifyAll();
}

void writeJournal(const Files::OpenFolder& transaction, const RestoreJournal& journal) {
    const std::string bytes = encodeJson(journal);
    // A journal recovery could not read back would strand the restore.
    if (bytes.size() > RestoreJournal::byteLimit)
        throw FullLearningBackupError::tooLarge();
    transaction.writeAtomicallyBeneath(journalName, bytes);
}

void removeQuietly(const Files::OpenFolder& root, const std::string& name) {
    try {
        root.removeTreeBeneath(name);
    } catch (const FileError&) {
        // Left for the next start, which removes a folder without a journal.
    }
}

using ActiveIndex = std::map<std::string, std::string>;

ActiveIndex decodeIndex(std::string_view bytes) {
    return decodeJson<ActiveIndex>(bytes);
}

// "Packs/<id>/<version>" for a file inside a pack version's folder; the path is a checked one.
std::optional<std::string> packVersionFolder(const std::string& path) {
    constexpr std::string_view packs = "Packs/";
    if (!path.starts_with(packs))
        return std::nullopt;
    const std::size_t idEnd = path.find('/', packs.size());
    if (idEnd == std::string::npos)
        return std::nullopt;
    const std::size_t versionEnd = path.find('/', idEnd + 1);
    if (versionEnd == std::string::npos)
        return std::nullopt;
    return path.substr(0, versionEnd);
}

enum class InstalledCopy { absent, same, differs };

// The data root's own copy of each pack version the backup carries. A pack version is whole
// once installed and never changes, so where the backup's copy of an installed version holds
// other files (the course changed a lesson's words without a new version, say) the installed
// copy stays whole and the backup's is left out: mixing the two would make a version neither
// copy is, and the learner's own data must not wait on a course file. Read from the staged
// copy of the live folder before any of the backup's files is staged, so that the backup's
// own new versions never count as installed.
std::map<std::string, InstalledCopy> installedCopies(const Files::OpenFolder& staging,
                                                     const std::vector<FullBackupFile>& files) {
    std::map<std::string, InstalledCopy> copies;
    for (const FullBackupFile& file : files) {
        const std::optional<std::string> folder = packVersionFolder(file.path);
        if (!folder)
            continue;
        auto [copy, added] = copies.try_emplace(*folder, InstalledCopy::absent);
        if (added && staging.existsBeneath(*folder + "/pack.json"))
            copy->second = InstalledCopy::same;
        if (copy->second != InstalledCopy::same)
            continue;
        const std::optional<FileStatus> status = staging.examineBeneath(file.path);
        if (!status || status->kind != FileKind::file ||
            !RetirementFiles::holdsBytes(staging.openBeneath(file.path), textOf(file.data)))
            copy->second = InstalledCopy::differs;
    }
    return copies;
}

} // namespace

RestoreJournal RestoreJournal::decode(std::string_view bytes) {
    return decodeJson<RestoreJournal>(bytes, {.byteLimit = byteLimit});
}

RestoreJournal JsonCodec<RestoreJournal>::read(const JsonValue& v) {
    return {v.required<Uuid>("transactionID"), v.required<std::string>("phase"),
            v.required<LearningBackup>("progress"), v.required<PreferenceTexts>("preferences"),
            v.optional<bool>("preservationRehearsal")};
}

JsonNode JsonCodec<RestoreJournal>::write(const RestoreJournal& journal) {
    JsonNode node = JsonNode::object();
    node.set("transactionID", journal.transactionID)
        .set("phase", journal.phase)
        .set("progress", journal.progress)
        .set("preferences", journal.preferences)
        .setOptional("preservationRehearsal", journal.preservationRehearsal);
    return node;
}

std::vector<KeptPackCopy> FullLearningBackup::restore(const fs::path& root, const std::string& appVersion,
                                                      const std::set<std::string>& supportedCapabilities,
                                                      const SavePreferences& savePreferences,
                                                      const SaveProgress& saveProgress,
                                                      const BoundaryObserver& boundaryObserver,
                                                      bool preservationRehearsal) const {
    validate();
    const auto tell = [&](const std::string& boundary) {
        if (boundaryObserver)
            boundaryObserver(boundary);
    };

    // Every write, move and removal below goes through folders held open from here, so a folder
    // swapped for a link while the restore runs can only make it fail.
    Files::makeFolders(root);
    const Files::OpenFolder rootFolder(root);
    const std::string transactionName = std::string(transactionPrefix) + Uuid::generate().text();
    const fs::path transaction = root / transactionName;
    const Files::OpenFolder transactionFolder = rootFolder.makeFoldersBeneath(transactionName);
    const Files::OpenFolder staging = transactionFolder.makeFoldersBeneath("staging");
    const Files::OpenFolder rollback = transactionFolder.makeFoldersBeneath("rollback");

    // Until the journal exists, a failure only has to clear the transaction folder away.
    RestoreJournal journal{Uuid::generate(), "prepared", progress, preferences, preservationRehearsal};
    std::vector<KeptPackCopy> kept;
    try {
        // Nothing refers to the staged files until the journal does, so they reach the disk
        // together just before it is written, rather than one synchronised write at a time.
        Files::SyncBatch staged;
        for (const char* name : contentFolders) {
            if (rootFolder.existsBeneath(name))
                staging.copyTreeInto(root / name, name, &staged);
            else
                staging.makeFoldersBeneath(name, &staged);
            refuseLinksBelow(staging.path() / name);
        }

        const std::string stagedIndex = "Packs/active.json";
        const FullBackupFile* backupIndex = nullptr;
        for (const FullBackupFile& file : files)
            if (file.path == stagedIndex) {
                backupIndex = &file;
                break;
            }
        ActiveIndex index;
        if (staging.existsBeneath(stagedIndex))
            index = decodeIndex(textOf(
                staging.readCappedBeneath(stagedIndex, std::numeric_limits<std::uint64_t>::max() - 1)));

        const std::map<std::string, InstalledCopy> copies = installedCopies(staging, files);
        for (const auto& [folder, copy] : copies)
            if (copy == InstalledCopy::differs) {
                const std::size_t idStart = folder.find('/') + 1;
                const std::size_t slash = folder.rfind('/');
                kept.push_back({folder.substr(idStart, slash - idStart), folder.substr(slash + 1)});
            }
        for (const FullBackupFile& file : files) {
            if (&file == backupIndex)
                continue;
            if (const auto folder = packVersionFolder(file.path);
                folder && copies.at(*folder) == InstalledCopy::differs)
                continue;
            if (staging.existsBeneath(file.path)) {
                if (!RetirementFiles::holdsBytes(staging.openBeneath(file.path), textOf(file.data)))
                    throw FullLearningBackupError::conflictingFile(file.path);
                continue;
            }
            const std::size_t slash = file.path.find_last_of('/');
            const Files::OpenFolder folder = staging.makeFoldersBeneath(
                slash == std::string::npos ? std::string() : file.path.substr(0, slash), &staged);
            folder.writeAtomicallyBeneath(file.path.substr(slash + 1), textOf(file.data), staged);
        }

        if (backupIndex != nullptr) {
            // Versions already active stay active; the backup only fills in packs without one.
            for (auto& [packID, version] : decodeIndex(textOf(backupIndex->data)))
                index.try_emplace(packID, version);
            staging.writeAtomicallyBeneath(stagedIndex, encodeJson(index), staged);
        }

        verifyContent(staging.path() / "Packs", staging.path() / "ImportedMIDI", appVersion,
                      supportedCapabilities, preservationRehearsal);
        staged.commit();
        // Once more after the writes, right before the journal: a link planted meanwhile must
        // not become live content.
        for (const char* name : contentFolders)
            refuseLinksBelow(staging.path() / name);
        writeJournal(transactionFolder, journal);
    } catch (...) {
        removeQuietly(rootFolder, transactionName);
        throw;
    }
    tell("journal-prepared");

    std::vector<std::string> moved;
    try {
        for (const char* name : contentFolders) {
            if (rootFolder.existsBeneath(name)) {
                rootFolder.moveFolderBeneath(name, rollback, name);
                tell(std::string(name) + "-old-moved");
            }
            try {
                staging.moveFolderBeneath(name, rootFolder, name);
            } catch (...) {
                if (rollback.existsBeneath(name) && !rootFolder.existsBeneath(name)) {
                    try {
                        rollback.moveFolderBeneath(name, rootFolder, name);
                    } catch (const FileError&) {
                        // The undo below tries the same move again and reports it.
                    }
                }
                throw;
            }
            tell(std::string(name) + "-new-moved");
            moved.emplace_back(name);
        }
        journal.phase = "files-swapped";
        writeJournal(transactionFolder, journal);
        tell("files-swapped");
        saveProgress();
        tell("progress-written");
    } catch (...) {
        // The restored folders go back to staging rather than being deleted, so that an undo
        // stopped halfway still leaves recovery a whole state to carry forward.
        bool undone = true;
        for (auto name = contentFolders.rbegin(); name != contentFolders.rend(); ++name) {
            const bool swappedIn = std::find(moved.begin(), moved.end(), *name) != moved.end();
            try {
                if (swappedIn && rootFolder.existsBeneath(*name))
                    rootFolder.moveFolderBeneath(*name, staging, *name);
                if (rollback.existsBeneath(*name))
                    rollback.moveFolderBeneath(*name, rootFolder, *name);
            } catch (const FileError&) {
                undone = false;
            }
        }
        // The journal goes first and for good: with it left behind, the next start would
        // carry forward a restore the learner was told had failed.
        if (undone) {
            try {
                transactionFolder.removeFileBeneath(journalName);
                transactionFolder.synchronize();
            } catch (const FileError&) {
                undone = false;
            }
        }
        if (!undone)
            throw FullLearningBackupError::recoveryRequired(transaction.string());
        removeQuietly(rootFolder, transactionName);
        throw;
    }

    try {
        journal.phase = "progress-saved";
        writeJournal(transactionFolder, journal);
        tell("progress-journaled");
        if (savePreferences)
            savePreferences(preferences);
        tell("preferences-written");
        journal.phase = "preferences-saved";
        writeJournal(transactionFolder, journal);
        tell("preferences-journaled");
    } catch (...) {
        throw FullLearningBackupError::recoveryRequired(transaction.string());
    }
    removeQuietly(rootFolder, transactionName);
    return kept;
}

std::future<std::vector<KeptPackCopy>> FullLearningBackup::restoreOnWorker(
    fs::path root, std::string appVersion, std::set<std::string> supportedCapabilities,
    SavePreferences savePreferences, SaveProgress saveProgress, bool preservationRehearsal) const {
    return std::async(std::launch::async,
                      [backup = *this, root = std::move(root), appVersion = std::move(appVersion),
                       capabilities = std::move(supportedCapabilities),
                       savePreferences = std::move(savePreferences), saveProgress = std::move(saveProgress),
                       preservationRehearsal] {
                          return backup.restore(root, appVersion, capabilities, savePreferences, saveProgress,
                                                {}, preservationRehearsal);
                      });
}

namespace {

// Carries one journalled restore to its end, whatever phase it reached.
void finishRestore(const Files::OpenFolder& root, const std::string& transactionName,
                   const std::string& appVersion, const std::set<std::string>& supportedCapabilities,
                   const FullLearningBackup::SaveBackupProgress& saveProgress,
                   const FullLearningBackup::SavePreferences& savePreferences) {
    const fs::path transaction = root.path() / transactionName;
    refuseLinksBelow(transaction);
    const Files::OpenFolder transactionFolder = root.folderBeneath(transactionName);
    RestoreJournal journal = RestoreJournal::decode(
        textOf(transactionFolder.readCappedBeneath(journalName, RestoreJournal::byteLimit)));
    for (const std::string name : contentFolders) {
        const std::string staged = "staging/" + name;
        const std::string displaced = "rollback/" + name;
        const bool hasStaged = transactionFolder.existsBeneath(staged);
        const bool hasLive = root.existsBeneath(name);
        if (hasStaged && hasLive) {
            if (transactionFolder.existsBeneath(displaced))
                throw FullLearningBackupError::recoveryRequired(transaction.string());
            root.moveFolderBeneath(name, transactionFolder, displaced);
            transactionFolder.moveFolderBeneath(staged, root, name);
        } else if (hasStaged) {
            transactionFolder.moveFolderBeneath(staged, root, name);
        } else if (!hasLive) {
            throw FullLearningBackupError::recoveryRequired(transaction.string());
        }
    }
    verifyContent(root.path() / "Packs", root.path() / "ImportedMIDI", appVersion, supportedCapabilities,
                  journal.preservationRehearsal.value_or(false));
    journal.phase = "files-validated";
    writeJournal(transactionFolder, journal);
    saveProgress(journal.progress);
    journal.phase = "progress-saved";
    writeJournal(transactionFolder, journal);
    savePreferences(journal.preferences);
    journal.phase = "preferences-saved";
    writeJournal(transactionFolder, journal);
    if (!root.removeTreeBeneath(transactionName))
        throw FullLearningBackupError::recoveryRequired(transaction.string());
}

} // namespace

std::int64_t FullLearningBackup::recoverInterruptedRestores(
    const fs::path& root, const std::string& appVersion, const std::set<std::string>& supportedCapabilities,
    const SaveBackupProgress& saveProgress, const SavePreferences& savePreferences) {
    if (!Files::exists(root))
        return 0;
    const Files::OpenFolder rootFolder(root);
    std::int64_t finished = 0;
    // Names come back in byte order, which is the order restores are finished in.
    for (const std::string& name : rootFolder.names()) {
        if (!name.starts_with(transactionPrefix))
            continue;
        const fs::path item = root / name;
        const auto status = Files::examine(item);
        if (!status)
            throw FileError(FileError::Case::failed, item,
                            "The item \"" + item.string() + "\" could not be examined.", 0);
        if (status->kind != FileKind::folder)
            throw FullLearningBackupError::recoveryRequired(item.string());
        if (!Files::exists(item / journalName)) {
            rootFolder.removeTreeBeneath(name);
            continue;
        }
        try {
            finishRestore(rootFolder, name, appVersion, supportedCapabilities, saveProgress, savePreferences);
        } catch (...) {
            throw FullLearningBackupError::recoveryRequired(item.string());
        }
        ++finished;
    }
    return finished;
}

} // namespace tonemoor
