#pragma once

#include "core/base/Error.h"

#include <optional>
#include <string>

namespace tonemoor {

// The failures of the complete backup, its restore and the learner-content retirement.
class FullLearningBackupError : public Error {
public:
    enum class Case { unsafePath, alteredFile, conflictingFile, recoveryRequired, invalidFormat, tooLarge };

    static FullLearningBackupError unsafePath(std::string path);
    static FullLearningBackupError alteredFile(std::string path);
    static FullLearningBackupError conflictingFile(std::string path);
    // The folder in which the retained files wait for recovery.
    static FullLearningBackupError recoveryRequired(std::string folder);
    static FullLearningBackupError invalidFormat();
    // The same case, for a backup of a later format than this build reads: the sentence says so.
    static FullLearningBackupError invalidFormatFromNewerVersion();
    static FullLearningBackupError tooLarge();

    Case errorCase() const { return case_; }
    // The path, file name or folder of the four cases that carry one; absent for the others.
    const std::optional<std::string>& detail() const { return detail_; }

    bool operator==(const FullLearningBackupError& other) const {
        return case_ == other.case_ && detail_ == other.detail_;
    }

private:
    // The sentence start followed by the detail and a full stop.
    static FullLearningBackupError withDetail(Case c, const char* sentenceStart, std::string detail);

    FullLearningBackupError(Case c, std::optional<std::string> detail, std::string description)
        : Error(std::move(description)), case_(c), detail_(std::move(detail)) {}

    Case case_;
    std::optional<std::string> detail_;
};

} // namespace tonemoor
