/*
 * Drives a PracticeSessionController through GoogleTest cases for three concerns: which lesson
 * holds the focus, what may be done to a lesson run in a given state, and how runs are kept in
 * checkpoint files. A typical test takes an InstalledLessonState from the controller, puts a run
 * or some evidence into it, calls a controller action, and then compares the returned flag, the
 * state and the checkpoint on disk. The shared fixture supplies the controller, its root folder,
 * the lesson and the pack. Calling restart() replaces the controller, so what a state still knows
 * afterwards has come from its file. Checkpoint writes can finish later than the change that
 * caused them, so some tests settle them before they look at a file.
 */
#include "app/practice/coordinator/tests/LessonCoordinatorFixture.h"
#include "app/testing/EventLoop.h"
#include "core/base/Files.h"
#include "core/engine/lesson/LessonFlowResolver.h"
#include "core/model/A50RuntimeCompatibility.h"
#include "core/model/ContentClassification.h"
#include "core/model/tests/PackBuilder.h"

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include <sys/stat.h>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace tonemoor::testing;

// Shares the pack ID "a.b" and the version with fixtureKey and differs in the lesson part. Tests
// on pack versions rely on this: activating another version of "a.b" has to affect both lessons.
const std::string otherKey = "a.b:other@1.0.0";
// Compared word for word with the save status of a refused lesson, so a change of wording in the
// controller has to be made here too.
const std::string unsavedText = "Save or retry the earlier result before playing again.";
const std::string disconnectText = "The A50 disconnected. Reconnect it, then restart this step.";

// Copies the fixture lesson and changes the ID alone, so step IDs such as "play" and "read" are
// valid in both lessons and the same sequence of events completes either one.
LessonDefinition otherLesson() {
    LessonDefinition lesson = fixtureLesson();
    lesson.id = "other";
    return lesson;
}

// Leaves evidence waiting to be saved in a state, as a failed save does.
void leaveUnsavedEvidence(InstalledLessonState& state) {
    // The outcome count is raised to 1 to match the one appended outcome, which leaves the pending
    // evidence as the sole unsaved thing. Without that, a refusal could come from the outcome
    // instead, which is a separate case in the table of refused fresh runs. The evidence carries
    // the state's current run ID, so call this after the run has been started.
    state.appendOutcome(fixtureOutcome());
    state.setMaterializedOutcomeCount(1);
    state.setPendingEvidence({fixtureEvidence(state.activeRunID())});
}

// Adds a second lesson to the shared fixture, because focus rules need two lessons that compete
// for the active place.
class LessonFocus : public LessonCoordinatorTest {
protected:
    std::shared_ptr<InstalledLessonState> startOther() {
        auto state = controller->lessonState(otherKey, otherLesson(), fixtureVersion);
        // The last argument, true, lets this start take the place of another unfinished run, which
        // is then paused rather than dropped. It does not override unsaved evidence: a start with
        // true is still refused while the active lesson holds some.
        EXPECT_TRUE(controller->startNewLessonRun(otherKey, state, otherLesson(), pack, true));
        return state;
    }
};

TEST_F(LessonFocus, ALessonKeyNamesPackLessonAndVersion) {
    EXPECT_EQ(PracticeSessionController::lessonKey("a.b", "intro", "1.0.0"), fixtureKey);
    // The file name is written out as a literal on purpose. It is derived from the key, so a
    // change in that derivation would make the controller look for existing checkpoints under
    // other names, and this comparison would show it.
    EXPECT_EQ(controller->checkpointURL(fixtureKey),
              root / "SessionCheckpoints" /
                  "71ed3abe482b607d0a618528f54151fb11af1caaa4297f495f43b6abe56ae957.json");
    EXPECT_EQ(open(), open()) << "one state per key for the life of the process";
    EXPECT_EQ(controller->lessonState("a.b:intro", lesson, fixtureVersion), open())
        << "a legacy key is normalised";
}

// A refused focusLesson returns false but remembers the wanted key as pending, and the focus stays
// where it was. The prompt can then be answered by keepActiveLesson, which drops the request.
// Focusing the lesson that is already active returns true and asks nothing.
TEST_F(LessonFocus, ASecondLessonWaitsBehindAnUnfinishedRunUntilThePromptIsAnswered) {
    auto a = started();
    EXPECT_EQ(controller->activeKey(), fixtureKey);
    EXPECT_EQ(controller->focusedLessonKey(), fixtureKey);
    EXPECT_TRUE(controller->focusLesson(fixtureKey)) << "the active lesson itself";

    EXPECT_FALSE(controller->focusLesson(otherKey));
    EXPECT_EQ(controller->pendingLessonFocusKey(), otherKey);
    EXPECT_EQ(controller->focusedLessonKey(), fixtureKey);
    controller->keepActiveLesson();
    EXPECT_FALSE(controller->pendingLessonFocusKey());
    EXPECT_EQ(controller->activeKey(), fixtureKey);

    // The request is made a second time so that a pending key exists when the import takes the
    // focus. An import does not wait behind the unfinished run, and the pending key is gone by the
    // end of the sequence.
    EXPECT_FALSE(controller->focusLesson(otherKey));
    controller->focusImport("import:play");
    EXPECT_EQ(controller->focusedImportKey(), "import:play");
    EXPECT_FALSE(controller->focusedLessonKey());
    controller->returnToActiveLesson(); // the imported piece is active: nothing to return to
    EXPECT_FALSE(controller->pendingLessonFocusKey());
    EXPECT_FALSE(controller->focusedLessonKey());
}

// Walks one switch from refused to accepted. A running save blocks it, then unsaved evidence
// blocks it, and once both are gone the pending lesson takes over. A refused switch keeps the
// pending key and the active run, so the learner can answer the prompt again after saving.
TEST_F(LessonFocus, SwitchingWithUnsavedWorkIsRefusedUntilTheResultsAreSaved) {
    auto a = started();
    ASSERT_TRUE(stored());
    auto b = controller->lessonState(otherKey, otherLesson(), fixtureVersion);
    ASSERT_FALSE(controller->focusLesson(otherKey));

    a->setIsSaving(true);
    EXPECT_FALSE(controller->canLeaveActiveLesson());
    EXPECT_FALSE(controller->switchToPendingLesson());
    // The evidence is put in place before the saving flag is cleared, as with a save that fails.
    // In the other order there would be a moment with neither, in which leaving would be allowed.
    leaveUnsavedEvidence(*a);
    a->setIsSaving(false);
    EXPECT_FALSE(controller->canLeaveActiveLesson());
    EXPECT_FALSE(controller->switchToPendingLesson());
    EXPECT_EQ(controller->pendingLessonFocusKey(), otherKey);
    ASSERT_TRUE(a->run());
    EXPECT_EQ(controller->activeKey(), fixtureKey);

    // Starting the other lesson is refused while this one holds unsaved evidence.
    EXPECT_FALSE(controller->startNewLessonRun(otherKey, b, otherLesson(), pack, true));
    // The message goes to the lesson whose start was refused, not to the one that holds the
    // unsaved evidence.
    EXPECT_EQ(b->saveStatus(), unsavedText);
    EXPECT_FALSE(a->saveStatus() == unsavedText);

    a->setPendingEvidence({}); // saved
    a->setHasSavedEvidence(true);
    EXPECT_TRUE(controller->canLeaveActiveLesson());
    // Switching by the prompt gives the old run up altogether, unlike a forced start, which pauses
    // it. The state object remains and keeps its recorded outcomes, while its run and its
    // checkpoint file go.
    EXPECT_EQ(controller->switchToPendingLesson(), otherKey);
    EXPECT_FALSE(a->run()) << "the run's place is given up";
    // The file's removal may still be queued at this point, so the writes are settled before the
    // test asks whether the file exists.
    controller->settleCheckpointWrites();
    EXPECT_FALSE(fs::exists(controller->checkpointURL(fixtureKey))) << "and its checkpoint with it";
    EXPECT_EQ(a->stepOutcomes().size(), 1u) << "its outcomes stay";
    EXPECT_EQ(controller->activeKey(), otherKey);
    EXPECT_EQ(controller->focusedLessonKey(), otherKey);
    EXPECT_FALSE(controller->pendingLessonFocusKey());
}

