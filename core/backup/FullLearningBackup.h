#pragma once

#include "core/backup/LearningBackup.h"
#include "core/base/Base64.h"
#include "core/base/Instant.h"
#include "core/base/Json.h"
#include "core/base/Uuid.h"
#include "core/records/FullLearningBackupError.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

// One content file carried by a complete backup, with its path below the data root.
struct FullBackupFile {
    std::string path;
    std::string sha256;
    Bytes data;

    // The entry with its digest computed from the bytes.
    static FullBackupFile make(std::string path, Bytes data);

    bool operator==(const FullBackupFile&) const = default;
};

template <> struct JsonCodec<FullBackupFile> {
    static FullBackupFile read(const JsonValue& v);
    static JsonNode write(const FullBackupFile& file);
};

// Preference key to the value's text.
using PreferenceTexts = std::map<std::string, std::string>;

// A pack version the data root already held, kept as it was by a restore because the backup's
// copy of that same version holds other files.
struct KeptPackCopy {
    std::string packID;
    std::string version;

    bool operator==(const KeptPackCopy&) const = default;
};

// Everything the learner would lose with the computer: the progress backup, a copy of every
// file under "Packs" and "ImportedMIDI", and some preferences as text.
struct FullLearningBackup {
    static constexpr std::string_view currentFormat = "a50-full-backup";
    static constexpr std::int64_t currentVersion = 1;
    static constexpr std::size_t maximumFiles = 20'000;
    static constexpr std::uint64_t maximumTotalBytes = 300'000'000;
    static constexpr std::uint64_t maximumFileBytes = 250'000'000; // when building
    static constexpr std::size_t maximumPreferences = 100;
    static constexpr std::int64_t maximumPreferenceKeyCharacters = 100;
    static constexpr std::int64_t maximumPreferenceValueCharacters = 1'000;
    static constexpr std::uint64_t maximumEncodedBytes = 400'000'000;

    std::string format{currentFormat};
    std::int64_t version = currentVersion;
    Instant createdAt;
    LearningBackup progress;
    std::vector<FullBackupFile> files;
    PreferenceTexts preferences;

    // The record as given, unvalidated.
    static FullLearningBackup make(LearningBackup progress, std::vector<FullBackupFile> files,
                                   PreferenceTexts preferences, Instant createdAt);
    // Reads both content folders of the data root into a validated backup.
    static FullLearningBackup build(const std::filesystem::path& root, LearningBackup progress,
                                    PreferenceTexts preferences, Instant createdAt = Instant::now());
    // The same document as build(...).encodedData(), handed to `write` piece by piece while
    // each file is read, so only one chunk of content is in memory at a time. Everything is
    // checked before the first piece is written; returns the number of bytes written.
    using Sink = std::function<void(std::string_view piece)>;
    static std::uint64_t writeBuilt(const std::filesystem::path& root, const LearningBackup& progress,
                                    const PreferenceTexts& preferences, Instant createdAt, const Sink& write);

    // Throws the error of the first rule the backup breaks.
    void validate() const;
    // Validates, then writes compact JSON with sorted keys.
    std::string encodedData() const;
    // Checks the size before parsing, then decodes and validates.
    static FullLearningBackup decode(std::string_view bytes);
    // As decode, reading the file as it goes rather than holding the document. A symbolic
    // link is refused as the file layer refuses it. Throws FileError when reading fails.
    static FullLearningBackup decodeFile(const std::filesystem::path& path);

    std::uint64_t totalBytes() const;
    std::size_t packFileCount() const;
    std::size_t importedMIDIFileCount() const;

    // The journal of one restore, kept as "transaction.json" in its transaction folder.
    struct RestoreJournal {
        // Bounds the read at recovery: the progress limit with ample room for preferences.
        static constexpr std::uint64_t byteLimit = LearningBackup::maximumBytes + 16'000'000;

        Uuid transactionID;
        std::string phase;
        LearningBackup progress;
        PreferenceTexts preferences;
        std::optional<bool> preservationRehearsal;

        static RestoreJournal decode(std::string_view bytes);

        bool operator==(const RestoreJournal&) const = default;
    };

    using SaveProgress = std::function<void()>;
    using SaveBackupProgress = std::function<void(const LearningBackup&)>;
    using SavePreferences = std::function<void(const PreferenceTexts&)>;
    using BoundaryObserver = std::function<void(const std::string& boundary)>;

    // Merges the backup into the data root as one journalled transaction. Blocks: call it on
    // a worker thread; the save operations may hand their work to other threads and wait.
    // `savePreferences` may be empty. Returns the installed pack versions whose differing
    // copies in the backup were left out, in path order.
    std::vector<KeptPackCopy> restore(const std::filesystem::path& root, const std::string& appVersion,
                                      const std::set<std::string>& supportedCapabilities,
                                      const SavePreferences& savePreferences,
                                      const SaveProgress& saveProgress,
                                      const BoundaryObserver& boundaryObserver,
                                      bool preservationRehearsal) const;
    // restore on a thread of its own; the future carries its failure.
    std::future<std::vector<KeptPackCopy>> restoreOnWorker(std::filesystem::path root, std::string appVersion,
                                                           std::set<std::string> supportedCapabilities,
                                                           SavePreferences savePreferences,
                                                           SaveProgress saveProgress,
                                                           bool preservationRehearsal) const;

    // Carries every journalled restore found in the data root to its end and removes
    // unjournalled leftovers; returns how many journalled restores were finished.
    static std::int64_t recoverInterruptedRestores(const std::filesystem::path& root,
                                                   const std::string& appVersion,
                                                   const std::set<std::string>& supportedCapabilities,
                                                   const SaveBackupProgress& saveProgress,
                                                   const SavePreferences& savePreferences);

    bool operator==(const FullLearningBackup&) const = default;
};

template <> struct JsonCodec<FullLearningBackup::RestoreJournal> {
    static FullLearningBackup::RestoreJournal read(const JsonValue& v);
    static JsonNode write(const FullLearningBackup::RestoreJournal& journal);
};

// Which numeric preference texts from a backup may be written back.
namespace BackupPreferenceValues {
std::optional<double> validatedNumber(std::string_view text, std::string_view key);
} // namespace BackupPreferenceValues

} // namespace tonemoor
