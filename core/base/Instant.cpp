/*
 * Converts the system clock's time to fractional seconds and shifts them to the reference date.
 */
#include "core/base/Instant.h"

#include <chrono>

namespace tonemoor {

Instant Instant::now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return fromUnix(std::chrono::duration<double>(since).count());
}

} // namespace tonemoor
