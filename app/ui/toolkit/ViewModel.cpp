#include "app/ui/toolkit/ViewModel.h"

namespace tonemoor {

void ViewModel::markChanged() {
    if (pending_)
        return;
    pending_ = true;
    // Queued on this object, so the call is dropped if the model goes away first.
    QMetaObject::invokeMethod(this, &ViewModel::deliverPendingChange, Qt::QueuedConnection);
}

void ViewModel::deliverPendingChange() {
    if (!pending_)
        return;
    pending_ = false;
    emit changed();
}

} // namespace tonemoor
