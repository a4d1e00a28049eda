#pragma once

// The lesson wait mode's decisions, apart from the coordinator's state: whether a step runs
// in wait mode, the session and first line it starts with, and the line after each key.

#include "core/engine/assessment/WaitForNotesSession.h"
#include "core/model/AssessmentProfileDefinition.h"
#include "core/model/LessonDefinition.h"
#include "core/model/PracticePart.h"
#include "core/model/TrackDefinition.h"
#include "core/records/StepOutcome.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tonemoor::LessonWaitMode {

inline constexpr const char* noTargetsText = "This step has no supported wait-mode targets.";
inline constexpr const char* genericPromptText = "Find the shown key when ready.";
inline constexpr const char* allFoundText = "All notes found.";
inline constexpr const char* foundSummary = "You found the notes. The next activity is ready.";

// The pitches named with sharps and their octave ("C4, E4, G4"), in the given order.
std::string waitTargetText(const std::vector<std::int64_t>& pitches);

// Only a learn-mode profile with a track runs a note or chord step in wait mode.
bool applies(const std::optional<TrackDefinition>& track,
             const std::optional<AssessmentProfileDefinition>& profile, const StepDefinition* currentStep);

// Whether feedback may name keys: targets are shown and the step does not hide note names.
bool namesKeys(bool showTargets, const StepDefinition* currentStep);

// The first tempo of the track, or 120 when its map is empty.
double tempoBPM(const TrackDefinition& track);

// The profile's chord spread tolerance in seconds at the track's tempo; none without one.
std::optional<double> chordSpreadSeconds(const AssessmentProfileDefinition& profile,
                                         const TrackDefinition& track);

struct Start {
    std::optional<WaitForNotesSession> session; // none when the track gives no usable targets
    std::string feedback;
};

// The session over the track's player notes and the line that opens it.
Start start(const TrackDefinition& track, const AssessmentProfileDefinition& profile,
            const StepDefinition* currentStep, bool namesKeys);

// The line after a judged key; none leaves the line as it was.
std::optional<std::string> feedback(const WaitForNotesResult& result, const WaitForNotesSession& after,
                                    bool namesKeys);

// The outcome of a finished wait-mode step: learn mode, assisted and passed, with the lesson's
// reasons and "wait-mode".
StepOutcome completionOutcome(std::string stepID, const TrackDefinition& track, PracticePart part,
                              std::optional<std::string> sectionID,
                              const std::set<std::string>& assistanceReasons, Instant now);

// A key's host time in seconds for the session's chord spread; none for "no time".
std::optional<double> keySeconds(std::uint64_t hostTime);

} // namespace tonemoor::LessonWaitMode
