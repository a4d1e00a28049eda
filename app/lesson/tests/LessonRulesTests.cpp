// The lesson screen's rules over plain facts: the primary button's title, enablement and helper
// line for each step type and run state, the saving line, the card, the announcement and the
// details of a check.

#include "app/lesson/LessonRules.h"

#include <gtest/gtest.h>

#include <functional>

namespace tonemoor {
namespace {

using namespace LessonRules;
using State = LessonRunState;
using Type = StepType;

// A run presenting (or attempting) an activity of `type`, settled, idle, with an A50 ready.
ActionFacts on(Type type) {
    ActionFacts f;
    f.activityType = type;
    // The run state is derived from the type, so most rows need not set it. Rows about paused,
    // feedback, exhausted or interrupted runs override it through with().
    f.runState = isMusicalActivity(type) ? State::attempting : State::presenting;
    // Both keyboard facts start out true, so a row that turns one of them off shows the effect of
    // that fact alone.
    f.midiConnected = true;
    f.mappingConfirmed = true;
    return f;
}

// Takes the facts by value and returns the changed copy, so a shared base such as `timed` or
// `played` stays as it was for the next row. Calls can be nested; the inner change is applied
// first.
template <class Change> ActionFacts with(ActionFacts f, Change change) {
    change(f);
    return f;
}

// One row of the title table. The name appears only in the failure message, which is how a failing
// row is found.
struct TitleCase {
    const char* name;
    ActionFacts facts;
    std::string title;
};

TEST(LessonPrimaryTitle, EachStepTypeAndRunStateHasItsTitle) {
    // Each row starts from its own fresh facts, so the order of the rows has no effect. Rows that
    // set several competing facts at once pin which of them wins.
    const std::vector<TitleCase> cases{
        {"instruction", on(Type::instruction), "Continue"},
        {"demonstration not heard", on(Type::demonstration), "Listen"},
        {"demonstration heard", with(on(Type::demonstration), [](auto& f) { f.examplePlayed = true; }),
         "Try it"},
        {"demonstration heard, playback failed",
         with(on(Type::demonstration),
              [](auto& f) {
                  // Having heard the example would give "Try it", as in the row above. The failed
                  // playback in audioStatus takes the title back to "Listen", so the learner can
                  // ask for the example again.
                  f.examplePlayed = true;
                  f.audioStatus = "Computer audio could not start: busy";
              }),
         "Listen"},
        {"hardware action", on(Type::hardwareAction), "I checked this"},
        {"reflection", on(Type::reflectionConfirmation), "I tried this"},
        {"reflection on rejoining",
         with(on(Type::reflectionConfirmation),
              [](auto& f) { f.activityInstructions = "Practise Re-Entry now."; }),
         "I tried rejoining"},
        {"workflow check", on(Type::workflowCheck), "Check this item"},
        {"result", on(Type::result), "Next activity"},
        {"note sequence, timed", on(Type::noteSequence), "Start playing"},
        {"chord sequence, wait mode", with(on(Type::chordSequence), [](auto& f) { f.usesWaitMode = true; }),
         "Hear the notes"},
        {"guided performance", on(Type::guidedPerformance), "Start playing"},
        {"unguided challenge", on(Type::unguidedChallenge), "Start playing"},
        {"no run", with(ActionFacts{}, [](auto&) {}), "Start playing"},
        {"no run, wait mode", with(ActionFacts{}, [](auto& f) { f.usesWaitMode = true; }), "Hear the notes"},
        {"feedback", with(on(Type::noteSequence), [](auto& f) { f.runState = State::feedback; }),
         "Try again"},
        {"exhausted", with(on(Type::noteSequence), [](auto& f) { f.runState = State::exhausted; }),
         "Try again"},
        {"paused", with(on(Type::noteSequence), [](auto& f) { f.runState = State::paused; }), "Start again"},
        {"interrupted", with(on(Type::instruction), [](auto& f) { f.runState = State::interrupted; }),
         "Start again"},
        {"engine preparing", with(on(Type::noteSequence), [](auto& f) { f.audioPreparing = true; }),
         "Cancel start"},
        {"take playing", with(on(Type::noteSequence), [](auto& f) { f.audioRunning = true; }), "Pause"},
        {"example playing", with(on(Type::demonstration), [](auto& f) { f.audioRunning = true; }),
         "Stop example"},
        {"wait guide playing",
         with(on(Type::noteSequence),
              [](auto& f) {
                  // The same audioRunning gives "Pause" for a timed take. In wait mode the sound
                  // is the guide and not the learner's take, so the title offers to stop it.
                  f.audioRunning = true;
                  f.usesWaitMode = true;
              }),
         "Stop example"},
        {"saving beats everything",
         with(on(Type::noteSequence),
              [](auto& f) {
                  // Three facts that each have a title of their own are set together: a save in
                  // progress, an unsettled result and the end of the run. Only the first may show.
                  f.isSaving = true;
                  f.resultSettled = false;
                  f.atEnd = true;
              }),
         "Saving…"},
        {"unsaved result",
         with(on(Type::instruction),
              [](auto& f) {
                  // The retry title needs unsavedResult. The next row also has resultSettled false
                  // but leaves unsavedResult at its default, and there the ordinary start title
                  // stays.
                  f.resultSettled = false;
                  f.unsavedResult = true;
              }),
         "Retry saving"},
        {"a run that could not be restored holds no result to retry",
         with(ActionFacts{},
              [](auto& f) {
                  f.resultSettled = false;
                  f.recoveryBlocked = true;
              }),
         "Start playing"},
        {"optional practice",
         with(on(Type::noteSequence),
              [](auto& f) {
                  // With audioRunning alone this step would say "Pause". Optional practice
                  // outranks the running engine, so the way back to the check remains on the
                  // button.
                  f.optionalPractice = true;
                  f.audioRunning = true;
              }),
         "Return to check"},
        {"end, cleared, next lesson",
         with(on(Type::result),
              [](auto& f) {
                  // At the end of a run the title is chosen from isCleared, hasNextLesson and
                  // hasRequiredActivity. This row and the three after it walk through the
                  // combinations.
                  f.atEnd = true;
                  f.isCleared = true;
                  f.hasNextLesson = true;
              }),
         "Next lesson"},
        {"end, cleared, last lesson",
         with(on(Type::result),
              [](auto& f) {
                  // No next lesson is set, so a cleared run leads back to the world. The required
                  // activity is set as well, to show that it has no say once the lesson is
                  // cleared.
                  f.atEnd = true;
                  f.isCleared = true;
                  f.hasRequiredActivity = true;
              }),
         "Back to world"},
        {"end, not cleared, a required activity",
         with(on(Type::result),
              [](auto& f) {
                  // A next lesson exists, but an uncleared run with a required activity goes back
                  // into this lesson first.
                  f.atEnd = true;
                  f.hasRequiredActivity = true;
                  f.hasNextLesson = true;
              }),
         "Continue lesson"},
        {"end, not cleared, nothing named", with(on(Type::result), [](auto& f) { f.atEnd = true; }),
         "Back to world"},
    };
    // EXPECT_EQ records a failure and goes on, so one run reports every wrong title, each with its
    // row's name.
    for (const TitleCase& c : cases)
        EXPECT_EQ(primaryTitle(c.facts), c.title) << c.name;
}

TEST(LessonPrimaryEnabled, ATimedTakeNeedsAConnectedA50WithItsLayoutConfirmed) {
    struct Case {
        const char* name;
        ActionFacts facts;
        bool enabled;
    };
    // The ready base. The two variants below each remove one condition, so either missing
    // condition is shown to disable the button by itself.
    const auto timed = on(Type::noteSequence);
    const auto noMapping = with(timed, [](auto& f) { f.mappingConfirmed = false; });
    // mappingConfirmed stays true here, so rows built on this one fail or pass on the connection
    // alone.
    const auto disconnected = with(timed, [](auto& f) { f.midiConnected = false; });
    // Several rows start from `disconnected` or `noMapping` and still expect true: wait mode,
    // retrying a save, the end of the run, optional practice, and stopping or cancelling sound.
    // The keyboard condition must therefore guard only the start of a timed take; applied more
    // widely, it would leave a learner with an unplugged A50 unable to pause.
    const std::vector<Case> cases{
        {"timed, ready", timed, true},
        {"timed, layout not confirmed", noMapping, false},
        {"timed, no A50", disconnected, false},
        {"wait mode needs no A50", with(disconnected, [](auto& f) { f.usesWaitMode = true; }), true},
        {"an instruction needs no A50", with(on(Type::instruction), [](auto& f) { f.midiConnected = false; }),
         true},
        {"saving", with(timed, [](auto& f) { f.isSaving = true; }), false},
        {"recovery blocked", with(on(Type::instruction), [](auto& f) { f.recoveryBlocked = true; }), false},
        {"blocked even with a result to save",
         with(timed,
              [](auto& f) {
                  // An unsettled result enables the button in the next row even without an A50.
                  // Here the keyboard is ready and the button is still off, so blocked recovery
                  // has to be tested before the retry case.
                  f.recoveryBlocked = true;
                  f.resultSettled = false;
              }),
         false},
        {"unsaved result can be retried without an A50",
         with(disconnected, [](auto& f) { f.resultSettled = false; }), true},
        {"at the end", with(disconnected, [](auto& f) { f.atEnd = true; }), true},
        {"optional practice", with(noMapping, [](auto& f) { f.optionalPractice = true; }), true},
        {"a playing take can be paused", with(disconnected, [](auto& f) { f.audioRunning = true; }), true},
        {"a start can be cancelled", with(disconnected, [](auto& f) { f.audioPreparing = true; }), true},
        {"no run", ActionFacts{}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(primaryEnabled(c.facts), c.enabled) << c.name;
}

TEST(LessonPrimaryDisabledReason, ADisabledButtonNamesWhatTheLearnerCanDoAndAnEnabledOneNothing) {
    struct Case {
        const char* name;
        ActionFacts facts;
        std::optional<std::string> reason;
    };
    const auto timed = on(Type::noteSequence);
    // Shared by two rows as both input and expected output: the refusal must come through word for
    // word.
    const std::string refusal = "Save or retry the earlier result before playing again.";
    const std::vector<Case> cases{
        {"ready", timed, std::nullopt},
        {"layout not confirmed", with(timed, [](auto& f) { f.mappingConfirmed = false; }),
         "Confirm the A50 layout above the keys to start playing."},
        {"no A50", with(timed, [](auto& f) { f.midiConnected = false; }),
         "Connect your A50 to start playing."},
        // Without a run, with or without an A50: the start's own refusal.
        {"a refused start",
         with(ActionFacts{},
              [&](auto& f) {
                  // The keyboard is fully ready in this row, so the reason can come only from the
                  // refusal. The row after it leaves the keyboard facts at their defaults and
                  // expects the same text, so the refusal also goes ahead of the connection hint.
                  f.startRefusal = refusal;
                  f.midiConnected = true;
                  f.mappingConfirmed = true;
              }),
         refusal},
        {"a refused start without an A50", with(ActionFacts{}, [&](auto& f) { f.startRefusal = refusal; }),
         refusal},
        {"saving says so in its title", with(timed, [](auto& f) { f.isSaving = true; }), std::nullopt},
        // The card above names the cause; the button points to it, with or without a run.
        {"a blocked run", with(timed, [](auto& f) { f.recoveryBlocked = true; }),
         "Recover or archive the saved checkpoint above to start playing."},
        {"a blocked lesson without a run", with(ActionFacts{}, [](auto& f) { f.recoveryBlocked = true; }),
         "Recover or archive the saved checkpoint above to start playing."},
    };
    for (const Case& c : cases) {
        // Both sides are optionals, so a row with nullopt also fails when the rule gives a reason
        // where none is wanted, as it would for saving.
        EXPECT_EQ(primaryDisabledReason(c.facts), c.reason) << c.name;
        // Ties the two rules together: whenever there is a reason, primaryHelper must return the
        // same text. Rows without a reason are skipped, because the helper may then have something
        // else to say, such as the speed line.
        if (c.reason) {
            EXPECT_EQ(primaryHelper(c.facts), c.reason) << c.name << ": beside the button too";
        }
    }
}

TEST(LessonPrimaryHelper, TheSpeedLineGivesPercentTempoAndWhatKindOfPracticeItIs) {
    struct Case {
        const char* name;
        ActionFacts facts;
        std::optional<std::string> helper;
    };
    // The base for the speed lines: a step with a track whose first tempo is 120 BPM. The shown
    // tempo is that tempo times the playback speed, so speed 0.75 gives 120 × 0.75 = 90 BPM.
    const auto played = with(on(Type::noteSequence), [](auto& f) {
        f.hasActivityTrack = true;
        f.firstTempoBPM = 120;
    });
    // Adds a check range of 80 to 140 BPM. It is compared with the scaled tempo and not with the
    // track's own: at half speed 120 becomes 60, which is below 80, so the line says the practice
    // is outside the range.
    const auto checked = with(played, [](auto& f) { f.checkTempoRange = std::pair(80.0, 140.0); });
    // The speed line is built from percent, tempo and an optional ending. Further worked rows: a
    // track without a tempo counts as 60 BPM, so 1.25 gives 75, and 99 BPM at half speed is 49.5,
    // shown as 50. With a range starting at 90, a scaled tempo of exactly 90 still counts as
    // inside.
    const std::vector<Case> cases{
        {"three quarter speed without a profile", with(played, [](auto& f) { f.playbackSpeed = 0.75; }),
         "75% · 90 BPM · Four clicks, then your turn"},
        {"below the check range", with(checked, [](auto& f) { f.playbackSpeed = 0.5; }),
         "50% · 60 BPM · slower practice outside check range"},
        {"at the range's edge counts as inside",
         with(with(played, [](auto& f) { f.checkTempoRange = std::pair(90.0, 140.0); }),
              [](auto& f) { f.playbackSpeed = 0.75; }),
         "75% · 90 BPM · Four clicks, then your turn"},
        {"a passage", with(checked, [](auto& f) { f.passagePractice = true; }),
         "100% · 120 BPM · passage practice"},
        {"wait mode", with(checked, [](auto& f) { f.usesWaitMode = true; }), "100% · 120 BPM · Your turn"},
        {"wait mode behind an inline text step",
         with(checked,
              [](auto& f) {
                  // With text steps still ahead, the waiting step's "Your turn" would come too
                  // early, so the ending is dropped. The row after this one shows that a timed
                  // take keeps its ending about the four clicks in the same position.
                  f.usesWaitMode = true;
                  f.inlineStepsFirst = true;
              }),
         "100% · 120 BPM"},
        {"a timed take behind an inline text step", with(played, [](auto& f) { f.inlineStepsFirst = true; }),
         "100% · 120 BPM · Four clicks, then your turn"},
        {"a track without tempo plays at 60",
         with(with(on(Type::noteSequence), [](auto& f) { f.hasActivityTrack = true; }),
              [](auto& f) { f.playbackSpeed = 1.25; }),
         "125% · 75 BPM · Four clicks, then your turn"},
        {"halves round away from zero",
         with(with(played, [](auto& f) { f.firstTempoBPM = 99; }), [](auto& f) { f.playbackSpeed = 0.5; }),
         "50% · 50 BPM · Four clicks, then your turn"},
        {"optional practice", with(played, [](auto& f) { f.optionalPractice = true; }),
         "Optional practice · no lesson credit"},
        {"unsaved",
         with(played,
              [](auto& f) {
                  // The base has a track and a tempo, yet no speed line appears: the note about
                  // the unsaved result replaces it.
                  f.resultSettled = false;
                  f.unsavedResult = true;
              }),
         "Keep this result here while saving is retried."},
        {"engine status for a step without a track",
         with(on(Type::demonstration),
              [](auto& f) {
                  // This step has no track and so no speed line, which leaves room for the
                  // engine's own status text to be passed through unchanged.
                  f.audioRunning = true;
                  f.audioStatus = "Count-in playing…";
              }),
         "Count-in playing…"},
        {"nothing to say", on(Type::instruction), std::nullopt},
        // A disabled button says what the learner can do about it instead.
        {"a timed take before the layout is confirmed",
         with(played, [](auto& f) { f.mappingConfirmed = false; }),
         "Confirm the A50 layout above the keys to start playing."},
        {"a timed take without an A50",
         with(played,
              [](auto& f) {
                  // Both conditions are missing, and the connection is named first. The layout
                  // hint would be of no use until an A50 is plugged in.
                  f.midiConnected = false;
                  f.mappingConfirmed = false;
              }),
         "Connect your A50 to start playing."},
        // A waiting step listens before the layout is confirmed, but its keyboard shows nothing.
        {"a waiting step before the layout is confirmed",
         with(played,
              [](auto& f) {
                  // The button stays enabled in wait mode, so this text comes from the helper's
                  // own rule and not from primaryDisabledReason. It tells what confirming the
                  // layout adds, where the timed take's text tells what is needed to start.
                  f.usesWaitMode = true;
                  f.mappingConfirmed = false;
              }),
         "Confirm the A50 layout above the keys to see their names, the falling notes and the keys you "
         "press."},
        {"a waiting step without an A50 says so in its teaching column",
         with(played,
              [](auto& f) {
                  // Compared with the row above, only the connection is gone as well. The layout
                  // hint must then give way to the ordinary speed line.
                  f.usesWaitMode = true;
                  f.midiConnected = false;
                  f.mappingConfirmed = false;
              }),
         "100% · 120 BPM · Your turn"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(primaryHelper(c.facts), c.helper) << c.name;
}

// The engine reports problems as plain text, so the rule has to recognise failures by their
// wording. Changing one of these status texts without the rule would hide the problem, and with it
// the return to "Listen" after a failed example.
TEST(LessonAudioProblem, OnlyAFailureOfAnIdleEngineCounts) {
    struct Case {
        bool running;
        bool preparing;
        const char* status;
        bool problem;
    };
    // The same failure text appears three times: idle, running and preparing. Only the idle one
    // counts, since an engine that is running or starting has moved past the earlier message.
    for (const Case c : {Case{false, false, "Ready to play the count-in.", false},
                         Case{false, false, "Computer audio could not start: device busy", true},
                         Case{false, false, "Could not prepare the computer audio.", true},
                         Case{false, false, "No computer audio output is available.", true},
                         Case{false, false, "This track has no playable timing plan.", true},
                         Case{false, false, "This starting position is unavailable.", true},
                         Case{true, false, "Could not prepare the computer audio.", false},
                         Case{false, true, "Could not prepare the computer audio.", false}})
        EXPECT_EQ(hasAudioProblem(c.running, c.preparing, c.status), c.problem) << c.status;
}

TEST(LessonSavingStatus, SavingComesFirstThenTheUnsavedResultThenSaved) {
    struct Case {
        const char* name;
        bool isSaving;
        bool settled;
        const char* saveStatus; // null: none
        bool hasSavedEvidence;
        bool resultShown;
        bool atEnd;
        const char* status; // null: none
    };
    // This message and the next one must reach the learner unchanged, so each is used both as the
    // saveStatus given and as the status expected.
    const char* busy = "A library operation is in progress. Retry saving this result afterward.";
    const char* placeNotSaved = "Could not save this lesson's place. Saved learning results are separate.";
    // The rows follow the precedence: a save in progress hides even an error text, then an
    // unsettled result shows its message or a fallback, and then a place that could not be saved
    // is reported even when the evidence is saved. "Saved locally" needs saved evidence together
    // with a visible result or the end of the run.
    const Case cases[] = {
        {"saving over an error", true, false, "Could not save the lesson result.", false, true, false,
         "Saving…"},
        {"unsaved with the coordinator's message", false, false, busy, false, true, false, busy},
        {"unsaved without a message", false, false, nullptr, false, false, false,
         "This result is waiting to be saved."},
        {"saved with a result shown", false, true, "Step result saved locally.", true, true, false,
         "Saved locally"},
        {"saved at the end", false, true, nullptr, true, false, true, "Saved locally"},
        {"saved, nothing shown", false, true, nullptr, true, false, false, nullptr},
        {"saved, the place not", false, true, placeNotSaved, true, false, true, placeNotSaved},
        {"the place not saved, nothing shown", false, true, placeNotSaved, true, false, false, placeNotSaved},
        {"settled without saved evidence", false, true, "Lesson place restored.", false, true, true, nullptr},
    };
    for (const Case& c : cases) {
        SavingFacts f;
        f.isSaving = c.isSaving;
        f.resultSettled = c.settled;
        // A null means that no status was ever set, so the field keeps its default. A std::string
        // must not be built from a null pointer.
        if (c.saveStatus)
            f.saveStatus = c.saveStatus;
        f.hasSavedEvidence = c.hasSavedEvidence;
        f.hasVisibleResult = c.resultShown;
        f.atEnd = c.atEnd;
        // The null check is needed here for the same reason: null stands for "no line expected"
        // and becomes nullopt before the comparison.
        EXPECT_EQ(savingStatus(f), c.status ? std::optional<std::string>(c.status) : std::nullopt) << c.name;
    }
}

TEST(LessonCard, StatusAndButtonsFollowTheRun) {
    struct Case {
        const char* name;
        // std::function lets every row carry its own lambda, although each lambda has a different
        // type.
        std::function<void(CardFacts&)> change;
        std::string status;
        std::string main;
        // The identifier is made of the action and the lesson's ID. "Start" and "Play again" share
        // the replay form; only "Resume lesson" has the resume form.
        std::string mainID;
        bool mainEnabled;
        std::optional<std::string> stepLine;
        // Whether the card offers a replay beside the main button. That is expected only for an
        // available, cleared lesson with a run in progress, where the main button is taken by
        // resuming.
        bool secondReplay;
    };
    const std::vector<Case> cases{
        {"new", [](CardFacts&) {}, "Available", "Start", "lesson-replay-l1", true, std::nullopt, false},
        {"new, cleared", [](CardFacts& f) { f.isCleared = true; }, "Available", "Play again",
         "lesson-replay-l1", true, std::nullopt, false},
        {"locked", [](CardFacts& f) { f.isAvailable = false; }, "Locked", "Start", "lesson-replay-l1", false,
         std::nullopt, false},
        {"blocked", [](CardFacts& f) { f.recoveryBlocked = true; }, "Available", "Start", "lesson-replay-l1",
         false, std::nullopt, false},
        {"in progress",
         [](CardFacts& f) {
             // stepIndex counts from zero and the line from one, so index 2 reads "Step 3 of 4".
             f.runState = State::attempting;
             f.stepIndex = 2;
         },
         "In progress", "Resume lesson", "lesson-resume-l1", true, "Step 3 of 4", false},
        {"past the last step never counts beyond it",
         [](CardFacts& f) {
             // Index 4 would read "Step 5 of 4". The number is held at the step count, which gives
             // "Step 4 of 4".
             f.runState = State::paused;
             f.stepIndex = 4;
         },
         "In progress", "Resume lesson", "lesson-resume-l1", true, "Step 4 of 4", false},
        {"in progress, cleared",
         [](CardFacts& f) {
             // Being cleared does not change the main button while a run is open. It adds the
             // second replay button, which would otherwise be out of reach until the run ended.
             f.runState = State::presenting;
             f.isCleared = true;
         },
         "In progress", "Resume lesson", "lesson-resume-l1", true, "Step 1 of 4", true},
        {"a locked lesson's run does not open",
         [](CardFacts& f) {
             // The lock changes the status and disables the button, but the title, identifier and
             // step line still come from the run.
             f.runState = State::presenting;
             f.isAvailable = false;
         },
         "Locked", "Resume lesson", "lesson-resume-l1", false, "Step 1 of 4", false},
        {"a locked lesson's completed run does not open either",
         [](CardFacts& f) {
             f.runState = State::completed;
             f.isAvailable = false;
         },
         "Locked", "Play again", "lesson-replay-l1", false, std::nullopt, false},
        {"completed", [](CardFacts& f) { f.runState = State::completed; }, "Completed run", "Play again",
         "lesson-replay-l1", true, std::nullopt, false},
        {"completed, saving",
         [](CardFacts& f) {
             // Replaying waits until the finished run's result is stored. A save in progress and
             // evidence still pending each disable the button by themselves, as this row and the
             // next show.
             f.runState = State::completed;
             f.isSaving = true;
         },
         "Completed run", "Play again", "lesson-replay-l1", false, std::nullopt, false},
        {"completed, evidence waiting",
         [](CardFacts& f) {
             f.runState = State::completed;
             f.hasPendingEvidence = true;
         },
         "Completed run", "Play again", "lesson-replay-l1", false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        // Adds the row's name to every failure in this pass of the loop, so the checks below need
        // no message of their own.
        SCOPED_TRACE(c.name);
        CardFacts f;
        f.lessonID = "l1";
        f.title = "First keys";
        f.stepCount = 4;
        f.estimatedMinutes = 6;
        // The row's change comes after the common facts, so it can override them, and it must come
        // before card() is called.
        c.change(f);
        const LessonCardContent content = card(f);
        // The same for every row: neither the lock nor the run state touches the length line.
        EXPECT_EQ(content.lengthLine, "4 steps · about 6 min");
        EXPECT_EQ(content.status, c.status);
        EXPECT_EQ(content.main.title, c.main);
        EXPECT_EQ(content.main.identifier, c.mainID);
        EXPECT_EQ(content.main.enabled, c.mainEnabled);
        EXPECT_EQ(content.stepLine, c.stepLine);
        EXPECT_EQ(content.secondReplay.has_value(), c.secondReplay);
        // These last two are compared with the facts instead of a column in the table: the unlock
        // hint shows exactly when the lesson is not available, and the accent follows isCleared
        // whatever the run state.
        EXPECT_EQ(content.showsUnlockHint, !f.isAvailable);
        EXPECT_EQ(content.statusAccented, f.isCleared);
    }
}

TEST(LessonCard, SavingLineRetryAndRecoveryShowOnlyWhenTheyMatter) {
    CardFacts f;
    f.lessonID = "l1";
    f.runState = State::completed;
    // A success message with nothing pending is not worth a line on the card, so it is left out.
    f.saveStatus = "Lesson result saved locally.";
    EXPECT_EQ(card(f).savingStatus, std::nullopt);
    f.saveStatus = "Could not archive this run: disk full";
    EXPECT_EQ(card(f).savingStatus, f.saveStatus); // a failure stays although nothing is pending

    // The same field now holds an ordinary progress text. It is shown because evidence is pending,
    // which also brings the retry button.
    f.saveStatus = "Saving result…";
    f.hasPendingEvidence = true;
    EXPECT_EQ(card(f).savingStatus, f.saveStatus);
    EXPECT_TRUE(card(f).showsRetrySaving);
    // The evidence is still pending, but a retry offered during a save would start a second one,
    // so the button goes away.
    f.isSaving = true;
    EXPECT_FALSE(card(f).showsRetrySaving);

    // Starts again from default facts; otherwise the pending evidence and the save from above
    // would also affect the line tested here.
    f = {};
    f.recoveryBlocked = true;
    f.saveStatus = "This lesson's checkpoint cannot be read.";
    EXPECT_TRUE(card(f).showsRecovery);
    EXPECT_EQ(card(f).savingStatus, f.saveStatus);

    f = {};
    f.lessonID = "l1";
    f.previousRunVersion = "1.2.0";
    // ASSERT stops the test when the button is absent, because the next two lines dereference the
    // optional.
    ASSERT_TRUE(card(f).previousRun);
    EXPECT_EQ(card(f).previousRun->title, "Resume previous version (1.2.0)");
    EXPECT_EQ(card(f).previousRun->identifier, "lesson-previous-l1");
}

TEST(LessonAnnouncement, PhaseResultAndSavingMakeTheTextAndTheKey) {
    // Without a phase the name falls back to "try".
    EXPECT_EQ(phaseName(std::nullopt), "try");
    // The phase name is capitalised and followed by a full stop and a space. The space remains
    // even when neither a result nor the saving note follows.
    EXPECT_EQ(announcement("try", std::nullopt, false), "Try. ");
    EXPECT_EQ(announcement("play", "You played this phrase.", true),
              "Play. You played this phrase. Saving result.");
    // The key joins phase, result and saving flag with bars, and a missing result leaves its place
    // empty. The key takes a step's ID where the announcement takes the text, so two steps with
    // the same wording still give different keys.
    EXPECT_EQ(announcementKey("listen", std::nullopt, false), "listen||false");
    EXPECT_EQ(announcementKey("play", "step-2", true), "play|step-2|true");
}

TEST(LessonPassages, SectionIDsReadAsTitledWords) {
    // Underscores become spaces, and each word gets a capital first letter with the rest in lower
    // case, so "CHORUS_b" becomes "Chorus B". Two underscores in a row give two spaces, and a
    // digit stays as it is.
    EXPECT_EQ(passageLabel("verse_one"), "Verse One");
    EXPECT_EQ(passageLabel("CHORUS_b"), "Chorus B");
    EXPECT_EQ(passageLabel("a"), "A");
    EXPECT_EQ(passageLabel("bridge__2"), "Bridge  2");
    EXPECT_EQ(speedLabel(0.75), "75%");
    EXPECT_EQ(speedLabel(1.25), "125%");
}

TEST(LessonEndOfRun, ClearedAndUnclearedRunsSayWhatIsLeft) {
    ContentPack pack;
    TrackDefinition four;
    four.id = "four";
    // Four one-beat player notes starting on beats 0 to 3. The count matters, because the summary
    // that says "all four notes" depends on it.
    for (int i = 0; i < 4; ++i)
        four.notes.push_back(
            TrackNote{"n" + std::to_string(i), 60 + i, double(i), 1, "player", {}, {}, {}, {}, {}});
    // Copied from `four` and then extended, so it needs its own ID; steps find their track by that
    // ID. It ends up with five player notes and one backing note.
    TrackDefinition five = four;
    five.id = "five";
    five.notes.push_back(TrackNote{"n4", 65, 4, 1, "player", {}, {}, {}, {}, {}});
    five.notes.push_back(TrackNote{"b", 40, 0, 4, "backing", {}, {}, {}, {}, {}});
    pack.tracks = {four, five};
    LessonDefinition lesson;
    const auto makeStep = [](std::string id, Type type, std::string instructions,
                             std::optional<std::string> trackID) {
        StepDefinition step;
        step.id = std::move(id);
        step.type = type;
        step.instructions = std::move(instructions);
        step.trackID = std::move(trackID);
        return step;
    };
    // Two steps with notes and one at the panel, so an open requirement can be tested in both
    // wordings. The step's own instructions are appended to the summary, which is why each step
    // has a different text.
    lesson.steps = {makeStep("play-four", Type::noteSequence, "Play C D E F.", "four"),
                    makeStep("play-five", Type::guidedPerformance, "Play the phrase.", "five"),
                    makeStep("set-voice", Type::hardwareAction, "Choose voice 1.", std::nullopt)};

    // Names the step the result belongs to, which leads through the lesson to the track and its
    // notes. The optional wrapper matches the field in Case.
    const auto result = [](std::string step, double accuracy) {
        return std::optional(LessonVisibleResult{std::move(step), "Done", true, accuracy});
    };
    struct Case {
        const char* name;
        bool cleared;
        std::optional<LessonVisibleResult> result;
        std::optional<std::string> required;
        std::string title;
        std::string summary;
    };
    // The summary for a cleared run whenever the four-note sentence would not be true: an accuracy
    // of 0.99, a track with five player notes, or no result at all.
    const std::string general =
        "Your required activities are complete. Continue when you are ready, or play again.";
    // An uncleared run is described by the required step's ID. An ID that the lesson does not
    // contain is treated like no ID, so a stale one gives the journey sentence and is never shown.
    const std::vector<Case> cases{
        {"four notes at full accuracy", true, result("play-four", 1.0), std::nullopt, "Lesson complete",
         "You started after the count-in and played all four notes."},
        {"four notes just short", true, result("play-four", 0.99), std::nullopt, "Lesson complete", general},
        {"five player notes", true, result("play-five", 1.0), std::nullopt, "Lesson complete", general},
        {"no result", true, std::nullopt, std::nullopt, "Lesson complete", general},
        {"a note step still open", false, std::nullopt, "play-five", "Run finished",
         "The whole phrase still needs its check at normal speed with both hands. Play the phrase."},
        {"a panel step still open", false, std::nullopt, "set-voice", "Run finished",
         "One required activity still needs your confirmation. Choose voice 1."},
        {"a step that is not in the lesson", false, std::nullopt, "gone", "Run finished",
         "This run has ended. Your journey shows which required activities still need a check."},
        {"nothing named", false, std::nullopt, std::nullopt, "Run finished",
         "This run has ended. Your journey shows which required activities still need a check."},
    };
    for (const Case& c : cases) {
        const ResultPanelContent panel =
            endOfRunPanel(c.cleared, c.result, lesson, pack, c.required, "Saved locally");
        EXPECT_EQ(panel.title, c.title) << c.name;
        EXPECT_EQ(panel.summary, c.summary) << c.name;
        // The panel's passed flag follows whether the lesson is cleared, not the result's own
        // flag, and the saving line is handed through as given.
        EXPECT_EQ(panel.passed, c.cleared) << c.name;
        EXPECT_EQ(panel.savingStatus, "Saved locally") << c.name;
    }
}

TEST(LessonDetails, TheDetailsCountTheActivityAndExplainTheCheck) {
    // A fixed locale keeps the decimal point in texts such as "0.25 beats" independent of the
    // machine that runs the test.
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    DetailFacts f;
    // With no steps the number must be 0. Adding one to the index, as for other lessons, would
    // read "Activity 1 of 0".
    f.stepCount = 0;
    EXPECT_EQ(details(f, english).front(), "Activity 0 of 0");
    f.stepCount = 5;
    EXPECT_EQ(details(f, english).front(), "Activity 1 of 5");
    f.stepIndex = 5; // past the last step
    EXPECT_EQ(details(f, english).front(), "Activity 5 of 5");

    // The accuracy is rounded to a whole percent: 99.6 gives 100, 99.4 gives 99 and 12.5 goes up
    // to 13.
    for (const auto& [accuracy, shown] : std::vector<std::pair<double, std::string>>{
             {0.996, "Notes matched: 100%"}, {0.994, "Notes matched: 99%"}, {0.125, "Notes matched: 13%"}}) {
        f.visibleResult = LessonVisibleResult{"play", "Well done", true, accuracy};
        f.resultActivityNumber = 4;
        // The order is fixed: the activity, then where the result belongs, then its accuracy.
        const auto lines = details(f, english);
        EXPECT_EQ(lines[1], "Result belongs to activity 4.");
        EXPECT_EQ(lines[2], shown);
    }
    // A result whose step the lesson no longer has is not placed, and its identifier never shown.
    f.resultActivityNumber.reset();
    // visibleResult still holds the last accuracy from the loop, 0.125. Without the placement
    // line, the accuracy moves up to index 1.
    const auto unplaced = details(f, english);
    EXPECT_EQ(unplaced[1], "Notes matched: 13%");

    // A result that kept its counts tells the notes matched of those written, and when extra keys
    // brought the accuracy below that share, that they did; the accuracy keeps its rounding.
    struct Counted {
        double accuracy;
        std::int64_t matched, written;
        std::string shown;
    };
    // The counts decide the wording. 7 of 8 is 0.875, equal to the accuracy, so the percent stands
    // in brackets as 88. 9 of 9 would be 1, but the accuracy is 9/14 or about 0.643, so the line
    // blames extra keys and gives 64. In the same way 6 of 8 is 0.75, above the accuracy of 0.5.
    for (const Counted& c : {Counted{0.875, 7, 8, "Notes matched: 7 of 8 (88%)"},
                             Counted{1, 9, 9, "Notes matched: 9 of 9 (100%)"},
                             Counted{9.0 / 14, 9, 9, "Notes matched: 9 of 9. Extra keys lowered the accuracy to 64%"},
                             Counted{0.5, 6, 8, "Notes matched: 6 of 8. Extra keys lowered the accuracy to 50%"}}) {
        f.visibleResult = LessonVisibleResult{"play", "Try again", false, c.accuracy, c.matched, c.written};
        EXPECT_EQ(details(f, english)[1], c.shown);
    }

    AssessmentProfileDefinition profile;
    profile.mode = AssessmentMode::learn;
    // Fractional bounds lose their fraction in the text and are not rounded: 59.9 shows as 59 and
    // 140.5 as 140.
    profile.minimumTempoBPM = 59.9;
    profile.maximumTempoBPM = 140.5;
    profile.onsetToleranceBeats = 0.25;
    // Clears the result left by the loops above, since the full list compared below must hold no
    // result lines.
    f = {};
    f.stepCount = 3;
    f.profile = profile;
    // Brings in the sentence about the recovery strategy, which would have no meaning in a lesson
    // without a reflection step.
    f.lessonHasReflection = true;
    f.audioStatus = "Ready to play the count-in.";
    f.interruptionReason = "The A50 disconnected.";
    // Compares the whole list, so the order counts too and an extra line fails. The count-in
    // status set above is absent from it, because countsIn has not been turned on yet.
    EXPECT_EQ(
        details(f, english),
        (std::vector<std::string>{
            "Activity 1 of 3",
            "Note finding is untimed and assisted. It does not check timing, releases or fingering.",
            "Eligible tempo: 59–140 BPM. Arrival tolerance: 0.25 beats.",
            "The timed phrase does not detect a recovery strategy. That observation is confirmed separately "
            "by "
            "you.",
            "USB MIDI cannot assess posture, fingering, listening quality or unobservable panel settings.",
            "The A50 disconnected."}));
    // The engine's resting words name a count-in: shown only for a step whose take has one. Any
    // other engine status is shown either way.
    f.countsIn = true;
    // The interruption reason comes last, so the engine status is the line before it.
    EXPECT_EQ(details(f, english).end()[-2], "Ready to play the count-in.");
    f.countsIn = false;
    f.audioStatus = "Computer audio could not start: busy";
    EXPECT_EQ(details(f, english).end()[-2], "Computer audio could not start: busy");
    f.audioStatus = "Ready to play the count-in.";

    // From here the profile is a timed one: the mode changes the explanation on the second line,
    // and the release tolerance gets a line of its own after the tempo line.
    f.profile->mode = AssessmentMode::perform;
    f.profile->releaseToleranceBeats = 0.5;
    f.audioBusy = true;
    const auto lines = details(f, english);
    // rfind with position 0 can match only at the start, so this tests the beginning of the
    // sentence and leaves the rest free to change.
    EXPECT_EQ(lines[1].rfind("This checks note arrivals in the new phrase.", 0), 0u);
    EXPECT_EQ(lines[3], "Release tolerance: 0.5 beats.");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Ready to play the count-in."), 0);

    // A bound that is no number is shown, never converted.
    f.profile->maximumTempoBPM = std::numeric_limits<double>::infinity();
    // Converting infinity to an integer is undefined behaviour in C++, so the rule has to test for
    // it before dropping the fraction. The finite lower bound must still show as 59.
    EXPECT_NE(details(f, english)[2].find("59–"), std::string::npos);
}

} // namespace
} // namespace tonemoor
