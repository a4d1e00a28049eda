#pragma once

#include "core/backup/LearningBackup.h"

#include <optional>

namespace tonemoor::testing {

// The case with which an operation is refused, or none when it succeeds. Other failures
// pass through.
template <class Operation> std::optional<LearningBackupError::Case> backupRefusal(Operation operation) {
    try {
        operation();
        return std::nullopt;
    } catch (const LearningBackupError& error) {
        return error.errorCase();
    }
}

} // namespace tonemoor::testing
