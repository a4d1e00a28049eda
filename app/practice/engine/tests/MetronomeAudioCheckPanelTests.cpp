/*
 * Drives the practice engine by a controlled clock through tracks whose panel changes need a
 * confirmation, and checks when it pauses, warns, stops or starts again. A test starts a track,
 * ticks the engine at a computed beat and hands the pending action back to confirmPanelAction.
 * Setup actions are confirmed before playback and timed ones during it: in perform mode the take
 * goes on or stops, otherwise it pauses and restarts from the change as a new attempt. Ticks count
 * beats from the current take's beat zero, while display starts and continuation scopes count them
 * on the full track.
 */
#include "app/practice/engine/tests/EngineFixtures.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace enginefixtures;

A50PanelAction announced(std::string id, double beat, double leadBeats) {
    A50PanelAction action = panelAction(std::move(id), beat);
    action.leadBeats = leadBeats;
    return action;
}

// Four bars at 240 bpm, short enough to be prepared in memory: a beat lasts 0.25 s.
TrackDefinition fourBars() {
    TrackDefinition track = lasting(16);
    track.tempoMap = {{0, 240}};
    return track;
}

// The division by 4 holds only for the 240 bpm of fourBars at speed 1: beat 6 is 1.5 s after beat
// zero. The beat belongs to the current take, so in a continuation from beat 6, a beat of 2 here
// means beat 8 of the track.
HostTime atBeat(const EngineFixture& fixture, double beat) {
    return fixture.afterBeatZero(beat / 4);
}

// Four bars, with a panel change at `beat` announced `leadBeats` earlier.
TrackDefinition withChange(double beat, double leadBeats) {
    TrackDefinition track = fourBars();
    track.panelActions = {announced("change", beat, leadBeats)};
    return track;
}

