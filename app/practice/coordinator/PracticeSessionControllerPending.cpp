// Operations whose parts are not built yet: each refuses or does nothing.

#include "app/practice/coordinator/PracticeSessionController.h"

namespace tonemoor {

using PSC = PracticeSessionController;

} // namespace tonemoor
