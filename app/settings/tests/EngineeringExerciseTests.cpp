/*
 * Checks the rules behind the three-note check as plain functions over one
 * EngineeringExerciseState, with no view, clock or MIDI backend. Starting puts an attempt in the
 * state, input events move its count through the track's pitches in order, and the other calls
 * interrupt it or set its store line. Feedback text and the start button's label are read back
 * after the calls. The connection is passed in by the caller, so the tests can deny it for a
 * single call.
 */
#include "app/settings/EngineeringExercise.h"
#include "app/settings/tests/SettingsFixtures.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

namespace EX = EngineeringExercise;
using settingsfixtures::key;
using settingsfixtures::threeNotes;

TEST(EngineeringExercise, CorrectKeysCompleteTheCheckAndWrongOnesNameTheExpectedNote) {
    EngineeringExerciseState state;
    EXPECT_EQ(EX::startLabel(state), "Start three-note check");
    // With the connection given as false, start leaves the state equal to a fresh one, so a
    // refused start can't be told from no start at all.
    EX::start(state, threeNotes(), false);
    EXPECT_EQ(state, EngineeringExerciseState{}) << "nothing starts without the A50";

    state.saveStatus = "Saved locally as an engineering check.";
    state.savedDiagnosticCount = 4;
    EX::start(state, threeNotes(), true);
    EXPECT_EQ(state.feedback, "Play MIDI 60 on the A50.");
    EXPECT_EQ(state.saveStatus, std::nullopt) << "starting clears the store line";
    EXPECT_EQ(state.savedDiagnosticCount, 4) << "but not the count";
    EXPECT_EQ(EX::startLabel(state), "Start again");

    struct Step {
        MIDIInputEvent event;
        bool completes;
        const char* feedback;
    };
    // The rows run in order on one state, so each line of feedback depends on the rows before it.
    // After 60 the target is 62: 61 is named as wrong without moving the count, and the next three
    // rows keep that text because their stream, origin or off event disqualifies them, although
    // two of them carry the right pitch.
    const Step steps[] = {
        {key(true, 60), false, "1 of 3 received. Play MIDI 62 next."},
        {key(true, 61), false, "MIDI 61 received. Play MIDI 62 to continue."},
        // Another channel's notes arrive as another stream and change nothing, not even the line.
        {key(true, 62, 1, MIDIInputOrigin::hardware, MIDIStream::arpeggio), false,
         "MIDI 61 received. Play MIDI 62 to continue."},
        {key(true, 62, 1, MIDIInputOrigin::simulation), false, "MIDI 61 received. Play MIDI 62 to continue."},
        {key(false, 61), false, "MIDI 61 received. Play MIDI 62 to continue."},
        {key(true, 62), false, "2 of 3 received. Play MIDI 64 next."},
        {key(true, 64), true, "Three live notes received in order. Engineering check complete."},
        {key(true, 65), false, "Three live notes received in order. Engineering check complete."},
    };
    for (const Step& step : steps) {
        // Input returns true just for the event that completes the check. The 65 after completion
        // returns false and leaves the final text, so a caller that saves on true saves once.
        EXPECT_EQ(EX::input(state, step.event, true), step.completes) << step.feedback;
        EXPECT_EQ(state.feedback, step.feedback);
    }
    EXPECT_TRUE(EX::feedbackComplete(state));
    EXPECT_EQ(state.attempt->acceptedCount, 3);
}

TEST(EngineeringExercise, ARepeatedPitchNeedsItsKeyReleasedAndEventsWhileDisconnectedAreIgnored) {
    TrackDefinition track = threeNotes();
    // The targets become 60, 60, 64, so the second one has the pitch of a key that may still be
    // down from the first.
    track.notes[1].pitch = 60;
    EngineeringExerciseState state;
    EX::start(state, track, true);
    EX::input(state, key(true, 60), true);
    EX::input(state, key(true, 60), true);
    EXPECT_EQ(state.attempt->acceptedCount, 1) << "still held";
    // An on event whose last argument is 0 counts as the key's release, as in MIDI, so no off
    // event is needed before the next press.
    EX::input(state, key(true, 60, 1, MIDIInputOrigin::hardware, MIDIStream::liveKeys, 0), true);
    // This press must not mark the key as held either, or the connected press after it would be
    // taken for a repeat and the count would stay at 1.
    EXPECT_FALSE(EX::input(state, key(true, 60), false)) << "the A50 is reported away";
    EXPECT_EQ(state.attempt->acceptedCount, 1);
    EX::input(state, key(true, 60), true);
    EXPECT_EQ(state.attempt->acceptedCount, 2);
    EXPECT_EQ(state.feedback, "2 of 3 received. Play MIDI 64 next.");
}

