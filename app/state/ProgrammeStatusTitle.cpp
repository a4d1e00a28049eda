/*
 * Maps each programme status to the fixed English words that name it; a value outside the listed
 * cases gives an empty text instead of failing.
 */
#include "app/state/ProgrammeStatusTitle.h"

namespace tonemoor {

std::string programmeStatusTitle(ProgrammeStatus status) {
    switch (status) {
    case ProgrammeStatus::notStarted:
        return "Not started";
    case ProgrammeStatus::introduced:
        return "Introduced";
    case ProgrammeStatus::guided:
        return "Guided";
    case ProgrammeStatus::applied:
        return "Applied";
    case ProgrammeStatus::independent:
        return "Independent";
    case ProgrammeStatus::retained:
        return "Retained";
    case ProgrammeStatus::needsRefresh:
        return "Needs refresh";
    }
    return {};
}

} // namespace tonemoor
