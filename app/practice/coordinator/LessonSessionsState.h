#pragma once

#include "app/practice/coordinator/LessonCheckpointFiles.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tonemoor {

// The lesson sessions' own state: the checkpoint files, the file chosen for each lesson and
// the lessons whose saved run waits for their definition to be restored.
struct LessonSessionsState {
    // Made on first use, under the coordinator's support root.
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
};

} // namespace tonemoor
