// Operations whose parts are not built yet: each refuses or does nothing.

#include "app/practice/coordinator/PracticeSessionController.h"

namespace tonemoor {

using PSC = PracticeSessionController;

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
