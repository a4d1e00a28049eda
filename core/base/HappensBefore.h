#pragma once

// Tells ThreadSanitizer about an ordering it cannot see for itself: a hand-off through a library
// that is not instrumented (Qt's event queue and thread pool lock with their own futexes). What
// one thread did before `tsanRelease(mark)` is ordered before what another does after a later
// `tsanAcquire(mark)` on the same address. Both cost nothing in any other build.

#if defined(__SANITIZE_THREAD__)
#define TONEMOOR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TONEMOOR_THREAD_SANITIZER 1
#endif
#endif

#ifdef TONEMOOR_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace tonemoor {

inline void tsanRelease([[maybe_unused]] const void* mark) {
#ifdef TONEMOOR_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(mark));
#endif
}

inline void tsanAcquire([[maybe_unused]] const void* mark) {
#ifdef TONEMOOR_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(mark));
#endif
}

} // namespace tonemoor
