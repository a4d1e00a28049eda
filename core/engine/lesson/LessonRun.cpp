/*
 * Moves a learner through a lesson's steps as a state machine. Each action first checks the state,
 * and often the step's type, and refuses what does not fit. Musical steps are entered as
 * attempting and left through a passed assessment or a completed wait, while other steps are
 * entered as presenting and left by moving on, confirming or finishing a workflow. Failures lead
 * to feedback until the retry limit is used up. A checkpoint saves the position, and restoring one
 * checks it against the lesson first.
 */
#include "core/engine/lesson/LessonRun.h"

#include "core/engine/lesson/LessonFlowResolver.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace tonemoor {

namespace {

// Steps the learner finishes by confirming or through the import workflow, never by
// simply moving on.
bool needsOwnCompletion(StepType type) {
    return type == StepType::hardwareAction || type == StepType::reflectionConfirmation ||
           type == StepType::workflowCheck;
}

bool isLearnerConfirmation(StepType type) {
    return type == StepType::hardwareAction || type == StepType::reflectionConfirmation;
}

bool hasStepID(const LessonDefinition& lesson, const std::string& id) {
    return std::any_of(lesson.steps.begin(), lesson.steps.end(),
                       [&](const StepDefinition& step) { return step.id == id; });
}

std::set<std::string> setOf(const std::vector<std::string>& texts) {
    return {texts.begin(), texts.end()};
}

} // namespace

LessonRunCheckpoint JsonCodec<LessonRunCheckpoint>::read(const JsonValue& v) {
    // The values are given by position, so their order must follow the checkpoint's fields.
    // Repeated ids in the stored list collapse into one.
    return {
        v.optional<std::string>("stepID"),   v.required<std::int64_t>("stepIndex"),
        v.required<LessonRunState>("state"), v.required<std::int64_t>("failedAttempts"),
        v.optional<std::string>("feedback"), setOf(v.required<std::vector<std::string>>("confirmedStepIDs"))};
}

JsonNode JsonCodec<LessonRunCheckpoint>::write(const LessonRunCheckpoint& c) {
    JsonNode node = JsonNode::object();
    node.setOptional("stepID", c.stepID)
        .set("stepIndex", c.stepIndex)
        .set("state", c.state)
        .set("failedAttempts", c.failedAttempts)
        .setOptional("feedback", c.feedback)
        .set("confirmedStepIDs",
             std::vector<std::string>(c.confirmedStepIDs.begin(), c.confirmedStepIDs.end()));
    return node;
}

std::optional<LessonRun> LessonRun::make(LessonDefinition lesson) {
    if (lesson.steps.empty())
        return std::nullopt;
    return LessonRun(std::move(lesson));
}

std::optional<LessonRun> LessonRun::restore(LessonDefinition lesson, const LessonRunCheckpoint& checkpoint) {
    const std::size_t stepCount = lesson.steps.size();
    if (stepCount == 0 || checkpoint.stepIndex < 0 || std::cmp_greater(checkpoint.stepIndex, stepCount) ||
        checkpoint.failedAttempts < 0)
        return std::nullopt;
    const auto index = static_cast<std::size_t>(checkpoint.stepIndex);
    // An index equal to the number of steps means the lesson is over. With four steps, 0 to 3 must
    // carry the id of the step at that place, which catches a lesson whose steps have changed,
    // while 4 is accepted only as completed and without an id.
    if (index == stepCount) {
        if (checkpoint.state != LessonRunState::completed || checkpoint.stepID)
            return std::nullopt;
    } else if (checkpoint.state == LessonRunState::completed || checkpoint.stepID != lesson.steps[index].id) {
        return std::nullopt;
    }
    for (const auto& id : checkpoint.confirmedStepIDs)
        if (!hasStepID(lesson, id))
            return std::nullopt;

    // The lesson is moved away here, so every check that reads it has to come before.
    LessonRun run(std::move(lesson));
    run.stepIndex_ = checkpoint.stepIndex;
    run.failedAttempts_ = checkpoint.failedAttempts;
    run.feedback_ = checkpoint.feedback;
    run.confirmedStepIDs_ = checkpoint.confirmedStepIDs;
    switch (checkpoint.state) {
    case LessonRunState::presenting:
        // A musical step is never entered as presenting, so such a checkpoint becomes interrupted.
        // Attempts do not carry on across a restore either: attempting and paused also become
        // interrupted, and the learner has to resume.
        run.state_ = run.entryState(run.stepIndex_) == LessonRunState::attempting
                         ? LessonRunState::interrupted
                         : LessonRunState::presenting;
        break;
    case LessonRunState::attempting:
    case LessonRunState::paused:
    case LessonRunState::interrupted:
        run.state_ = LessonRunState::interrupted;
        break;
    case LessonRunState::ready:
    case LessonRunState::feedback:
    case LessonRunState::completed:
    case LessonRunState::exhausted:
        run.state_ = checkpoint.state;
        break;
    }
    if (run.state_ == LessonRunState::interrupted)
        run.interruptionReason_ = std::string(restoredInterruptionReason);
    return run;
}

