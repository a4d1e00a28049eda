/*
 * Checks how practice on an imported piece turns into history records and how wait mode leads a
 * player through its targets. A timed take goes into fromAssessment() as a context and a
 * judgement; a wait passage is played through ImportedWaitMode first, and its session and
 * wrong-key count then go into fromWaitPassage(). Both kinds of result must be recordable by the
 * library's rules. Instants are passed in by hand, so no clock affects the outcome.
 */
#include "app/practice/coordinator/ImportedPracticeResults.h"
#include "app/practice/coordinator/ImportedWaitMode.h"
#include "app/practice/coordinator/tests/ImportedFixtures.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace testing;
namespace Results = ImportedPracticeResults;

TEST(ImportedPracticeResults, NamesResultsAfterTheirAttempt) {
    // Parsed from lower case but expected in upper case, so the id does not depend on how the
    // attempt was spelled. The suffix keeps a timed result and a wait result of one attempt apart.
    const Uuid attempt = *Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    EXPECT_EQ(Results::timedResultID(attempt), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F-assessment");
    EXPECT_EQ(Results::waitResultID(attempt), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F-wait");
}

TEST(ImportedPracticeResults, BuildsATimedResultFromTheContextAndTheAssessment) {
    ImportedPracticeContext context = practiceContext();
    context.startBar = 3;
    context.endBar = 6;
    // Five matched and two missed make seven targets; the three stray keys are counted separately
    // and do not raise that number. No continuation scope is given, so bars 3 to 6 are taken as
    // registered.
    const auto result =
        Results::fromAssessment("take-assessment", context, judgedTake(5, 2, 3, false), std::nullopt, {42});
    ASSERT_TRUE(result);
    ImportedPracticeResult expected;
    expected.id = "take-assessment";
    expected.recordedAt = {42};
    expected.arrangementID = context.arrangementID;
    expected.startBar = 3;
    expected.endBar = 6;
    expected.speed = 0.75;
    expected.part = PracticePart::both;
    expected.matchedNotes = 5;
    expected.targetNotes = 7;
    expected.extraAttacks = 3;
    expected.passed = false;
    expected.mode = AssessmentMode::practice;
    expected.timed = true;
    expected.completed = true;
    expected.evaluatorVersion = "evaluator-7";
    EXPECT_EQ(*result, expected);
    EXPECT_TRUE(result->isRecordable());
}

// A continuation's scope counts bars from the start of the registered passage, with 1 as the
// first. The result must name bars of the piece, so the start is shifted by the registered start
// less one.
TEST(ImportedPracticeResults, MovesAContinuationIntoTheRegisteredBars) {
    struct Case {
        std::optional<std::int64_t> startBar, endBar;
        std::int64_t scopeStart, scopeEnd;
        std::optional<std::int64_t> expectedStart, expectedEnd;
    };
    // With registered start 5, scope bars 3 to 6 become 5 + 3 - 1 = 7 and 5 + 6 - 1 = 10. A
    // registered end wins over the scope's, so the second case ends at 12. Without a registered
    // start the scope's bars stand unshifted.
    const Case cases[] = {
        {5, std::nullopt, 3, 6, 7, 10},
        {5, 12, 3, 6, 7, 12},
        {std::nullopt, std::nullopt, 2, 4, 2, 4},
        {std::nullopt, 9, 1, 1, 1, 9},
    };
    for (const Case& c : cases) {
        ImportedPracticeContext context = practiceContext();
        context.startBar = c.startBar;
        context.endBar = c.endBar;
        const auto result = Results::fromAssessment(
            "x", context, judgedTake(1, 0, 0, true),
            MetronomeAudioCheck::ContinuationScope{Uuid(), 9.5, c.scopeStart, c.scopeEnd}, {1});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->startBar, c.expectedStart) << c.scopeStart;
        EXPECT_EQ(result->endBar, c.expectedEnd) << c.scopeStart;
        EXPECT_EQ(result->segmentStartBeat, 9.5);
        EXPECT_EQ(result->assistanceReasons, std::vector<std::string>{"panel-guided-continuation"});
    }
}

TEST(ImportedPracticeResults, RefusesBarsThatCannotBeCounted) {
    ImportedPracticeContext context = practiceContext();
    // Shifting this start by scope bar 3 would pass the largest 64-bit value, so the builder must
    // give no result rather than a wrapped bar number.
    context.startBar = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(Results::fromAssessment("x", context, judgedTake(1, 0, 0, true),
                                      MetronomeAudioCheck::ContinuationScope{Uuid(), 0, 3, 4}, {1}),
              std::nullopt);
}

// A result the library refuses by its rules would be refused at every retry, holding every
// library operation and lesson run back; only results it takes are built.
TEST(ImportedPracticeResults, BuildsOnlyResultsTheLibraryTakes) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> startBar, endBar;
        AssessmentMode mode;
        std::optional<std::int64_t> lastBar;
        std::optional<std::pair<std::int64_t, std::int64_t>> bars; // none: no result
        bool timed;
    };
    // An open end is filled from the last bar, so 5 to the end of 12 bars is 5 to 12. It yields no
    // result when the last bar is unknown or comes before the start, as with 13 of 12. An open
    // start becomes bar 1. The final flag is the expected one: a learn-mode take is stored as
    // untimed.
    const Case cases[] = {
        {"from bar 5 to the end", 5, std::nullopt, AssessmentMode::practice, 12, std::pair{5, 12}, true},
        {"from bar 5 to an end not known", 5, std::nullopt, AssessmentMode::practice, std::nullopt,
         std::nullopt, true},
        {"from bar 13 of 12", 13, std::nullopt, AssessmentMode::practice, 12, std::nullopt, true},
        {"from the start to bar 4", std::nullopt, 4, AssessmentMode::perform, 12, std::pair{1, 4}, true},
        {"a timed take in learn mode", 2, 3, AssessmentMode::learn, std::nullopt, std::pair{2, 3}, false},
    };
    for (const Case& c : cases) {
        ImportedPracticeContext context = practiceContext();
        context.startBar = c.startBar;
        context.endBar = c.endBar;
        context.mode = c.mode;
        // The last bar matters only for a start without an end; a passage with both bars, or with
        // an end alone, is complete without it.
        EXPECT_EQ(Results::needsLastBar(context), c.startBar && !c.endBar) << c.name;
        const auto result =
            Results::fromAssessment("x", context, judgedTake(3, 1, 0, true), std::nullopt, {1}, c.lastBar);
        // Asserted before the skip below, so a missing result passes only where the case expects
        // none.
        ASSERT_EQ(result.has_value(), c.bars.has_value()) << c.name;
        if (!result)
            continue;
        EXPECT_TRUE(result->isRecordable()) << c.name;
        EXPECT_EQ(std::pair(*result->startBar, *result->endBar), *c.bars) << c.name;
        EXPECT_EQ(result->timed, c.timed) << c.name;
    }
}

