#pragma once

// The operating report of one brief as values: the learner reads the brief, may reveal the
// control instructions (which marks the report guided) and confirms. The confirmation becomes
// one evidence record saved through the coordinator's report gate; a record that fails to save
// stays pending with the same identity, so a retry can never store a second one.

#include "app/ui/toolkit/ViewModel.h"
#include "core/model/ContentPack.h"
#include "core/model/LearningEvidence.h"
#include "core/model/ProgrammeDefinition.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

class LocalLearningStore;
class PracticeSessionController;

class ProgrammeOperationModel : public ViewModel {
    Q_OBJECT

public:
    static constexpr const char* heading = "Operating confidence · your explicit report";
    static constexpr const char* advice =
        "Work from the brief without the control instructions. The preset catalogue is allowed: you do "
        "not need to memorise every number. For a protected phrase or destructive setting, use the stated "
        "explanation/scenario and say so honestly.";
    static constexpr const char* instructionsButton = "Show control instructions · marks this report guided";
    static constexpr const char* lockedText =
        "Complete this function’s guided application first. Its link is on the previous page.";
    static constexpr const char* discardButton = "Discard this unsaved report";
    static constexpr const char* failurePrefix = "Could not save this report. Retry keeps the same report identity. ";

    // The store may be absent (then nothing can be confirmed); the controller and the store
    // outlive the model.
    ProgrammeOperationModel(ProgrammeTaskDefinition task, ProgrammeDefinition programme,
                            std::vector<ContentPack> packs, std::vector<LearningEvidence> evidence,
                            LocalLearningStore* store, PracticeSessionController& controller,
                            std::function<void()> onSaved, QObject* parent = nullptr);

    // New evidence after a save elsewhere; the report's own state stays.
    void setEvidence(std::vector<LearningEvidence> evidence);

    const ProgrammeTaskDefinition& task() const { return task_; }
    bool usedHelp() const { return usedHelp_; }
    bool saving() const { return saving_; }
    const std::optional<LearningEvidence>& pending() const { return pending_; }
    const std::optional<std::string>& message() const { return message_; }

    bool unlocked() const;
    std::string primaryLabel() const;
    bool primaryEnabled() const;
    bool instructionsEnabled() const { return !saving_ && !pending_; }
    // "Done" and the window's own close: never while a report is saving or unsaved.
    bool canDismiss() const { return !saving_ && !pending_; }
    bool showsLockedText() const { return !unlocked(); }
    bool showsDiscard() const { return pending_.has_value() && !saving_; }
    // The control guide's action and the recovery, once the instructions are shown.
    std::vector<std::string> instructions() const;

    void showInstructions();
    // Builds the report (or takes the pending one) and saves it; the outcome lands in message().
    void save();
    void discardPending();

    // The report a confirmation builds now: the identity goes into its ID, run, pass and key.
    static LearningEvidence buildReport(const ProgrammeTaskDefinition& task, const ContentPack& pack,
                                        bool usedHelp, Instant now, const Uuid& identity);

private:
    QCoro::Task<void> runSave(LearningEvidence report);

    ProgrammeTaskDefinition task_;
    ProgrammeDefinition programme_;
    std::vector<ContentPack> packs_;
    std::vector<LearningEvidence> evidence_;
    LocalLearningStore* store_;
    QPointer<PracticeSessionController> controller_;
    std::function<void()> onSaved_;

    bool usedHelp_ = false;
    bool saving_ = false;
    std::optional<LearningEvidence> pending_;
    std::optional<std::string> message_;
};

} // namespace tonemoor
