// Operations whose parts are not built yet: each refuses or does nothing.

#include "app/practice/coordinator/PracticeSessionController.h"

namespace tonemoor {

using PSC = PracticeSessionController;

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
