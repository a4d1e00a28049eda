/*
 * Works out what the lesson screen needs at one moment and turns it into what the stage draws.
 * LessonSnapshot::take goes in dependency order: the run gives the flow and activity, these give
 * the activity's track, then come the cut practice track, the profile, the wait mode and the track
 * to show. LessonDerived::stage reads the finished snapshot with the lesson state, so both should
 * belong to the same moment. Track lookups return pointers into the pack, or null for an absent or
 * unknown ID, while the practice track and profile are held as copies.
 */
#include "app/lesson/LessonSnapshot.h"

#include "app/practice/lesson/InstalledLessonState.h"
#include "core/engine/notation/TrackPartSelector.h"
#include "core/engine/time/MeterTimeline.h"
#include "core/engine/time/PracticeExcerpt.h"

#include <algorithm>

namespace tonemoor {

namespace {

const AssessmentProfileDefinition* profileWithID(const ContentPack& pack, const std::optional<std::string>& id) {
    if (!id)
        return nullptr;
    const auto found = std::find_if(pack.assessmentProfiles.begin(), pack.assessmentProfiles.end(),
                                    [&](const AssessmentProfileDefinition& p) { return p.id == *id; });
    return found == pack.assessmentProfiles.end() ? nullptr : &*found;
}

// Where a backward search over the lesson's steps begins: the current step, the last step
// once the run is past it, the first step without a run.
std::int64_t searchStart(const LessonDefinition& lesson, const std::optional<LessonRun>& run) {
    const auto count = static_cast<std::int64_t>(lesson.steps.size());
    if (!run)
        return 0;
    // The minimum clamps the index: with 5 steps, index 2 gives min(5, 3) - 1 = 2 and index 5
    // gives min(5, 6) - 1 = 4. With a run but no steps the result is -1, which ends the caller's
    // loop at once.
    return std::min(count, run->stepIndex() + 1) - 1;
}

template <class Match>
const StepDefinition* nearestAtOrBefore(const LessonDefinition& lesson, const std::optional<LessonRun>& run,
                                        Match match) {
    // The index is signed because the loop ends by going below zero; an unsigned one would wrap
    // round and the test would hold for ever.
    for (std::int64_t i = searchStart(lesson, run); i >= 0; --i) {
        const StepDefinition& step = lesson.steps[static_cast<std::size_t>(i)];
        if (match(step))
            return &step;
    }
    return nullptr;
}

// Cuts to the selected part first and the selected section second. An empty result means no track
// or a selection that could not be applied; take then keeps the profile unadapted and stage shows
// the reference track.
std::optional<TrackDefinition> practiceTrackOf(const InstalledLessonState& state,
                                               const TrackDefinition* activityTrack) {
    if (!activityTrack)
        return std::nullopt;
    // An optional practice track is used whole; the chosen part and section are ignored.
    if (state.optionalPracticeTrackID())
        return *activityTrack;
    std::optional<TrackDefinition> part = TrackPartSelector::select(state.selectedPart(), *activityTrack);
    if (!part || !state.selectedSectionID())
        return part;
    // The section and the meter are read from the whole activity track, and its beats then cut the
    // selected part. A section ID the track does not have gives no track rather than the full
    // part.
    const auto section = std::find_if(activityTrack->sections.begin(), activityTrack->sections.end(),
                                      [&](const TrackSection& s) { return s.id == *state.selectedSectionID(); });
    if (section == activityTrack->sections.end())
        return std::nullopt;
    const std::optional<MeterTimeline> meter = MeterTimeline::make(*activityTrack);
    const std::optional<MeterPosition> position = meter ? meter->position(section->startBeat) : std::nullopt;
    if (!position)
        return std::nullopt;
    // Sections may begin inside a bar (a pickup); the wait mode cuts its passage the same way.
    return PracticeExcerpt::excerpt(*part, position->barNumber, true, section->startBeat, section->endBeat, 1.0);
}

// Falls back in order: the activity's own track, that of the visible result's step, the nearest
// step at or before the run's place, then the first step with one. It reads flow, activity and
// atEnd, so take must set those first.
const TrackDefinition* referenceTrackOf(const LessonSnapshot& s, const InstalledLessonState& state,
                                        const ContentPack& pack, const LessonDefinition& lesson) {
    const bool activityTrackID = s.activity && s.activity->trackID;
    // The null returns below apply when the activity names no track; a hardware step that names
    // one still shows it.
    if (!activityTrackID) {
        if ((s.flow && s.flow->phase == LessonPhase::setup) || s.activityIs(StepType::hardwareAction))
            return nullptr;
        const bool teachesThePanel = std::any_of(lesson.steps.begin(), lesson.steps.end(), [](const StepDefinition& step) {
            return step.type == StepType::hardwareAction;
        });
        if (s.atEnd && teachesThePanel)
            return nullptr;
    }
    std::optional<std::string> trackID;
    if (activityTrackID)
        trackID = s.activity->trackID;
    // A result step without a track leaves trackID empty, so the search carries on below.
    if (!trackID && state.visibleResult())
        if (const StepDefinition* resultStep =
                LessonDerived::stepWithID(lesson, state.visibleResult()->stepID))
            trackID = resultStep->trackID;
    if (!trackID)
        if (const StepDefinition* near = nearestAtOrBefore(lesson, state.run(),
                                                           [](const StepDefinition& step) { return step.trackID.has_value(); }))
            trackID = near->trackID;
    // Reached when no step up to the run's place has a track. If only step 3 has one, a run at
    // step 1 shows step 3's track.
    if (!trackID) {
        const auto first = std::find_if(lesson.steps.begin(), lesson.steps.end(),
                                        [](const StepDefinition& step) { return step.trackID.has_value(); });
        if (first != lesson.steps.end())
            trackID = first->trackID;
    }
    return LessonDerived::trackWithID(pack, trackID);
}

} // namespace

const StepDefinition* LessonDerived::stepWithID(const LessonDefinition& lesson, const std::string& id) {
    const auto found = std::find_if(lesson.steps.begin(), lesson.steps.end(),
                                    [&](const StepDefinition& s) { return s.id == id; });
    return found == lesson.steps.end() ? nullptr : &*found;
}

const TrackDefinition* LessonDerived::trackWithID(const ContentPack& pack, const std::optional<std::string>& id) {
    if (!id)
        return nullptr;
    const auto found = std::find_if(pack.tracks.begin(), pack.tracks.end(),
                                    [&](const TrackDefinition& t) { return t.id == *id; });
    return found == pack.tracks.end() ? nullptr : &*found;
}

LessonSnapshot LessonSnapshot::take(const InstalledLessonState& state, const ContentPack& pack,
                                    const LessonDefinition& lesson) {
    LessonSnapshot s;
    const std::optional<LessonRun>& run = state.run();
    if (run) {
        // The run's step and the activity can differ: inline text steps come before the activity,
        // and the run is still on them.
        if (const StepDefinition* step = run->currentStep())
            s.currentStep = *step;
        s.flow = LessonFlowResolver::resolve(*run);
        s.activity = s.flow->activity;
    }
    s.phase = std::string(toRaw(s.flow ? s.flow->phase : LessonPhase::try_));
    s.activityTrack = LessonDerived::trackWithID(
        pack, state.optionalPracticeTrackID() ? state.optionalPracticeTrackID()
                                              : (s.activity ? s.activity->trackID : std::nullopt));
    s.practiceTrack = practiceTrackOf(state, s.activityTrack);

    // Optional practice gets no profile, which also keeps usesWaitMode false below.
    if (!state.optionalPracticeTrackID() && s.activity)
        if (const AssessmentProfileDefinition* profile = profileWithID(pack, s.activity->assessmentProfileID)) {
            const bool narrowed = state.selectedPart() != PracticePart::both || state.selectedSectionID();
            // If the cut failed, practiceTrack is empty and the pack's profile is used unchanged.
            s.activityProfile = narrowed && s.practiceTrack ? profile->adaptedToTrack(*s.practiceTrack) : *profile;
        }
    s.usesWaitMode = s.activityProfile && s.activityProfile->mode == AssessmentMode::learn &&
                     (s.activityIs(StepType::noteSequence) || s.activityIs(StepType::chordSequence));
    s.inlineStepsFirst = s.flow && !s.flow->inlineSteps.empty();
    s.atEnd = run && (run->state() == LessonRunState::completed || (s.flow && s.flow->terminalResult));
    // With 3 step outcomes and a materialized count of 2 the result is not settled, even when
    // nothing is being saved.
    s.resultSettled = !state.isSaving() && state.pendingEvidence().empty() && !state.recoveryBlocked() &&
                      state.materializedOutcomeCount() == static_cast<std::int64_t>(state.stepOutcomes().size());
    s.referenceTrack = referenceTrackOf(s, state, pack, lesson);

    const bool heard = s.activity && state.examplePlayedStepID() == s.activity->id;
    // Without an activity the example is offered until one has been played. exampleTrack is set
    // separately below, so it may hold a track while this is false.
    s.offersExample = s.activityIs(StepType::instruction) || heard || (!s.activity && !state.examplePlayedStepID());
    if (const StepDefinition* demonstration = nearestAtOrBefore(
            lesson, run, [](const StepDefinition& step) { return step.type == StepType::demonstration; }))
        s.exampleTrack = LessonDerived::trackWithID(pack, demonstration->trackID);
    return s;
}

std::map<std::string, std::filesystem::path> LessonDerived::mediaAssets(const ContentPack& pack,
                                                                        const std::filesystem::path& directory) {
    std::map<std::string, std::filesystem::path> assets;
    // Validated packs name each asset once; should one repeat, its first path stands.
    for (const PackAsset& asset : pack.manifest.assets)
        assets.emplace(asset.id, directory / asset.path);
    return assets;
}

// The notes start at beat 0 wherever the group stands in the passage, so they sound as one chord:
// missing pitches 60 and 64 become guide-0 and guide-1. An empty list gives a track without notes.
TrackDefinition LessonDerived::waitGuideTrack(const TrackDefinition& practiceTrack,
                                              const std::vector<std::int64_t>& missing) {
    TrackDefinition guide;
    guide.id = "wait-guide";
    guide.tempoMap = practiceTrack.tempoMap;
    guide.meterMap = practiceTrack.meterMap;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        TrackNote note;
        note.id = "guide-" + std::to_string(i);
        note.pitch = missing[i];
        note.startBeat = 0;
        note.durationBeats = 0.75;
        note.part = "player";
        guide.notes.push_back(std::move(note));
    }
    // Beats 0 to 1 cover the 0.75 beats of each note.
    guide.sections = {{"guide", 0, 1}};
    return guide;
}

