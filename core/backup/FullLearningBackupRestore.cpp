#include "core/backup/FullLearningBackup.h"

#include "core/base/Files.h"
#include "core/content/ContentPackLibrary.h"
#include "core/libraries/AudioSongLibrary.h"
#include "core/libraries/ImportedMIDILibrary.h"

#include <array>
#include <cstring>
#include <limits>
#include <thread>

namespace tonemoor {

namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 2> contentFolders{"Packs", "ImportedMIDI"};
constexpr std::string_view transactionPrefix = ".restore-";
constexpr const char* journalName = "transaction.json";

using RestoreJournal = FullLearningBackup::RestoreJournal;

std::string_view textOf(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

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

void writeJournal(const fs::path& transaction, const RestoreJournal& journal) {
    const std::string bytes = encodeJson(journal);
    // A journal recovery could not read back would strand the restore.
    if (bytes.size() > RestoreJournal::byteLimit)
        throw FullLearningBackupError::tooLarge();
    Files::writeAtomically(transaction / journalName, bytes);
}

// Whether the file holds exactly these bytes, compared without reading a longer file whole.
bool holdsBytes(const fs::path& path, const Bytes& data) {
    Files::OpenFile file = Files::openFile(path);
    if (file.size() != data.size())
        return false;
    std::size_t offset = 0;
    bool same = true;
    file.readExactly(data.size(), [&](const std::uint8_t* bytes, std::size_t size) {
        same = same && std::memcmp(bytes, data.data() + offset, size) == 0;
        offset += size;
    });
    return same;
}

void removeQuietly(const fs::path& path) {
    try {
        Files::removeTree(path);
    } catch (const FileError&) {
        // Left for the next start, which removes a folder without a journal.
    }
}

using ActiveIndex = std::map<std::string, std::string>;

ActiveIndex decodeIndex(std::string_view bytes) {
    return decodeJson<ActiveIndex>(bytes);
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

void FullLearningBackup::restore(const fs::path& root, const std::string& appVersion,
                                 const std::set<std::string>& supportedCapabilities,
                                 const SavePreferences& savePreferences, const SaveProgress& saveProgress,
                                 const BoundaryObserver& boundaryObserver, bool preservationRehearsal) const {
    validate();
    const auto tell = [&](const std::string& boundary) {
        if (boundaryObserver)
            boundaryObserver(boundary);
    };

    Files::makeFolders(root);
    const fs::path transaction = root / (std::string(transactionPrefix) + Uuid::generate().text());
    const fs::path staging = transaction / "staging";
    const fs::path rollback = transaction / "rollback";
    Files::makeFolders(staging);
    Files::makeFolders(rollback);

    // Until the journal exists, a failure only has to clear the transaction folder away.
    RestoreJournal journal{Uuid::generate(), "prepared", progress, preferences, preservationRehearsal};
    try {
        // Nothing refers to the staged files until the journal does, so they reach the disk
        // together just before it is written, rather than one synchronised write at a time.
        Files::SyncBatch staged;
        for (const char* name : contentFolders) {
            if (Files::exists(root / name))
                staged.copyTree(root / name, staging / name);
            else
                staged.makeFolders(staging / name);
            refuseLinksBelow(staging / name);
        }

        const fs::path stagedIndex = staging / "Packs" / "active.json";
        const FullBackupFile* backupIndex = nullptr;
        for (const FullBackupFile& file : files)
            if (file.path == "Packs/active.json") {
                backupIndex = &file;
                break;
            }
        ActiveIndex index;
        if (Files::exists(stagedIndex))
            index = decodeIndex(
                textOf(Files::readCapped(stagedIndex, std::numeric_limits<std::uint64_t>::max() - 1)));

        for (const FullBackupFile& file : files) {
            if (&file == backupIndex)
                continue;
            fs::path target = staging;
            for (std::size_t start = 0;;) {
                const std::size_t slash = file.path.find('/', start);
                target /= file.path.substr(start, slash - start);
                if (slash == std::string::npos)
                    break;
                start = slash + 1;
            }
            if (Files::exists(target)) {
                if (!holdsBytes(target, file.data))
                    throw FullLearningBackupError::conflictingFile(file.path);
                continue;
            }
            staged.makeFolders(target.parent_path());
            staged.writeAtomically(target, file.data);
        }

        if (backupIndex != nullptr) {
            // Versions already active stay active; the backup only fills in packs without one.
            for (auto& [packID, version] : decodeIndex(textOf(backupIndex->data)))
                index.try_emplace(packID, version);
            staged.writeAtomically(stagedIndex, encodeJson(index));
        }

        verifyContent(staging / "Packs", staging / "ImportedMIDI", appVersion, supportedCapabilities,
                      preservationRehearsal);
        staged.commit();
        writeJournal(transaction, journal);
    } catch (...) {
        removeQuietly(transaction);
        throw;
    }
    tell("journal-prepared");

    std::vector<std::string> moved;
    try {
        for (const char* name : contentFolders) {
            const fs::path live = root / name;
            if (Files::exists(live)) {
                Files::moveWithoutReplacing(live, rollback / name);
                tell(std::string(name) + "-old-moved");
            }
            try {
                Files::moveWithoutReplacing(staging / name, live);
            } catch (...) {
                if (Files::exists(rollback / name) && !Files::exists(live)) {
                    try {
                        Files::moveWithoutReplacing(rollback / name, live);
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
        writeJournal(transaction, journal);
        tell("files-swapped");
        saveProgress();
        tell("progress-written");
    } catch (...) {
        // The restored folders go back to staging rather than being deleted, so that an undo
        // stopped halfway still leaves recovery a whole state to carry forward.
        bool undone = true;
        for (auto name = contentFolders.rbegin(); name != contentFolders.rend(); ++name) {
            const fs::path live = root / *name;
            const bool swappedIn = std::find(moved.begin(), moved.end(), *name) != moved.end();
            try {
                if (swappedIn && Files::exists(live))
                    Files::moveWithoutReplacing(live, staging / *name);
                if (Files::exists(rollback / *name))
                    Files::moveWithoutReplacing(rollback / *name, live);
            } catch (const FileError&) {
                undone = false;
            }
        }
        // The journal goes first and for good: with it left behind, the next start would
        // carry forward a restore the learner was told had failed.
        if (undone) {
            try {
                Files::removeTree(transaction / journalName);
                Files::synchronizeFolder(transaction);
            } catch (const FileError&) {
                undone = false;
            }
        }
        if (!undone)
            throw FullLearningBackupError::recoveryRequired(transaction.string());
        removeQuietly(transaction);
        throw;
    }

    try {
        journal.phase = "progress-saved";
        writeJournal(transaction, journal);
        tell("progress-journaled");
        if (savePreferences)
            savePreferences(preferences);
        tell("preferences-written");
        journal.phase = "preferences-saved";
        writeJournal(transaction, journal);
        tell("preferences-journaled");
    } catch (...) {
        throw FullLearningBackupError::recoveryRequired(transaction.string());
    }
    removeQuietly(transaction);
}

std::future<void> FullLearningBackup::restoreOnWorker(fs::path root, std::string appVersion,
                                                      std::set<std::string> supportedCapabilities,
                                                      SavePreferences savePreferences,
                                                      SaveProgress saveProgress,
                                                      bool preservationRehearsal) const {
    return std::async(std::launch::async,
                      [backup = *this, root = std::move(root), appVersion = std::move(appVersion),
                       capabilities = std::move(supportedCapabilities),
                       savePreferences = std::move(savePreferences), saveProgress = std::move(saveProgress),
                       preservationRehearsal] {
                          backup.restore(root, appVersion, capabilities, savePreferences, saveProgress, {},
                                         preservationRehearsal);
                      });
}

namespace {

// Carries one journalled restore to its end, whatever phase it reached.
void finishRestore(const fs::path& root, const fs::path& transaction, const std::string& appVersion,
                   const std::set<std::string>& supportedCapabilities,
                   const FullLearningBackup::SaveBackupProgress& saveProgress,
                   const FullLearningBackup::SavePreferences& savePreferences) {
    refuseLinksBelow(transaction);
    RestoreJournal journal = RestoreJournal::decode(
        textOf(Files::readCapped(transaction / journalName, RestoreJournal::byteLimit)));
    for (const char* name : contentFolders) {
        const fs::path staged = transaction / "staging" / name;
        const fs::path live = root / name;
        const fs::path displaced = transaction / "rollback" / name;
        const bool hasStaged = Files::exists(staged);
        const bool hasLive = Files::exists(live);
        if (hasStaged && hasLive) {
            if (Files::exists(displaced))
                throw FullLearningBackupError::recoveryRequired(transaction.string());
            Files::moveWithoutReplacing(live, displaced);
            Files::moveWithoutReplacing(staged, live);
        } else if (hasStaged) {
            Files::moveWithoutReplacing(staged, live);
        } else if (!hasLive) {
            throw FullLearningBackupError::recoveryRequired(transaction.string());
        }
    }
    verifyContent(root / "Packs", root / "ImportedMIDI", appVersion, supportedCapabilities,
                  journal.preservationRehearsal.value_or(false));
    journal.phase = "files-validated";
    writeJournal(transaction, journal);
    saveProgress(journal.progress);
    journal.phase = "progress-saved";
    writeJournal(transaction, journal);
    savePreferences(journal.preferences);
    journal.phase = "preferences-saved";
    writeJournal(transaction, journal);
    if (!Files::removeTree(transaction))
        throw FullLearningBackupError::recoveryRequired(transaction.string());
}

} // namespace

std::int64_t FullLearningBackup::recoverInterruptedRestores(
    const fs::path& root, const std::string& appVersion, const std::set<std::string>& supportedCapabilities,
    const SaveBackupProgress& saveProgress, const SavePreferences& savePreferences) {
    if (!Files::exists(root))
        return 0;
    std::int64_t finished = 0;
    // Names come back in byte order, which is the order restores are finished in.
    for (const std::string& name : Files::names(root)) {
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
            Files::removeTree(item);
            continue;
        }
        try {
            finishRestore(root, item, appVersion, supportedCapabilities, saveProgress, savePreferences);
        } catch (...) {
            throw FullLearningBackupError::recoveryRequired(item.string());
        }
        ++finished;
    }
    return finished;
}

} // namespace tonemoor
