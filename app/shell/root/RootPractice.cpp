/*
 * Passes the practice coordinator's values and signals to the root window, and the window's
 * requests back to it. Nothing is cached: a slot that answers a signal reads the coordinator's
 * current value. Signals about what the window shows are folded into the single changed signal,
 * while import and evidence signals stay apart so that RootController can answer them in its own
 * way. Clearing supplied music and opening a lesson take more than one coordinator call, and there
 * the order matters.
 */
#include "app/shell/root/RootPractice.h"

#include "app/practice/coordinator/PracticeSessionController.h"

namespace tonemoor {

CoordinatorPractice::CoordinatorPractice(PracticeSessionController& coordinator, QObject* parent)
    : RootPractice(parent), coordinator_(coordinator) {
    using C = PracticeSessionController;
    // The braced list needs one common pointer type, so a signal with other parameters cannot join
    // it and needs its own connect.
    for (auto signal :
         {&C::libraryReadyChanged, &C::recoveryProblemChanged, &C::libraryOperationChanged,
          &C::focusedLessonKeyChanged, &C::focusedImportKeyChanged, &C::pendingLessonFocusKeyChanged,
          &C::activeKeyChanged, &C::suppliedMIDIRequestChanged, &C::curatedPracticeRequestChanged,
          &C::evidenceSavesInFlightChanged})
        connect(&coordinator_, signal, this, &RootPractice::changed);
    connect(&coordinator_, &C::pendingImportQueueIssueChanged, this,
            &RootPractice::pendingImportQueueIssueChanged);
    connect(&coordinator_, &C::importResultRevisionChanged, this, &RootPractice::importResultRevisionChanged);
    connect(&coordinator_, &C::lessonEvidenceRevisionChanged, this,
            &RootPractice::lessonEvidenceRevisionChanged);
}

bool CoordinatorPractice::libraryReady() const {
    return coordinator_.libraryReady();
}
std::optional<std::string> CoordinatorPractice::recoveryProblem() const {
    return coordinator_.recoveryProblem();
}
std::optional<std::string> CoordinatorPractice::libraryOperation() const {
    return coordinator_.libraryOperation();
}
std::optional<std::string> CoordinatorPractice::focusedLessonKey() const {
    return coordinator_.focusedLessonKey();
}
std::optional<std::string> CoordinatorPractice::focusedImportKey() const {
    return coordinator_.focusedImportKey();
}
std::optional<std::string> CoordinatorPractice::pendingLessonFocusKey() const {
    return coordinator_.pendingLessonFocusKey();
}
bool CoordinatorPractice::canLeaveActiveLesson() const {
    return coordinator_.canLeaveActiveLesson();
}
// Tells whether there is a request, not what it holds; RootSheets takes the request itself from
// the coordinator.
bool CoordinatorPractice::hasSuppliedMIDIRequest() const {
    return coordinator_.suppliedMIDIRequest().has_value();
}
bool CoordinatorPractice::hasCuratedPracticeRequest() const {
    return coordinator_.curatedPracticeRequest().has_value();
}
void CoordinatorPractice::stopPractice() {
    coordinator_.stopPractice();
}
void CoordinatorPractice::returnToActiveLesson() {
    coordinator_.returnToActiveLesson();
}
std::optional<std::string> CoordinatorPractice::switchToPendingLesson() {
    return coordinator_.switchToPendingLesson();
}
void CoordinatorPractice::keepActiveLesson() {
    coordinator_.keepActiveLesson();
}
void CoordinatorPractice::interruptLessonForDisconnect() {
    coordinator_.interruptLessonForDisconnect();
}
void CoordinatorPractice::clearSuppliedMIDIRequest() {
    // A copy, taken before the request is cleared: the lesson to return to and its state are read
    // from it afterwards.
    const auto request = coordinator_.suppliedMIDIRequest();
    coordinator_.setSuppliedMIDIRequest(std::nullopt);
    // With no request there is no lesson to return to, so the learner stays put.
    if (request)
        coordinator_.returnFromSuppliedMIDIWorkflow(request->returnLessonKey, request->state);
}
void CoordinatorPractice::closeCuratedPractice() {
    coordinator_.closeCuratedPractice();
}
void CoordinatorPractice::openLesson(const std::string& key, const LessonDefinition& lesson,
                                     const InstalledContentPack& installed) {
    // The state is looked up by the same key, lesson and version that are then opened. The caller
    // must pass a key that belongs to this lesson and pack, since it is not checked against them
    // here.
    const auto state = coordinator_.lessonState(key, lesson, installed.pack.manifest.version);
    coordinator_.openLesson(key, state, lesson, installed.pack);
}

} // namespace tonemoor