TEST_F(LessonFocus, AFinishedOrAbsentRunDoesNotHoldFocusBack) {
    auto a = open();
    EXPECT_TRUE(controller->focusLesson(fixtureKey)); // no run
    EXPECT_TRUE(controller->focusLesson(otherKey));
    EXPECT_EQ(controller->activeKey(), otherKey);

    auto b = startOther();
    // Works on a copy of the run and hands it back with setRun, so the state sees one change from
    // start to completed and none of the steps between.
    LessonRun run = *b->run();
    // The events return whether they applied, and the || chain stops at the first that did, so one
    // pass moves the run by one event. If none applies, the test fails instead of looping for
    // ever. Reading currentStep()->id is sound here because a run that is not completed still has
    // a current step.
    while (!run.isCompleted()) // through the whole lesson by its plain events
        if (!(run.proceedThroughInlineSteps(run.currentStep()->id) || run.completeWait() || run.confirm() ||
              run.proceed()))
            FAIL() << "stuck";
    b->setRun(run);
    EXPECT_TRUE(controller->focusLesson(fixtureKey));
    EXPECT_EQ(b->run()->state(), LessonRunState::completed) << "a completed run is not paused";
}

TEST_F(LessonFocus, ARunOnItsClosingResultIsFinishedOnceItsResultIsSaved) {
    auto b = startOther();
    LessonRun run = *b->run();
    // Stops one event earlier than the loop in the test above: the resolver reports a terminal
    // result while the run still presents its last step, before the proceed that would complete
    // it.
    while (!LessonFlowResolver::resolve(run).terminalResult) // up to the closing result
        if (!(run.proceedThroughInlineSteps(run.currentStep()->id) || run.completeWait() || run.confirm() ||
              run.proceed()))
            FAIL() << "stuck";
    b->setRun(run);
    // A lambda rather than a stored value, because the status has to be worked out again after
    // each change to the state below.
    const auto status = [&] { return controller->checkpointStatus(otherKey, otherLesson(), fixtureVersion); };

    // Its result not saved yet, the run is still under way and holds the focus.
    leaveUnsavedEvidence(*b);
    EXPECT_TRUE(status().inProgress);
    EXPECT_TRUE(status().onClosingResult);
    EXPECT_FALSE(controller->focusLesson(fixtureKey));
    controller->keepActiveLesson();

    // Saved, it is finished: listed as complete, and leaving it asks nothing.
    b->setPendingEvidence({});
    // Clearing the pending evidence is the sole change since the checks above, and it alone turns
    // the status from in progress to completed. The run itself has not moved and still presents
    // its closing step.
    EXPECT_FALSE(status().inProgress);
    EXPECT_TRUE(status().completed);
    EXPECT_TRUE(controller->focusLesson(fixtureKey));
    EXPECT_FALSE(controller->pendingLessonFocusKey());
    // Leaving the lesson pauses the run even though it counts as finished, so the run's own state
    // is not enough to tell a finished lesson from an unfinished one. The position on the closing
    // result has to be considered as well.
    ASSERT_EQ(b->run()->state(), LessonRunState::paused);
    EXPECT_TRUE(status().completed) << "left on its closing result";

    // Come back to, its closing result still ends it.
    EXPECT_TRUE(controller->focusLesson(otherKey));
    EXPECT_TRUE(controller->continueLesson(*b));
    EXPECT_TRUE(b->run()->isCompleted());
}

// Forced focus keeps the earlier run but pauses it, both in memory and in its checkpoint, and
// clears the optional practice track, which would otherwise still be set when the learner comes
// back.
TEST_F(LessonFocus, ForcedFocusPausesTheActiveRunAndClearsItsOptionalPractice) {
    auto a = started();
    a->setOptionalPracticeTrackID("track-2");
    auto b = controller->lessonState(otherKey, otherLesson(), fixtureVersion);
    ASSERT_TRUE(controller->startNewLessonRun(otherKey, b, otherLesson(), pack, true));
    EXPECT_EQ(a->run()->state(), LessonRunState::paused);
    EXPECT_FALSE(a->optionalPracticeTrackID());
    EXPECT_EQ(stored()->run.state, LessonRunState::paused);
    EXPECT_EQ(controller->activeKey(), otherKey);

    // A sheet or a rehearsal would block focus without a pending request; an imported piece
    // never waits, and activating the active key again clears nothing.
    controller->focusImport("import:play");
    EXPECT_EQ(b->run()->state(), LessonRunState::paused);
    int cleared = 0;
    // Counts the signal rather than comparing the key before and after, since the focused lesson
    // key is already empty here and a needless second clearing would not show in its value.
    QObject::connect(controller.get(), &PracticeSessionController::focusedLessonKeyChanged,
                     [&] { ++cleared; });
    controller->activateSession("import:play", PracticeSessionController::FocusToClear::lesson);
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(controller->focusedImportKey(), "import:play");
}

// Covers four situations at once: a is paused, b is in the middle of playing, c has no run and d
// is completed. All four get the feedback text, but the run changes to interrupted just for a and
// b. A completed run must stay completed, or a finished lesson would have to be played again.
TEST_F(LessonFocus, ADisconnectInterruptsEveryOpenLesson) {
    auto a = started();
    auto b = startOther();                                                       // pauses a
    auto c = controller->lessonState("a.b:third@1.0.0", lesson, fixtureVersion); // no run
    auto d = controller->lessonState("a.b:fourth@1.0.0", lesson, fixtureVersion);
    // The events follow the five steps of the fixture lesson: the inline reading, the wait on
    // "play", two steps that need a confirmation, and the closing result, which proceed()
    // completes. A change to the fixture's steps means a change to this sequence.
    LessonRun done = *LessonRun::make(lesson);
    done.start();
    done.proceedThroughInlineSteps("read");
    done.completeWait();
    done.confirm();
    done.confirm();
    done.proceed();
    ASSERT_TRUE(done.isCompleted());
    d->setRun(done);
    // Moves b into attempting first, so the disconnect meets a step that is being played. The
    // paused run of a covers the other case.
    ASSERT_TRUE(controller->advancePresentedStep(*b, "play"));
    ASSERT_EQ(b->run()->state(), LessonRunState::attempting);

    controller->interruptLessonForDisconnect();
    for (const auto& state : {a, b, c, d})
        EXPECT_EQ(state->waitFeedback(), disconnectText);
    EXPECT_EQ(a->run()->state(), LessonRunState::interrupted);
    EXPECT_EQ(b->run()->state(), LessonRunState::interrupted);
    EXPECT_EQ(b->run()->interruptionReason(), disconnectText);
    EXPECT_FALSE(c->run());
    EXPECT_TRUE(d->run()->isCompleted());
    EXPECT_EQ(stored(otherKey)->run.state, LessonRunState::interrupted);
}

TEST_F(LessonFocus, ActivatingAnotherVersionOfThePackEndsItsLessonsPractice) {
    started();
    // Three activations that must change nothing: the version already in use, a different pack,
    // and a pack whose ID "a" is a prefix of "a.b". The last one would end the lesson if keys were
    // matched by their leading text instead of by the whole pack ID.
    controller->packVersionActivated("a.b", "1.0.0");
    controller->packVersionActivated("a.c", "2.0.0");
    controller->packVersionActivated("a", "2.0.0");
    EXPECT_EQ(controller->activeKey(), fixtureKey);
    controller->focusLesson(otherKey); // pending behind the active run
    // Both the active and the pending key belong to "a.b" at 1.0.0, so activating 1.1.0 has to
    // clear both. A pending key left behind could later bring back a lesson of the replaced
    // version.
    controller->packVersionActivated("a.b", "1.1.0");
    EXPECT_FALSE(controller->activeKey());
    EXPECT_FALSE(controller->pendingLessonFocusKey());
}

