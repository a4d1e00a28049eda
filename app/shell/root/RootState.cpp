/*
 * Only passes the parent on to QObject; the destructor is defaulted.
 */
#include "app/shell/root/RootState.h"

namespace tonemoor {

RootState::RootState(QObject* parent) : QObject(parent) {}

RootState::~RootState() = default;

} // namespace tonemoor
