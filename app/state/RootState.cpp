#include "app/state/RootState.h"

#include <utility>

namespace tonemoor {

RootState::RootState(QObject* parent) : QObject(parent) {}

RootState::~RootState() = default;

void RootState::publish() {
    if (std::exchange(pending_, true))
        return;
    // Queued on this object, so the call is dropped if the state goes away first.
    QMetaObject::invokeMethod(this, &RootState::deliverPendingChange, Qt::QueuedConnection);
}

void RootState::deliverPendingChange() {
    if (!std::exchange(pending_, false))
        return;
    emit changed();
}

} // namespace tonemoor
