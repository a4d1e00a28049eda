#pragma once

#include "core/base/Uuid.h"
#include "core/engine/assessment/PerformanceAssessment.h"
#include "core/engine/assessment/WaitForNotesSession.h"
#include "core/engine/lesson/LessonRun.h"
#include "core/model/AssessmentProfileDefinition.h"
#include "core/model/LearningEvidence.h"
#include "core/model/LessonDefinition.h"
#include "core/model/PracticePart.h"
#include "core/records/InstalledLessonCheckpoint.h"
#include "core/records/StepOutcome.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

// The live state of one lesson of one installed pack version while it runs. It keeps no rules
// beyond presenting a step, showing a hint and its checkpoint; the coordinator and the lesson
// screen decide when each field changes.
//
// Every change of a published field emits `changed`. Every assignment of a field that the
// checkpoint stores, also of its current value, then calls `checkpointChanged` once; the
// coordinator installs it to rewrite the lesson's checkpoint file.
class InstalledLessonState final : public QObject {
    Q_OBJECT

public:
    explicit InstalledLessonState(QObject* parent = nullptr);

    // Stored in the checkpoint.
    const std::optional<LessonRun>& run() const { return run_; }
    const std::optional<std::string>& presentationStepID() const { return presentationStepID_; }
    bool showTargets() const { return showTargets_; }
    const std::set<std::string>& assistanceReasons() const { return assistanceReasons_; }
    const std::vector<LearningEvidence>& pendingEvidence() const { return pendingEvidence_; }
    const std::vector<StepOutcome>& stepOutcomes() const { return stepOutcomes_; }
    std::int64_t materializedOutcomeCount() const { return materializedOutcomeCount_; }
    bool hasSavedEvidence() const { return hasSavedEvidence_; }
    const std::optional<LessonVisibleResult>& visibleResult() const { return visibleResult_; }
    const std::optional<std::string>& examplePlayedStepID() const { return examplePlayedStepID_; }
    const Uuid& activeRunID() const { return activeRunID_; }
    bool didSelectPracticeScope() const { return didSelectPracticeScope_; }
    PracticePart selectedPart() const { return selectedPart_; }
    const std::optional<std::string>& selectedSectionID() const { return selectedSectionID_; }
    double playbackSpeed() const { return playbackSpeed_; }
    const std::optional<double>& selectedStartBeat() const { return selectedStartBeat_; }

    void setRun(std::optional<LessonRun> value);
    void setPresentationStepID(std::optional<std::string> value);
    void setShowTargets(bool value);
    void setAssistanceReasons(std::set<std::string> value);
    void setPendingEvidence(std::vector<LearningEvidence> value);
    void setStepOutcomes(std::vector<StepOutcome> value);
    void setMaterializedOutcomeCount(std::int64_t value);
    void setHasSavedEvidence(bool value);
    void setVisibleResult(std::optional<LessonVisibleResult> value);
    void setExamplePlayedStepID(std::optional<std::string> value);
    void setActiveRunID(Uuid value);
    void setDidSelectPracticeScope(bool value);
    void setSelectedPart(PracticePart value);
    void setSelectedSectionID(std::optional<std::string> value);
    void setPlaybackSpeed(double value);
    void setSelectedStartBeat(std::optional<double> value);

    // In-place changes: one `checkpointChanged` call when the change completes.
    void appendOutcome(StepOutcome outcome);
    void modifyStepOutcomes(const std::function<void(std::vector<StepOutcome>&)>& change);
    void insertAssistanceReason(std::string_view reason);
    void modifyVisibleResult(const std::function<void(std::optional<LessonVisibleResult>&)>& change);

    // Transient.
    const std::optional<WaitForNotesSession>& waitSession() const { return waitSession_; }
    const std::string& waitFeedback() const { return waitFeedback_; }
    // How many keys have had their feedback, counted up with each.
    std::int64_t keyFeedbackCount() const { return keyFeedbackCount_; }
    bool didSave() const { return didSave_; }
    bool isSaving() const { return isSaving_; }
    const std::optional<PerformanceAssessment>& lastAssessment() const { return lastAssessment_; }
    const std::optional<std::string>& saveStatus() const { return saveStatus_; }
    bool recoveryBlocked() const { return recoveryBlocked_; }
    std::int64_t workspaceActionRevision() const { return workspaceActionRevision_; }
    const std::optional<std::string>& optionalPracticeTrackID() const { return optionalPracticeTrackID_; }
    double attemptedSpeed() const { return attemptedSpeed_; }
    const std::optional<double>& attemptedStartBeat() const { return attemptedStartBeat_; }

