/*
 * Builds the shared announcer at the first center() call.
 */
#include "app/ui/LibraryNotifications.h"

namespace tonemoor {

LibraryNotifications& LibraryNotifications::center() {
    static LibraryNotifications instance;
    return instance;
}

} // namespace tonemoor
