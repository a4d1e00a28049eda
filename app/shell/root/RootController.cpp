/*
 * Carries out the main window's operations without its widgets: they change the shared state and
 * publish it, so that whoever listens reads it again. Reads of the packs and the learning history
 * can run as coroutines that wait for other threads and, once resumed, check that the controller
 * still exists before touching it. The lookups about lessons and pieces change nothing; they pass
 * the state, with the time or the pack library where needed, to RootLookups. Loading and
 * rebuilding the dashboard are separate steps: loadInstalledPacks and loadLearningEvidence leave
 * the rebuild to their caller.
 */
#include "app/shell/root/RootController.h"

#include "app/practice/coordinator/PracticeSessionController.h"

#include "app/platform/Tasks.h"
#include "app/stores/LocalLearningStore.h"

#include <QPointer>

#include <future>

namespace tonemoor {

RootController::RootController(RootServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    if (services_.rootPractice) {
        // A view handed in is borrowed and takes precedence. The one made below is owned by
        // ownPracticeView_, and practiceView_ merely points at it, so later code need not know
        // which case applies.
        practiceView_ = services_.rootPractice;
    } else {
        ownPracticeView_ = std::make_unique<CoordinatorPractice>(*services_.practice);
        practiceView_ = ownPracticeView_.get();
    }
    observePractice();
}

RootController::~RootController() {
    // The window's tasks may still wait for workers (a catalogue check, a pack install, a
    // store): those must end before the program does, or they would read the tables and
    // libraries that its exit tears down.
    Tasks::Workers::finishAll();
    // The clock outlives this controller, so a day-change call still booked could otherwise fire
    // after the controller is gone.
    if (dayChangeCall_ && services_.clock)
        services_.clock->cancel(*dayChangeCall_);
}

Instant RootController::now() const {
    // Without a clock in the services the real current time is used, so a test that needs a fixed
    // date must supply one.
    return services_.clock ? services_.clock->now() : Instant::now();
}

bool RootController::showsTestProfileBanner() const {
    return services_.profile && services_.profile->isIsolated();
}

bool RootController::showsProgrammeButton() const {
    return RootWindowModel::showsProgrammeButton(state_.installedPacks);
}

bool RootController::showEngineeringContent() const {
    return services_.defaults && services_.defaults->boolean(showEngineeringContentKey).value_or(false);
}

void RootController::setShowEngineeringContent(bool show) {
    // Asking for the value already in force neither writes nor publishes. An unset preference
    // counts as false, so switching off a switch never touched stores nothing.
    if (!services_.defaults || showEngineeringContent() == show)
        return;
    try {
        services_.defaults->setBoolean(showEngineeringContentKey, show);
    } catch (const std::exception& error) {
        // The switch stays as stored; the content library, where it is changed, says why.
        state_.libraryIssue = error.what();
    }
    // Published after a failed write too, so that the issue text reaches the screen and the switch
    // is drawn again from the stored value.
    state_.publish();
}

void RootController::showContentLibrary() {
    setShowingContentLibrary(true);
}

void RootController::setShowingContentLibrary(bool showing) {
    state_.showingContentLibrary = showing;
    state_.publish();
}

void RootController::showProgramme() {
    setShowingProgramme(true);
}

void RootController::setShowingProgramme(bool showing) {
    state_.showingProgramme = showing;
    state_.publish();
}

void RootController::showMIDIFiles() {
    setShowingMIDIFiles(true);
}

void RootController::setShowingMIDIFiles(bool showing) {
    state_.showingMIDIFiles = showing;
    state_.publish();
}

void RootController::openJourney() {
    setSelection(Destination::learn);
    // Choosing the destination already selected does nothing, so when Learn is open the tab change
    // reaches the page only through the publish below.
    state_.learnPractice = false;
    state_.publish();
}

void RootController::openPracticeTab() {
    setSelection(Destination::learn);
    state_.learnPractice = true;
    state_.publish();
}

void RootController::openPieces() {
    setSelection(Destination::pieces);
}

void RootController::openA50() {
    setSelection(Destination::keyboard);
}

void RootController::openBackupTools() {
    setSelection(Destination::learn);
    state_.learnPractice = true;
    state_.showingBackupTools = true;
    state_.publish();
}

void RootController::openPiece(const std::string& pieceID) {
    // The piece is in the state before the destination changes, so a page that opens on the change
    // finds it already chosen. When Pieces is already selected, setSelection does nothing and this
    // publish alone shows the new piece.
    state_.selectedPieceID = pieceID;
    state_.publish();
    setSelection(Destination::pieces);
}

void RootController::learningHistoryChanged() {
    startTask([this] { return reloadLearningEvidence(); });
}

void RootController::openProgrammeLesson(const std::string& packID, const std::string& lessonID) {
    setShowingProgramme(false);
    openLesson(PracticeSessionController::lessonKey(
        packID, lessonID, RootWindowModel::programmeLessonVersion(state_.installedPacks, packID)));
}

void RootController::retryRecovery() {
    startTask([this] { return retryLibraryPreparation(); });
}

// The lambda captures nothing and takes the function as a parameter, which the coroutine keeps in
// its own frame until the awaited task ends. A capture would live in the temporary lambda and be
// gone after this statement, while the task may still be waiting.
void RootController::startTask(std::function<QCoro::Task<>()> makeTask) {
    // Not kept: a second request starts a second task. The task ends on its own.
    [](std::function<QCoro::Task<>()> make) -> QCoro::Task<> { co_await make(); }(std::move(makeTask));
}

ContentPackLibrary RootController::packLibrary() const {
    return RootLookups::packLibrary(services_.profile ? services_.profile->supportRoot
                                                      : std::filesystem::path());
}

void RootController::refreshInstalledPacks() {
    const bool refreshed = RootLookups::refreshInstalledPacks(state_, packLibrary());
    // The state is published whatever the outcome, but the dashboard is rebuilt only when the
    // lookup reports a refresh.
    state_.publish();
    if (refreshed)
        refreshDashboard();
}

QCoro::Task<> RootController::loadInstalledPacks() {
    // Becomes null if the controller is destroyed during the wait, and is tested before any member
    // is used again.
    const QPointer<RootController> self(this);
    // Each active pack is read and checked with the others it needs: too long for the GUI thread.
    auto reading = Tasks::result(std::async(
        std::launch::async, [library = packLibrary()] { return RootLookups::readInstalledPacks(library); }));
    RootLookups::InstalledPacksRead read = co_await std::move(reading);
    if (!self)
        co_return;
    RootLookups::applyInstalledPacks(state_, std::move(read));
    state_.publish();
}

QCoro::Task<> RootController::reloadLearningEvidence() {
    const QPointer<RootController> self(this);
    QCoro::Task<bool> loading = loadLearningEvidence();
    const bool loaded = co_await loading;
    if (self && loaded)
        refreshDashboard();
}

QCoro::Task<bool> RootController::loadLearningEvidence() {
    LocalLearningStore* store = services_.learningStore;
    if (!store) {
        // With no store there is nothing to read: the reason given at opening is shown, and false
        // tells the caller not to rebuild the dashboard.
        state_.learningIssue = services_.learningStorageIssue;
        state_.publish();
        co_return false;
    }
    FetchedEvidence fetched;
    const QPointer<RootController> self(this); // the window may close while the store reads
    // The store reads in order: a read begun now holds every lesson result saved so far.
    const std::int64_t savedLessonResults =
        services_.practice ? services_.practice->lessonEvidenceRevision() : 0;
    try {
        // Awaited as a named value: GCC 12 destroys an awaiter temporary twice.
        auto fetching = Tasks::result(store->fetchAll());
        fetched = co_await std::move(fetching);
    } catch (const std::exception&) {
        // A failed read can also arrive after the window has closed, so this path needs its own
        // check. If the controller remains, the evidence read earlier stays in place and only the
        // issue text changes.
        if (!self)
            co_return false;
        state_.learningIssue = RootLookups::learningHistoryReadFailure;
        state_.publish();
        co_return false;
    }
    // A read that an answer begun after it overtook has nothing newer to tell.
    if (!self || savedLessonResults < state_.lessonEvidenceRead)
        co_return false;
    state_.learningEvidence = RootLookups::learnerEvidence(std::move(fetched.evidence));
    // Remembers how recent the evidence is. If one read begins at revision 3 and another at 5
    // finishes first, this holds 5, and the late one is dropped because 3 < 5. Two reads begun at
    // the same revision both count, since 5 < 5 is false.
    state_.lessonEvidenceRead = savedLessonResults;
    // Raised with each accepted read, so that course piece statuses remembered for the earlier
    // evidence are worked out again.
    ++state_.evidenceRevision;
    state_.publish();
    co_return true;
}

std::optional<CurriculumRegistry> RootController::playableRegistry() const {
    return RootLookups::playableRegistry(state_);
}

std::optional<std::string> RootController::pendingPackActivationIssue() const {
    return RootLookups::pendingPackActivationIssue(state_);
}

std::string RootController::skillTitle(const std::string& skillID, const ContentPack* pack) const {
    return RootLookups::skillTitle(state_, skillID, pack);
}

std::vector<QuestPlacement> RootController::questPlacements(const WorldDefinition& world,
                                                            const std::string& packID) const {
    return RootLookups::questPlacements(state_, world, packID);
}

std::vector<InstalledRepertoirePiece> RootController::repertoirePieces() const {
    return RootLookups::repertoirePieces(state_);
}

bool RootController::isLessonAvailable(const LessonDefinition& lesson,
                                       const InstalledContentPack& installed) const {
    return RootLookups::isLessonAvailable(state_, lesson, installed, now());
}

std::optional<InstalledLesson> RootController::lessonWithKey(const std::string& key) const {
    // The state's active packs are not enough here, as a key may name another installed version;
    // the library is passed along to find it.
    return RootLookups::focusedLesson(state_, packLibrary(), key);
}

bool RootController::isLessonCleared(const LessonDefinition& lesson,
                                     const InstalledContentPack& installed) const {
    return RootLookups::isLessonCleared(state_, lesson, installed, now());
}

std::optional<std::function<void()>> RootController::nextLessonAction(const LessonDefinition& lesson,
                                                                      const InstalledContentPack& installed) {
    // The next lesson is settled now, not when the action runs. No next lesson gives no action, so
    // the caller can tell beforehand whether there is anything to offer.
    auto next = RootLookups::nextLesson(state_, lesson, installed, now());
    if (!next)
        return std::nullopt;
    // The action belongs to the lesson screen that opening the next lesson replaces: the lesson
    // is copied before the screen can go.
    return [this, next = std::move(*next)] {
        const InstalledLesson target = next;
        openNextLesson(target);
    };
}

std::optional<std::string> RootController::requiredActivityID(const LessonDefinition& lesson,
                                                              const InstalledContentPack& installed) const {
    return RootLookups::requiredActivityID(state_, lesson, installed, now());
}

} // namespace tonemoor