    void setWaitSession(std::optional<WaitForNotesSession> value);
    void modifyWaitSession(const std::function<void(std::optional<WaitForNotesSession>&)>& change);
    void setWaitFeedback(std::string value);
    // The feedback on a key just judged: news even in the same words as the last key's, as a
    // note played again is ("That matched. Next: C4." for each of four presses).
    void setKeyFeedback(std::string value);
    void setDidSave(bool value);
    void setIsSaving(bool value);
    void setLastAssessment(std::optional<PerformanceAssessment> value);
    void setSaveStatus(std::optional<std::string> value);
    void setRecoveryBlocked(bool value);
    void setWorkspaceActionRevision(std::int64_t value);
    void setOptionalPracticeTrackID(std::optional<std::string> value);
    void setAttemptedSpeed(double value) { attemptedSpeed_ = value; }
    void setAttemptedStartBeat(std::optional<double> value) { attemptedStartBeat_ = value; }

    // Called synchronously after each stored change; the coordinator takes it away for a
    // batch of changes and calls it once afterwards.
    const std::function<void()>& checkpointChanged() const { return checkpointChanged_; }
    void setCheckpointChanged(std::function<void()> callback) { checkpointChanged_ = std::move(callback); }
    std::function<void()> takeCheckpointChanged() { return std::exchange(checkpointChanged_, {}); }

    // Sets up how a step is shown: whether targets show and why the step counts as assisted.
    // `mode` is that of the step's assessment profile, none when it has none.
    void presentStep(const StepDefinition* step, std::optional<AssessmentMode> mode);
    // Shows the current step's targets as a hint.
    void showHint();
    // Evidence waits to be saved, or outcomes to be made evidence.
    bool holdsUnsavedResults() const {
        return !pendingEvidence_.empty() ||
               materializedOutcomeCount_ < static_cast<std::int64_t>(stepOutcomes_.size());
    }

    // The checkpoint document; none when there is no run. Throws Error when it cannot be
    // encoded (a number that is not finite).
    std::optional<std::string> checkpointData(const std::string& lessonKey,
                                              const std::string& packVersion) const;
    // Restores the state from a document; false, with nothing changed, when it is refused.
    bool restore(std::string_view data, const std::string& lessonKey, const std::string& packVersion,
                 const LessonDefinition& lesson);
    static bool checkpointHasUnsavedWork(std::string_view data);
    static std::optional<std::string> checkpointPackVersion(std::string_view data);

    static constexpr const char* earlierResultWaiting =
        "An earlier result is waiting to be saved. Retry saving it.";
    static constexpr const char* placeRestored = "Lesson place restored. Restart this step with fresh keys.";

signals:
    // A published field changed.
    void changed();

private:
    template <class T> void store(T& field, T value, bool published, bool checkpointed);
    void notifyCheckpoint() const;

    std::optional<LessonRun> run_;
    std::optional<std::string> presentationStepID_;
    bool showTargets_ = true;
    std::set<std::string> assistanceReasons_;
    std::optional<WaitForNotesSession> waitSession_;
    std::string waitFeedback_;
    std::int64_t keyFeedbackCount_ = 0;
    bool didSave_ = false;
    bool isSaving_ = false;
    std::vector<LearningEvidence> pendingEvidence_;
    std::vector<StepOutcome> stepOutcomes_;
    std::int64_t materializedOutcomeCount_ = 0;
    bool hasSavedEvidence_ = false;
    std::optional<PerformanceAssessment> lastAssessment_;
    std::optional<LessonVisibleResult> visibleResult_;
    std::optional<std::string> examplePlayedStepID_;
    Uuid activeRunID_;
    std::optional<std::string> saveStatus_;
    bool recoveryBlocked_ = false;
    std::int64_t workspaceActionRevision_ = 0;
    std::optional<std::string> optionalPracticeTrackID_;
    bool didSelectPracticeScope_ = false;
    PracticePart selectedPart_ = PracticePart::both;
    std::optional<std::string> selectedSectionID_;
    double playbackSpeed_ = 1.0;
    std::optional<double> selectedStartBeat_;
    double attemptedSpeed_ = 1.0;
    std::optional<double> attemptedStartBeat_;
    std::function<void()> checkpointChanged_;

    // Encoded outcomes and pending records, kept between checkpoint writes: a running lesson
    // rewrites its checkpoint on every change, and these long lists seldom change with it.
    mutable std::vector<std::string> encodedOutcomes_; // of the leading outcomes
    mutable std::optional<std::string> encodedPendingEvidence_;
};

} // namespace tonemoor
