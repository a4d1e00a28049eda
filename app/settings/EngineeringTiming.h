#pragma once

// The engineering count-in and timing check without widgets: the enablement of its controls,
// the lesson flow preview that runs the whole lesson beside the timed check, and the texts of
// its result.

#include "core/engine/assessment/PerformanceAssessment.h"
#include "core/engine/lesson/LessonRun.h"
#include "core/engine/playback/MacAudioRenderer.h"
#include "core/model/LessonDefinition.h"
#include "core/model/TrackDefinition.h"

#include <optional>
#include <string>

namespace tonemoor {

struct EngineeringTimingState {
    bool includeBacking = false;
    bool includeMedia = true;
    std::optional<LessonRun> lessonRun;
    bool showingFocusedPractice = false;

    bool operator==(const EngineeringTimingState&) const = default;
};

namespace EngineeringTiming {

inline constexpr const char* title = "Count-in and timing check";
inline constexpr const char* playLabel = "Play count-in and clicks";
inline constexpr const char* stopLabel = "Stop";
inline constexpr const char* focusedLabel = "Open focused keyboard";
inline constexpr const char* doneLabel = "Done";
inline constexpr const char* beginLabel = "Begin lesson flow preview";
inline constexpr const char* disconnectedReason = "The A50 disconnected. Restart this step after reconnecting.";
inline constexpr const char* attemptingHint =
    "Play the timed check below; its live-note result advances this preview.";
inline constexpr const char* localControlNote =
    "The A50’s own sound still comes from its speaker with LOCAL CONTROL set to Lon.";
std::string intro();
std::string backingLabel(); // "Simple … backing tones"
inline constexpr const char* mediaLabel = "Recorded backing audio";

bool hasBackingNotes(const TrackDefinition& track);
bool recordedBackingPossible(const TrackDefinition& track, const AudioMediaMap& media);

struct Controls {
    bool backingEnabled = false;
    bool mediaEnabled = false;
    bool playEnabled = false;
    bool stopVisible = false;

    bool operator==(const Controls&) const = default;
};
Controls controls(const TrackDefinition& track, const AudioMediaMap& media, bool connected, bool running);

// The buttons of the flow preview panel.
enum class RunAction { begin, confirm, proceed, completeWorkflow, pause, retry, resume, restart };

struct PanelModel {
    bool hasRun = false;
    std::string heading; // "Lesson flow preview · <state>"
    std::optional<std::string> instructions;
    std::optional<std::string> feedback;
    std::optional<std::string> interruption;
    std::optional<std::string> hint; // while attempting
    std::string buttonLabel;
    RunAction action = RunAction::begin;
    bool buttonEnabled = true;

    bool operator==(const PanelModel&) const = default;
};
PanelModel panel(const EngineeringTimingState& state, bool connected);

// Applies a panel button. Returns true when the engine is to stop (pausing the lesson).
bool apply(EngineeringTimingState& state, RunAction action, const LessonDefinition& lesson);
// An assessment the engine published: recorded only while the run waits for a performance.
void record(EngineeringTimingState& state, const PerformanceAssessment& assessment);
// The A50 went away (the engine is stopped by the caller).
void disconnected(EngineeringTimingState& state);

// "Preview result: matched" or "Preview result: try again".
std::string resultTitle(const PerformanceAssessment& assessment);
// "Note accuracy: 75% · Extra attacks: 1".
std::string accuracyLine(const PerformanceAssessment& assessment);

} // namespace EngineeringTiming
} // namespace tonemoor
