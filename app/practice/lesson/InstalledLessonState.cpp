/*
 * Keeps a lesson's live state in step with its listeners and its checkpoint. A setter assigns its
 * field, then emits the signal and runs the checkpoint callback as far as the field calls for
 * them. That callback runs synchronously and can ask checkpointData for the JSON document, which
 * is pieced together from the fields and from cached encodings of the two long lists. So whatever
 * changes those lists must drop stale encodings before it notifies. In the other direction,
 * restore decodes a document, refuses one that does not fit the lesson, and feeds the rest through
 * the same setters.
 */
#include "app/practice/lesson/InstalledLessonState.h"

#include "app/practice/lesson/LessonKey.h"

#include <algorithm>
#include <cmath>

namespace tonemoor {

// A new state already has a run ID, which lasts until setActiveRunID or a restored checkpoint
// replaces it.
InstalledLessonState::InstalledLessonState(QObject* parent)
    : QObject(parent), activeRunID_(Uuid::generate()) {}

// The field is assigned first, so that both the listeners of changed and the checkpoint callback
// read the new value. The old value is not compared, so assigning an equal one notifies too.
template <class T> void InstalledLessonState::store(T& field, T value, bool published, bool checkpointed) {
    field = std::move(value);
    if (published)
        emit changed();
    if (checkpointed)
        notifyCheckpoint();
}

void InstalledLessonState::notifyCheckpoint() const {
    // The callback is empty before one is installed and while a CheckpointBatch holds it; calling
    // an empty std::function would throw.
    if (checkpointChanged_)
        checkpointChanged_();
}

// In this group of setters the last argument is true because the checkpoint stores the field. The
// one before it is false for the presentation step, the outcomes, the materialized count and the
// saved-evidence flag, so a change of those emits no signal.
void InstalledLessonState::setRun(std::optional<LessonRun> value) {
    store(run_, std::move(value), true, true);
}
void InstalledLessonState::setPresentationStepID(std::optional<std::string> value) {
    store(presentationStepID_, std::move(value), false, true);
}
void InstalledLessonState::setShowTargets(bool value) {
    store(showTargets_, value, true, true);
}
void InstalledLessonState::setAssistanceReasons(std::set<std::string> value) {
    store(assistanceReasons_, std::move(value), true, true);
}
void InstalledLessonState::setPendingEvidence(std::vector<LearningEvidence> value) {
    // Must come before store, which may write the checkpoint before it returns; with the old
    // encoding still there, that write would hold the previous records.
    encodedPendingEvidence_.reset();
    store(pendingEvidence_, std::move(value), true, true);
}
void InstalledLessonState::setStepOutcomes(std::vector<StepOutcome> value) {
    // The whole cache goes, because checkpointData encodes only outcomes beyond the cached count
    // and would keep old text for replaced ones.
    encodedOutcomes_.clear();
    store(stepOutcomes_, std::move(value), false, true);
}
void InstalledLessonState::setMaterializedOutcomeCount(std::int64_t value) {
    store(materializedOutcomeCount_, value, false, true);
}
void InstalledLessonState::setHasSavedEvidence(bool value) {
    store(hasSavedEvidence_, value, false, true);
}
void InstalledLessonState::setVisibleResult(std::optional<LessonVisibleResult> value) {
    store(visibleResult_, std::move(value), true, true);
}
void InstalledLessonState::setExamplePlayedStepID(std::optional<std::string> value) {
    store(examplePlayedStepID_, std::move(value), true, true);
}
void InstalledLessonState::setActiveRunID(Uuid value) {
    store(activeRunID_, value, true, true);
}
void InstalledLessonState::setDidSelectPracticeScope(bool value) {
    store(didSelectPracticeScope_, value, true, true);
}
void InstalledLessonState::setSelectedPart(PracticePart value) {
    store(selectedPart_, value, true, true);
}
void InstalledLessonState::setSelectedSectionID(std::optional<std::string> value) {
    store(selectedSectionID_, std::move(value), true, true);
}
void InstalledLessonState::setPlaybackSpeed(double value) {
    store(playbackSpeed_, value, true, true);
}
void InstalledLessonState::setSelectedStartBeat(std::optional<double> value) {
    store(selectedStartBeat_, value, true, true);
}

// The cached encodings stay valid, since the earlier outcomes do not move or change: with three
// cached and a fourth appended, the next checkpoint encodes only the fourth.
void InstalledLessonState::appendOutcome(StepOutcome outcome) {
    stepOutcomes_.push_back(std::move(outcome));
    notifyCheckpoint();
}

// The change may edit, remove or reorder any outcome, so no cached encoding can be kept. Clearing
// first also holds if the change throws.
void InstalledLessonState::modifyStepOutcomes(const std::function<void(std::vector<StepOutcome>&)>& change) {
    encodedOutcomes_.clear();
    change(stepOutcomes_);
    notifyCheckpoint();
}

// The reasons are a set, so a repeated reason leaves them as they were, but it still notifies.
void InstalledLessonState::insertAssistanceReason(std::string_view reason) {
    assistanceReasons_.emplace(reason);
    emit changed();
    notifyCheckpoint();
}

// However many members the change edits, listeners and the checkpoint hear of it once, after it
// returns.
void InstalledLessonState::modifyVisibleResult(
    const std::function<void(std::optional<LessonVisibleResult>&)>& change) {
    change(visibleResult_);
    emit changed();
    notifyCheckpoint();
}

// From here on the setters pass false for the checkpoint: these fields are not in the document, so
// changing them causes no write.
void InstalledLessonState::setWaitSession(std::optional<WaitForNotesSession> value) {
    store(waitSession_, std::move(value), true, false);
}
void InstalledLessonState::modifyWaitSession(
    const std::function<void(std::optional<WaitForNotesSession>&)>& change) {
    change(waitSession_);
    emit changed();
}
void InstalledLessonState::setWaitFeedback(std::string value) {
    store(waitFeedback_, std::move(value), true, false);
}
void InstalledLessonState::setKeyFeedback(std::string value) {
    // Counted before store emits the signal, so that a listener comparing counts can tell a
    // repeated message from an unchanged one.
    ++keyFeedbackCount_;
    store(waitFeedback_, std::move(value), true, false);
}
void InstalledLessonState::setDidSave(bool value) {
    store(didSave_, value, true, false);
}
void InstalledLessonState::setIsSaving(bool value) {
    store(isSaving_, value, true, false);
}
void InstalledLessonState::setLastAssessment(std::optional<PerformanceAssessment> value) {
    store(lastAssessment_, std::move(value), true, false);
}
void InstalledLessonState::setSaveStatus(std::optional<std::string> value) {
    store(saveStatus_, std::move(value), true, false);
}
void InstalledLessonState::setRecoveryBlocked(bool value) {
    store(recoveryBlocked_, value, true, false);
}
void InstalledLessonState::setWorkspaceActionRevision(std::int64_t value) {
    store(workspaceActionRevision_, value, true, false);
}
void InstalledLessonState::setOptionalPracticeTrackID(std::optional<std::string> value) {
    store(optionalPracticeTrackID_, std::move(value), true, false);
}

// Presenting the step already shown does nothing, even with another mode. That keeps a hint and
// its assistance reason in place when the same step is presented again. A null step clears the
// presentation.
void InstalledLessonState::presentStep(const StepDefinition* step, std::optional<AssessmentMode> mode) {
    if (step ? presentationStepID_ == step->id : !presentationStepID_)
        return;
    setPresentationStepID(step ? std::optional(step->id) : std::nullopt);

    // A step with no mode is treated as guided, since only perform makes this true.
    const bool perform = mode == AssessmentMode::perform;
    bool targets = !perform;
    // Recall guidance hides the targets of a guided step as well; the learner can still bring them
    // up through showHint.
    if (targets && step && step->presentation && step->presentation->guidance == LessonGuidance::recall)
        targets = false;
    setShowTargets(targets);

    // The new set replaces the previous step's reasons, including any hint. A perform step ends
    // with none, a guided recall step with guidedMode, and other guided steps with guidedMode and
    // showTargets.
    std::set<std::string> reasons;
    if (!perform)
        reasons.emplace(AssistanceReason::guidedMode);
    setAssistanceReasons(std::move(reasons));
    if (showTargets_)
        insertAssistanceReason(AssistanceReason::showTargets);
}

// The reason stays after the targets are hidden again by setShowTargets, so a step once helped
// still counts as assisted. On a perform step it becomes the first reason.
void InstalledLessonState::showHint() {
    setShowTargets(true);
    insertAssistanceReason(AssistanceReason::lessonHint);
}

namespace {

// Appends one member of the document; the first one opens it.
void appendEncodedMember(std::string& out, std::string_view key, std::string_view encodedValue) {
    out += out.empty() ? '{' : ',';
    appendJsonString(out, key);
    out += ':';
    out += encodedValue;
}

template <class T> void appendMember(std::string& out, std::string_view key, const T& value) {
    appendEncodedMember(out, key, serializeJson(toJson(value)));
}

// An empty optional leaves its member out altogether rather than writing null.
template <class T>
void appendOptionalMember(std::string& out, std::string_view key, const std::optional<T>& value) {
    if (value)
        appendMember(out, key, *value);
}

template <class T> std::string encodedArray(const std::vector<T>& texts) {
    // Two brackets, plus each text with a comma. Two texts of 5 characters reserve 14 and use 13,
    // as the last has no comma; an empty list gives just the brackets.
    std::size_t size = 2;
    for (const auto& text : texts)
        size += text.size() + 1;
    std::string out;
    out.reserve(size);
    out += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += ',';
        out += texts[i];
    }
    out += ']';
    return out;
}

} // namespace

