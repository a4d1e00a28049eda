// The root controller's way into a lesson: the Learn destination's Journey tab.

#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/shell/root/RootController.h"

namespace tonemoor {

void RootController::openLesson(const std::string& lessonKey) {
    setSelection(Destination::learn);
    state_.learnPractice = false;
    // Every world that lists the lesson is visited; the last one in curriculum order is opened.
    for (const auto& installed : state_.installedPacks) {
        const auto& manifest = installed.pack.manifest;
        for (const auto& world : installed.pack.worlds)
            for (const auto& lessonID : world.coreLessonIDs)
                if (PracticeSessionController::lessonKey(manifest.id, lessonID, manifest.version) ==
                    lessonKey)
                    state_.selectedWorldKey = manifest.id + ":" + world.id;
    }
    state_.requestedLessonID = lessonKey;
    state_.publish();
    emit lessonRequested();
}

void RootController::setSelectedWorldKey(std::optional<std::string> worldKey) {
    state_.selectedWorldKey = std::move(worldKey);
    state_.publish();
}

void RootController::setShowingBackupTools(bool showing) {
    state_.showingBackupTools = showing;
    state_.publish();
}

} // namespace tonemoor
