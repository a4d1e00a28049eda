/*
 * Supplies the decisions and texts for a step whose music waits until the right keys are found. A
 * caller asks applies and namesKeys first, opens with start, passes each judged key's result to
 * feedback and records the finish with completionOutcome. The namesKeys answer is handed on to
 * start and feedback, so one choice governs whether pitches appear in the texts. Nothing is stored
 * here; the session belongs to the caller.
 */
#include "app/practice/coordinator/LessonWaitMode.h"

#include "core/engine/notation/NoteDisplayFormatter.h"

#include <type_traits>

namespace tonemoor::LessonWaitMode {

namespace {

constexpr double defaultTempoBPM = 120;

} // namespace

std::string waitTargetText(const std::vector<std::int64_t>& pitches) {
    std::string text;
    for (const std::int64_t pitch : pitches) {
        if (!text.empty())
            text += ", ";
        text += NoteDisplayFormatter::pitchName(pitch, NoteSpellingPreference::automatic, std::nullopt, true);
    }
    return text;
}

// The step pointer is tested before its type is read, so having no current step simply answers
// false.
bool applies(const std::optional<TrackDefinition>& track,
             const std::optional<AssessmentProfileDefinition>& profile, const StepDefinition* currentStep) {
    return track && profile && profile->mode == AssessmentMode::learn && currentStep &&
           (currentStep->type == StepType::noteSequence || currentStep->type == StepType::chordSequence);
}

// Hidden targets overrule the step. With targets shown, a missing step, a missing presentation or
// an unset note-name choice all allow names; an explicit false is needed to hide them.
bool namesKeys(bool showTargets, const StepDefinition* currentStep) {
    if (!showTargets)
        return false;
    if (!currentStep || !currentStep->presentation)
        return true;
    return currentStep->presentation->showNoteNames.value_or(true);
}

double tempoBPM(const TrackDefinition& track) {
    return track.tempoMap.empty() ? defaultTempoBPM : track.tempoMap.front().bpm;
}

std::optional<double> chordSpreadSeconds(const AssessmentProfileDefinition& profile,
                                         const TrackDefinition& track) {
    if (!profile.chordSpreadToleranceBeats)
        return std::nullopt;
    // Beats become seconds through the tempo: a tolerance of 0.5 beats at 120 BPM gives 0.5 * 60 /
    // 120 = 0.25 seconds.
    return *profile.chordSpreadToleranceBeats * 60 / tempoBPM(track);
}

// Hidden names are handled before the session is looked at, so the prompt can appear even when no
// session was made. Callers must test the session itself, not the text.
Start start(const TrackDefinition& track, const AssessmentProfileDefinition& profile,
            const StepDefinition* currentStep, bool namesKeys) {
    Start result;
    // A profile without a pitch policy asks for the exact voicing, and one without a spread
    // tolerance passes none on.
    result.session = WaitForNotesSession::make(
        track, std::nullopt, profile.chordPitchPolicy.value_or(ChordPitchPolicy::exactVoicing),
        chordSpreadSeconds(profile, track));
    if (!namesKeys) {
        const LessonPresentation* presentation =
            currentStep && currentStep->presentation ? &*currentStep->presentation : nullptr;
        result.feedback = presentation && presentation->prompt ? *presentation->prompt : genericPromptText;
    } else if (result.session) {
        result.feedback =
            "Find " + waitTargetText(result.session->missingPitches()) + ". The music waits for you.";
    } else {
        result.feedback = noTargetsText;
    }
    return result;
}

// The result tells what the key did, while the session is read as it stands after that key. Only
// an advance needs the session, because the pitches to name then belong to the next target.
std::optional<std::string> feedback(const WaitForNotesResult& result, const WaitForNotesSession& after,
                                    bool namesKeys) {
    return std::visit(
        [&](const auto& r) -> std::optional<std::string> {
            using R = std::decay_t<decltype(r)>;
            // Each result type compiles just its own branch, so a branch can use fields that other
            // results lack. A type not named here reaches the last branch and returns no new line.
            if constexpr (std::is_same_v<R, WaitForNotesWrong>)
                return namesKeys ? "Try " + waitTargetText(r.missing) + ". Take your time."
                                 : "Take your time. You can show a hint.";
            else if constexpr (std::is_same_v<R, WaitForNotesMatched>)
                return namesKeys ? "Good. Add " + waitTargetText(r.missing) + "."
                                 : "Good. Find the remaining key when you are ready.";
            else if constexpr (std::is_same_v<R, WaitForNotesChordTooSpread>)
                return namesKeys
                           ? "Play those chord keys closer together. Find " + waitTargetText(r.missing) + "."
                           : "Play those keys closer together. You can show a hint.";
            else if constexpr (std::is_same_v<R, WaitForNotesAdvanced>)
                return namesKeys ? "That matched. Next: " + waitTargetText(after.missingPitches()) + "."
                                 : "That matched. Keep going when ready.";
            else if constexpr (std::is_same_v<R, WaitForNotesComplete>)
                return std::string(allFoundText);
            else
                return std::nullopt;
        },
        result);
}

StepOutcome completionOutcome(std::string stepID, const TrackDefinition& track, PracticePart part,
                              std::optional<std::string> sectionID,
                              const std::set<std::string>& assistanceReasons, Instant now) {
    // The caller's set stays unchanged, and a "wait-mode" reason already present is not repeated.
    std::set<std::string> reasons = assistanceReasons;
    reasons.insert(std::string(AssistanceReason::waitMode));
    StepOutcome o;
    o.stepID = std::move(stepID);
    o.kind = LearningEvidenceKind::liveNote;
    o.mode = AssessmentMode::learn;
    o.assisted = true;
    o.passed = true;
    o.recordedAt = now;
    // A fresh ID on each call, so recording one completion twice would yield two separate passes.
    // No accuracy or timing figures are set, since no assessment is given.
    o.passID = Uuid::generate();
    if (!track.tempoMap.empty())
        o.tempoBPM = track.tempoMap.front().bpm;
    o.partID = std::string(toRaw(part));
    o.sectionID = std::move(sectionID);
    o.assistanceReasons.assign(reasons.begin(), reasons.end());
    o.source = LearningEvidenceSource::waitCompletion;
    return o;
}

std::optional<double> keySeconds(std::uint64_t hostTime) {
    if (hostTime == 0)
        return std::nullopt;
    // Host time is read as nanoseconds: 1500000000 becomes 1.5 seconds.
    return static_cast<double>(hostTime) / 1e9;
}

} // namespace tonemoor::LessonWaitMode
