// Operations whose parts are not built yet: each refuses or does nothing.

#include "app/practice/coordinator/PracticeSessionController.h"

namespace tonemoor {

using PSC = PracticeSessionController;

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
