/*
 * Lets a learner report that they have done a programme task away from the scored exercises, and
 * saves that report as learning evidence through the practice controller. Labels, enabled states
 * and instructions are worked out on demand from the stored task, evidence and flags, and a change
 * signal tells the view to read them again. Saving builds one record, holds it as pending and
 * hands a copy to a coroutine. Success clears the pending record, while failure keeps it for a
 * retry or an explicit discard.
 */
#include "app/programme/ProgrammeOperationModel.h"

#include "app/practice/coordinator/PracticeSessionController.h"
#include "core/base/Calendar.h"
#include "core/content/ProgrammeFluency.h"
#include "core/engine/a50/A50ControlGuide.h"

#include <algorithm>

namespace tonemoor {

ProgrammeOperationModel::ProgrammeOperationModel(ProgrammeTaskDefinition task, ProgrammeDefinition programme,
                                                 std::vector<ContentPack> packs,
                                                 std::vector<LearningEvidence> evidence, LocalLearningStore* store,
                                                 PracticeSessionController& controller,
                                                 std::function<void()> onSaved, QObject* parent)
    : ViewModel(parent), task_(std::move(task)), programme_(std::move(programme)), packs_(std::move(packs)),
      evidence_(std::move(evidence)), store_(store), controller_(&controller), onSaved_(std::move(onSaved)) {
    // Nothing about the lock is cached, so a change in the library only has to make the view ask
    // `unlocked()` again. With `this` as context, both connections end with the model.
    connect(&controller, &PracticeSessionController::libraryReadyChanged, this, [this] { markChanged(); });
    connect(&controller, &PracticeSessionController::libraryOperationChanged, this, [this] { markChanged(); });
}

void ProgrammeOperationModel::setEvidence(std::vector<LearningEvidence> evidence) {
    evidence_ = std::move(evidence);
    markChanged();
}

bool ProgrammeOperationModel::unlocked() const {
    return controller_ && controller_->isProgrammeTaskUnlocked(task_, programme_, evidence_, packs_);
}

std::string ProgrammeOperationModel::primaryLabel() const {
    // Saving is tested first because the pending record is also set while a save runs; the other
    // order would show the retry label during a first attempt.
    if (saving_)
        return "Saving…";
    if (pending_)
        return "Retry saving this report";
    return usedHelp_ ? "I tried this with guidance" : "I completed this specific brief";
}

bool ProgrammeOperationModel::primaryEnabled() const { return !saving_ && store_ != nullptr && unlocked(); }

std::vector<std::string> ProgrammeOperationModel::instructions() const {
    std::vector<std::string> lines;
    // Empty until help is asked for. After that the guide's action comes first, if the task names
    // a guide and it is found, and the recovery line always follows.
    if (!usedHelp_)
        return lines;
    if (task_.guideID)
        if (const std::optional<A50ControlGuide> guide = A50ControlGuide::guide(*task_.guideID))
            lines.push_back(guide->action);
    lines.push_back("Recovery: " + task_.recovery);
    return lines;
}

void ProgrammeOperationModel::showInstructions() {
    if (instructionsEnabled())
        assign(usedHelp_, true);
}

LearningEvidence ProgrammeOperationModel::buildReport(const ProgrammeTaskDefinition& task, const ContentPack& pack,
                                                      bool usedHelp, Instant now, const Uuid& identity) {
    const Calendar calendar = Calendar::current();
    LearningEvidence report;
    // One identity serves as record, run and pass, and also ends the idempotency key: task "t1"
    // gives "programme:t1:" and then the identity's text.
    report.id = identity;
    report.packID = pack.manifest.id;
    report.packVersion = pack.manifest.version;
    report.skillID = task.id;
    report.lessonID = task.lessonID;
    report.recordedAt = now;
    report.mode = AssessmentMode::perform;
    report.assisted = usedHelp;
    report.passed = true;
    report.kind = task.kind;
    report.runID = identity;
    report.stepID = task.id;
    report.passID = identity;
    report.partID = "both";
    report.sourcePackID = pack.manifest.id;
    report.sourcePackVersion = pack.manifest.version;
    report.assistanceReasons =
        usedHelp ? std::vector<std::string>{"operating-reference"} : std::vector<std::string>{};
    report.completed = true;
    report.idempotencyKey = "programme:" + task.id + ":" + identity.text();
    report.source = LearningEvidenceSource::programmeOperation;
    report.programmeTaskID = task.id;
    // Taken from the same instant as `recordedAt`, so the day and the time cannot disagree across
    // midnight.
    report.localDay = ProgrammeFluency::localDay(now, calendar);
    report.timeZoneIdentifier = calendar.zoneIdentifier();
    return report;
}

void ProgrammeOperationModel::save() {
    if (store_ == nullptr || saving_ || !controller_)
        return;
    const auto pack = std::find_if(packs_.begin(), packs_.end(),
                                   [&](const ContentPack& p) { return p.manifest.id == task_.packID; });
    if (pack == packs_.end())
        return;
    // A retry sends the very record that failed, so the store can recognise it.
    if (!pending_)
        pending_ = buildReport(task_, *pack, usedHelp_, controller_->clock().now(), Uuid::generate());
    // Set before the coroutine starts, since it may finish without suspending and its own reset to
    // false must come last.
    assign(saving_, true);
    markChanged();
    runSave(*pending_); // ends on its own; the model's guard stops it touching a closed sheet
}

QCoro::Task<void> ProgrammeOperationModel::runSave(LearningEvidence report) {
    const QPointer<ProgrammeOperationModel> self(this);
    const QPointer<PracticeSessionController> controller = controller_;
    std::string failure;
    try {
        // The report moved here is the coroutine's own copy; `pending_` still holds the record if
        // this throws.
        auto saving = controller->saveProgrammeReport(std::move(report), task_, programme_, evidence_, packs_,
                                                      *store_);
        co_await std::move(saving);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // The model may have been destroyed during the await, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    saving_ = false;
    if (failure.empty()) {
        pending_.reset();
        message_ = usedHelp_ ? "Saved as guided operating practice. You can return without the instructions."
                             : "Saved as self-confirmed operating confidence. A distinct later-day return is "
                               "needed for retained status.";
        markChanged();
        // Called last, once the pending record and message are settled, so the callback sees the
        // finished state.
        if (onSaved_)
            onSaved_();
        co_return;
    }
    message_ = std::string(failurePrefix) + failure;
    markChanged();
}

void ProgrammeOperationModel::discardPending() {
    // A running save still owns the outcome. Once discarded, the next save builds a new record
    // with a new identity and time.
    if (saving_)
        return;
    assign(pending_, std::optional<LearningEvidence>());
    assign(message_, std::optional<std::string>());
}

} // namespace tonemoor
