/*
 * Gathers the saved runs of the shown lessons, asking the costly other-version probe only when a
 * key has no stored answer.
 */
#include "app/learn/LessonCheckpointCache.h"

namespace tonemoor {

LessonCheckpoints LessonCheckpointCache::gather(const std::vector<ShownLesson>& lessons) {
    LessonCheckpoints checkpoints;
    for (const ShownLesson& shown : lessons) {
        LessonCheckpoint checkpoint =
            probes_.status ? probes_.status(shown.key, *shown.lesson, shown.version) : LessonCheckpoint{};
        checkpoint.otherVersion.reset();
        if (shown.offersOtherVersion && probes_.otherVersion) {
            auto cached = otherVersions_.find(shown.key);
            // An answer of none is stored too, so a lesson without such a run is not probed again
            // before `invalidate`.
            if (cached == otherVersions_.end())
                cached = otherVersions_
                             .emplace(shown.key,
                                      probes_.otherVersion(shown.packID, shown.lesson->id, shown.version))
                             .first;
            checkpoint.otherVersion = cached->second;
        }
        // A lesson with nothing saved gets no entry, so a missing key means no run.
        if (checkpoint != LessonCheckpoint{})
            checkpoints.emplace(shown.key, std::move(checkpoint));
    }
    return checkpoints;
}

} // namespace tonemoor
