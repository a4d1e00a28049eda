#include "app/state/RootState.h"

namespace tonemoor {

RootState::RootState(QObject* parent) : QObject(parent) {}

RootState::~RootState() = default;

} // namespace tonemoor
