#pragma once

#include "app/practice/coordinator/LessonCheckpointFiles.h"
#include "app/practice/coordinator/LessonSaveProblems.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace tonemoor {

// The lesson sessions' own state: the checkpoint files, the file chosen for each lesson and
// the lessons whose saved run waits for their definition to be restored.
struct LessonSessionsState {
    // The checkpoint files under the coordinator's support root, made on first use.
    LessonCheckpointFiles& checkpointFiles(const std::filesystem::path& supportRoot) {
        if (!files)
            files.emplace(supportRoot);
        return *files;
    }
    std::optional<LessonCheckpointFiles> files;
    // Lesson key → the checkpoint file chosen when its state was made; kept for the process.
    std::map<std::string, std::filesystem::path> checkpointLocations;

    // A state asked for without its lesson cannot restore its saved run yet. Until a request
    // that names the lesson restores it, the state writes nothing, so the file stays whole.
    struct AwaitedRestore {
        std::string restoreKey;
        std::string packVersion;
        std::filesystem::path file;
    };
    std::map<std::string, AwaitedRestore> awaitingRestore;

    // Lessons whose checkpoint on disk still lists as pending evidence the store has saved since.
    // The lesson's next write carries the change, or the quit, or saving every pending result
    // does: a start that finds the list takes the run as unfinished until it saves it again.
    std::set<std::string> savedSinceWritten;

    // Lessons whose last checkpoint write failed, and those whose last result save did: a
    // result of such a lesson that is not in the store either is held in memory alone.
    std::map<std::string, LessonSaveProblems::Failure> unwrittenPlaces;
    std::map<std::string, LessonSaveProblems::Failure> failedResultSaves;
};

} // namespace tonemoor
