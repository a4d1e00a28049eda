/*
 * Hands every caller the same object, built on first use.
 */
#include "app/ui/toolkit/LibraryEvents.h"

namespace tonemoor {

LibraryEvents& LibraryEvents::shared() {
    // It belongs to the first caller's thread.
    static LibraryEvents instance;
    return instance;
}

} // namespace tonemoor