// The same bytes as InstalledLessonCheckpoint::encoded, member by member, so that the two
// long lists are encoded once rather than on every write.
std::optional<std::string> InstalledLessonState::checkpointData(const std::string& lessonKey,
                                                                const std::string& packVersion) const {
    if (!run_)
        return std::nullopt;
    // Starts where the cache ends, so it relies on the cached texts matching the leading outcomes
    // in order. If encoding throws, those already added remain correct.
    for (std::size_t i = encodedOutcomes_.size(); i < stepOutcomes_.size(); ++i)
        encodedOutcomes_.push_back(serializeJson(toJson(stepOutcomes_[i])));
    // Stored only once every record is encoded, so a throw halfway leaves no partial list behind.
    if (!encodedPendingEvidence_) {
        std::vector<std::string> records;
        records.reserve(pendingEvidence_.size());
        for (const auto& evidence : pendingEvidence_)
            records.push_back(serializeJson(toJson(evidence)));
        encodedPendingEvidence_ = encodedArray(records);
    }

    // The order of the members is part of the result: moving one changes the bytes.
    std::string out;
    appendMember(out, "key", lessonKey);
    appendMember(out, "packVersion", packVersion);
    appendMember(out, "run", run_->checkpoint());
    appendMember(out, "activeRunID", activeRunID_);
    appendEncodedMember(out, "outcomes", encodedArray(encodedOutcomes_));
    appendMember(out, "materializedOutcomeCount", materializedOutcomeCount_);
    appendEncodedMember(out, "pendingEvidence", *encodedPendingEvidence_);
    appendMember(out, "hasSavedEvidence", hasSavedEvidence_);
    appendMember(out, "selectedPart", selectedPart_);
    appendOptionalMember(out, "selectedSectionID", selectedSectionID_);
    appendOptionalMember(out, "selectedStartBeat", selectedStartBeat_);
    appendMember(out, "playbackSpeed", playbackSpeed_);
    appendMember(out, "showTargets", showTargets_);
    // The set is copied in its sorted order, so the same reasons give the same text whatever order
    // they were added in.
    appendMember(out, "assistanceReasons",
                 std::vector<std::string>(assistanceReasons_.begin(), assistanceReasons_.end()));
    appendOptionalMember(out, "presentationStepID", presentationStepID_);
    appendOptionalMember(out, "visibleResult", visibleResult_);
    appendOptionalMember(out, "examplePlayedStepID", examplePlayedStepID_);
    appendMember(out, "didSelectPracticeScope", didSelectPracticeScope_);
    out += '}';
    return out;
}

