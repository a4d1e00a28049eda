/*
 * Each request is logged in `calls` first; those that alter a field then do so before emitting
 * changed(), so listeners read the new values. The others only log.
 */
#include "app/shell/testing/ScriptedRootPractice.h"

namespace tonemoor::testing {

void ScriptedRootPractice::stopPractice() {
    calls.push_back("stopPractice");
}

void ScriptedRootPractice::returnToActiveLesson() {
    calls.push_back("returnToActiveLesson");
    pendingLesson.reset();
    emit changed();
}

std::optional<std::string> ScriptedRootPractice::switchToPendingLesson() {
    calls.push_back("switchToPendingLesson");
    // A set switchResult wins even when it holds nullopt, so a test can return no lesson while one
    // is pending. This is a copy, so the reset below leaves it intact.
    const auto result = switchResult ? *switchResult : pendingLesson;
    pendingLesson.reset();
    emit changed();
    return result;
}

void ScriptedRootPractice::keepActiveLesson() {
    calls.push_back("keepActiveLesson");
    pendingLesson.reset();
    emit changed();
}

void ScriptedRootPractice::interruptLessonForDisconnect() {
    calls.push_back("interruptLessonForDisconnect");
}

void ScriptedRootPractice::clearSuppliedMIDIRequest() {
    calls.push_back("clearSuppliedMIDIRequest");
    suppliedMIDIRequest = false;
    emit changed();
}

void ScriptedRootPractice::closeCuratedPractice() {
    calls.push_back("closeCuratedPractice");
    curatedRequest = false;
    emit changed();
}

void ScriptedRootPractice::openLesson(const std::string& key, const LessonDefinition&,
                                      const InstalledContentPack&) {
    // Only the key is logged, after one space: "k1" gives "openLesson k1".
    calls.push_back("openLesson " + key);
}

} // namespace tonemoor::testing
