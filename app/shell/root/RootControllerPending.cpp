// Operations of the root controller that are not built yet: each does nothing, or refuses.

#include "app/shell/root/RootController.h"

namespace tonemoor {

std::string RootController::repertoireStatus(const InstalledRepertoirePiece&) const {
    return {};
}

} // namespace tonemoor
