/*
 * Connects the library operations to one root window. The host forwards each request to the root
 * controller, its state, its practice view or the practice coordinator, and merges their change
 * signals into one. File panel requests each get a fresh Qt panel object over the window in front,
 * which is disposed of once it has answered. The owning object builds host, panels, file manager
 * and operations in that order, hangs itself under the root controller, and is looked up there on
 * later calls. The coordinator and the profile may be absent from the services, so calls that use
 * them check for null first.
 */
#include "app/shell/library/RootLibrary.h"

#include "app/library/LibraryOperations.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/shell/root/RootController.h"
#include "app/ui/toolkit/FileManager.h"
#include "app/ui/toolkit/QtFilePanels.h"

#include <QDesktopServices>
#include <QWidget>

namespace tonemoor {

RootLibraryHost::RootLibraryHost(RootController& root, QObject* parent) : LibraryHost(parent), root_(root) {
    // Signals are chained to a signal, so listeners get one notification whichever source changed
    // and must read the state again to learn what did.
    connect(&root_.state(), &RootState::changed, this, &LibraryHost::changed);
    connect(&root_.practiceView(), &RootPractice::changed, this, &LibraryHost::changed);
    connect(&root_.practiceView(), &RootPractice::pendingImportQueueIssueChanged, this,
            &LibraryHost::changed);
}

RootState& RootLibraryHost::state() {
    return root_.state();
}

std::optional<std::string> RootLibraryHost::libraryOperation() const {
    return root_.practiceView().libraryOperation();
}

// Without a coordinator this returns false, the same answer as a refused gate, so a caller must
// not start work on false. After true, the gate stays taken until endLibraryOperation.
bool RootLibraryHost::beginLibraryOperation(const std::string& label) {
    PracticeSessionController* practice = root_.services().practice;
    return practice && practice->beginLibraryOperation(label);
}

void RootLibraryHost::endLibraryOperation() {
    if (PracticeSessionController* practice = root_.services().practice)
        practice->endLibraryOperation();
}

void RootLibraryHost::stopPractice() {
    root_.practiceView().stopPractice();
}

void RootLibraryHost::packVersionActivated(const std::string& packID, const std::string& version) {
    if (PracticeSessionController* practice = root_.services().practice)
        practice->packVersionActivated(packID, version);
}

std::optional<std::string> RootLibraryHost::pendingImportQueueIssue() const {
    PracticeSessionController* practice = root_.services().practice;
    return practice ? practice->pendingImportQueueIssue() : std::nullopt;
}

void RootLibraryHost::retrySavingResults() {
    if (PracticeSessionController* practice = root_.services().practice)
        practice->retryPendingImportSaves();
}

// The message is stored before publish, so listeners woken by it already read the new text. This
// happens even without a coordinator, which is told last.
void RootLibraryHost::reportLibraryProblem(const std::string& message) {
    root_.state().libraryIssue = message;
    root_.state().publish();
    if (PracticeSessionController* practice = root_.services().practice)
        practice->reportLibraryProblem(message);
}

LocalLearningStore* RootLibraryHost::learningStore() const {
    return root_.learningStore();
}

ContentPackLibrary RootLibraryHost::packLibrary() const {
    return root_.packLibrary();
}

// An empty path means there is no profile; callers must not join file names to it, since the
// result would be relative to the working directory.
std::filesystem::path RootLibraryHost::supportRoot() const {
    const RuntimeProfile* profile = root_.services().profile;
    return profile ? profile->supportRoot : std::filesystem::path();
}

PreferenceStore* RootLibraryHost::preferences() const {
    return root_.services().defaults;
}

Instant RootLibraryHost::now() const {
    return root_.now();
}

void RootLibraryHost::refreshInstalledPacks() {
    root_.refreshInstalledPacks();
}

// Not a coroutine itself: it hands the controller's task straight to the caller, who awaits it.
QCoro::Task<> RootLibraryHost::reloadLearningEvidence() {
    return root_.reloadLearningEvidence();
}

QCoro::Task<> RootLibraryHost::markEarlierContentCopies() {
    return root_.markEarlierContentCopies();
}

std::optional<std::string> RootLibraryHost::pendingPackActivationIssue() const {
    return root_.pendingPackActivationIssue();
}

void RootLibraryHost::retryBackupRecovery() {
    root_.retryRecovery();
}

void RootLibraryHost::openBackupTools() {
    // Closing the sheet first, then the Learn destination's Practice tab with the group open.
    root_.setShowingContentLibrary(false);
    root_.openBackupTools();
}

void RootLibraryHost::closeContentLibrary() {
    root_.setShowingContentLibrary(false);
}

bool RootLibraryHost::engineeringTools() const {
    return root_.engineeringTools();
}

bool RootLibraryHost::showEngineeringContent() const {
    return root_.showEngineeringContent();
}

void RootLibraryHost::setShowEngineeringContent(bool show) {
    root_.setShowEngineeringContent(show);
}

namespace {

// Panels of their own over the front window, gone once they have answered.
QtFilePanels* frontPanels() {
    QWidget* window = QtFilePanels::frontWindow();
    return new QtFilePanels(window, window);
}

// Wraps the caller's callback so that the answer also ends the panel object. deleteLater postpones
// the deletion to the event loop, because the panel may still be running the code that delivers
// this outcome; deleting it directly would pull it from under that call.
FilePanels::Finished deletingAfter(QtFilePanels* panels, FilePanels::Finished finished) {
    return [panels, finished = std::move(finished)](const FilePanelOutcome& outcome) {
        panels->deleteLater();
        finished(outcome);
    };
}

} // namespace

void FrontWindowFilePanels::chooseFolder(const FilePanelRequest& request, Finished finished) {
    QtFilePanels* panels = frontPanels();
    panels->chooseFolder(request, deletingAfter(panels, std::move(finished)));
}

void FrontWindowFilePanels::openJson(const FilePanelRequest& request, std::uint64_t byteLimit,
                                     Finished finished) {
    QtFilePanels* panels = frontPanels();
    panels->openJson(request, byteLimit, deletingAfter(panels, std::move(finished)));
}

void FrontWindowFilePanels::openFile(const FilePanelRequest& request, const QString& nameFilter,
                                     std::uint64_t byteLimit, Finished finished) {
    QtFilePanels* panels = frontPanels();
    panels->openFile(request, nameFilter, byteLimit, deletingAfter(panels, std::move(finished)));
}

void FrontWindowFilePanels::chooseFile(const FilePanelRequest& request, const QString& nameFilter,
                                       Finished finished) {
    QtFilePanels* panels = frontPanels();
    panels->chooseFile(request, nameFilter, deletingAfter(panels, std::move(finished)));
}

void FrontWindowFilePanels::saveJson(const FilePanelRequest& request, std::string bytes, Finished finished) {
    QtFilePanels* panels = frontPanels();
    // The bytes are moved, so a large backup is not copied on its way to the panel.
    panels->saveJson(request, std::move(bytes), deletingAfter(panels, std::move(finished)));
}

// Members initialise in their declared order, and operations_ must stay last because it is given
// references to the other three.
RootLibrary::RootLibrary(RootController& root)
    : QObject(&root), host_(new RootLibraryHost(root, this)),
      panels_(std::make_unique<FrontWindowFilePanels>()),
      files_(std::make_unique<DesktopFileManager>(
          [](const QUrl& folder) { QDesktopServices::openUrl(folder); })),
      operations_(new LibraryOperations(*host_, *panels_, *files_, this)) {
    // The lookup in of() searches for this exact name; if the two differ, every call would build
    // another set of operations.
    setObjectName("root-library");
}

// As a child object, operations_ would otherwise be deleted by the QObject base destructor, which
// runs after the unique_ptr members are gone. Deleting it here also removes it from the child
// list, so it is not deleted twice; host_ is left to the base.
RootLibrary::~RootLibrary() {
    // The operations go before the panels and the file manager they hold.
    delete operations_;
}

RootLibrary& RootLibrary::of(RootController& root) {
    if (auto* existing = root.findChild<RootLibrary*>("root-library", Qt::FindDirectChildrenOnly))
        return *existing;
    // The raw new does not leak: the constructor makes root the parent, which deletes it and lets
    // the next call find it.
    return *new RootLibrary(root);
}

} // namespace tonemoor