TEST(EngineeringExercise, DisconnectionAndChannelChangesInterruptOnlyAnAttempt) {
    EngineeringExerciseState state;
    // Before any start they change nothing.
    EX::connectionChanged(state, true, false);
    EX::interrupt(state, EX::channelChanged);
    EXPECT_EQ(state, EngineeringExerciseState{});
    // The arguments are the connection before and after the change. A connection that arrives with
    // no interrupted attempt asks for Start; after an interruption the same change asks for
    // Restart check.
    EX::connectionChanged(state, false, true);
    EXPECT_EQ(state.feedback, "The A50 is connected. Press Start to begin.");

    EX::start(state, threeNotes(), true);
    EX::connectionChanged(state, true, false);
    // The attempt is dropped and the interrupted flag alone remembers it, which is what the label
    // and the reconnection text go by.
    EXPECT_EQ(state.attempt, std::nullopt);
    EXPECT_TRUE(state.interrupted);
    EXPECT_EQ(state.feedback, "The A50 disconnected. Reconnect it, then start again.");
    EXPECT_EQ(EX::startLabel(state), "Restart check");
    EX::connectionChanged(state, false, true);
    EXPECT_EQ(state.feedback, "The A50 reconnected. Press Restart check to begin a new attempt.");

    // A finished check is interrupted the same way.
    EX::start(state, threeNotes(), true);
    for (std::uint8_t pitch : {60, 62, 64})
        EX::input(state, key(true, pitch), true);
    EX::interrupt(state, EX::channelChanged);
    EXPECT_TRUE(state.interrupted);
    EXPECT_EQ(state.feedback, "The MIDI channel changed. Start again with the new setting.");
}

TEST(EngineeringExercise, TheStoreLineAndTheRecordOfACompletedCheck) {
    EngineeringExerciseState state;
    EX::storeUnavailable(state, "Local diagnostic history is unavailable on this computer.");
    EXPECT_EQ(state.saveStatus, "Local diagnostic history is unavailable on this computer.");
    EX::saveStarted(state);
    EXPECT_EQ(state.saveStatus, "Saving diagnostic check…");
    // A save that ends without a count is a failed one. It replaces the saving line but must not
    // invent a count, so the count stays empty.
    EX::saveFinished(state, std::nullopt);
    EXPECT_EQ(state.saveStatus, "Could not save this diagnostic check.");
    EXPECT_EQ(state.savedDiagnosticCount, std::nullopt);
    EX::saveFinished(state, 3);
    EXPECT_EQ(state.saveStatus, "Saved locally as an engineering check.");
    EXPECT_EQ(state.savedDiagnosticCount, 3);
    // A failed read changes the store line and keeps the last known count of 3, since not being
    // able to read doesn't mean nothing is saved.
    EX::countLoaded(state, std::nullopt);
    EXPECT_EQ(state.saveStatus, "Could not read local diagnostic history.");
    EXPECT_EQ(state.savedDiagnosticCount, 3);

    const Uuid id = Uuid::generate();
    // The single 3 at the end fills both the accepted and the target notes, as a completed check
    // has received every note it asked for.
    const AttemptRecord record = EX::completedRecord(id, Instant{5}, "org.example.eng", "1.0.0", "lesson", "step", 3);
    EXPECT_EQ(record.id, id);
    EXPECT_EQ(record.evaluatorVersion, "ordered-notes-engineering-v1");
    EXPECT_EQ(record.purpose, AttemptRecord::Purpose::diagnostic);
    EXPECT_EQ(record.outcome, AttemptRecord::Outcome::completed);
    EXPECT_EQ(record.acceptedNotes, 3);
    EXPECT_EQ(record.targetNotes, 3);
    EXPECT_EQ(record.stepID, "step");

    // Start needs both the connection and at least one target: an empty track fails with the A50
    // present, and three notes fail without it.
    EXPECT_FALSE(EX::startEnabled(true, EX::targets(TrackDefinition{})));
    EXPECT_FALSE(EX::startEnabled(false, EX::targets(threeNotes())));
    EXPECT_TRUE(EX::startEnabled(true, EX::targets(threeNotes())));
}

} // namespace
} // namespace tonemoor