TEST_F(LessonFocus, ForgettingEngineeringLessonsDropsTheirStatesButNotTheirFiles) {
    // Takes whichever ID comes first in the set, so the test does not depend on a particular pack.
    // The set must not be empty, because begin() is dereferenced straight away.
    const std::string engineeringPack = *ContentClassification::engineeringPackIDs().begin();
    const std::string key = engineeringPack + ":intro@1.0.0";
    auto state = controller->lessonState(key, lesson, fixtureVersion);
    ASSERT_TRUE(controller->startNewLessonRun(key, state, lesson, pack, true));
    auto learner = open();

    controller->forgetEngineeringLessons();
    // The second call finds nothing left to forget and must leave the learner's lesson and the
    // files as they are.
    controller->forgetEngineeringLessons();
    EXPECT_FALSE(controller->lessonStates().contains(key));
    EXPECT_TRUE(controller->lessonStates().contains(fixtureKey));
    EXPECT_FALSE(controller->activeKey());
    EXPECT_FALSE(controller->focusedLessonKey());
    EXPECT_TRUE(fs::exists(controller->checkpointURL(key)));
    // The test still owns a shared pointer to the forgotten state, as a view might. Changing it
    // must no longer reach the file, so the speed on disk stays 1.0 although the state now says
    // 0.75.
    state->setPlaybackSpeed(0.75); // no longer written
    EXPECT_EQ(InstalledLessonCheckpoint::decode(onDisk(controller->checkpointURL(key)))->playbackSpeed, 1.0);
}

// ---------------------------------------------------------------------------------------------
// Run actions

class LessonRunActions : public LessonCoordinatorTest {};

// Fills the state with leftovers of an earlier run and checks that a fresh start replaces them: a
// new run ID, no outcomes, both hands, speed 1.0 and no message. The evidence is cleared first,
// because a state with unsaved evidence would refuse the start.
TEST_F(LessonRunActions, AFreshRunResetsTheStateAndWritesOneCheckpoint) {
    auto state = open();
    leaveUnsavedEvidence(*state);
    state->setPendingEvidence({});
    state->setMaterializedOutcomeCount(1);
    state->setSelectedPart(PracticePart::left);
    state->setPlaybackSpeed(0.5);
    state->setSaveStatus("old");
    const Uuid oldRun = state->activeRunID();
    int writes = 0;
    // Takes the state's own callback out and wraps it, so calls can be counted while the
    // checkpoint is still written. Without the inner write() call the count would be right but
    // stored() would not find the new run.
    auto write = state->takeCheckpointChanged();
    state->setCheckpointChanged([&] {
        ++writes;
        write();
    });

    ASSERT_TRUE(controller->startNewLessonRun(fixtureKey, state, lesson, pack, false));
    // The start resets several fields that can each cause a write when set alone. One write means
    // that they are saved together, so a half-reset run does not reach the disk.
    EXPECT_EQ(writes, 1);
    EXPECT_NE(state->activeRunID(), oldRun);
    EXPECT_TRUE(state->stepOutcomes().empty());
    EXPECT_EQ(state->selectedPart(), PracticePart::both);
    EXPECT_EQ(state->playbackSpeed(), 1.0);
    EXPECT_FALSE(state->saveStatus());
    EXPECT_EQ(state->run()->state(), LessonRunState::presenting);
    EXPECT_EQ(state->presentationStepID(), "read");
    EXPECT_EQ(state->assistanceReasons(), (std::set<std::string>{"guided-mode", "show-targets"}));
    const auto checkpoint = stored();
    ASSERT_TRUE(checkpoint);
    EXPECT_EQ(checkpoint->activeRunID, state->activeRunID());
    EXPECT_EQ(checkpoint->presentationStepID, "read");
    EXPECT_EQ(controller->focusedLessonKey(), fixtureKey);
}

// Runs one table of obstacles against a forced start. Some lie in the lesson's own state, some in
// another loaded lesson, some only in the checkpoint folder and some in the library. Whatever the
// obstacle, the start must return false and leave the run, the outcomes and the active key
// untouched.
TEST_F(LessonRunActions, AFreshRunIsRefusedWhileAnythingIsUnsavedOrBlocked) {
    using Setup = std::function<void(LessonRunActions&, InstalledLessonState&)>;
    const std::vector<std::pair<std::string, Setup>> cases = {
        {"own unsaved evidence", [](auto&, auto& s) { leaveUnsavedEvidence(s); }},
        {"own save running", [](auto&, auto& s) { s.setIsSaving(true); }},
        {"own outcome not materialised", [](auto&, auto& s) { s.appendOutcome(fixtureOutcome()); }},
        {"other lesson saving",
         [](auto& t, auto&) {
             // Asking for the other lesson's state also loads it, so this obstacle is found in
             // memory. The next two cases write a file without loading its lesson, so they can be
             // found only by looking through the folder.
             t.controller->lessonState(otherKey, otherLesson(), fixtureVersion)->setIsSaving(true);
         }},
        {"unsaved checkpoint on disk",
         [](auto& t, auto&) {
             auto checkpoint = fixtureCheckpoint(otherKey);
             checkpoint.pendingEvidence = {fixtureEvidence(checkpoint.activeRunID)};
             writeFile(t.controller->checkpointURL(otherKey), checkpoint.encoded());
         }},
        {"undecodable checkpoint on disk",
         [](auto& t, auto&) { writeFile(t.controller->checkpointURL(otherKey), "{"); }},
        {"recovery blocked", [](auto&, auto& s) { s.setRecoveryBlocked(true); }},
        {"library not ready",
         [](auto& t, auto&) {
             t.controller->resetLibraryState();
             t.controller->reportLibraryProblem("Broken.");
         }},
        {"library operation", [](auto& t, auto&) { t.controller->beginLibraryOperation("Restore"); }},
    };
    // A damaged file that no lesson claims is named; a blocked lesson keeps the cause it shows.
    const std::map<std::string, std::optional<std::string>> ownStatus = {
        {"undecodable checkpoint on disk",
         PracticeSessionController::damagedCheckpointMessage(LessonCheckpointFiles::Damage::undecodable)},
        {"recovery blocked", std::nullopt},
    };
    for (const auto& [name, setup] : cases) {
        // The controller is replaced before the folder is cleared. A closing controller still
        // writes its outstanding changes, so clearing first could let a file from the previous
        // case come back.
        restart();
        fs::remove_all(root / "SessionCheckpoints");
        auto state = open();
        setup(*this, *state);
        // Counted after the setup, since one of the cases appends an outcome itself. The refusal
        // must keep that outcome rather than reset the list.
        const auto before = state->stepOutcomes().size();
        EXPECT_FALSE(controller->startNewLessonRun(fixtureKey, state, lesson, pack, true)) << name;
        const auto own = ownStatus.find(name);
        // Most cases expect the common text. The map holds the exceptions, and its nullopt for the
        // blocked lesson means that the refusal leaves the status as it was, which is empty here
        // because the setup sets the flag alone.
        EXPECT_EQ(state->saveStatus(),
                  own != ownStatus.end() ? own->second : std::optional<std::string>(unsavedText))
            << name;
        EXPECT_FALSE(state->run()) << name;
        EXPECT_EQ(state->stepOutcomes().size(), before) << name;
        EXPECT_FALSE(controller->activeKey()) << name;
    }

    restart();
    auto state = open();
    // A run needs at least one step to stand on. This refusal differs from those above in that it
    // gives no message and writes no checkpoint.
    LessonDefinition empty = lesson;
    empty.steps.clear();
    EXPECT_FALSE(controller->startNewLessonRun(fixtureKey, state, empty, pack, true));
    EXPECT_FALSE(state->saveStatus()) << "a lesson without steps gives no message";
    EXPECT_FALSE(stored());
}

