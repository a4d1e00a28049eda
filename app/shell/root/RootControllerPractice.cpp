// The root controller's side of practice: the selection's practice stop, what the window
// shows for the coordinator's state, the lesson-switch prompt and the observers.

#include "app/practice/midi/MIDIService.h"
#include "app/shell/root/RootController.h"
#include "app/ui/toolkit/LibraryEvents.h"

#include "app/practice/coordinator/PracticeSessionController.h"

#include <QDateTime>

#include <chrono>

namespace tonemoor {

// Joins practice, library and MIDI signals to the dashboard, the learning history and the
// disconnect handling, then sets the day timer going. A second call would connect all of it again,
// so this belongs to set-up and runs once.
void RootController::observePractice() {
    RootPractice& practice = *practiceView_;
    connect(&practice, &RootPractice::pendingImportQueueIssueChanged, this,
            &RootController::refreshDashboard);
    connect(&practice, &RootPractice::importResultRevisionChanged, this, &RootController::refreshDashboard);
    connect(&practice, &RootPractice::lessonEvidenceRevisionChanged, this,
            &RootController::learningHistoryChanged);
    connect(&LibraryEvents::shared(), &LibraryEvents::libraryChanged, this,
            &RootController::refreshDashboard);
    if (services_.midi) {
        // Read before connecting, so that the first signal is compared with the real state: a
        // keyboard connected at launch and then unplugged counts as lost.
        midiConnected_ = services_.midi->isConnected();
        connect(services_.midi, &MIDIService::isConnectedChanged, this, [this] {
            const bool connected = services_.midi->isConnected();
            // Lost means going from connected to not connected. A repeated signal while still
            // disconnected finds midiConnected_ false and interrupts nothing.
            const bool lost = midiConnected_ && !connected;
            midiConnected_ = connected;
            if (lost)
                practiceView_->interruptLessonForDisconnect();
        });
    }
    armDayChange();
}

void RootController::armDayChange() {
    if (!services_.clock)
        return;
    // Rebuilds the dashboard when the calendar day changes, then waits for the next one.
    const auto now = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>((services_.clock->now().secondsSinceReference + Instant::unixOffset) * 1000));
    // Both times are local, so the day ends when the learner's date changes: at 23:59:30 the delay
    // below comes to 30,000 ms.
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    // At least 1 ms, so that a zero or negative distance cannot ask the clock for an immediate or
    // past call.
    const auto delay = std::chrono::milliseconds(std::max<qint64>(1, now.msecsTo(midnight)));
    dayChangeCall_ = services_.clock->callAfter(delay, [this] {
        // The fired call is let go before armDayChange stores the next one; resetting afterwards
        // would throw the new call away.
        dayChangeCall_.reset();
        refreshDashboard();
        armDayChange();
    });
}

void RootController::startUp() {
    if (started_)
        return;
    // Raised before the tasks start, so a further call, even one made from inside a task, starts
    // nothing.
    started_ = true;
    startTask([this] { return startUpTask(); });
    if (services_.engineeringTools)
        startTask([this] { return installBundledEngineeringExample(); });
}

void RootController::setSelection(std::optional<Destination> destination) {
    const auto previous = state_.selection;
    // Choosing the page already shown leaves running practice alone.
    if (previous == destination)
        return;
    state_.selection = destination;
    // Listeners hear of the new selection while practice is still running; it is stopped
    // afterwards, and the dashboard is rebuilt last, from the state that leaves.
    state_.publish();
    emit state_.selectionChanged(previous);
    practiceView_->stopPractice();
    refreshDashboard();
}

std::optional<InstalledLesson> RootController::focusedLesson() const {
    return RootLookups::focusedLesson(state_, packLibrary(), practiceView_->focusedLessonKey());
}

std::string RootController::navigationTitle() const {
    const auto focused = focusedLesson();
    return RootWindowModel::navigationTitle(focused ? std::optional(focused->lesson.title) : std::nullopt,
                                            state_.selection);
}

bool RootController::showsSidebar() const {
    return RootWindowModel::showsSidebar(practiceView_->focusedLessonKey());
}

RootWindowModel::DetailContent RootController::detailContent() const {
    return RootWindowModel::detailContent(practiceView_->libraryReady(), practiceView_->recoveryProblem());
}

RootWindowModel::DetailLayers RootController::detailLayers() const {
    const bool focused = practiceView_->focusedLessonKey().has_value();
    // A focused key and a lesson found for it are passed separately: a key for which no lesson is
    // found gives true, then false.
    return RootWindowModel::detailLayers(state_.selection, focused, focused && focusedLesson().has_value(),
                                         practiceView_->libraryOperation().has_value());
}

std::optional<RootWindowModel::LessonSwitchPrompt> RootController::lessonSwitchPrompt() const {
    if (!practiceView_->pendingLessonFocusKey())
        return std::nullopt;
    return RootWindowModel::lessonSwitchPrompt(practiceView_->canLeaveActiveLesson());
}

void RootController::returnToCurrentLesson() {
    // Cleared before the coordinator is asked: RootLessonLayer opens whatever lesson is still
    // requested, which would bring back the one just turned down.
    state_.requestedLessonID.reset();
    state_.publish();
    practiceView_->returnToActiveLesson();
}

void RootController::endCurrentAndOpenSelected() {
    // With no key returned, the request stays as it was. With one, publishing it lets
    // RootLessonLayer open that lesson on a later turn.
    if (auto key = practiceView_->switchToPendingLesson()) {
        state_.requestedLessonID = std::move(key);
        state_.publish();
    }
}

void RootController::keepCurrentLesson() {
    state_.requestedLessonID.reset();
    state_.publish();
    practiceView_->keepActiveLesson();
}

// RootSheets calls this after the learner's choice has been carried out, so it leaves
// requestedLessonID alone: the lesson endCurrentAndOpenSelected has just requested must survive.
void RootController::dismissLessonSwitchPrompt() {
    practiceView_->keepActiveLesson();
}

void RootController::closeSuppliedMIDIWorkflow() {
    practiceView_->clearSuppliedMIDIRequest();
}

void RootController::closeCuratedPractice() {
    practiceView_->closeCuratedPractice();
}

void RootController::openNextLesson(const InstalledLesson& next) {
    const auto& manifest = next.installed.pack.manifest;
    // The key is built from pack, lesson and version, as RootLessonLayer builds it, so the two
    // agree on which lesson has the focus.
    practiceView_->openLesson(
        PracticeSessionController::lessonKey(manifest.id, next.lesson.id, manifest.version), next.lesson,
        next.installed);
}

} // namespace tonemoor
