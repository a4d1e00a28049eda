// Operations whose parts are not built yet: each refuses or does nothing.

#include "app/practice/coordinator/PracticeSessionController.h"

namespace tonemoor {

using PSC = PracticeSessionController;

// State, start and event routing
void PSC::attachMIDI(MIDIService&) {}
void PSC::stopPractice() {}
void PSC::registerLessonAttempt(const std::string&, const std::string&, std::shared_ptr<InstalledLessonState>,
                                const LessonDefinition&, const ContentPack&,
                                const AssessmentProfileDefinition&, const TrackDefinition&,
                                LocalLearningStore*, std::shared_ptr<const CurriculumRegistry>,
                                std::optional<Uuid>) {}
void PSC::setSuppliedMIDIRequest(std::optional<SuppliedMIDIRequest>) {}
void PSC::routeAssessment() {}
void PSC::routeLoopPasses() {}
void PSC::routeInputEvent(const MIDIInputEvent&) {}
void PSC::dropLessonContexts(const std::string&) {}
void PSC::raiseImportResultRevision() {}
void PSC::raiseLessonEvidenceRevision() {}

// Imported-result retry queue
const std::map<std::string, PendingImportedPracticeSave>& PSC::pendingImportSaves() const {
    static const std::map<std::string, PendingImportedPracticeSave> none;
    return none;
}
const std::optional<std::string>& PSC::pendingImportQueueIssue() const {
    static const std::optional<std::string> none;
    return none;
}
std::optional<ImportQueueIssue> PSC::importQueueIssueKind() const {
    return std::nullopt;
}
void PSC::queuePendingImportSave(const std::string&, PendingImportedPracticeSave) {}
void PSC::persistPendingImportSaves() {}
void PSC::flushPendingImportSaves() {}

// Practice gate, library readiness and restore recovery
QCoro::Task<std::int64_t> PSC::recoverLibrary(RecoveryOperation) {
    co_return 0;
}
void PSC::resetLibraryState() {}
void PSC::markLibraryReady() {}
void PSC::reportLibraryProblem(const std::string&) {}
bool PSC::beginLibraryOperation(const std::string&) {
    return false;
}
void PSC::endLibraryOperation() {}
bool PSC::beginResultSave() {
    return false;
}
void PSC::endResultSave() {}
bool PSC::hasCheckpointWithUnsavedWork() const {
    return true;
}
void PSC::removeImportedPiece(const std::string&) {
    throw PracticeRefusal("Stop playback and finish saving, importing or restoring before removing a piece.");
}
bool PSC::lessonStatesHoldUnsavedWork(bool) const {
    return false;
}
bool PSC::checkpointBytesHoldUnsavedWork(const std::string&) {
    return true;
}

// Programme task gates
bool PSC::isProgrammeTaskUnlocked(const ProgrammeTaskDefinition&, const ProgrammeDefinition&,
                                  const std::vector<LearningEvidence>&,
                                  const std::vector<ContentPack>&) const {
    return false;
}
bool PSC::openProgrammeTaskStep(const ProgrammeTaskDefinition&, const ProgrammeDefinition&,
                                const std::vector<LearningEvidence>&, const std::vector<ContentPack>&) {
    return false;
}
QCoro::Task<void> PSC::saveProgrammeReport(LearningEvidence, ProgrammeTaskDefinition, ProgrammeDefinition,
                                           std::vector<LearningEvidence>, std::vector<ContentPack>,
                                           LocalLearningStore&) {
    throw ProgrammeActionError::unavailable(
        "Complete the function’s guided application first and finish any pending save.");
    co_return;
}

// Imported, curated and repertoire pieces
void PSC::registerImportAttempt(const ImportedPracticeContext&, std::optional<Uuid>) {}
void PSC::recordImportedAssessment(const PerformanceAssessment&, const Uuid&, const std::string&) {}
std::optional<std::string> PSC::importResultStatus(const std::optional<std::string>&, bool) const {
    return std::nullopt;
}
bool PSC::startRepertoireRehearsal(const RepertoirePieceDefinition&, const ContentPack&,
                                   const std::vector<ContentPack>&, const std::vector<LearningEvidence>&,
                                   const std::string&) {
    return false;
}
void PSC::updateRepertoireRehearsal(std::optional<double>, std::optional<PracticePart>) {}
void PSC::playRepertoireRehearsal() {}
void PSC::closeRepertoireRehearsal() {}
std::optional<std::string> PSC::previewPiece(const TrackDefinition&, const std::string&,
                                             const std::filesystem::path&,
                                             const std::optional<ContentPack>&) {
    return "Preview is not available yet.";
}
bool PSC::isRepertoirePieceUnlocked(const RepertoirePieceDefinition&, const ContentPack&,
                                    const std::vector<ContentPack>&, const std::vector<LearningEvidence>&) {
    return false;
}
std::optional<std::string> PSC::practiseCuratedPiece(const CuratedMusicPiece&, const std::filesystem::path&) {
    return "Curated practice is not available yet.";
}
void PSC::closeCuratedPractice() {}
void PSC::startImportWait(const TrackDefinition&, const ImportedPracticeContext&, bool) {}
void PSC::handleImportWaitEvent(const MIDIInputEvent&) {}
void PSC::interruptImportWait() {}
void PSC::recordImportWaitResult(const WaitForNotesSession&) {}
void PSC::forgetImportedPiece(const std::string&) {}

// Lessons: keys, focus, switching, checkpoints and run actions
std::string PSC::lessonKey(const std::string& packID, const std::string& lessonID,
                           const std::string& packVersion) {
    return packID + ":" + lessonID + "@" + packVersion;
}
std::shared_ptr<InstalledLessonState>
PSC::lessonState(const std::string&, const std::optional<LessonDefinition>&, const std::string&) {
    return nullptr;
}
void PSC::activateSession(const std::string&, FocusToClear) {}
bool PSC::focusLesson(const std::string&) {
    return false;
}
bool PSC::openLesson(const std::string&, const std::shared_ptr<InstalledLessonState>&,
                     const LessonDefinition&, const ContentPack&) {
    return false;
}
void PSC::focusImport(const std::string&) {}
bool PSC::canLeaveActiveLesson() const {
    return true;
}
std::optional<std::string> PSC::switchToPendingLesson() {
    return std::nullopt;
}
void PSC::returnToActiveLesson() {}
void PSC::keepActiveLesson() {}
void PSC::interruptLessonForDisconnect() {}
void PSC::packVersionActivated(const std::string&, const std::string&) {}
void PSC::forgetEngineeringLessons() {}
std::filesystem::path PSC::checkpointURL(const std::string&) const {
    return {};
}
void PSC::writeCheckpoint(const std::weak_ptr<InstalledLessonState>&, const std::string&, const std::string&,
                          const std::string&, const std::filesystem::path&) {}
PSC::CheckpointStatus PSC::checkpointStatus(const std::string&, const std::optional<LessonDefinition>&,
                                            const std::optional<std::string>&) const {
    return {};
}
std::optional<std::pair<std::string, std::string>> PSC::checkpointInOtherVersion(const ContentPackLibrary&,
                                                                                 const std::string&,
                                                                                 const std::string&,
                                                                                 const std::string&) const {
    return std::nullopt;
}
void PSC::revealCheckpoint(const std::string&) {}
std::filesystem::path PSC::archiveCheckpoint(const std::string&) {
    throw PracticeRefusal("The checkpoint could not be archived.");
}
bool PSC::startNewLessonRun(const std::string&, const std::shared_ptr<InstalledLessonState>&,
                            const LessonDefinition&, const ContentPack&, bool) {
    return false;
}
bool PSC::claimWorkspaceAction(InstalledLessonState&, std::int64_t) {
    return false;
}
bool PSC::advancePresentedStep(InstalledLessonState&, const std::string&) {
    return false;
}
bool PSC::continueLesson(InstalledLessonState&) {
    return false;
}
bool PSC::restartLessonStep(const std::string&, const std::shared_ptr<InstalledLessonState>&,
                            const std::string&) {
    return false;
}
bool PSC::reopenLessonStep(const std::string&, const std::shared_ptr<InstalledLessonState>&,
                           const std::string&) {
    return false;
}
bool PSC::startOptionalPractice(const std::string&, const std::shared_ptr<InstalledLessonState>&,
                                const ContentPack&, const std::string&,
                                const std::map<std::string, std::filesystem::path>&) {
    return false;
}

// Lesson takes, evidence and wait mode
void PSC::recordLessonAssessment(const PerformanceAssessment&, std::optional<Uuid>) {}
void PSC::recordLessonResult(const std::shared_ptr<InstalledLessonState>&, const LessonDefinition&,
                             const ContentPack&, LocalLearningStore*,
                             std::shared_ptr<const CurriculumRegistry>) {}
QCoro::Task<void> PSC::savePendingLessonResults(std::vector<InstalledContentPack>, LocalLearningStore*) {
    co_return;
}
void PSC::startLessonWait(const std::string&, const std::shared_ptr<InstalledLessonState>&,
                          const LessonDefinition&, const ContentPack&, const std::optional<TrackDefinition>&,
                          const std::optional<AssessmentProfileDefinition>&, LocalLearningStore*,
                          std::shared_ptr<const CurriculumRegistry>) {}
void PSC::handleLessonWaitEvent(const MIDIInputEvent&) {}
bool PSC::endOptionalPractice(const std::string&, const std::shared_ptr<InstalledLessonState>&,
                              const LessonDefinition&, const ContentPack&, LocalLearningStore*,
                              std::shared_ptr<const CurriculumRegistry>) {
    return false;
}
std::string PSC::waitTargetText(const std::vector<int>&) {
    return {};
}

} // namespace tonemoor