TEST_F(LessonRunActions, AnEntryThatIsNoReadableCheckpointIsNamedAndCanBeArchivedToStartAgain) {
    // Whatever stands in the folder under a checkpoint's name and cannot be read as one, or is a
    // copy of one under another name that lists unsaved work, holds back every new run; it must
    // be named for what it is, with its way out, never taken for an empty place.
    using Setup = std::function<void(const fs::path& entry, const fs::path& elsewhere)>;
    // Encodes a checkpoint that belongs to otherKey. Written as ghost.json it sits under a name
    // that does not match its key, and its pending evidence is what makes it hold back new runs.
    const auto pendingCopy = [] {
        auto checkpoint = fixtureCheckpoint(otherKey);
        checkpoint.pendingEvidence = {fixtureEvidence(checkpoint.activeRunID)};
        return checkpoint.encoded();
    };
    const std::string link = "An entry among the saved lesson checkpoints is a link, so no lesson can start.";
    const std::string notAFile =
        "An entry among the saved lesson checkpoints is not a file, so no lesson can start.";
    // Each case names the entry, builds it and gives the first sentence of the expected message. A
    // dangling link looks absent to a check that follows links, and opening a pipe for reading can
    // wait for a writer, so entries must be judged by their own type before anything is opened.
    // The links are refused even when their target is a sound checkpoint.
    const std::vector<std::tuple<std::string, Setup, std::string>> cases = {
        {"dangling link",
         [](const fs::path& entry, const fs::path& elsewhere) {
             fs::create_symlink(elsewhere / "missing.json", entry);
         },
         link},
        {"link to a saved checkpoint",
         [](const fs::path& entry, const fs::path& elsewhere) {
             writeFile(elsewhere / "settled.json", fixtureCheckpoint(otherKey).encoded());
             fs::create_symlink(elsewhere / "settled.json", entry);
         },
         link},
        {"link to a folder",
         [](const fs::path& entry, const fs::path& elsewhere) { fs::create_symlink(elsewhere, entry); },
         link},
        {"folder", [](const fs::path& entry, const fs::path&) { fs::create_directories(entry); }, notAFile},
        {"pipe", [](const fs::path& entry, const fs::path&) { ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0); },
         notAFile},
        {"undecodable", [](const fs::path& entry, const fs::path&) { writeFile(entry, "{"); },
         "A saved lesson checkpoint cannot be decoded, so no lesson can start."},
        {"unreadable", [](const fs::path& entry, const fs::path&) { writeFile(entry, "{}"); },
         "A saved lesson checkpoint cannot be read, so no lesson can start."},
        {"copy of another lesson's checkpoint listing unsaved work",
         [&](const fs::path& entry, const fs::path&) { writeFile(entry, pendingCopy()); },
         "A copy of a lesson's checkpoint under another name lists a result not saved yet, so no lesson can "
         "start."},
    };
    for (const auto& [name, setup, cause] : cases) {
        restart();
        fs::remove_all(root / "SessionCheckpoints");
        fs::remove_all(root / "ArchivedCheckpoints");
        const fs::path elsewhere = root / "elsewhere";
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        fs::create_directories(root / "SessionCheckpoints");
        const fs::path entry = root / "SessionCheckpoints" / "ghost.json";
        setup(entry, elsewhere);
        // Held in an optional so that the fault outlives the if and lasts through the archiving
        // below. Archiving therefore has to work on an entry that cannot be opened.
        std::optional<Files::FaultHookScope> unreadable;
        if (name == "unreadable")
            unreadable.emplace([entry](FileOperation operation, const fs::path& path) {
                // Fails just the opening of the ghost entry with an input/output error and returns
                // 0 for other operations, which lets them go ahead. The "{}" in the file does not
                // matter in this case.
                return operation == FileOperation::open && path == entry ? EIO : 0;
            });
        // Reads the type of the entry itself and not of a link's target. The archived entry is
        // compared with it later, which shows that a link was moved as a link and a pipe as a
        // pipe.
        const fs::file_type kind = fs::symlink_status(entry).type();
        auto state = open();

        EXPECT_TRUE(controller->hasCheckpointWithUnsavedWork()) << name;
        EXPECT_FALSE(controller->startNewLessonRun(fixtureKey, state, lesson, pack, true)) << name;
        const std::string message =
            cause + " It is preserved for recovery; show it in file manager or archive it to start fresh.";
        EXPECT_EQ(state->saveStatus(), message) << name;
        // The refused start also records which entry stood in the way. The archive call below
        // passes the lesson's key, yet it is this recorded entry that gets moved, since the lesson
        // has no file of its own here.
        EXPECT_EQ(controller->damagedCheckpoint(), std::optional(entry)) << name;
        EXPECT_EQ(controller->damagedCheckpointMessage(), message) << name;

        // The way out the message names: the entry is moved aside, not followed.
        const fs::path archived = controller->archiveCheckpoint(fixtureKey);
        unreadable.reset();
        EXPECT_EQ(fs::symlink_status(entry).type(), fs::file_type::not_found) << name;
        EXPECT_EQ(fs::symlink_status(archived).type(), kind) << name;
        EXPECT_FALSE(controller->damagedCheckpoint()) << name;
        EXPECT_FALSE(controller->hasCheckpointWithUnsavedWork()) << name;
        // The same start that was refused above now succeeds, so the entry was the sole obstacle.
        EXPECT_TRUE(controller->startNewLessonRun(fixtureKey, state, lesson, pack, true)) << name;
        if (name.starts_with("link to")) {
            EXPECT_TRUE(fs::exists(name == "link to a folder" ? elsewhere : elsewhere / "settled.json"))
                << name << ": what the link led to is left alone";
        }
    }
}

// A press carries the revision that was current when its button was shown. The first claim raises
// the revision by one, so a second press with the old number no longer matches and is refused.
// This keeps a double click from acting twice.
TEST_F(LessonRunActions, AStaleOrRepeatedPressIsRefused) {
    auto state = open();
    const auto revision = state->workspaceActionRevision();
    EXPECT_TRUE(controller->claimWorkspaceAction(*state, revision));
    EXPECT_FALSE(controller->claimWorkspaceAction(*state, revision));
    EXPECT_EQ(state->workspaceActionRevision(), revision + 1);
}

// Drives a fresh run into each state by the run's own events.
LessonRun runIn(const LessonDefinition& lesson, const std::string& where) {
    // The names build on one another: the run is taken a little further and returned as soon as it
    // has reached the wanted place. A name that matches none of the checks falls through to the
    // completed run, so a misspelt one gives no error here.
    LessonRun run = *LessonRun::make(lesson);
    if (where == "ready")
        return run;
    run.start();
    if (where == "presenting")
        return run;
    run.proceedThroughInlineSteps("read");
    if (where == "attempting")
        return run;
    if (where == "feedback") {
        run.fail("Try again.");
        return run;
    }
    // Two failures with a retry between them use up the tries on this step. After a single failure
    // the run is in feedback, where another try is still open.
    if (where == "exhausted") {
        run.fail("Try again.");
        run.retry();
        run.fail("Try again.");
        return run;
    }
    if (where == "paused") {
        run.pause();
        return run;
    }
    if (where == "interrupted") {
        run.interrupt("Stopped.");
        return run;
    }
    // From "play" on, the wait and two confirmations lead to the closing result, where the run is
    // presenting again. The final proceed() completes it.
    run.completeWait();
    run.confirm();
    run.confirm();
    if (where == "result")
        return run;
    run.proceed();
    return run; // completed
}