namespace {

// Checks the decoded values against the lesson being opened, before any of them reaches the live
// state.
bool belongsToLesson(const InstalledLessonCheckpoint& c, const std::string& lessonKey,
                     const std::string& packVersion, const LessonDefinition& lesson) {
    if (c.key != lessonKey || c.packVersion != packVersion)
        return false;
    // The count says how many outcomes have become evidence: with three outcomes, 0 to 3 pass and
    // 4 is refused.
    if (c.materializedOutcomeCount < 0 ||
        c.materializedOutcomeCount > static_cast<std::int64_t>(c.outcomes.size()))
        return false;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. Both
    // ends are allowed.
    if (!(c.playbackSpeed >= 0.5 && c.playbackSpeed <= 1.25))
        return false;
    if (c.selectedStartBeat && !(std::isfinite(*c.selectedStartBeat) && *c.selectedStartBeat >= 0))
        return false;
    const auto isLessonStep = [&](const std::string& id) {
        return std::any_of(lesson.steps.begin(), lesson.steps.end(),
                           [&](const auto& s) { return s.id == id; });
    };
    if (!std::all_of(c.outcomes.begin(), c.outcomes.end(),
                     [&](const auto& o) { return isLessonStep(o.stepID); }))
        return false;
    const std::string_view packID = LessonKey::packID(lessonKey);
    // Waiting evidence must come from the checkpoint's own run, pack version, pack and lesson. An
    // empty list passes.
    return std::all_of(c.pendingEvidence.begin(), c.pendingEvidence.end(), [&](const LearningEvidence& e) {
        return e.runID == c.activeRunID && e.sourcePackVersion == packVersion && e.sourcePackID == packID &&
               e.lessonID == lesson.id;
    });
}

} // namespace

