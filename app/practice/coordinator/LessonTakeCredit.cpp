/*
 * Decides whether a judged take earns credit for its lesson step and builds the record that is
 * kept of it. judge collects the reasons why a take was not independent, weighs them against what
 * the step's skills demand and picks the text to show. outcome then copies that credit, the
 * assessment and the scope into a StepOutcome, so it must be given the credit that judge made for
 * the same take. Neither keeps state between calls.
 */
#include "app/practice/coordinator/LessonTakeCredit.h"

#include "core/base/NumberText.h"
#include "core/engine/time/MeterTimeline.h"

#include <algorithm>

namespace tonemoor::LessonTakeRules {

namespace {

constexpr const char* rehearsedExplanation =
    "You rehearsed this passage. Return to Whole piece and Both hands, hide "
    "targets and restart for an independent full take.";
constexpr const char* planNotUsedExplanation = "Rehearse a hand or passage using Practice tools first, then "
                                               "return to Whole piece and Both hands and play "
                                               "from the beginning with targets hidden.";
constexpr const char* helpedExplanation =
    "You played this with help or a practice selection. Restart Whole piece "
    "and Both hands with targets hidden for the independent check.";

// Says where a take began when no section names it. A panel continuation wins over a plain start
// beat, and a take from the top gets no label.
std::optional<std::string> startLabel(const LessonTakeScope& scope, const TrackDefinition& track) {
    if (scope.panelContinuationStartBeat)
        return "from-panel-beat-" + doubleDescription(*scope.panelContinuationStartBeat);
    if (scope.startBeat > 0) {
        // Bar 1 stands if the meter timeline cannot be built or cannot place the beat, so the
        // label is then "from-bar-1" whatever the start beat.
        std::int64_t bar = 1;
        if (const auto meter = MeterTimeline::make(track))
            if (const auto position = meter->position(scope.startBeat))
                bar = position->barNumber;
        return "from-bar-" + integerText(bar);
    }
    return std::nullopt;
}

// True as soon as one skill credited by the step requires independent readiness. A skill without
// that setting counts as not requiring it, and a credited ID that the pack does not define has no
// effect.
bool demandsIndependence(const StepDefinition& step, const LessonDefinition& lesson,
                         const ContentPack& pack) {
    const std::vector<std::string> credited = step.creditedSkillIDs(lesson);
    return std::any_of(pack.skills.begin(), pack.skills.end(), [&](const SkillDefinition& skill) {
        return skill.requiresIndependentReadiness.value_or(false) &&
               std::find(credited.begin(), credited.end(), skill.id) != credited.end();
    });
}

} // namespace

LessonTakeCredit judge(const PerformanceAssessment& assessment, const LessonTakeScope& scope,
                       const StepDefinition& step, const LessonDefinition& lesson, const ContentPack& pack,
                       const TrackDefinition& track) {
    // A copy of the registered reasons; being a set, it drops repeats and sorts, which gives the
    // credit its ascending list.
    std::set<std::string> reasons = scope.assistanceReasons;
    if (scope.part != PracticePart::both)
        reasons.insert("one-hand");
    if (scope.sectionID)
        reasons.insert("section-practice");
    if (scope.startBeat > 0)
        reasons.insert("selected-start");
    if (scope.panelContinuationStartBeat)
        reasons.insert("panel-guided-continuation");
    const bool planNotUsed = step.requiresPracticeSelection.value_or(false) && !scope.practiceSelectionUsed;
    if (planNotUsed)
        reasons.insert("practice-plan-not-used");

    // The mode leaves no reason of its own, so a both-hands take from the top in another mode can
    // have an empty reason list and still not be independent.
    const bool independent = reasons.empty() && scope.mode == AssessmentMode::perform &&
                             scope.startBeat == 0 && !scope.panelContinuationStartBeat &&
                             scope.part == PracticePart::both && !scope.sectionID && !planNotUsed;

    LessonTakeCredit credit;
    // A pass with "one-hand" among its reasons is credited if no credited skill demands
    // independence, and refused if one does. A failed take is not credited in either case.
    credit.credited = assessment.passed && (independent || !demandsIndependence(step, lesson, pack));
    // The section wins over the start label, so a section that begins at a later beat is recorded
    // by its ID alone.
    credit.sectionID = scope.sectionID ? scope.sectionID : startLabel(scope, track);
    credit.summary = assessment.passed ? passedSummary : assessment.feedback;
    // Order matters when several reasons apply: a rehearsal is explained before an unused plan,
    // and everything else, including a pass outside perform mode, gets the general text. A failed
    // take keeps the assessment's feedback and has no explanation.
    if (assessment.passed && !credit.credited) {
        credit.explanation = reasons.contains("repertoire-rehearsal") ? rehearsedExplanation
                             : planNotUsed                            ? planNotUsedExplanation
                                                                      : helpedExplanation;
        credit.summary = *credit.explanation;
    }
    credit.assistanceReasons.assign(reasons.begin(), reasons.end());
    return credit;
}

StepOutcome outcome(const PerformanceAssessment& assessment, const LessonTakeScope& scope,
                    const LessonTakeCredit& credit, const StepDefinition& step, const TrackDefinition& track,
                    double speed, const Uuid& passID, Instant now, std::optional<std::string> localDay,
                    std::string timeZone) {
    StepOutcome o;
    o.stepID = step.id;
    o.kind = LearningEvidenceKind::liveNote;
    o.mode = scope.mode;
    // Follows the reasons, not the credit: a one-hand pass that counts is recorded as both
    // assisted and passed.
    o.assisted = !credit.assistanceReasons.empty();
    // Takes the credit rather than the assessment's own pass, so notes played correctly in a take
    // that does not count are recorded as not passed.
    o.passed = credit.credited;
    o.recordedAt = now;
    o.passID = passID;
    o.noteAccuracy = assessment.noteAccuracy;
    // The main error field holds the adjusted value; the unadjusted one goes to the raw field
    // below.
    o.meanAbsoluteOnsetErrorBeats = assessment.adjustedMeanAbsoluteOnsetErrorBeats;
    o.rawMeanAbsoluteOnsetErrorBeats = assessment.meanAbsoluteOnsetErrorBeats;
    o.calibrationApplied = assessment.calibrationApplied;
    // The track's first tempo, not scaled by the playback speed, which is recorded separately. An
    // empty map leaves the field as it was created.
    if (!track.tempoMap.empty())
        o.tempoBPM = track.tempoMap.front().bpm;
    o.partID = std::string(toRaw(scope.part));
    o.sectionID = credit.sectionID;
    o.assistanceReasons = credit.assistanceReasons;
    o.playbackSpeed = speed;
    o.effectiveMinimumTempoBPM = assessment.effectiveMinimumTempoBPM;
    o.effectiveMaximumTempoBPM = assessment.effectiveMaximumTempoBPM;
    o.source = LearningEvidenceSource::timedPerformance;
    o.evaluatorVersion = assessment.evaluatorVersion;
    o.programmeTaskID = step.programmeTaskID;
    o.localDay = std::move(localDay);
    o.timeZoneIdentifier = std::move(timeZone);
    o.targetTrackID = track.id;
    o.practiceSelectionUsed = scope.practiceSelectionUsed;
    return o;
}

} // namespace tonemoor::LessonTakeRules