TEST_F(LessonRunActions, EveryActionInEveryRunState) {
    // advance("play"), continue, restart(current step), reopen("play"), optional practice("play")
    struct Case {
        // Keeps the name beside the expected state because the state alone is not enough:
        // "presenting" and "result" are both LessonRunState::presenting but allow different
        // actions.
        std::string where;
        LessonRunState state;
        bool advance, proceed, restart, reopen, optional;
    };
    // While a step is under way, from presenting to interrupted, the learner may advance, restart
    // or practise the option, but not continue or reopen. On the closing result this turns round:
    // continue and reopen are allowed, and advance and optional practice are not. Restart is still
    // possible there because a current step exists, but not once the run is completed. A run that
    // was not started allows none of the five.
    const std::vector<Case> cases = {
        {"ready", LessonRunState::ready, false, false, false, false, false},
        {"presenting", LessonRunState::presenting, true, false, true, false, true},
        {"attempting", LessonRunState::attempting, true, false, true, false, true},
        {"feedback", LessonRunState::feedback, true, false, true, false, true},
        {"exhausted", LessonRunState::exhausted, true, false, true, false, true},
        {"paused", LessonRunState::paused, true, false, true, false, true},
        {"interrupted", LessonRunState::interrupted, true, false, true, false, true},
        {"result", LessonRunState::presenting, false, true, true, true, false},
        {"completed", LessonRunState::completed, false, true, false, true, false},
    };
    using Action =
        std::function<bool(PracticeSessionController&, const std::shared_ptr<InstalledLessonState>&)>;
    // The order here must match the order in which the loop below builds its expected values,
    // because the two lists are paired by index.
    const std::vector<std::pair<std::string, Action>> actions = {
        {"advance", [](auto& c, auto& s) { return c.advancePresentedStep(*s, "play"); }},
        {"continue", [](auto& c, auto& s) { return c.continueLesson(*s); }},
        {"restart",
         [](auto& c, auto& s) {
             // A completed run has no current step, so the pointer is null and "done" is passed
             // instead. That call must be refused, as the table says.
             const auto* step = s->run()->currentStep();
             return c.restartLessonStep(fixtureKey, s, step ? step->id : "done");
         }},
        {"reopen", [](auto& c, auto& s) { return c.reopenLessonStep(fixtureKey, s, "play"); }},
        {"optional",
         [this](auto& c, auto& s) { return c.startOptionalPractice(fixtureKey, s, pack, "play", {}); }},
    };
    for (const auto& c : cases) {
        const std::vector<bool> expected = {c.advance, c.proceed, c.restart, c.reopen, c.optional};
        for (std::size_t a = 0; a < actions.size(); ++a) {
            // Nine states times five actions make 45 pairs, and each pair gets a new controller
            // and an empty folder, so an action allowed in one pair cannot influence the next.
            restart();
            fs::remove_all(root / "SessionCheckpoints");
            auto state = open();
            const LessonRun run = runIn(lesson, c.where);
            ASSERT_EQ(run.state(), c.state) << c.where;
            state->setRun(run);
            state->setVisibleResult(LessonVisibleResult{"play", "Earlier", true, {}});
            // Taken after setRun, so it already holds the prepared run. If a refused action wrote
            // anything different, the comparison below would fail.
            const auto before = stored();
            const std::string label = c.where + " / " + actions[a].first;
            EXPECT_EQ(actions[a].second(*controller, state), expected[a]) << label;
            if (!expected[a]) {
                EXPECT_EQ(*state->run(), run) << label;
                EXPECT_EQ(stored(), before) << label << ": a refusal writes nothing";
            }
            // Optional practice may have started the audio engine, so it is stopped before the
            // controller is replaced.
            controller->audio().stop(true);

            // The same action is refused for a state that is not settled or that is blocked.
            for (const bool blocked : {false, true}) {
                restart();
                fs::remove_all(root / "SessionCheckpoints");
                auto other = open();
                // Repeats the action on the same run in a state that is either blocked or holds an
                // outcome not yet materialised. Both are refused even where the table allows the
                // action, because moving the run could lose work that is not saved.
                other->setRun(run);
                if (blocked)
                    other->setRecoveryBlocked(true);
                else
                    other->appendOutcome(fixtureOutcome());
                EXPECT_FALSE(actions[a].second(*controller, other))
                    << label << (blocked ? " blocked" : " unsettled");
                controller->audio().stop(true);
            }
        }
    }
}

TEST_F(LessonRunActions, ActionsMoveTheRunAndResetWhatBelongsToTheOldStep) {
    auto state = started(); // presenting the inline reading before "play"
    state->setVisibleResult(LessonVisibleResult{"read", "Old", true, {}});
    ASSERT_TRUE(controller->advancePresentedStep(*state, "play"));
    EXPECT_EQ(state->run()->currentStep()->id, "play");
    EXPECT_FALSE(state->visibleResult());
    EXPECT_EQ(stored()->run.stepID, "play");

    // Sets four values that belong to the step being played. The restart must clear the first
    // three, while the selected part stays because it is the learner's choice of what to practise.
    state->setExamplePlayedStepID("play");
    state->setLastAssessment(PerformanceAssessment{});
    state->setOptionalPracticeTrackID("track-2");
    state->setSelectedPart(PracticePart::left);
    ASSERT_TRUE(controller->restartLessonStep(fixtureKey, state, "play"));
    EXPECT_FALSE(state->examplePlayedStepID() || state->lastAssessment() || state->optionalPracticeTrackID());
    EXPECT_EQ(state->selectedPart(), PracticePart::left) << "restart keeps the practice scope";
    EXPECT_FALSE(controller->restartLessonStep(fixtureKey, state, "read")) << "not the current step";

    // Brings the run to its closing result, where reopening is allowed. The refusals that follow
    // therefore depend on the step asked for and not on where the run stands.
    LessonRun run = *state->run();
    run.completeWait();
    run.confirm();
    run.confirm();
    state->setRun(run);
    state->appendOutcome(fixtureOutcome());
    state->setMaterializedOutcomeCount(1);
    state->setHasSavedEvidence(true);
    state->setDidSave(true);
    state->setPlaybackSpeed(0.75);
    const Uuid runID = state->activeRunID();
    EXPECT_FALSE(controller->reopenLessonStep(fixtureKey, state, "read")) << "an instruction";
    EXPECT_FALSE(controller->reopenLessonStep(fixtureKey, state, "setup")) << "credits no skill";
    EXPECT_FALSE(controller->reopenLessonStep(fixtureKey, state, "done")) << "the result";
    EXPECT_FALSE(controller->reopenLessonStep(fixtureKey, state, "missing"));
    // Reopening goes back within the same run. The run ID, the outcomes, the confirmations and the
    // mark for saved evidence all stay, while didSave is cleared and the speed returns to 1.0. A
    // new run ID would cut the earlier outcomes off from the run they belong to.
    ASSERT_TRUE(controller->reopenLessonStep(fixtureKey, state, "reflect"));
    EXPECT_EQ(state->run()->currentStep()->id, "reflect");
    EXPECT_EQ(state->run()->state(), LessonRunState::presenting);
    EXPECT_EQ(state->run()->confirmedStepIDs(), (std::set<std::string>{"reflect", "setup"}));
    EXPECT_EQ(state->activeRunID(), runID);
    EXPECT_EQ(state->stepOutcomes().size(), 1u);
    EXPECT_TRUE(state->hasSavedEvidence());
    EXPECT_FALSE(state->didSave());
    EXPECT_EQ(state->playbackSpeed(), 1.0);
}

TEST_F(LessonRunActions, OptionalPracticePlaysTheOptionsTrackWithoutATake) {
    auto state = started();
    ASSERT_TRUE(controller->advancePresentedStep(*state, "play"));
    state->setWaitFeedback("Play C");
    EXPECT_FALSE(controller->startOptionalPractice(fixtureKey, state, pack, "read", {}));
    ContentPack withoutTrack = pack;
    // Removes the last track, which is the one the option on "play" needs. The step itself is
    // unchanged, so the refusal comes from the pack and not from the run.
    withoutTrack.tracks.pop_back();
    EXPECT_FALSE(controller->startOptionalPractice(fixtureKey, state, withoutTrack, "play", {}));
    ASSERT_TRUE(controller->startOptionalPractice(fixtureKey, state, pack, "play", {}));
    EXPECT_EQ(state->optionalPracticeTrackID(), "track-2");
    EXPECT_EQ(state->waitFeedback(), "");
    // Optional practice is not recorded as an attempt at the lesson, so it cannot count towards
    // the learner's results.
    EXPECT_TRUE(controller->lessonAttempts().empty());
    // The audio engine may not come up on the machine that runs the tests, so the refusal for a
    // busy engine is checked just when it is running or preparing.
    if (controller->audio().isRunning() || controller->audio().isPreparing()) {
        EXPECT_FALSE(controller->startOptionalPractice(fixtureKey, state, pack, "play", {})) << "engine busy";
    }
    controller->audio().stop(true);
}

// ---------------------------------------------------------------------------------------------
// Checkpoints on disk

class LessonCheckpoints : public LessonCoordinatorTest {
protected:
    // Returns the recovery message recorded for a key, or an empty string if there is none, so
    // tests can compare either case with a plain text.
    std::string issue(const std::string& key = fixtureKey) const {
        const auto& issues = controller->checkpointRecoveryIssues();
        const auto found = issues.find(key);
        return found == issues.end() ? "" : found->second;
    }
};

// The run ID, the selected part and the outcomes come back from the file. The run was attempting
// when the controller closed and returns as interrupted, because a take cannot be resumed in the
// middle. That is not damage, so the lesson is not blocked.
TEST_F(LessonCheckpoints, ARunSurvivesARestart) {
    auto state = started();
    ASSERT_TRUE(controller->advancePresentedStep(*state, "play"));
    state->setSelectedPart(PracticePart::right);
    state->appendOutcome(fixtureOutcome());
    state->setMaterializedOutcomeCount(1);
    const Uuid runID = state->activeRunID();

    restart();
    auto restored = open();
    ASSERT_TRUE(restored->run());
    EXPECT_NE(restored, state);
    EXPECT_EQ(restored->activeRunID(), runID);
    EXPECT_EQ(restored->selectedPart(), PracticePart::right);
    EXPECT_EQ(restored->stepOutcomes().size(), 1u);
    EXPECT_EQ(restored->run()->state(), LessonRunState::interrupted)
        << "a played step restarts with fresh keys";
    EXPECT_EQ(restored->saveStatus(), "Lesson place restored. Restart this step with fresh keys.");
    EXPECT_FALSE(restored->recoveryBlocked());

    const auto status = controller->checkpointStatus(fixtureKey, lesson, fixtureVersion);
    EXPECT_TRUE(status.inProgress);
    EXPECT_FALSE(status.completed || status.needsRecovery);
    EXPECT_TRUE(status.modifiedAt);
}