// The first flag alone decides whether there is anything to say. The second picks the retry text,
// and the third, with nothing left waiting, reports a result that was not kept.
TEST(ImportedPracticeResults, SaysWhetherAJudgedTakeIsSaved) {
    EXPECT_EQ(Results::saveStatus(false, false), std::nullopt);
    EXPECT_EQ(Results::saveStatus(true, true),
              "Result not saved yet. Retry below; this attempt will be saved once.");
    EXPECT_EQ(Results::saveStatus(true, false), "Saved to this piece's practice history.");
    EXPECT_EQ(Results::saveStatus(true, false, true),
              "This result could not be kept in this piece's practice history.");
}

// Press and release each pitch in turn.
bool play(ImportedWaitMode& mode, const std::vector<std::uint8_t>& pitches) {
    bool finished = false;
    for (std::uint8_t pitch : pitches) {
        // The call stands left of the || so that every press reaches the mode. The other way
        // round, presses after the finishing one would be skipped and their effects lost.
        finished = mode.handle(keyEvent(true, pitch)) || finished;
        mode.handle(keyEvent(false, pitch));
    }
    return finished;
}

TEST(ImportedWaitMode, GuidesThroughEveryTargetAndCountsWrongKeys) {
    TrackDefinition track = melodyTrack({60, 62});
    // Both notes start at beat 2 and so form one target that needs both keys. With 60 and 62
    // before it, the passage has three targets.
    track.notes.push_back(note("chord", 64, 2, 1, std::nullopt));
    track.notes.push_back(note("chord2", 67, 2, 1, std::nullopt));
    ImportedWaitMode mode;
    ASSERT_TRUE(mode.start(track, practiceContext(), false));
    EXPECT_EQ(mode.message(), ImportedWaitMode::ready);

    // The simulated and arpeggio presses of 62 must not count. Had either been taken, the chord
    // would be due already, and the hardware 62 after them would be a wrong key instead of moving
    // on.
    const std::pair<MIDIInputEvent, std::string> steps[] = {
        {keyEvent(true, 61), ImportedWaitMode::wrongKey},
        {keyEvent(false, 61), ImportedWaitMode::wrongKey}, // releases change nothing
        {keyEvent(true, 60), ImportedWaitMode::nextTarget},
        {keyEvent(true, 62, MIDIInputOrigin::simulation), ImportedWaitMode::nextTarget},
        {keyEvent(true, 62, MIDIInputOrigin::hardware, MIDIStream::arpeggio), ImportedWaitMode::nextTarget},
        {keyEvent(true, 62), ImportedWaitMode::nextTarget},
        {keyEvent(true, 64), ImportedWaitMode::addRemaining},
        {keyEvent(true, 65), ImportedWaitMode::wrongKey},
    };
    for (const auto& [event, message] : steps) {
        EXPECT_FALSE(mode.handle(event));
        EXPECT_EQ(mode.message(), message) << static_cast<int>(*event.message.data1);
    }
    // The 64 found earlier still counts after the wrong 65, so 67 alone completes the chord. The
    // two wrong attacks are 61 and 65.
    EXPECT_TRUE(mode.handle(keyEvent(true, 67)));
    EXPECT_EQ(mode.message(), ImportedWaitMode::allFound);
    EXPECT_EQ(mode.wrongAttacks(), 2);
    EXPECT_TRUE(mode.isCompleteFor(practiceContext().fileID));
    EXPECT_FALSE(mode.isCompleteFor(std::string(64, 'c')));
}

