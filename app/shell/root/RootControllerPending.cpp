// Operations of the root controller that are not built yet: each does nothing, or refuses.

#include "app/shell/root/RootController.h"

namespace tonemoor {

void RootController::refreshDashboard() {}
std::optional<std::string> RootController::nextLessonKey() const {
    return std::nullopt;
}
void RootController::openLesson(const std::string&) {}
std::string RootController::repertoireStatus(const InstalledRepertoirePiece&) const {
    return {};
}

} // namespace tonemoor