bool LessonDerived::isStopped(const InstalledLessonState& state) {
    return state.run() && (state.run()->state() == LessonRunState::paused ||
                           state.run()->state() == LessonRunState::interrupted);
}

StageContent LessonDerived::stage(const LessonSnapshot& s, const InstalledLessonState& state,
                                  const std::optional<A50PanelMapping>& confirmedMapping) {
    StageContent stage;
    stage.showTargets = state.showTargets();
    // Live keys are placed by the layout the learner confirmed; without one the keyboard is an
    // illustration at the default layout.
    stage.mapping = confirmedMapping.value_or(A50PanelMapping::defaultMapping);
    stage.mappingConfirmed = confirmedMapping.has_value();
    if (!s.referenceTrack) {
        // Setup draws the panel for other kinds of step too; panelControlID then stays empty.
        const bool panel = (s.flow && s.flow->phase == LessonPhase::setup) || s.activityIs(StepType::hardwareAction);
        if (panel) {
            stage.kind = StageContent::Kind::panelDrawing;
            if (s.activityIs(StepType::hardwareAction))
                stage.panelControlID = s.activity->hardwareControlID;
        }
        else if (s.activity && s.activity->presentation && s.activity->presentation->visual) {
            stage.kind = StageContent::Kind::teachingVisual;
            stage.visual = s.activity->presentation->visual;
        } else {
            stage.kind = StageContent::Kind::keyboard;
        }
        return stage;
    }
    stage.kind = StageContent::Kind::falling;
    // referenceTrack decides that notes fall; practiceTrack, when present, decides which.
    stage.track = s.practiceTrack ? *s.practiceTrack : *s.referenceTrack;
    // An explicit false hides the names; an unset value does not.
    stage.suppressNoteNames = s.activity && s.activity->presentation &&
                              s.activity->presentation->showNoteNames == std::optional<bool>(false);
    stage.waitsForKeys = s.usesWaitMode;
    if (s.usesWaitMode && state.waitSession()) {
        // A change of beat or expected pitches leaves kind and track alone, so LessonStageHost
        // keeps its falling view and passes them on as options.
        stage.previewBeat = state.waitSession()->currentGroupStartBeat();
        // A stopped step lights no key: none counts until the step starts again.
        if (!LessonDerived::isStopped(state))
            for (const std::int64_t pitch : state.waitSession()->missingPitches())
                stage.expectedPitches.insert(pitch);
    }
    return stage;
}

} // namespace tonemoor
