/*
 * Holds the decisions behind the timing check as functions of plain values: which controls are
 * enabled, what the lesson flow panel shows and what a button press does to the run. panel reads
 * the state and names one RunAction; the view passes that action to apply, which changes the run,
 * and then asks panel again. Assessments and disconnections reach the same run through record and
 * disconnected. Nothing here touches the audio engine; apply's return value tells the caller when
 * to stop it.
 */
#include "app/settings/EngineeringTiming.h"

#include "app/settings/SettingsTexts.h"

#include <algorithm>
#include <cmath>

namespace tonemoor::EngineeringTiming {

std::string intro() {
    return SettingsTexts::withComputer(
        "Hear one bar of count-in, clicks and optional backing through the ",
        ". Play A50 keys after the count-in. This engineering preview compares live notes with the target; it "
        "does not grant lesson progress.");
}

std::string backingLabel() {
    return SettingsTexts::withComputer("Simple ", " backing tones");
}

bool hasBackingNotes(const TrackDefinition& track) {
    return std::any_of(track.notes.begin(), track.notes.end(),
                       [](const TrackNote& note) { return note.part == "backing"; });
}

// Tests that the track has backing cues and that some media was supplied; the cues are not matched
// against the media here.
bool recordedBackingPossible(const TrackDefinition& track, const AudioMediaMap& media) {
    return !track.backingAudio.empty() && !media.empty();
}

// The values follow the field order of Controls: backing, media, play, stop. A running take gives
// false, false, false, true. When idle without the A50, the toggles can still be offered but play
// is disabled.
Controls controls(const TrackDefinition& track, const AudioMediaMap& media, bool connected, bool running) {
    return {!running && hasBackingNotes(track), !running && recordedBackingPossible(track, media),
            connected && !running, running};
}

// Label and action are set together in each branch, because the view takes the action from this
// model on a click; changing one alone would make the button do something other than it says.
PanelModel panel(const EngineeringTimingState& state, bool connected) {
    PanelModel model;
    if (!state.lessonRun) {
        model.buttonLabel = beginLabel;
        model.action = RunAction::begin;
        return model;
    }
    const LessonRun& run = *state.lessonRun;
    model.hasRun = true;
    model.heading = std::string("Lesson flow preview · ") + std::string(toRaw(run.state()));
    const StepDefinition* step = run.currentStep();
    if (step)
        model.instructions = step->instructions;
    model.feedback = run.feedback();
    model.interruption = run.interruptionReason();
    switch (run.state()) {
    case LessonRunState::ready:
    case LessonRunState::presenting:
        // The step can be null, in which case the last branch applies and the button says
        // Continue.
        if (step && (step->type == StepType::hardwareAction || step->type == StepType::reflectionConfirmation)) {
            model.buttonLabel = "I did this";
            model.action = RunAction::confirm;
        } else if (step && step->type == StepType::workflowCheck) {
            // The run takes only its workflow-completion event on such a step.
            model.buttonLabel = "Mark workflow done";
            model.action = RunAction::completeWorkflow;
        } else {
            model.buttonLabel = "Continue";
            model.action = RunAction::proceed;
        }
        break;
    case LessonRunState::attempting:
        model.hint = attemptingHint;
        model.buttonLabel = "Pause lesson";
        model.action = RunAction::pause;
        break;
    case LessonRunState::feedback:
        model.buttonLabel = "Retry step";
        model.action = RunAction::retry;
        break;
    case LessonRunState::paused:
        model.buttonLabel = "Resume step";
        model.action = RunAction::resume;
        break;
    case LessonRunState::interrupted:
        model.buttonLabel = "Resume step";
        model.action = RunAction::resume;
        // An interrupted run can be resumed once the A50 is connected, whereas the button of a
        // paused run stays enabled without it.
        model.buttonEnabled = connected;
        break;
    case LessonRunState::completed:
    case LessonRunState::exhausted:
        model.buttonLabel = "Restart lesson preview";
        model.action = RunAction::restart;
        break;
    }
    return model;
}

// begin and restart replace the run once make has succeeded; if the lesson yields no run, the
// existing one stays as it was. The other actions work on the present run. Without one, pause
// still returns true so that the engine is stopped.
bool apply(EngineeringTimingState& state, RunAction action, const LessonDefinition& lesson) {
    if (action == RunAction::begin || action == RunAction::restart) {
        auto run = LessonRun::make(lesson);
        if (!run)
            return false;
        run->start();
        state.lessonRun = std::move(run);
        return false;
    }
    if (!state.lessonRun)
        return action == RunAction::pause;
    LessonRun& run = *state.lessonRun;
    switch (action) {
    case RunAction::confirm: run.confirm(); break;
    case RunAction::proceed: run.proceed(); break;
    case RunAction::completeWorkflow: run.completeWorkflow(); break;
    case RunAction::pause: run.pause(); return true;
    case RunAction::retry: run.retry(); break;
    case RunAction::resume: run.resume(); break;
    // Already handled above; listed so that the switch names each RunAction.
    case RunAction::begin:
    case RunAction::restart: break;
    }
    return false;
}

// A take can also be played while the run is in another state, such as paused; its result must not
// advance the lesson then.
void record(EngineeringTimingState& state, const PerformanceAssessment& assessment) {
    if (state.lessonRun && state.lessonRun->state() == LessonRunState::attempting)
        state.lessonRun->record(assessment);
}

void disconnected(EngineeringTimingState& state) {
    if (state.lessonRun)
        state.lessonRun->interrupt(disconnectedReason);
}

std::string resultTitle(const PerformanceAssessment& assessment) {
    return std::string("Preview result: ") + (assessment.passed ? "matched" : "try again");
}

std::string accuracyLine(const PerformanceAssessment& assessment) {
    // The finite test comes first because clamp passes NaN through and llround has no defined
    // result for it. An accuracy of 2/3 gives 66.67 and so 67%, 1.2 is clamped to 100%, and
    // infinity counts as 0%.
    const double percent = std::isfinite(assessment.noteAccuracy) ? std::clamp(assessment.noteAccuracy, 0.0, 1.0) : 0;
    return "Note accuracy: " + std::to_string(std::llround(percent * 100)) +
           "% · Extra attacks: " + std::to_string(assessment.extraPlayedIndices.size());
}

} // namespace tonemoor::EngineeringTiming