const StepDefinition* LessonRun::currentStep() const {
    if (stepIndex_ < 0 || std::cmp_greater_equal(stepIndex_, lesson_.steps.size()))
        return nullptr;
    return &lesson_.steps[static_cast<std::size_t>(stepIndex_)];
}

bool LessonRun::canRetry() const {
    const StepDefinition* step = currentStep();
    // With a retry limit of 2, failures 1 and 2 still allow a retry and the third does not, which
    // makes three attempts in all. The count is checked as well as the state because a restored
    // checkpoint can pair feedback with any count.
    return state_ == LessonRunState::feedback && step != nullptr && failedAttempts_ <= step->retryLimit;
}

LessonRunCheckpoint LessonRun::checkpoint() const {
    const StepDefinition* step = currentStep();
    return {step ? std::optional<std::string>(step->id) : std::nullopt,
            stepIndex_,
            state_,
            failedAttempts_,
            feedback_,
            confirmedStepIDs_};
}

LessonRunState LessonRun::entryState(std::int64_t index) const {
    // Leaving the last step lands here, which is how advance() completes a lesson.
    if (index < 0 || std::cmp_greater_equal(index, lesson_.steps.size()))
        return LessonRunState::completed;
    return isMusicalActivity(lesson_.steps[static_cast<std::size_t>(index)].type)
               ? LessonRunState::attempting
               : LessonRunState::presenting;
}

// Only called with a current step, so the index never passes the number of steps.
void LessonRun::advance() {
    ++stepIndex_;
    // Failures and feedback belong to one step and must not reach the next. The confirmed ids
    // stay, as they cover the whole lesson.
    failedAttempts_ = 0;
    feedback_.reset();
    state_ = entryState(stepIndex_);
}

void LessonRun::countFailure() {
    const StepDefinition* step = currentStep();
    // Without a current step the limit is 0, so the first failure exhausts the run.
    const std::int64_t limit = step ? step->retryLimit : 0;
    // The new count exceeds the limit exactly when the old one reached it. A count restored
    // at the largest value stays there rather than wrapping round to a negative one.
    const bool exhausted = failedAttempts_ >= limit;
    if (failedAttempts_ < std::numeric_limits<std::int64_t>::max())
        ++failedAttempts_;
    state_ = exhausted ? LessonRunState::exhausted : LessonRunState::feedback;
}

bool LessonRun::start() {
    if (state_ != LessonRunState::ready)
        return false;
    state_ = entryState(stepIndex_);
    return true;
}

bool LessonRun::proceed() {
    const StepDefinition* step = currentStep();
    // A musical step cannot be skipped this way, because it is entered as attempting rather than
    // presenting.
    if (state_ != LessonRunState::presenting || step == nullptr || needsOwnCompletion(step->type))
        return false;
    advance();
    return true;
}

