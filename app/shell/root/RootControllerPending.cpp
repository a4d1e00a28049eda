// Operations of the root controller that are not built yet: each does nothing, or refuses.

#include "app/shell/root/RootController.h"

namespace tonemoor {

QCoro::Task<> RootController::prepareLibrary(bool) {
    co_return;
}
void RootController::installPendingPack() {}
void RootController::clearPendingPack() {}
QCoro::Task<> RootController::retireLearnerContent() {
    co_return;
}
std::string RootController::repertoireStatus(const InstalledRepertoirePiece&) const {
    return {};
}

} // namespace tonemoor

// Until the practice coordinator is merged, the window runs without practice: nothing holds
// the focus and the library never reports ready.
namespace tonemoor {

void RootController::observePractice() {}
void RootController::startUp() {}
void RootController::setSelection(std::optional<Destination> destination) {
    const auto previous = state_.selection;
    if (previous == destination)
        return;
    state_.selection = destination;
    state_.publish();
    emit state_.selectionChanged(previous);
}
std::string RootController::navigationTitle() const {
    return RootWindowModel::navigationTitle(std::nullopt, state_.selection);
}
bool RootController::showsSidebar() const {
    return true;
}
RootWindowModel::DetailContent RootController::detailContent() const {
    return RootWindowModel::DetailContent::checkingLibrary;
}
RootWindowModel::DetailLayers RootController::detailLayers() const {
    return RootWindowModel::detailLayers(state_.selection, false, false, false);
}
std::optional<RootWindowModel::LessonSwitchPrompt> RootController::lessonSwitchPrompt() const {
    return std::nullopt;
}
void RootController::returnToCurrentLesson() {}
void RootController::endCurrentAndOpenSelected() {}
void RootController::keepCurrentLesson() {}
void RootController::dismissLessonSwitchPrompt() {}
void RootController::closeSuppliedMIDIWorkflow() {}
void RootController::closeCuratedPractice() {}
void RootController::openNextLesson(const InstalledLesson&) {}
std::optional<InstalledLesson> RootController::focusedLesson() const {
    return std::nullopt;
}

} // namespace tonemoor
