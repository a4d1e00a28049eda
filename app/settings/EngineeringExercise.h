#pragma once

// The engineering three-note check without widgets: the learner plays a step's target notes
// in order, each press is compared with the next target as it arrives, and a completed check
// is saved as a diagnostic attempt.

#include "core/base/Instant.h"
#include "core/base/Uuid.h"
#include "core/engine/assessment/WaitForNotesSession.h"
#include "core/records/AttemptRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

struct EngineeringExerciseState {
    std::optional<NoteSequenceAttempt> attempt;
    std::string feedback = "Press Start to begin.";
    bool interrupted = false;
    std::optional<std::int64_t> savedDiagnosticCount;
    std::optional<std::string> saveStatus;

    bool operator==(const EngineeringExerciseState&) const = default;
};

namespace EngineeringExercise {

inline constexpr const char* evaluatorVersion = "ordered-notes-engineering-v1";
inline constexpr const char* disclaimer =
    "This checks note order only. Rhythm, timing, and lesson progress are not assessed yet. Saved diagnostic "
    "checks give no fluency credit. Simulated and generated notes do not count.";
inline constexpr const char* waitingForA50 = "Waiting for the A50";
inline constexpr const char* savedCountPrefix = "Diagnostic checks saved locally: ";
inline constexpr const char* saving = "Saving diagnostic check…";
inline constexpr const char* saved = "Saved locally as an engineering check.";
inline constexpr const char* saveFailed = "Could not save this diagnostic check.";
inline constexpr const char* countFailed = "Could not read local diagnostic history.";
inline constexpr const char* disconnected = "The A50 disconnected. Reconnect it, then start again.";
inline constexpr const char* channelChanged = "The MIDI channel changed. Start again with the new setting.";

// The track's targets, empty when it yields no attempt.
std::vector<std::uint8_t> targets(const TrackDefinition& track);

std::string startLabel(const EngineeringExerciseState& state);
bool startEnabled(bool connected, const std::vector<std::uint8_t>& targets);
// Whether the feedback shows in green: the attempt is there and complete.
bool feedbackComplete(const EngineeringExerciseState& state);

// Start pressed; nothing when the A50 is not connected or the track yields no attempt.
void start(EngineeringExerciseState& state, const TrackDefinition& track, bool connected);
// One input event; true when it completed the check, which is then to be saved.
bool input(EngineeringExerciseState& state, const MIDIInputEvent& event, bool connected);
void interrupt(EngineeringExerciseState& state, const std::string& message);
void connectionChanged(EngineeringExerciseState& state, bool wasConnected, bool connected);

// The store line's steps.
void saveStarted(EngineeringExerciseState& state);
void saveFinished(EngineeringExerciseState& state, std::optional<std::int64_t> count);
void countLoaded(EngineeringExerciseState& state, std::optional<std::int64_t> count);
void storeUnavailable(EngineeringExerciseState& state, const std::optional<std::string>& issue);

// The diagnostic record of a completed check of `targetCount` notes.
AttemptRecord completedRecord(Uuid id, Instant recordedAt, const std::string& packID,
                              const std::string& packVersion, const std::string& lessonID,
                              const std::string& stepID, std::int64_t targetCount);

} // namespace EngineeringExercise
} // namespace tonemoor
