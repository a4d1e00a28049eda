#pragma once

#include "app/shell/root/RootPractice.h"

#include <string>
#include <vector>

namespace tonemoor::testing {

// Practice as the root window sees it, set by the test: every value is a public field (call
// changed() after setting them), and every request is written to `calls` in order.
class ScriptedRootPractice final : public RootPractice {
    Q_OBJECT

public:
    bool ready = false;
    std::optional<std::string> problem;
    std::optional<std::string> operation;
    std::optional<std::string> focusedLesson;
    std::optional<std::string> focusedImport;
    std::optional<std::string> pendingLesson;
    bool canLeave = true;
    bool suppliedMIDIRequest = false;
    bool curatedRequest = false;
    // What switchToPendingLesson gives; by default the pending lesson.
    std::optional<std::optional<std::string>> switchResult;
    std::vector<std::string> calls;

    bool libraryReady() const override { return ready; }
    std::optional<std::string> recoveryProblem() const override { return problem; }
    std::optional<std::string> libraryOperation() const override { return operation; }
    std::optional<std::string> focusedLessonKey() const override { return focusedLesson; }
    std::optional<std::string> focusedImportKey() const override { return focusedImport; }
    std::optional<std::string> pendingLessonFocusKey() const override { return pendingLesson; }
    bool canLeaveActiveLesson() const override { return canLeave; }
    bool hasSuppliedMIDIRequest() const override { return suppliedMIDIRequest; }
    bool hasCuratedPracticeRequest() const override { return curatedRequest; }

    void stopPractice() override;
    void returnToActiveLesson() override;
    std::optional<std::string> switchToPendingLesson() override;
    void keepActiveLesson() override;
    void interruptLessonForDisconnect() override;
    void clearSuppliedMIDIRequest() override;
    void closeCuratedPractice() override;
    void openLesson(const std::string& key, const LessonDefinition& lesson,
                    const InstalledContentPack& installed) override;
};

} // namespace tonemoor::testing
