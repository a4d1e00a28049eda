#pragma once

// The saved runs of the lessons a page shows. Whether a lesson has a run in another installed
// version of its pack means loading those versions from disk, so that answer is kept per lesson
// key until the library or the runs change; the run of the lesson's own version is read each time.

#include "app/learn/JourneyModel.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

class LessonCheckpointCache {
public:
    struct Probes {
        // The saved run of the lesson key in its own version; otherVersion is ignored.
        std::function<LessonCheckpoint(const std::string& key, const LessonDefinition& lesson,
                                       const std::string& version)>
            status;
        // The version of a resumable run of the lesson in another installed version, or none.
        std::function<std::optional<std::string>(const std::string& packID, const std::string& lessonID,
                                                 const std::string& version)>
            otherVersion;
    };

    explicit LessonCheckpointCache(Probes probes) : probes_(std::move(probes)) {}

    LessonCheckpoints gather(const std::vector<ShownLesson>& lessons);
    // Forgets every other-version answer: the installed versions or the saved runs changed.
    void invalidate() { otherVersions_.clear(); }

private:
    Probes probes_;
    std::map<std::string, std::optional<std::string>> otherVersions_;
};

} // namespace tonemoor