TEST(ImportedWaitMode, RecordsAFinishedPassageAsAPassedUntimedLearnResult) {
    const TrackDefinition track = melodyTrack({60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79});
    ImportedWaitMode mode;
    mode.start(track, practiceContext(), false);
    // None of these is the awaited 60, so they add three wrong attacks and complete no target. The
    // twelve right keys then finish the passage.
    play(mode, {61, 63, 66});
    ASSERT_TRUE(play(mode, {60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79}));

    // The dereferences rely on a finished passage keeping its context and session until the mode
    // is started again, interrupted or cleared.
    const ImportedPracticeResult result = *Results::fromWaitPassage(
        mode.resultID(), *mode.context(), *mode.session(), mode.wrongAttacks(), {7});
    EXPECT_EQ(result.id, mode.attemptID().text() + "-wait");
    EXPECT_EQ(result.matchedNotes, 12);
    EXPECT_EQ(result.targetNotes, 12);
    EXPECT_EQ(result.extraAttacks, 3);
    EXPECT_TRUE(result.passed);
    // The context says practice, yet a wait passage is stored as learn and untimed, because the
    // player sets the pace. Speed still comes from the context.
    EXPECT_EQ(result.mode, AssessmentMode::learn);
    EXPECT_EQ(result.timed, false);
    EXPECT_EQ(result.speed, 0.75);
    EXPECT_EQ(result.segmentStartBeat, std::nullopt);
    EXPECT_EQ(result.completed, std::nullopt);
    EXPECT_EQ(result.evaluatorVersion, std::nullopt);
    EXPECT_TRUE(result.isRecordable());
}