TEST_F(LessonCheckpoints, ARunLeftOnItsClosingResultReadsAsFinishedFromItsFileAndOnceLoaded) {
    const fs::path file = controller->checkpointURL(fixtureKey);
    auto atResult = fixtureCheckpoint();
    // The fixture lesson has five steps, so index 4 is its last, "done". Step ID, index and
    // confirmed steps are set together because a run whose parts do not agree with the lesson
    // would be reported as needing recovery.
    atResult.run.stepID = "done";
    atResult.run.stepIndex = 4;
    atResult.run.confirmedStepIDs = {"setup", "reflect"};
    auto leftAtResult = atResult; // closed with the workspace's close button
    leftAtResult.run.state = LessonRunState::paused;
    const std::vector<std::pair<InstalledLessonCheckpoint, bool>> cases{
        {fixtureCheckpoint(), false}, {atResult, true}, {leftAtResult, true}};
    for (const auto& [checkpoint, finished] : cases) {
        // A new controller has no loaded state, so the first status must come from the file.
        // Calling open() then loads the run, and the second status comes from the state. Both have
        // to give the same answer for the same run.
        restart();
        writeFile(file, checkpoint.encoded());
        const auto fromFile = controller->checkpointStatus(fixtureKey, lesson, fixtureVersion);
        EXPECT_EQ(fromFile.inProgress, !finished) << *checkpoint.run.stepID;
        EXPECT_EQ(fromFile.completed, finished) << *checkpoint.run.stepID;
        EXPECT_EQ(fromFile.stepIndex, checkpoint.run.stepIndex) << *checkpoint.run.stepID;
        ASSERT_TRUE(open()->run());
        const auto loaded = controller->checkpointStatus(fixtureKey, lesson, fixtureVersion);
        EXPECT_EQ(loaded.inProgress, !finished) << *checkpoint.run.stepID << " once loaded";
        EXPECT_EQ(loaded.completed, finished) << *checkpoint.run.stepID << " once loaded";
        EXPECT_EQ(loaded.stepIndex, checkpoint.run.stepIndex) << *checkpoint.run.stepID << " once loaded";
    }
}

TEST_F(LessonCheckpoints, AStatusReadsItsFileAgainOnlyOnceItHasChanged) {
    const fs::path file = controller->checkpointURL(fixtureKey);
    auto completed = fixtureCheckpoint();
    completed.run.state = LessonRunState::completed;
    // A completed run stands past the last step: it has no step ID, and its index equals the
    // number of steps, which is 5 here.
    completed.run.stepID.reset();
    completed.run.stepIndex = static_cast<std::int64_t>(lesson.steps.size());
    writeFile(file, fixtureCheckpoint().encoded());
    int reads = 0;
    const auto status = [&] {
        // The hook exists only while the status is being read, so opens made by the test's own
        // writes are not counted. It returns 0, which lets the operation go ahead.
        Files::FaultHookScope count([&](FileOperation operation, const fs::path& path) {
            reads += operation == FileOperation::open && path == file ? 1 : 0;
            return 0;
        });
        return controller->checkpointStatus(fixtureKey, lesson, fixtureVersion);
    };
    EXPECT_TRUE(status().inProgress);
    EXPECT_TRUE(status().inProgress);
    EXPECT_EQ(reads, 1); // the dashboard asks at every refresh; the file did not change

    // Replaced by another writer: read again, and its new word counts.
    const auto before = fs::last_write_time(file);
    writeFile(file, completed.encoded());
    // Moves the file time on by a second. Both writes can fall within one tick of the file
    // system's clock, and the replaced file could then look unchanged.
    fs::last_write_time(file, before + std::chrono::seconds(1));
    EXPECT_TRUE(status().completed);
    EXPECT_EQ(reads, 2);
    // A remembered status must not outlive its file: after the removal the answer is the same as
    // for a lesson that was not started.
    fs::remove(file);
    EXPECT_EQ(status(), PracticeSessionController::CheckpointStatus{});
}

TEST_F(LessonCheckpoints, StatusesReadAheadOnAWorkerAreReadAgainOnlyOnceTheirFileChanged) {
    const fs::path file = controller->checkpointURL(fixtureKey);
    writeFile(file, fixtureCheckpoint().encoded());
    int reads = 0;
    // Unlike in the test above, this hook stays for the whole test, because the opens happen on
    // the worker as well as on this thread. The plain int is enough since the worker is joined
    // before the count is read.
    Files::FaultHookScope count([&](FileOperation operation, const fs::path& path) {
        reads += operation == FileOperation::open && path == file ? 1 : 0;
        return 0;
    });
    const auto readAhead = [&] {
        std::shared_ptr<const PracticeSessionController::CheckpointsReadAhead> read;
        std::thread([&] {
            // The worker is given the folder path and returns its own result. The controller takes
            // that result in afterwards, on the calling thread, so the worker does not change the
            // controller's data.
            read = PracticeSessionController::readCheckpointsAhead(controller->supportRoot());
        }).join();
        return read;
    };
    const auto first = readAhead();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reads, 1);
    controller->keepCheckpointsReadAhead(*first);
    EXPECT_TRUE(controller->checkpointStatus(fixtureKey, lesson, fixtureVersion).inProgress);
    EXPECT_EQ(reads, 1); // the first refresh reads nothing on the GUI thread

    // Read ahead, then replaced by a completed run before the refresh: the new run counts.
    const auto stale = readAhead();
    auto completed = fixtureCheckpoint();
    completed.run.state = LessonRunState::completed;
    completed.run.stepID.reset();
    completed.run.stepIndex = static_cast<std::int64_t>(lesson.steps.size());
    const auto before = fs::last_write_time(file);
    writeFile(file, completed.encoded());
    fs::last_write_time(file, before + std::chrono::seconds(1));
    controller->keepCheckpointsReadAhead(*stale);
    EXPECT_TRUE(controller->checkpointStatus(fixtureKey, lesson, fixtureVersion).completed);
    // The three opens are the first read ahead, the second read ahead, and the one read by the
    // status call after the file had changed.
    EXPECT_EQ(reads, 3);
}

TEST_F(LessonCheckpoints, AFailedWriteKeepsTheFileAndSaysSo) {
    auto state = started();
    const std::string before = onDisk(controller->checkpointURL(fixtureKey));
    {
        Files::FaultHookScope fault([](FileOperation operation, const fs::path&) {
            return operation == FileOperation::write ? EIO : 0;
        });
        state->setSelectedPart(PracticePart::left);
        // The writes are settled while the fault is still in place. Otherwise the write might run
        // after the hook is gone and succeed.
        controller->settleCheckpointWrites();
    }
    // The failure is reported back through the event loop, so the status appears only after events
    // have been processed.
    runEventsUntil([&] { return state->saveStatus().has_value(); });
    // The sentence, then what failed, and where.
    EXPECT_EQ(state->saveStatus(), "Could not save this lesson's place. Saved learning results are separate. "
                                   "The file \"" +
                                       controller->checkpointURL(fixtureKey).string() +
                                       "\" could not be saved. (Input/output error)");
    EXPECT_EQ(onDisk(controller->checkpointURL(fixtureKey)), before);

    // A document that cannot be encoded is not written either, and the file is not deleted.
    state->setPlaybackSpeed(std::numeric_limits<double>::quiet_NaN());
    // JSON has no way to write NaN, so the encoding fails before the file is touched and the
    // earlier bytes remain.
    EXPECT_EQ(onDisk(controller->checkpointURL(fixtureKey)), before);
    state->setSaveStatus(std::nullopt);
    state->setPlaybackSpeed(1.0); // the next change tries again
    // The left part was set while writing failed. It reaches the disk with the next successful
    // write because a checkpoint is made from the whole state and not from the last change alone.
    // That write also leaves no failure message behind.
    EXPECT_EQ(stored()->selectedPart, PracticePart::left);
    EXPECT_FALSE(state->saveStatus());
}