bool InstalledLessonState::restore(std::string_view data, const std::string& lessonKey,
                                   const std::string& packVersion, const LessonDefinition& lesson) {
    auto checkpoint = InstalledLessonCheckpoint::decode(data);
    if (!checkpoint || !belongsToLesson(*checkpoint, lessonKey, packVersion, lesson))
        return false;
    // The last step that can refuse. It works on a local run, so the setters below start only when
    // the whole document is accepted.
    auto restoredRun = LessonRun::restore(lesson, checkpoint->run);
    if (!restoredRun)
        return false;
    InstalledLessonCheckpoint& c = *checkpoint;

    // Each setter notifies as usual, so a CheckpointBatch around the call is what turns these
    // writes into one.
    setVisibleResult(std::move(c.visibleResult));
    setExamplePlayedStepID(std::move(c.examplePlayedStepID));
    // A document without this member counts as no scope selected.
    setDidSelectPracticeScope(c.didSelectPracticeScope.value_or(false));
    // Read before the run is moved into the state below.
    const bool runEnded = restoredRun->state() == LessonRunState::completed ||
                          restoredRun->state() == LessonRunState::exhausted;
    setRun(std::move(restoredRun));
    setActiveRunID(c.activeRunID);
    setStepOutcomes(std::move(c.outcomes));
    setMaterializedOutcomeCount(c.materializedOutcomeCount);
    // Also taken before its list is moved away; the save status at the end depends on it.
    const bool evidenceWaiting = !c.pendingEvidence.empty();
    setPendingEvidence(std::move(c.pendingEvidence));
    setHasSavedEvidence(c.hasSavedEvidence);
    setSelectedPart(c.selectedPart);
    setSelectedSectionID(std::move(c.selectedSectionID));
    setSelectedStartBeat(c.selectedStartBeat);
    setPlaybackSpeed(c.playbackSpeed);
    // Targets and reasons are set directly instead of through presentStep, so a hint taken earlier
    // survives. Presenting the same step afterwards returns early and keeps them.
    setShowTargets(c.showTargets);
    setPresentationStepID(std::move(c.presentationStepID));
    setAssistanceReasons(std::move(c.assistanceReasons));

    setIsSaving(false);
    // A result counts as saved only if nothing waits, evidence was saved and the run is over. A
    // completed run with one record still waiting gives false and the message to retry.
    setDidSave(!evidenceWaiting && c.hasSavedEvidence && runEnded);
    setSaveStatus(evidenceWaiting ? earlierResultWaiting : placeRestored);
    return true;
}

// Needs only the document, so it can be asked without a lesson or a live state.
bool InstalledLessonState::checkpointHasUnsavedWork(std::string_view data) {
    return InstalledLessonCheckpoint::hasUnsavedWork(data);
}

std::optional<std::string> InstalledLessonState::checkpointPackVersion(std::string_view data) {
    return InstalledLessonCheckpoint::packVersionOf(data);
}

} // namespace tonemoor
