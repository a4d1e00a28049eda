#pragma once

// The lesson screen's derived values at one moment: none is kept between moments, so each
// always agrees with the run it was taken from.

#include "app/lesson/LessonScreenContent.h"
#include "core/engine/lesson/LessonFlowResolver.h"
#include "core/engine/lesson/LessonRun.h"
#include "core/model/AssessmentProfileDefinition.h"
#include "core/model/ContentPack.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tonemoor {

class InstalledLessonState;

struct LessonSnapshot {
    std::optional<StepDefinition> currentStep;
    std::optional<ResolvedLessonFlow> flow;
    std::optional<StepDefinition> activity; // the step the learner acts on now
    std::string phase;                       // raw phase name, "try" without a run
    const TrackDefinition* activityTrack = nullptr;
    std::optional<TrackDefinition> practiceTrack; // cut to the chosen hands and passage
    std::optional<AssessmentProfileDefinition> activityProfile;
    bool usesWaitMode = false;
    // Text steps shown inline stand before the activity; the run reaches it at the next press.
    bool inlineStepsFirst = false;
    bool atEnd = false;
    bool resultSettled = true;
    const TrackDefinition* referenceTrack = nullptr; // what the stage shows, if anything
    // The demonstration track "Hear example" plays, when it is offered.
    const TrackDefinition* exampleTrack = nullptr;
    bool offersExample = false;

    // `pack` must outlive the snapshot: the track pointers point into it.
    static LessonSnapshot take(const InstalledLessonState& state, const ContentPack& pack,
                               const LessonDefinition& lesson);

    bool activityIs(StepType type) const { return activity && activity->type == type; }
    bool activityIsPlayed() const { return activity && isMusicalActivity(activity->type); }
};

namespace LessonDerived {

// The lesson's step and the pack's track of an ID; none when there is none.
const StepDefinition* stepWithID(const LessonDefinition& lesson, const std::string& id);
const TrackDefinition* trackWithID(const ContentPack& pack, const std::optional<std::string>& id);
// The asset files of the installed pack version, by asset ID.
std::map<std::string, std::filesystem::path> mediaAssets(const ContentPack& pack,
                                                         const std::filesystem::path& directory);
// The track "Hear the notes" plays in wait mode: the pitches still missing in the current
// group, together for 0.75 beats.
TrackDefinition waitGuideTrack(const TrackDefinition& practiceTrack, const std::vector<std::int64_t>& missing);
// The run is stopped (paused, or interrupted): its keys count only once the step starts again.
bool isStopped(const InstalledLessonState& state);
// What the stage shows; `confirmedMapping` is the panel layout the learner confirmed, if any.
StageContent stage(const LessonSnapshot& snapshot, const InstalledLessonState& state,
                   const std::optional<A50PanelMapping>& confirmedMapping);

} // namespace LessonDerived

} // namespace tonemoor