TEST_F(LessonCheckpoints, AQuitRightAfterAChangeStillLeavesTheChangeOnDisk) {
    auto state = started();
    // Settles the writes of the start first, so the two changes below are the ones still
    // outstanding when the controller closes.
    controller->settleCheckpointWrites();
    state->setSelectedPart(PracticePart::left);
    state->setPlaybackSpeed(0.5);
    restart(); // before any answer of the writes has come back
    const auto saved = stored();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->selectedPart, PracticePart::left);
    EXPECT_EQ(saved->playbackSpeed, 0.5);
}

// A legacy key has no version part, so the version stored inside the file decides whether it
// belongs to this lesson. Once restored, the run goes on being saved under the legacy name. A
// second file under the new name would leave two checkpoints for one run.
TEST_F(LessonCheckpoints, ALegacyFileOfTheSameVersionIsRestoredAndKeptInUse) {
    const std::string legacyKey = "a.b:intro";
    auto checkpoint = fixtureCheckpoint(legacyKey);
    writeFile(controller->checkpointURL(legacyKey), checkpoint.encoded());
    EXPECT_TRUE(controller->checkpointStatus(fixtureKey, lesson, fixtureVersion).inProgress);

    auto state = open();
    ASSERT_TRUE(state->run());
    EXPECT_EQ(state->activeRunID(), checkpoint.activeRunID);
    state->setPlaybackSpeed(0.5);
    const auto rewritten = InstalledLessonCheckpoint::decode(onDisk(controller->checkpointURL(legacyKey)));
    EXPECT_FALSE(fs::exists(controller->checkpointURL(fixtureKey)));
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(rewritten->key, legacyKey);
    EXPECT_EQ(rewritten->playbackSpeed, 0.5);
}

TEST_F(LessonCheckpoints, ALegacyFileOfAnotherVersionIsLeftAlone) {
    const std::string legacyKey = "a.b:intro";
    // Same legacy name, but the version inside is 0.9.0 while the lesson is at the fixture's
    // version. The file is therefore neither restored nor treated as damage, and the new run is
    // written beside it under the full key.
    const std::string bytes = fixtureCheckpoint(legacyKey, "0.9.0").encoded();
    writeFile(controller->checkpointURL(legacyKey), bytes);
    auto state = open();
    EXPECT_FALSE(state->run());
    EXPECT_FALSE(state->recoveryBlocked());
    EXPECT_EQ(controller->checkpointStatus(fixtureKey, lesson, fixtureVersion),
              PracticeSessionController::CheckpointStatus{});
    ASSERT_TRUE(controller->startNewLessonRun(fixtureKey, state, lesson, pack, true));
    EXPECT_TRUE(stored());
    EXPECT_EQ(onDisk(controller->checkpointURL(legacyKey)), bytes);
}

TEST_F(LessonCheckpoints, AnUnrestorableFileBlocksTheLessonUntilItIsArchived) {
    auto wrongVersion = fixtureCheckpoint();
    // The key still names the current version while the content says 0.9.0. A legacy file with
    // that difference is ignored, but here the file stands in this lesson's own place, so it
    // blocks the lesson.
    wrongVersion.packVersion = "0.9.0";
    const std::string undecodable = "This lesson's checkpoint cannot be decoded. It is preserved for "
                                    "recovery; show it in file manager before "
                                    "changing content.";
    const std::vector<std::tuple<std::string, std::function<void(const fs::path&)>, std::string>> cases = {
        {"other version", [&](const fs::path& f) { writeFile(f, wrongVersion.encoded()); },
         "This saved run belongs to pack version 0.9.0. Reactivate that version in Content library to "
         "recover it. "
         "The checkpoint is preserved."},
        {"zero bytes", [](const fs::path& f) { writeFile(f, ""); }, undecodable},
        {"not JSON", [](const fs::path& f) { writeFile(f, "garbage"); }, undecodable},
        {"unreadable", [](const fs::path& f) { fs::create_directories(f / "inner"); },
         "This lesson's checkpoint cannot be read. It remains on disk for recovery; library replacement is "
         "blocked."},
    };
    for (const auto& [name, make, message] : cases) {
        restart();
        fs::remove_all(root / "SessionCheckpoints");
        // Asked for again in each pass, because restart() has replaced the controller.
        const fs::path file = controller->checkpointURL(fixtureKey);
        make(file);
        const auto statusBefore = controller->checkpointStatus(fixtureKey, lesson, fixtureVersion);
        EXPECT_TRUE(statusBefore.needsRecovery) << name;

        auto state = open();
        EXPECT_TRUE(state->recoveryBlocked()) << name;
        EXPECT_EQ(state->saveStatus(), message) << name;
        EXPECT_EQ(issue(), message) << name;
        EXPECT_TRUE(controller->checkpointStatus(fixtureKey, lesson, fixtureVersion).needsRecovery) << name;
        // The other-version file can be decoded and lists no unsaved work, so this check is waived
        // for it. The remaining files cannot be read, and since nobody can tell what they hold,
        // they count as unsaved work.
        EXPECT_TRUE(controller->hasCheckpointWithUnsavedWork() || name == "other version") << name;

        // Nothing overwrites the file while it waits for recovery.
        const bool isFile = fs::is_regular_file(file);
        const std::string bytes = isFile ? fileText(file) : "";
        state->setPlaybackSpeed(0.75);
        EXPECT_FALSE(controller->startNewLessonRun(fixtureKey, state, lesson, pack, true)) << name;
        EXPECT_EQ(isFile ? onDisk(file) : "", bytes) << name;

        const fs::path archived = controller->archiveCheckpoint(fixtureKey);
        EXPECT_EQ(archived.parent_path(), root / "ArchivedCheckpoints") << name;
        EXPECT_FALSE(fs::exists(file)) << name;
        EXPECT_FALSE(state->recoveryBlocked()) << name;
        EXPECT_EQ(state->saveStatus(),
                  "The unreadable run was archived. You can start this lesson again; its original file is "
                  "preserved.")
            << name;
        EXPECT_EQ(issue(), "") << name;
        // The first call has moved the file and lifted the block, so a second one has nothing to
        // archive and throws instead of reporting success.
        EXPECT_THROW(controller->archiveCheckpoint(fixtureKey), FileError) << name;

        ASSERT_TRUE(controller->startNewLessonRun(fixtureKey, state, lesson, pack, true)) << name;
        EXPECT_TRUE(stored()) << name << ": a new file at the same place";
    }
    EXPECT_THROW(controller->archiveCheckpoint("a.b:never@1.0.0"), FileError);
}

TEST_F(LessonCheckpoints, ANamedFileRemovedBeforeItIsArchivedCountsAsDealtWith) {
    // The card suggests the file manager, where the learner may delete the file rather than come
    // back to archive it: the archive then finds nothing, which lifts the block as archiving would.
    for (const bool own : {false, true}) {
        const std::string name = own ? "the lesson's own run" : "a stray file";
        restart();
        fs::remove_all(root / "SessionCheckpoints");
        fs::remove_all(root / "ArchivedCheckpoints");
        // The two places are tracked differently. A damaged file under the lesson's own name
        // blocks the state when it is opened, while a stray one is recorded as the damaged
        // checkpoint by the refused start. The archive call must settle both.
        const fs::path file =
            own ? controller->checkpointURL(fixtureKey) : root / "SessionCheckpoints" / "ghost.json";
        writeFile(file, "{");
        auto state = open();
        EXPECT_FALSE(controller->startNewLessonRun(fixtureKey, state, lesson, pack, true)) << name;
        EXPECT_EQ(state->recoveryBlocked(), own) << name;
        EXPECT_EQ(controller->damagedCheckpoint().has_value(), !own) << name;

        fs::remove(file);
        fs::path archived;
        ASSERT_NO_THROW(archived = controller->archiveCheckpoint(fixtureKey)) << name;
        EXPECT_TRUE(archived.empty()) << name;
        // is_empty throws if the folder does not exist, so this also shows that the archive folder
        // was created although nothing was moved into it.
        EXPECT_TRUE(fs::is_empty(root / "ArchivedCheckpoints")) << name;
        EXPECT_FALSE(controller->damagedCheckpoint()) << name;
        EXPECT_FALSE(state->recoveryBlocked()) << name;
        EXPECT_EQ(issue(), "") << name;
        EXPECT_FALSE(state->saveStatus()) << name << ": nothing was archived to speak of";
        EXPECT_TRUE(controller->startNewLessonRun(fixtureKey, state, lesson, pack, true)) << name;
        EXPECT_THROW(controller->archiveCheckpoint(fixtureKey), FileError)
            << name << ": nothing named any more";
    }
}

