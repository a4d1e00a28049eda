#pragma once

// How a function's or a brief's programme status is named wherever the learner sees it.

#include "core/model/ProgrammeDefinition.h"

#include <string>

namespace tonemoor {

// "Not started", "Introduced", … "Needs refresh".
std::string programmeStatusTitle(ProgrammeStatus status);

} // namespace tonemoor