bool LessonRun::confirm() {
    const StepDefinition* step = currentStep();
    if (state_ != LessonRunState::presenting || step == nullptr || !isLearnerConfirmation(step->type))
        return false;
    confirmedStepIDs_.insert(step->id);
    advance();
    return true;
}

bool LessonRun::completeWorkflow() {
    const StepDefinition* step = currentStep();
    if (state_ != LessonRunState::presenting || step == nullptr || step->type != StepType::workflowCheck)
        return false;
    advance();
    return true;
}

bool LessonRun::completeWait() {
    const StepDefinition* step = currentStep();
    // Only the state and type are checked here. The caller has to know that the notes were played,
    // as no assessment is involved.
    if (state_ != LessonRunState::attempting || step == nullptr ||
        (step->type != StepType::noteSequence && step->type != StepType::chordSequence))
        return false;
    advance();
    return true;
}

bool LessonRun::fail(std::string feedbackText) {
    if (state_ != LessonRunState::attempting)
        return false;
    feedback_ = std::move(feedbackText);
    countFailure();
    return true;
}

bool LessonRun::record(const PerformanceAssessment& assessment) {
    if (state_ != LessonRunState::attempting)
        return false;
    // The assessment is taken to be for the current step; nothing here compares the two.
    if (assessment.passed) {
        advance();
    } else {
        feedback_ = assessment.feedback;
        countFailure();
    }
    return true;
}

bool LessonRun::retry() {
    if (!canRetry())
        return false;
    // The failure count is kept, so attempts go on adding up towards the limit.
    state_ = LessonRunState::attempting;
    feedback_.reset();
    return true;
}

bool LessonRun::restartStep() {
    if (state_ == LessonRunState::ready || state_ == LessonRunState::completed || currentStep() == nullptr)
        return false;
    // Unlike retry(), this clears the failure count and also works once the attempts are
    // exhausted.
    failedAttempts_ = 0;
    feedback_.reset();
    interruptionReason_.reset();
    state_ = entryState(stepIndex_);
    return true;
}

void LessonRun::interrupt(std::string reason) {
    if (state_ == LessonRunState::ready || state_ == LessonRunState::completed)
        return;
    // Overrides every other state, paused and exhausted included, but keeps the position and the
    // failure count.
    state_ = LessonRunState::interrupted;
    interruptionReason_ = std::move(reason);
    feedback_.reset();
}

bool LessonRun::pause() {
    if (state_ != LessonRunState::presenting && state_ != LessonRunState::attempting &&
        state_ != LessonRunState::feedback)
        return false;
    // The state being left is not remembered. A run paused during feedback therefore resumes into
    // a new attempt, not back to the feedback, so the text is dropped here.
    state_ = LessonRunState::paused;
    feedback_.reset();
    return true;
}

bool LessonRun::resume() {
    if (state_ != LessonRunState::paused && state_ != LessonRunState::interrupted)
        return false;
    interruptionReason_.reset();
    state_ = entryState(stepIndex_);
    return true;
}

bool LessonRun::proceedThroughInlineSteps(std::string_view stepID) {
    const StepDefinition* step = currentStep();
    // The caller names the step it was showing, so a repeated or late request for a step already
    // passed is refused.
    if (step == nullptr || step->id != stepID || state_ != LessonRunState::presenting)
        return false;
    const ResolvedLessonFlow flow = LessonFlowResolver::resolve(*this);
    if (flow.inlineSteps.empty() || !flow.activity || needsOwnCompletion(step->type))
        return false;
    advance();
    // The advance above passed the first inline step, so counting starts at 1: three inline steps
    // give three advances and end on the activity. The current step is read again each time
    // because advance() moves it. A refusal in this loop leaves the steps already passed behind.
    for (std::size_t passed = 1; passed < flow.inlineSteps.size(); ++passed) {
        step = currentStep();
        if (state_ != LessonRunState::presenting || step == nullptr || needsOwnCompletion(step->type))
            return false;
        advance();
    }
    return true;
}

} // namespace tonemoor