TEST_F(LessonCheckpoints, StatusComesFromTheLoadedStateOrFromTheFile) {
    using Status = PracticeSessionController::CheckpointStatus;
    EXPECT_EQ(controller->checkpointStatus(fixtureKey, lesson, fixtureVersion), Status{}) << "no file";

    auto completed = fixtureCheckpoint();
    // The values are given by position: no step ID, index 5 for the five steps of the lesson, the
    // completed state, and the two confirmed steps last.
    completed.run = {std::nullopt, 5, LessonRunState::completed, 0, std::nullopt, {"setup", "reflect"}};
    auto otherKeyInside = fixtureCheckpoint(otherKey);
    auto misplaced = fixtureCheckpoint();
    // Changes the step ID and leaves the index as it was, so the two no longer name the same step.
    // That can be noticed only with the lesson at hand, which is why the later check without a
    // lesson does not ask for recovery.
    misplaced.run.stepID = "play";
    struct Case {
        std::string name;
        std::string bytes;
        bool inProgress, completed, needsRecovery;
    };
    const std::vector<Case> cases = {
        {"in progress", fixtureCheckpoint().encoded(), true, false, false},
        {"completed", completed.encoded(), false, true, false},
        {"another key inside", otherKeyInside.encoded(), false, false, true},
        {"run does not fit the lesson", misplaced.encoded(), false, false, true},
        {"undecodable", "[]", false, false, true},
    };
    for (const auto& c : cases) {
        writeFile(controller->checkpointURL(fixtureKey), c.bytes);
        const Status status = controller->checkpointStatus(fixtureKey, lesson, fixtureVersion);
        EXPECT_EQ(status.inProgress, c.inProgress) << c.name;
        EXPECT_EQ(status.completed, c.completed) << c.name;
        EXPECT_EQ(status.needsRecovery, c.needsRecovery) << c.name;
        EXPECT_TRUE(status.modifiedAt) << c.name;
    }
    writeFile(controller->checkpointURL(fixtureKey), misplaced.encoded());
    EXPECT_FALSE(controller->checkpointStatus(fixtureKey, std::nullopt, fixtureVersion).needsRecovery)
        << "without the lesson the run is not checked";

    fs::remove(controller->checkpointURL(fixtureKey));
    auto state = open();
    EXPECT_EQ(controller->checkpointStatus(fixtureKey, lesson, fixtureVersion), Status{});
    // Takes the write callback out of the state, so setRun below does not create a file. The
    // status then has to come from the loaded run alone, and with no file there is no modification
    // time.
    state->takeCheckpointChanged(); // a loaded lesson whose file is gone
    state->setRun(runIn(lesson, "attempting"));
    const Status loaded = controller->checkpointStatus(fixtureKey, lesson, fixtureVersion);
    EXPECT_TRUE(loaded.inProgress);
    EXPECT_FALSE(loaded.modifiedAt);
}

TEST_F(LessonCheckpoints, AStateAskedForWithoutItsLessonKeepsItsFileUntilTheLessonIsKnown) {
    const std::string bytes = fixtureCheckpoint().encoded();
    writeFile(controller->checkpointURL(fixtureKey), bytes);
    // Without the lesson the run in the file cannot be checked, so the state is handed out empty
    // but not blocked. Until the lesson is known its changes are not written, as the empty state
    // would otherwise replace the saved run.
    auto state = controller->lessonState(fixtureKey, std::nullopt, fixtureVersion);
    EXPECT_FALSE(state->recoveryBlocked());
    EXPECT_TRUE(controller->checkpointStatus(fixtureKey, lesson, fixtureVersion).inProgress);
    state->setPlaybackSpeed(0.5);
    EXPECT_EQ(onDisk(controller->checkpointURL(fixtureKey)), bytes);

    // The same state object is completed once the lesson is given. The file wins over what was set
    // in the meantime: the speed goes from 0.5 to the stored 0.75, and from then on changes are
    // written again.
    EXPECT_EQ(open(), state);
    ASSERT_TRUE(state->run());
    EXPECT_EQ(state->playbackSpeed(), 0.75) << "restored from the file";
    state->setPlaybackSpeed(1.0);
    EXPECT_EQ(stored()->playbackSpeed, 1.0);
}

TEST_F(LessonCheckpoints, ASavedRunInAnotherInstalledVersionIsFoundNewestNameFirst) {
    const fs::path libraryRoot = root / "Library";
    ContentPackLibrary library(libraryRoot, A50RuntimeCompatibility::appVersion(),
                               A50RuntimeCompatibility::supportedCapabilities());
    // Puts a pack straight into the library folder under its ID and version. With withLesson false
    // the pack holds a lesson of another name, which stands for a version in which this lesson
    // does not exist.
    const auto install = [&](const std::string& version, bool withLesson) {
        PackBuilder builder;
        builder.pack.manifest.id = fixturePackID;
        builder.pack.manifest.version = version;
        builder.add(skill("skill.play"));
        builder.add(::tonemoor::lesson(withLesson ? "intro" : "elsewhere", {"skill.play"}, {step("read")}));
        writeFile(libraryRoot / fixturePackID / version / "pack.json", encodeJson(builder.pack));
    };
    // The installed lesson has a single step, so a run under way stands on "read" at index 0 and a
    // completed one has no step and index 1.
    const auto saveRun = [&](const std::string& version, LessonRunState runState) {
        const std::string key = PracticeSessionController::lessonKey(fixturePackID, fixtureLessonID, version);
        auto checkpoint = fixtureCheckpoint(key, version);
        checkpoint.run = {"read", 0, runState, 0, std::nullopt, {}};
        if (runState == LessonRunState::completed)
            checkpoint.run = {std::nullopt, 1, runState, 0, std::nullopt, {}};
        writeFile(controller->checkpointURL(key), checkpoint.encoded());
    };
    // Returns the key and version of the run found for a lesson whose current version is given, or
    // nothing.
    const auto found = [&](const std::string& current) {
        return controller->checkpointInOtherVersion(library, fixturePackID, fixtureLessonID, current);
    };

    install("1.9.0", true);
    install("1.10.0", true);
    install("1.11.0", false);
    install("2.0.0", true);
    EXPECT_FALSE(found("2.0.0")) << "no saved runs";
    saveRun("1.9.0", LessonRunState::presenting);
    saveRun("1.10.0", LessonRunState::presenting);
    saveRun("1.11.0", LessonRunState::presenting); // its pack has no such lesson
    // Versions are taken in the order of their names, last first.
    EXPECT_EQ(found("2.0.0"), (std::pair<std::string, std::string>{"a.b:intro@1.9.0", "1.9.0"}));
    // Names are compared as text, so "1.9.0" comes before "1.11.0" and "1.10.0" when read from the
    // last. Here 1.9.0 is the current version and is left out, 2.0.0 has no run and 1.11.0 lacks
    // the lesson, which leaves 1.10.0.
    EXPECT_EQ(found("1.9.0"), (std::pair<std::string, std::string>{"a.b:intro@1.10.0", "1.10.0"}));
    // A completed run is nothing to return to, so 1.9.0 is now passed over and the search goes on
    // to 1.10.0.
    saveRun("1.9.0", LessonRunState::completed);
    EXPECT_EQ(found("2.0.0"), (std::pair<std::string, std::string>{"a.b:intro@1.10.0", "1.10.0"}));
    writeFile(controller->checkpointURL("a.b:intro@1.10.0"), "damaged");
    EXPECT_EQ(found("2.0.0"), (std::pair<std::string, std::string>{"a.b:intro@1.10.0", "1.10.0"}))
        << "a run that needs recovery counts";
    // With 1.10.0 as the current version its own damaged file does not count, 1.9.0 is completed,
    // 1.11.0 lacks the lesson and 2.0.0 has no run, so nothing is found.
    EXPECT_FALSE(found("1.10.0"));
    EXPECT_FALSE(controller->checkpointInOtherVersion(library, "a.none", fixtureLessonID, "1.0.0"));
}

} // namespace
} // namespace tonemoor