TEST(ImportedWaitMode, KeepsARunningPassageUnlessRestarted) {
    const TrackDefinition track = melodyTrack({60, 62});
    ImportedWaitMode mode;
    mode.start(track, practiceContext(), false);
    // One wrong key and one found target, so both counters are above zero and a needless fresh
    // start would show.
    play(mode, {61, 60});
    const Uuid first = mode.attemptID();

    // The same context without the restart flag returns false and leaves the attempt, its count
    // and its progress alone.
    EXPECT_FALSE(mode.start(track, practiceContext(), false));
    EXPECT_EQ(mode.attemptID(), first);
    EXPECT_EQ(mode.wrongAttacks(), 1);
    EXPECT_EQ(mode.session()->completedGroups, 1);

    ImportedPracticeContext other = practiceContext();
    other.speed = 1.0;
    // Two ways to a fresh passage: the restart flag with an equal context, or a changed context
    // without it. The order matters, since the first round leaves the old context running for the
    // second to differ from.
    for (const auto& [context, restart] : {std::pair{practiceContext(), true}, std::pair{other, false}}) {
        const Uuid before = mode.attemptID();
        // Leaves a wrong attack behind, so the zero expected after start() has to come from a
        // reset.
        play(mode, {61});
        EXPECT_TRUE(mode.start(track, context, restart));
        EXPECT_NE(mode.attemptID(), before);
        EXPECT_EQ(mode.wrongAttacks(), 0);
        EXPECT_EQ(mode.session()->completedGroups, 0);
        EXPECT_EQ(mode.context(), context);
    }
}

TEST(ImportedWaitMode, SaysWhenASelectionHasNoTargets) {
    TrackDefinition track = melodyTrack({60});
    // A note in the backing part is not the player's, which leaves the selection without targets.
    track.notes[0].part = "backing";
    ImportedWaitMode mode;
    // True means the start took effect, not that a passage opened: there is no session, and later
    // keys are neither matched nor counted as wrong.
    EXPECT_TRUE(mode.start(track, practiceContext(), false));
    EXPECT_EQ(mode.session(), std::nullopt);
    EXPECT_EQ(mode.message(), "This selection has no wait-mode targets.");
    EXPECT_FALSE(mode.handle(keyEvent(true, 60)));
    EXPECT_EQ(mode.wrongAttacks(), 0);
}

TEST(ImportedWaitMode, InterruptsOnlyAnOpenPassageAndKeepsItsCount) {
    ImportedWaitMode mode;
    EXPECT_FALSE(mode.interrupt());
    EXPECT_EQ(mode.message(), "");

    mode.start(melodyTrack({60, 62}), practiceContext(), false);
    play(mode, {61});
    const Uuid attempt = mode.attemptID();
    // An interruption drops the session and context, so the passage cannot go on, but keeps the
    // wrong count and the attempt id of what was played.
    EXPECT_TRUE(mode.interrupt());
    EXPECT_EQ(mode.message(), "A50 disconnected. Reconnect it and restart these targets.");
    EXPECT_EQ(mode.session(), std::nullopt);
    EXPECT_EQ(mode.context(), std::nullopt);
    EXPECT_EQ(mode.wrongAttacks(), 1);
    EXPECT_EQ(mode.attemptID(), attempt);

    mode.start(melodyTrack({60, 62}), practiceContext(), false);
    // Unlike an interruption, clearing leaves no message and no count behind.
    mode.clear();
    EXPECT_EQ(mode.message(), "");
    EXPECT_EQ(mode.wrongAttacks(), 0);
    EXPECT_EQ(mode.session(), std::nullopt);
}

} // namespace
} // namespace tonemoor
