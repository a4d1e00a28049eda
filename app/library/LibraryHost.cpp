/*
 * Anchors the host's destructor and a do-nothing default for one restore step.
 */
#include "app/library/LibraryHost.h"

namespace tonemoor {

LibraryHost::~LibraryHost() = default;

QCoro::Task<> LibraryHost::markEarlierContentCopies() {
    // Makes this a coroutine, so a restore can still await it.
    co_return;
}

} // namespace tonemoor
