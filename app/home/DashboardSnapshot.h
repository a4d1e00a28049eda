#pragma once

// What the home dashboard reports, gathered in one pass so that drawing never queries
// anything. A snapshot is computed from scratch and replaces the previous one whole.

#include "core/base/Calendar.h"
#include "core/base/Files.h"
#include "core/base/Instant.h"
#include "core/content/ContentPackLibrary.h"
#include "core/model/LearningEvidence.h"
#include "core/model/StoredMIDIFile.h"
#include "core/records/DashboardActivity.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tonemoor {

// The lesson the dashboard offers to continue.
struct DashboardNextLesson {
    std::string key; // "packID:lessonID@packVersion"
    std::string title;
    std::string worldTitle;
    std::string objective;
    std::int64_t minutes = 0;
    bool resuming = false;

    bool operator==(const DashboardNextLesson&) const = default;
};

// One world of a learner pack and how many of its required skills are ready.
struct DashboardWorld {
    std::string id; // "packID:worldID"
    std::string title;
    std::int64_t cleared = 0;
    std::int64_t total = 0;
    bool available = false;

    bool operator==(const DashboardWorld&) const = default;
};

// A lesson whose saved run needs recovery: the home page opens it for its recovery actions.
struct DashboardRecoveryLesson {
    std::string key; // "packID:lessonID@packVersion"
    std::string title;

    bool operator==(const DashboardRecoveryLesson&) const = default;
};

struct DashboardSnapshot {
    std::optional<DashboardNextLesson> next;
    // The first lesson, in curriculum order, whose saved run needs recovery.
    std::optional<DashboardRecoveryLesson> recovery;
    std::vector<DashboardWorld> worlds;
    std::int64_t clearedSkills = 0;
    std::int64_t pieces = 0;
    std::vector<std::string> issues;
    DashboardActivity activity;

    bool operator==(const DashboardSnapshot&) const = default;

    // Nothing to report yet: the current week without practice.
    static DashboardSnapshot empty(Instant now, const Calendar& calendar);
};

// What the practice coordinator knows of a lesson's saved run.
struct DashboardCheckpointStatus {
    bool inProgress = false;
    bool completed = false;
    bool needsRecovery = false;
    std::optional<Instant> lastModified;

    bool operator==(const DashboardCheckpointStatus&) const = default;
};

// Everything one refresh reads, borrowed from the root window and the coordinator.
struct DashboardSources {
    const std::vector<InstalledContentPack>& installedPacks;
    const std::set<std::string>& playablePackIDs;
    // Already limited to learner content.
    const std::vector<LearningEvidence>& learningEvidence;
    // A store that could not be opened: the history above is then not the learner's whole
    // history, and the page must not look as if it were.
    std::vector<std::string> storeIssues;
    // What the library's preparation did with the learner's files that they should know of.
    std::optional<std::string> libraryNotice = std::nullopt;
    std::optional<std::string> pendingImportQueueIssue;
    // What holds back every new lesson run from the checkpoints' folder, in the coordinator's
    // one sentence (a file that cannot be read or decoded and belongs to no lesson it restored,
    // a stray copy that lists unsaved work); none when nothing does.
    std::optional<std::string> damagedCheckpoint = std::nullopt;
    // The imported-MIDI library's readable files, newest import first.
    const std::vector<StoredMIDIFile>& importedFiles;
    std::function<std::string(const std::string& packID, const std::string& lessonID,
                              const std::string& packVersion)>
        lessonKey;
    std::function<DashboardCheckpointStatus(const std::string& key, const LessonDefinition& lesson,
                                            const std::string& packVersion)>
        checkpointStatus;
};

// The snapshot for the sources at `now`. Never fails: a registry that cannot be built counts
// nothing as ready, and a world's unknown lesson IDs are skipped.
DashboardSnapshot computeDashboard(const DashboardSources& sources, Instant now, const Calendar& calendar);

// The files of the imported-MIDI library kept in the support folder, as the library lists them;
// none when it cannot be listed, since the dashboard then simply counts no pieces.
std::vector<StoredMIDIFile> listImportedPieces(const std::filesystem::path& supportRoot);

// The same listing, kept between calls: a record whose file is the very one read before (same
// inode, size and change times) is not decoded again, and when no record changed the listing
// itself is handed out again without a copy. Every update of the library replaces a record by
// renaming a new file over it, so a changed record always has a new identity. The dashboard is
// rebuilt on many triggers, and decoding, even copying, a full library dominates its cost.
class ImportedPiecesReader {
public:
    // Valid until the next call.
    const std::vector<StoredMIDIFile>& list(const std::filesystem::path& supportRoot);

private:
    struct Entry {
        FileIdentity identity;
        std::optional<std::size_t> position; // in files_; none for a record that could not be read
    };

    std::filesystem::path root_;
    std::map<std::string, Entry> entries_; // by file name, regular files only
    std::vector<StoredMIDIFile> files_;
};

} // namespace tonemoor
