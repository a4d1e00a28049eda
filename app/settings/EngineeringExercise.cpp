/*
 * Runs the state of a short note check on the A50 and words its feedback, as free functions over a
 * state object that the caller owns. A start builds an attempt from the track, each MIDI event is
 * then judged by that attempt, and the note that completes it makes input() return true. Losing
 * the connection drops the attempt and marks the state interrupted until the next start. The save
 * functions change only the status text and the stored count, so saving never disturbs an attempt.
 */
#include "app/settings/EngineeringExercise.h"

#include <type_traits>
#include <variant>

namespace tonemoor::EngineeringExercise {

// A track that yields no attempt gives an empty list, which startEnabled() treats as nothing to
// play.
std::vector<std::uint8_t> targets(const TrackDefinition& track) {
    const auto attempt = NoteSequenceAttempt::make(track);
    return attempt ? attempt->targetPitches : std::vector<std::uint8_t>{};
}

std::string startLabel(const EngineeringExerciseState& state) {
    // Tested first because an interruption also removes the attempt; otherwise the label would
    // read as if no check had been started.
    if (state.interrupted)
        return "Restart check";
    return state.attempt ? "Start again" : "Start three-note check";
}

bool startEnabled(bool connected, const std::vector<std::uint8_t>& targets) {
    return connected && !targets.empty();
}

// Stays true after the last note until a new start or an interruption replaces or removes the
// attempt.
bool feedbackComplete(const EngineeringExerciseState& state) {
    return state.attempt && state.attempt->isComplete();
}

// Without a connection or a usable track the state is left exactly as it was, including an attempt
// already under way.
void start(EngineeringExerciseState& state, const TrackDefinition& track, bool connected) {
    if (!connected)
        return;
    auto attempt = NoteSequenceAttempt::make(track);
    if (!attempt)
        return;
    // The first pitch is read before the attempt is moved into the state; afterwards the local
    // copy may be empty.
    state.feedback = "Play MIDI " + std::to_string(attempt->targetPitches.front()) + " on the A50.";
    state.attempt = std::move(attempt);
    state.interrupted = false;
    state.saveStatus.reset();
}

// Returns true only for the note that completes the sequence. A result that is neither correct nor
// incorrect leaves the feedback as it is.
bool input(EngineeringExerciseState& state, const MIDIInputEvent& event, bool connected) {
    if (!connected || !state.attempt)
        return false;
    NoteSequenceAttempt& attempt = *state.attempt;
    const auto result = attempt.accept(event);
    if (const auto* correct = std::get_if<NoteSequenceAttempt::Correct>(&result)) {
        if (correct->accepted == correct->total) {
            state.feedback = "Three live notes received in order. Engineering check complete.";
            return true;
        }
        // The number of accepted notes is also the index of the next target: after 1 of 3 it is 1,
        // the second pitch. The index stays in range because the complete case has already
        // returned.
        state.feedback = std::to_string(correct->accepted) + " of " + std::to_string(correct->total) +
                         " received. Play MIDI " +
                         std::to_string(attempt.targetPitches[static_cast<std::size_t>(attempt.acceptedCount)]) +
                         " next.";
    } else if (const auto* incorrect = std::get_if<NoteSequenceAttempt::Incorrect>(&result)) {
        state.feedback = "MIDI " + std::to_string(incorrect->received) + " received. Play MIDI " +
                         std::to_string(incorrect->expected) + " to continue.";
    }
    return false;
}

// Does nothing without an attempt, so an earlier interruption keeps its message. A finished
// attempt still held here is dropped as well.
void interrupt(EngineeringExerciseState& state, const std::string& message) {
    if (!state.attempt)
        return;
    state.attempt.reset();
    state.interrupted = true;
    state.feedback = message;
}

// Acts only when the connection changes. The interrupted flag outlives the disconnection and
// selects the text on reconnecting.
void connectionChanged(EngineeringExerciseState& state, bool wasConnected, bool connected) {
    if (wasConnected && !connected)
        interrupt(state, disconnected);
    else if (!wasConnected && connected)
        state.feedback = state.interrupted ? "The A50 reconnected. Press Restart check to begin a new attempt."
                                           : "The A50 is connected. Press Start to begin.";
}

void saveStarted(EngineeringExerciseState& state) {
    state.saveStatus = saving;
}

// No count means the save failed; the last known count is kept.
void saveFinished(EngineeringExerciseState& state, std::optional<std::int64_t> count) {
    if (count) {
        state.savedDiagnosticCount = count;
        state.saveStatus = saved;
    } else {
        state.saveStatus = saveFailed;
    }
}

// A successful load leaves the save status alone, so it does not overwrite the result of a save.
void countLoaded(EngineeringExerciseState& state, std::optional<std::int64_t> count) {
    if (count)
        state.savedDiagnosticCount = count;
    else
        state.saveStatus = countFailed;
}

void storeUnavailable(EngineeringExerciseState& state, const std::optional<std::string>& issue) {
    // An empty issue clears the status.
    state.saveStatus = issue;
}

// The target count is written as the accepted count too, so call this only for a completed
// attempt.
AttemptRecord completedRecord(Uuid id, Instant recordedAt, const std::string& packID,
                              const std::string& packVersion, const std::string& lessonID,
                              const std::string& stepID, std::int64_t targetCount) {
    AttemptRecord record;
    record.id = id;
    record.recordedAt = recordedAt;
    record.packID = packID;
    record.packVersion = packVersion;
    record.lessonID = lessonID;
    record.stepID = stepID;
    record.evaluatorVersion = evaluatorVersion;
    record.purpose = AttemptRecord::Purpose::diagnostic;
    record.outcome = AttemptRecord::Outcome::completed;
    record.acceptedNotes = targetCount;
    record.targetNotes = targetCount;
    return record;
}

} // namespace tonemoor::EngineeringExercise