// The due beat is the change's beat less its lead, but at least 0. The three cases are 2 - 4, held
// at 0, then 6 - 2 = 4, and 6 - 0 = 6, where a change without a lead is due on its own beat.
TEST(MetronomeAudioCheckPanel, AChangeIsDueItsLeadBeforeItsBeatButNeverDuringTheCountIn) {
    struct Case {
        double beat;
        double lead;
        double dueFrom;
    };
    for (const Case& c : {Case{2, 4, 0}, Case{6, 2, 4}, Case{6, 0, 6}}) {
        SCOPED_TRACE(c.beat);
        EngineFixture fixture;
        fixture.start(withChange(c.beat, c.lead));
        // One nanosecond before beat zero is still count-in. In the first case the lead reaches
        // two beats back into it, and the change must not show yet.
        fixture.tickAt(fixture.beatZero() - 1);
        EXPECT_FALSE(fixture.engine->pendingPanelAction());
        // For a change due at beat 0, a tick just before it would fall in the count-in, which the
        // check above has already covered.
        if (c.dueFrom > 0) {
            fixture.tickAt(atBeat(fixture, c.dueFrom) - 1'000);
            EXPECT_FALSE(fixture.engine->pendingPanelAction());
        }
        fixture.tickAt(atBeat(fixture, c.dueFrom));
        ASSERT_TRUE(fixture.engine->pendingPanelAction());
        EXPECT_EQ(fixture.engine->pendingPanelAction()->id, "change");
        EXPECT_TRUE(fixture.engine->isPaused());
        EXPECT_EQ(fixture.engine->status(),
                  "Check the A50, then confirm for an assisted count-in from this rest.");
    }
}

TEST(MetronomeAudioCheckPanel, AConfirmationOfAnotherActionChangesNothing) {
    EngineFixture fixture;
    fixture.start(withChange(2, 4));
    fixture.tickAt(fixture.beatZero());
    const Uuid attempt = fixture.engine->currentAttemptID();
    // The beat and lead equal those of the waiting change, so only the id tells the two apart.
    // Matching on the timing alone would accept this confirmation.
    fixture.engine->confirmPanelAction(announced("other", 2, 4));
    EXPECT_TRUE(fixture.engine->isPaused());
    EXPECT_EQ(fixture.engine->pendingPanelAction()->id, "change");
    EXPECT_EQ(fixture.engine->currentAttemptID(), attempt);
    // Nor does resuming while the change waits.
    fixture.engine->resume();
    EXPECT_TRUE(fixture.engine->isPaused());
}

// In perform mode a due change does not pause the take. The player has from beat 4, two beats
// ahead, until beat 6 to confirm while the clock runs on, and both outcomes start from the same
// warning.
TEST(MetronomeAudioCheckPanel, APerformedTakeWarnsInTheRestAndStopsWhenTheChangeIsMissed) {
    const AssessmentProfileDefinition perform = scoring(AssessmentMode::perform);
    for (const bool confirmed : {true, false}) {
        SCOPED_TRACE(confirmed);
        EngineFixture fixture;
        fixture.startScored(withChange(6, 2), false, perform);
        fixture.tickAt(atBeat(fixture, 4));
        EXPECT_EQ(fixture.engine->status(),
                  "A50 panel change during this rest. Confirm before the next notes.");
        EXPECT_FALSE(fixture.engine->isPaused());
        EXPECT_TRUE(fixture.engine->isScored());
        if (confirmed) {
            fixture.engine->confirmPanelAction(*fixture.engine->pendingPanelAction());
            EXPECT_EQ(fixture.engine->status(), "Panel change confirmed. Keep playing.");
            // Beat 7 is past the change, so this tick shows that the confirmed action no longer
            // stops the take and that the usual playing status has replaced the confirmation
            // message.
            fixture.tickAt(atBeat(fixture, 7));
            EXPECT_TRUE(fixture.engine->isRunning());
            EXPECT_TRUE(fixture.engine->isScored());
            EXPECT_FALSE(fixture.engine->pendingPanelAction());
            EXPECT_EQ(fixture.engine->status(), "Play A50 keys with the clicks.");
        } else {
            fixture.tickAt(atBeat(fixture, 6));
            EXPECT_FALSE(fixture.engine->isRunning());
            EXPECT_EQ(fixture.engine->status(), "Panel change missed. Restart for an independent result.");
            // The missed action stays pending after the stop, so it can still be read which change
            // ended the take.
            ASSERT_TRUE(fixture.engine->pendingPanelAction());
            EXPECT_EQ(fixture.engine->pendingPanelAction()->id, "change");
        }
    }
}

// The pause takes the scoring away, and the confirmation starts a new scored attempt at the
// change's beat. Its scope records the attempt it continues, the start beat, and the first and
// last bar: with four beats to a bar, beat 6 lies in bar 2 and beat 10 in bar 3.
TEST(MetronomeAudioCheckPanel, AConfirmedChangeRestartsFromItsBeatAsAScoredContinuation) {
    TrackDefinition track = fourBars();
    track.panelActions = {announced("first", 6, 2), announced("second", 10, 2)};
    EngineFixture fixture;
    fixture.startScored(track);
    // Kept by value before the pause, because both continuations must name this attempt after the
    // current one has changed twice.
    const Uuid original = fixture.engine->currentAttemptID();
    fixture.tickAt(atBeat(fixture, 4));
    ASSERT_TRUE(fixture.engine->isPaused());
    EXPECT_FALSE(fixture.engine->isScored()); // the pause dropped the scoring

    fixture.engine->confirmPanelAction(*fixture.engine->pendingPanelAction());
    EXPECT_EQ(fixture.engine->status(), "Count-in from the panel change. This is assisted passage practice.");
    EXPECT_TRUE(fixture.engine->isRunning());
    EXPECT_FALSE(fixture.engine->isPaused());
    EXPECT_TRUE(fixture.engine->isScored());
    EXPECT_DOUBLE_EQ(fixture.engine->displayStartBeat(), 6);
    EXPECT_EQ(fixture.engine->panelContinuationStartBeat(), 6);
    const Uuid firstContinuation = fixture.engine->currentAttemptID();
    EXPECT_NE(firstContinuation, original);
    // Bars 2 to 4: the last note ends with beat 16.
    EXPECT_EQ(fixture.engine->continuationScopes().at(firstContinuation),
              (MetronomeAudioCheck::ContinuationScope{original, 6, 2, 4}));

    // The next change, two beats into the continuation (beat 8 of the track), is announced
    // from the continuation's start; its continuation still continues the first attempt.
    fixture.tickAt(atBeat(fixture, 2));
    ASSERT_TRUE(fixture.engine->isPaused());
    EXPECT_EQ(fixture.engine->pendingPanelAction()->id, "second");
    fixture.engine->confirmPanelAction(*fixture.engine->pendingPanelAction());
    const Uuid secondContinuation = fixture.engine->currentAttemptID();
    EXPECT_DOUBLE_EQ(fixture.engine->displayStartBeat(), 10);
    EXPECT_EQ(fixture.engine->continuationScopes().at(secondContinuation),
              (MetronomeAudioCheck::ContinuationScope{original, 10, 3, 4}));
    // The second continuation adds its scope beside the first one's instead of replacing it.
    EXPECT_EQ(fixture.engine->continuationScopes().size(), 2u);
}

// Starting at beat 8 needs the untimed action and the one at beat 2, which the start skips over.
// The one at beat 12 still lies ahead and is not part of the setup. Confirming the last needed
// action starts playback by itself, under the attempt id given at the start.
TEST(MetronomeAudioCheckPanel, AMidPieceStartConfirmsItsSetupOneActionAtATime) {
    TrackDefinition track = fourBars();
    track.panelActions = {panelAction("sound", std::nullopt), panelAction("octave", 2),
                          panelAction("later", 12)};
    EngineFixture fixture;
    fixture.startScored(track, false, scoring(), 1, 8);
    const Uuid attempt = fixture.engine->currentAttemptID();
    EXPECT_EQ(fixture.engine->status(), "Check the A50 settings needed at this starting position.");
    EXPECT_EQ(fixture.engine->pendingPanelAction()->id, "sound");

    fixture.engine->confirmPanelAction(*fixture.engine->pendingPanelAction());
    EXPECT_EQ(fixture.engine->status(), "Check the next A50 setting before starting here.");
    EXPECT_EQ(fixture.engine->pendingPanelAction()->id, "octave");
    // One confirmation must not start the take while another setup action is still open.
    EXPECT_FALSE(fixture.engine->isRunning());

    fixture.engine->confirmPanelAction(*fixture.engine->pendingPanelAction());
    EXPECT_TRUE(fixture.engine->isRunning());
    EXPECT_EQ(fixture.engine->status(), "Count-in playing…");
    EXPECT_EQ(fixture.engine->currentAttemptID(), attempt);
    EXPECT_DOUBLE_EQ(fixture.engine->displayStartBeat(), 8);
    EXPECT_TRUE(fixture.engine->isScored());

    // The readiness was spent: the same start asks again.
    fixture.startScored(track, false, scoring(), 1, 8);
    EXPECT_EQ(fixture.engine->status(), "Check the A50 settings needed at this starting position.");
}

// The take starts at beat 4, so the engine counts its actions from there: the change at beat 10 is
// pending with beat 6. The continuation has to add the 4 back and start at 10. Starting at the
// take's own 6 would replay the wrong passage.
TEST(MetronomeAudioCheckPanel, AContinuationInAMidPieceTakeStartsAtTheChangeOnTheFullTrack) {
    TrackDefinition track = fourBars();
    track.panelActions = {panelAction("sound", std::nullopt), announced("change", 10, 2)};
    EngineFixture fixture;
    fixture.startScored(track, false, scoring(), 1, 4);
    fixture.engine->confirmPanelAction(*fixture.engine->pendingPanelAction());
    ASSERT_TRUE(fixture.engine->isRunning());
    // Beat 10 of the track is beat 6 of this take, announced from its beat 4.
    fixture.tickAt(atBeat(fixture, 4));
    ASSERT_TRUE(fixture.engine->isPaused());
    EXPECT_EQ(fixture.engine->pendingPanelAction()->beat, 6);
    // The continuation's scope must name the attempt that paused, and the confirmation below
    // replaces the current id.
    const Uuid paused = fixture.engine->currentAttemptID();

    fixture.engine->confirmPanelAction(*fixture.engine->pendingPanelAction());
    EXPECT_TRUE(fixture.engine->isRunning());
    EXPECT_DOUBLE_EQ(fixture.engine->displayStartBeat(), 10);
    EXPECT_EQ(fixture.engine->panelContinuationStartBeat(), 10);
    EXPECT_EQ(fixture.engine->continuationScopes().at(fixture.engine->currentAttemptID()),
              (MetronomeAudioCheck::ContinuationScope{paused, 10, 3, 4}));
    fixture.clock.advanceTo(atBeat(fixture, 2));
    // Two beats into the continuation, the current beat is read on the full track: 10 + 2 = 12.
    EXPECT_NEAR(*fixture.engine->currentBeat(), 12, 1e-9);
}

// At the beginning of a track, confirming the untimed action only readies it, and a further start
// is needed to play. The readiness belongs to the track: the copy differs only in its id, and its
// action of the same name must be confirmed again.
TEST(MetronomeAudioCheckPanel, AnUntimedActionConfirmedForOneTrackDoesNotReadyAnother) {
    TrackDefinition first = twoBars();
    first.panelActions = {panelAction("sound", std::nullopt)};
    TrackDefinition second = first;
    second.id = "another";

    EngineFixture fixture;
    fixture.start(first);
    EXPECT_EQ(fixture.engine->status(), "Check the A50 panel action before starting.");
    fixture.engine->confirmPanelAction(*fixture.engine->pendingPanelAction());
    EXPECT_EQ(fixture.engine->status(), "Panel action confirmed. Start when ready.");
    EXPECT_TRUE(fixture.engine->confirmedPanelActionIDs().contains("sound"));

    fixture.start(second);
    EXPECT_EQ(fixture.engine->status(), "Check the A50 panel action before starting.");
    EXPECT_FALSE(fixture.engine->isRunning());

    // The same track, confirmed again, starts.
    fixture.engine->confirmPanelAction(*fixture.engine->pendingPanelAction());
    fixture.start(second);
    EXPECT_TRUE(fixture.engine->isRunning());
    EXPECT_FALSE(fixture.engine->pendingPanelAction());
}

TEST(MetronomeAudioCheckPanel, ATimedConfirmationWithNothingPlayingIsIgnored) {
    EngineFixture fixture;
    fixture.start(withChange(6, 2));
    fixture.tickAt(atBeat(fixture, 4));
    // A copy, because the stop comes before the confirmation and the engine's own pending action
    // need not outlast it.
    const A50PanelAction pending = *fixture.engine->pendingPanelAction();
    fixture.engine->stop(false);
    fixture.engine->confirmPanelAction(pending);
    EXPECT_EQ(fixture.engine->status(), "Ready to play the count-in.");
    // The late confirmation must not be recorded either, or it could count as given in a later
    // take.
    EXPECT_TRUE(fixture.engine->confirmedPanelActionIDs().empty());
    EXPECT_FALSE(fixture.engine->isRunning());
}

} // namespace
} // namespace tonemoor
