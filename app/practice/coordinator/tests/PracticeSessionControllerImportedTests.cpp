/*
 * Drives a PracticeSessionController through wait mode, timed takes, rehearsals, previews and
 * curated sheets, and checks which results reach a piece's stored history. Keys enter through a
 * simulated MIDI backend and reach the controller by posted events, while results are read back
 * from the library on disk. One manual clock serves the audio, the MIDI service and the tests, so
 * practice moves on when a test advances it. A timed result needs its attempt registered before it
 * is recorded, and results wait in a queue until markLibraryReady is called. Tests that play keys
 * call connectKeyboard first.
 */
#include "app/practice/coordinator/ImportedPracticeResults.h"
#include "app/practice/coordinator/ImportedWaitMode.h"
#include "app/practice/coordinator/PracticeRequests.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/coordinator/tests/ImportedFixtures.h"
#include "app/practice/coordinator/tests/RepertoireFixtures.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/CuratedFixtures.h"
#include "core/libraries/tests/LibraryFixtures.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tonemoor {
namespace {

using namespace testing;
namespace fs = std::filesystem;
namespace Results = ImportedPracticeResults;
using PSC = PracticeSessionController;

// A coordinator on a temporary support root with one imported piece in its library, the
// offline audio output and a simulated A50.
class ImportedPracticeTest : public ::testing::Test {
protected:
    // The output's first frame time is set before the output is moved into the controller, since
    // the fixture keeps no pointer to it. The library is deliberately not marked ready here: tests
    // call markLibraryReady themselves, so they can also check what happens before it.
    ImportedPracticeTest() {
        auto offline = std::make_unique<OfflineOutput>();
        offline->setFirstFrameHostTime(clock.hostTime());
        controller = std::make_unique<PSC>(clock, std::move(offline), root());
        const CuratedMusicPiece piece = curatedPiece("tune");
        const SMFBytes bytes = midiOf(piece.track);
        fileID = library().importFile(bytes, "tune.mid", clock.now()).id;
    }

    fs::path root() const { return fs::path(folder.path().toStdString()); }
    // Opens the library folder anew at each call, so checks read the stored records and not the
    // controller's own state.
    ImportedMIDILibrary library() const { return ImportedMIDILibrary(root() / "ImportedMIDI"); }
    // A piece that was never practised has no result list at all. It is read as an empty one, so
    // tests can check the size in either case.
    std::vector<ImportedPracticeResult> storedResults() const {
        return library().metadata(fileID).practiceResults.value_or(std::vector<ImportedPracticeResult>{});
    }
    ImportedPracticeContext context() const { return practiceContext(fileID); }

    void connectKeyboard() {
        // The A50 is listed as a source before the service is built, and the service is then
        // attached to the controller. The play helpers use the service pointer, so they must not
        // run before this.
        backend.setSources({MidiSourceInfo{1, "PSS-A50:PSS-A50 MIDI 1", "PSS-A50 MIDI 1", true,
                                           "Yamaha Corporation", std::nullopt}});
        service = std::make_unique<MIDIService>(LocalSettingsStore{&defaults}, backend, clock);
        controller->attachMIDI(*service);
    }

    // Presses and releases each key on the A50, one batch per message.
    void play(const std::vector<std::uint8_t>& pitches) {
        // 0x90 is a MIDI note-on and 0x80 a note-off, both on the first channel. The clock moves
        // 100 ms after each message, so one key takes 200 ms and five keys take a second. These
        // keys have no fixed place in a beat, which suits wait mode but not a timed take.
        for (std::uint8_t pitch : pitches)
            for (std::uint8_t status : {0x90, 0x80}) {
                ASSERT_TRUE(backend.deliver(1, {{clock.hostTime(), {status, pitch, 90}}}));
                // Waiting for an empty task on the input thread lets the delivered batch be
                // handled there first. sendPostedEvents then runs what was posted to this thread.
                // Without both steps the checks that follow would race with the key.
                service->runOnInputThread([] {}).wait();
                QCoreApplication::sendPostedEvents();
                clock.advance(std::chrono::milliseconds(100));
            }
    }

    // One key on the A50 at `at`, delivered once the clock stands there; the coordinator's
    // timer ticks the engine on the way.
    void keyAt(bool down, std::uint8_t pitch, HostTime at) {
        // The clock must reach the key's time before the key is delivered, because the timer ticks
        // that happen on the way bring the engine up to that moment. Calls therefore have to come
        // in time order.
        clock.advanceTo(at);
        ASSERT_TRUE(backend.deliver(1, {{at, {static_cast<std::uint8_t>(down ? 0x90 : 0x80), pitch, 90}}}));
        service->runOnInputThread([] {}).wait();
        QCoreApplication::sendPostedEvents();
    }

    // Each pitch on its beat of a 120 bpm take, held for half a beat, from `firstBeat` on.
    void playInTime(const std::vector<std::uint8_t>& pitches, double firstBeat = 0) {
        // Needs a take that has started, since the beat zero time is dereferenced unchecked. Times
        // are in nanoseconds and a beat at 120 bpm is 0.5e9 of them: the third pitch, on beat 2,
        // goes down 1.0 s after beat zero and up at 1.25 s.
        const HostTime beatZero = *controller->audio().beatZeroHostTime();
        double beat = firstBeat;
        for (std::uint8_t pitch : pitches) {
            keyAt(true, pitch, beatZero + static_cast<HostTime>(beat * 0.5e9));
            keyAt(false, pitch, beatZero + static_cast<HostTime>((beat + 0.5) * 0.5e9));
            beat += 1;
        }
    }

    // The imported piece holds practice and its screen has focus, in Learn mode.
    void startWaitMode(const TrackDefinition& track) {
        controller->focusImport(PSC::importKey);
        // The last argument asks for a restart. With false a passage that is already running is
        // kept, so tests that loop call startImportWait again with true to begin afresh.
        controller->startImportWait(track, context(), false);
    }

    // Members are destroyed in reverse order. The service goes before the backend and the
    // preference store it was built on, and the controller goes before the clock it refers to.
    QTemporaryDir folder;
    ManualClock clock{5'000'000'000};
    std::unique_ptr<PSC> controller;
    std::string fileID;
    InMemoryPreferenceStore defaults;
    SimulatedMidiBackend backend;
    std::unique_ptr<MIDIService> service;
};

// ---- Wait mode

TEST_F(ImportedPracticeTest, KeysFromTheA50FinishAWaitPassageIntoThePiecesHistory) {
    controller->markLibraryReady();
    connectKeyboard();
    startWaitMode(melodyTrack({60, 62, 64, 65}));
    EXPECT_EQ(controller->importWaitMessage(), ImportedWaitMode::ready);
    EXPECT_EQ(controller->importResultStatus(fileID, true), std::nullopt);

    // 61 and 63 are the wrong keys, while 60, 62 and 64 find three of the four targets. 63 comes
    // last, so the message still speaks of a wrong key, and with 65 missing nothing is stored yet.
    play({61, 60, 62, 64, 63});
    EXPECT_EQ(controller->importWaitWrongAttacks(), 2);
    EXPECT_EQ(controller->importWaitMessage(), ImportedWaitMode::wrongKey);
    EXPECT_TRUE(storedResults().empty());

    // Taken before the last key because play moves the clock only after it has delivered a
    // message. The passage is completed at exactly this instant, which recordedAt must equal.
    const Instant finishedAt = clock.now();
    play({65});
    EXPECT_EQ(controller->importWaitMessage(), ImportedWaitMode::allFound);
    ASSERT_TRUE(controller->importWaitSession());
    EXPECT_TRUE(controller->importWaitSession()->isComplete()) << "the finished passage stays on screen";
    const std::vector<ImportedPracticeResult> stored = storedResults();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].id.ends_with("-wait"));
    EXPECT_EQ(stored[0].matchedNotes, 4);
    EXPECT_EQ(stored[0].targetNotes, 4);
    EXPECT_EQ(stored[0].extraAttacks, 2);
    EXPECT_TRUE(stored[0].passed);
    EXPECT_EQ(stored[0].mode, AssessmentMode::learn);
    EXPECT_EQ(stored[0].timed, false);
    EXPECT_EQ(stored[0].recordedAt, finishedAt);
    EXPECT_TRUE(controller->pendingImportSaves().empty());
    EXPECT_FALSE(fs::exists(root() / PSC::retryQueueFileName));
    EXPECT_EQ(controller->importResultRevision(), 1);
    EXPECT_EQ(controller->importResultStatus(fileID, true), Results::saved);
    // The status belongs to one file: another file's id gets none, even straight after a save.
    EXPECT_EQ(controller->importResultStatus(std::string(64, 'c'), true), std::nullopt);

    // The same passage found complete again is not recorded twice.
    controller->recordImportWaitResult(*controller->importWaitSession());
    // A key played after the passage is complete must not finish it a second time, so the stored
    // count and the revision stay at 1.
    play({60});
    EXPECT_EQ(storedResults().size(), 1u);
    EXPECT_EQ(controller->importResultRevision(), 1);
    EXPECT_TRUE(controller->pendingImportSaves().empty());
}

TEST_F(ImportedPracticeTest, WaitModeHearsKeysOnlyWhileTheImportedPieceHoldsPracticeQuietly) {
    controller->markLibraryReady();
    connectKeyboard();
    const TrackDefinition track = melodyTrack({60, 62});
    const std::vector<std::pair<std::string, std::function<void()>>> situations = {
        {"another piece holds practice",
         [&] { controller->previewPiece(track, "elsewhere", root(), std::nullopt); }},
        {"the screen lost focus", [&] { controller->stopPractice(); }},
        {"the computer plays",
         [&] { controller->audio().start(track, std::nullopt, true, false, false, {}, 1.0, 0); }},
        {"the A50 went away", [&] { controller->interruptImportWait(); }},
    };
    for (const auto& [name, leave] : situations) {
        startWaitMode(track);
        // The situation before may have left a passage behind. The restart throws it away, so each
        // row begins with no wrong keys and no targets found.
        controller->startImportWait(track, context(), true);
        leave();
        // If the keys were heard, 61 would count as a wrong attack and 60 and 62 would complete
        // the passage. A count of 0 and an empty history together show that none of them got
        // through.
        play({61, 60, 62});
        EXPECT_EQ(controller->importWaitWrongAttacks(), 0) << name;
        EXPECT_TRUE(storedResults().empty()) << name;
    }
    // The interruption is the last row of the table, so its message is the one still standing, and
    // the keys played after it have not replaced it.
    EXPECT_EQ(controller->importWaitMessage(), "A50 disconnected. Reconnect it and restart these targets.");
}

TEST_F(ImportedPracticeTest, AWaitResultWaitsInTheRetryQueueUntilTheLibraryIsReady) {
    connectKeyboard();
    startWaitMode(melodyTrack({60}));
    play({60});
    // The finished passage is queued in memory and also written to the retry file, so it does not
    // depend on this controller staying alive.
    ASSERT_EQ(controller->pendingImportSaves().size(), 1u);
    EXPECT_TRUE(fs::exists(root() / PSC::retryQueueFileName));
    EXPECT_EQ(controller->importResultStatus(fileID, true), Results::notSavedYet);
    EXPECT_TRUE(storedResults().empty());

    // Marking the library ready is enough to send the queued result on. The test asks for no
    // retry, and the status goes from not saved yet to saved.
    controller->markLibraryReady();
    EXPECT_EQ(storedResults().size(), 1u);
    EXPECT_EQ(controller->importResultStatus(fileID, true), Results::saved);
}

// Whoever watches the passage may end it, or start another, when it completes: the finished
// passage is then no longer the one to record.
TEST_F(ImportedPracticeTest, AListenerThatEndsTheFinishedPassageLeavesNothingToRecord) {
    controller->markLibraryReady();
    connectKeyboard();
    const std::vector<std::pair<const char*, std::function<void()>>> listeners = {
        {"interrupted", [&] { controller->interruptImportWait(); }},
        {"restarted on a selection without targets",
         [&] { controller->startImportWait(melodyTrack({}), context(), true); }},
    };
    for (const auto& [name, listener] : listeners) {
        const std::function<void()>& end = listener; // a lambda below may not capture a binding
        startWaitMode(melodyTrack({60, 62}));
        controller->startImportWait(melodyTrack({60, 62}), context(), true);
        bool ended = false;
        const auto connection = QObject::connect(controller.get(), &PSC::importWaitSessionChanged, [&] {
            if (!ended && controller->importWaitSession() && controller->importWaitSession()->isComplete()) {
                // Set before the call because end() changes the session itself and can raise the
                // same signal again. The flag keeps the listener from calling itself.
                ended = true;
                end();
            }
        });
        play({60, 62});
        // The connected lambda refers to ended and end, which belong to this round of the loop. It
        // must be disconnected before they go out of scope, or a later signal would use dead
        // variables.
        QObject::disconnect(connection);
        EXPECT_TRUE(ended) << name;
        EXPECT_EQ(controller->importResultStatus(fileID, true), std::nullopt) << name;
        EXPECT_TRUE(storedResults().empty()) << name;
        EXPECT_TRUE(controller->pendingImportSaves().empty()) << name;
    }
}

TEST_F(ImportedPracticeTest, StartingAgainKeepsARunningPassageUnlessRestarted) {
    connectKeyboard();
    const TrackDefinition track = melodyTrack({60, 62});
    startWaitMode(track);
    // 61 counts as one wrong attack and 60 completes the first of two groups. Starting without a
    // restart must keep both numbers at 1, and the restart below puts both back to 0.
    play({61, 60});
    controller->startImportWait(track, context(), false);
    EXPECT_EQ(controller->importWaitWrongAttacks(), 1);
    EXPECT_EQ(controller->importWaitSession()->completedGroups, 1);

    controller->startImportWait(track, context(), true);
    EXPECT_EQ(controller->importWaitWrongAttacks(), 0);
    EXPECT_EQ(controller->importWaitSession()->completedGroups, 0);
}

// ---- Timed takes and loop passes

AssessmentProfileDefinition timing() {
    AssessmentProfileDefinition profile;
    profile.id = "imported";
    profile.mode = AssessmentMode::practice;
    // At 120 bpm a quarter of a beat is 125 ms. The pass mark of 0.75 on the next line means that
    // three notes of four are just enough, a limit the tests below play on.
    profile.onsetToleranceBeats = 0.25;
    profile.passAccuracy = 0.75;
    profile.minimumTempoBPM = 40;
    profile.maximumTempoBPM = 200;
    return profile;
}

class TimedTakeTest : public ImportedPracticeTest {
protected:
    // A scored take of four notes at speed 1 on the imported piece's screen, registered as the
    // screen does once the take has started; returns its attempt.
    Uuid startTake(bool loop) {
        controller->markLibraryReady();
        connectKeyboard();
        controller->focusImport(PSC::importKey);
        controller->audio().start(melodyTrack({60, 62, 64, 65}), timing(), true, false, loop, {}, 1.0, 0);
        EXPECT_TRUE(controller->audio().isRunning()) << controller->audio().status();
        ImportedPracticeContext take = context();
        // The context has to carry the speed given to start() above, because the stored result
        // takes its speed from what was registered.
        take.speed = 1.0;
        // Without an attempt id the registration applies to the engine's current attempt, so it
        // has to come after start(). A test that generates its own id passes it as the second
        // argument.
        controller->registerImportAttempt(take);
        return controller->audio().currentAttemptID();
    }
};

TEST_F(TimedTakeTest, KeysOfATimedTakeBecomeAResultInThePiecesHistory) {
    const Uuid attempt = startTake(false);

    // 61 is played where 64 was due. That leaves three matched notes, one missed and one extra
    // attack, and 3 of 4 is 0.75, which just passes.
    playInTime({60, 62, 61, 65});
    EXPECT_EQ(controller->importResultStatus(fileID, false), std::nullopt) << "not judged yet";
    // Moving the clock beyond the end lets the engine finish the take and have it judged. Before
    // this the take has no result, whatever keys were played.
    clock.advanceTo(*controller->audio().endHostTime() + 200'000'000);

    ASSERT_FALSE(controller->audio().isRunning());
    const std::vector<ImportedPracticeResult> stored = storedResults();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, attempt.text() + "-assessment");
    EXPECT_EQ(stored[0].matchedNotes, 3);
    EXPECT_EQ(stored[0].targetNotes, 4);
    EXPECT_EQ(stored[0].extraAttacks, 1);
    EXPECT_TRUE(stored[0].passed);
    EXPECT_EQ(stored[0].timed, true);
    EXPECT_EQ(stored[0].completed, true);
    EXPECT_EQ(stored[0].mode, AssessmentMode::practice);
    EXPECT_EQ(stored[0].speed, 1.0);
    EXPECT_EQ(stored[0].assistanceReasons, std::nullopt);
    EXPECT_EQ(controller->importResultStatus(fileID, false), Results::saved);
    EXPECT_EQ(controller->importResultRevision(), 1);
}

TEST_F(TimedTakeTest, EachPassOfALoopedPassageIsStoredOnce) {
    const Uuid attempt = startTake(true);

    // The first four keys are the whole passage, so pass 0 succeeds. In the second four only 60
    // fits, one note of four, and pass 1 fails.
    playInTime({60, 62, 64, 65, 60, 61, 61, 61});
    // Eight beats at 120 bpm last 4.0 s, so at 4.3 s two passes are over and the third has begun.
    // Stopping there leaves the third without a result, hence two ids, ending in -0 and -1.
    clock.advanceTo(*controller->audio().beatZeroHostTime() + 4'300'000'000);
    controller->stopPractice();

    std::vector<std::pair<std::string, bool>> stored;
    for (const ImportedPracticeResult& result : storedResults())
        stored.emplace_back(result.id, result.passed);
    std::ranges::sort(stored);
    EXPECT_EQ(stored, (std::vector<std::pair<std::string, bool>>{{attempt.text() + "-0", true},
                                                                 {attempt.text() + "-1", false}}));
    EXPECT_EQ(controller->importResultRevision(), 2);
    EXPECT_TRUE(controller->pendingImportSaves().empty()) << "passes published again are skipped";
}

TEST_F(ImportedPracticeTest, AnAssistedContinuationIsStoredInTheBarsOfTheRegisteredRange) {
    // Four bars at 240 bpm, a beat every 0.25 s; a panel change at beat 6 is announced at beat 4.
    TrackDefinition track = melodyTrack({60});
    track.tempoMap = {{0, 240}};
    // This late note and the section from 0 to 16 stretch the passage over four bars, so music
    // remains to be played after the panel change at beat 6.
    track.notes.push_back(note("last", 62, 15.5, 0.5, std::nullopt));
    track.sections = {{"whole", 0, 16}};
    A50PanelAction change;
    change.id = "change";
    change.controlID = "voice";
    change.beat = 6;
    change.leadBeats = 2;
    change.targetValue = "Piano";
    track.panelActions = {change};

    controller->markLibraryReady();
    controller->focusImport(PSC::importKey);
    controller->audio().start(track, timing(), true, false, false, {}, 1.0, 0);
    ImportedPracticeContext passage = context();
    passage.startBar = 5;
    controller->registerImportAttempt(passage);
    clock.advanceTo(*controller->audio().beatZeroHostTime() + 1'000'000'000);
    ASSERT_TRUE(controller->audio().pendingPanelAction());
    controller->audio().confirmPanelAction(*controller->audio().pendingPanelAction());
    // Confirming the panel action gives the engine a new attempt id. The test registered only the
    // attempt before it, so the controller has to carry that registration over to the continuation
    // itself.
    const Uuid continuation = controller->audio().currentAttemptID();
    ASSERT_TRUE(controller->audio().continuationScopes().contains(continuation));
    clock.advanceTo(*controller->audio().endHostTime() + 200'000'000);

    const std::vector<ImportedPracticeResult> stored = storedResults();
    // One result is stored, under the continuation's id. The attempt that the panel change broke
    // off adds none of its own.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, continuation.text() + "-assessment");
    // The registered range starts at bar 5, and its four bars end at 5 + 3 = 8. Beat 6 lies in the
    // second bar of the range, beats 4 to 8, so the continuation starts in bar 5 + 1 = 6.
    // segmentStartBeat counts from the start of the range and stays 6.
    EXPECT_EQ(stored[0].startBar, 6);
    EXPECT_EQ(stored[0].endBar, 8);
    EXPECT_EQ(stored[0].segmentStartBeat, 6);
    EXPECT_EQ(stored[0].assistanceReasons, std::vector<std::string>{"panel-guided-continuation"});
    EXPECT_EQ(controller->importResultStatus(fileID, false), Results::saved);
}

TEST_F(ImportedPracticeTest, AJudgedTakeOfARegisteredAttemptIsStoredOnce) {
    const Uuid attempt = controller->audio().currentAttemptID();
    const std::string resultID = Results::timedResultID(attempt);
    // A judgement for an attempt that was never registered has no piece to go to, so it is dropped
    // and not queued.
    controller->recordImportedAssessment(judgedTake(3, 1, 1, false), attempt, resultID);
    EXPECT_TRUE(controller->pendingImportSaves().empty()) << "nothing is registered for the attempt";

    controller->registerImportAttempt(context());
    EXPECT_EQ(controller->importResultStatus(fileID, false), std::nullopt) << "not judged yet";
    controller->recordImportedAssessment(judgedTake(3, 1, 1, false), attempt, resultID);
    EXPECT_EQ(controller->importResultStatus(fileID, false), Results::notSavedYet);
    EXPECT_TRUE(storedResults().empty()) << "the library is not ready yet";

    controller->markLibraryReady();
    // The same result id arrives again with other numbers. The first judgement wins, so the checks
    // below still find 3 matched of 4 and a take that was not passed, even though the second one
    // was.
    controller->recordImportedAssessment(judgedTake(4, 0, 1, true), attempt, resultID);

    const std::vector<ImportedPracticeResult> stored = storedResults();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, resultID);
    EXPECT_EQ(stored[0].matchedNotes, 3);
    EXPECT_EQ(stored[0].targetNotes, 4);
    EXPECT_EQ(stored[0].extraAttacks, 1);
    EXPECT_FALSE(stored[0].passed);
    EXPECT_EQ(stored[0].timed, true);
    EXPECT_EQ(stored[0].evaluatorVersion, "evaluator-7");
    EXPECT_EQ(controller->importResultStatus(fileID, false), Results::saved);
    EXPECT_EQ(controller->importResultStatus(std::string(64, 'c'), false), std::nullopt);
    EXPECT_EQ(controller->importResultStatus(std::nullopt, false), std::nullopt);
}

// A result the library would refuse at every retry is never queued: it would hold backups,
// restores, removals and new lesson runs back for good.
TEST_F(ImportedPracticeTest, OnlyResultsTheLibraryTakesAreQueued) {
    const std::string twoHands = library().importFile(twoHandPiece(), "two.mid", clock.now()).id;
    // The part choices are what make the piece's last bar known. The fixture's own piece has none,
    // which the second half of this test relies on.
    library().setPartChoices(twoHandChoices(), ArrangementMode::fullA50, twoHands);
    controller->markLibraryReady();
    const auto take = [&](const ImportedPracticeContext& practised) {
        const Uuid attempt = Uuid::generate();
        controller->registerImportAttempt(practised, attempt);
        controller->recordImportedAssessment(judgedTake(3, 1, 0, true), attempt,
                                             Results::timedResultID(attempt));
    };
    ImportedPracticeContext toTheEnd = practiceContext(twoHands);
    // Only a start bar is given. The missing end bar has to be filled in from the piece before the
    // result is stored, since a range with one end open would not be kept.
    toTheEnd.startBar = 2;
    take(toTheEnd);
    ImportedPracticeContext learn = practiceContext(twoHands);
    // A take in Learn mode goes through the same recording call and even carries a timed result
    // id, yet it is stored as untimed. The mode decides, not the id.
    learn.mode = AssessmentMode::learn;
    take(learn);
    const std::vector<ImportedPracticeResult> stored =
        library().metadata(twoHands).practiceResults.value_or(std::vector<ImportedPracticeResult>{});
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].startBar, 2);
    EXPECT_EQ(stored[0].endBar, 4); // the piece's four bars
    EXPECT_EQ(stored[1].timed, false);

    // A piece whose last bar cannot be known (no parts chosen): the take is let go and said so.
    ImportedPracticeContext unknownEnd = context();
    unknownEnd.startBar = 2;
    const Uuid attempt = controller->audio().currentAttemptID();
    controller->registerImportAttempt(unknownEnd);
    controller->recordImportedAssessment(judgedTake(3, 1, 0, true), attempt, Results::timedResultID(attempt));
    EXPECT_EQ(controller->importResultStatus(fileID, false), Results::notKept);
    EXPECT_TRUE(storedResults().empty());

    EXPECT_TRUE(controller->pendingImportSaves().empty());
    EXPECT_FALSE(controller->importQueueIssueKind());
    // A library operation can begin only when no save is outstanding, so its success shows that
    // the dropped take holds nothing back.
    EXPECT_TRUE(controller->beginLibraryOperation("Preparing complete backup…"));
}

TEST_F(ImportedPracticeTest, EveryLoopPassBecomesOneResult) {
    controller->markLibraryReady();
    const Uuid loop = Uuid::generate();
    controller->registerImportAttempt(context(), loop);
    std::vector<std::string> passIDs;
    for (int delivery = 0; delivery < 3; ++delivery) {
        passIDs.push_back(loop.text() + "-" + std::to_string(delivery));
        // The whole list so far is delivered again each round, with 1, 2 and then 3 ids. Of these
        // six calls three bring a new id, so three results are stored and the revision ends at 3.
        for (const std::string& id : passIDs)
            controller->recordImportedAssessment(judgedTake(2, 0, 1, true), loop, id);
    }
    std::vector<std::string> stored;
    for (const ImportedPracticeResult& result : storedResults())
        stored.push_back(result.id);
    std::ranges::sort(stored);
    EXPECT_EQ(stored, passIDs);
    EXPECT_EQ(controller->importResultRevision(), 3);
}

TEST_F(ImportedPracticeTest, RemovingAPieceForgetsItsTakesAndEndsItsWaitPassage) {
    controller->markLibraryReady();
    startWaitMode(melodyTrack({60}));
    const Uuid attempt = Uuid::generate();
    controller->registerImportAttempt(context(), attempt);

    controller->removeImportedPiece(fileID);
    EXPECT_EQ(controller->importWaitSession(), std::nullopt);
    EXPECT_EQ(controller->importWaitMessage(), "");
    // The judgement comes after the removal, for an attempt that was registered before it.
    // Removing the piece has dropped the registration, so nothing may be queued for a file that is
    // gone.
    controller->recordImportedAssessment(judgedTake(1, 0, 1, true), attempt, Results::timedResultID(attempt));
    EXPECT_TRUE(controller->pendingImportSaves().empty());
}

// ---- Rehearsals and previews

class RehearsalTest : public ImportedPracticeTest {
protected:
    // Looks the piece up in pack at each call, so a test may change pack first and have the change
    // take effect. The fixture's evidence unlocks the piece.
    bool open(const std::string& section = "bar1") {
        return controller->startRepertoireRehearsal(repertoirePiece(pack), pack, {pack}, evidence, section);
    }

    ContentPack pack = repertoirePack();
    std::vector<LearningEvidence> evidence{readySkill("basics")};
};

TEST_F(RehearsalTest, RefusesARehearsalThatCannotOpen) {
    // The order of the rows matters. The first needs a library that is not ready, and the second
    // marks it ready for itself and for the rows after it.
    const std::vector<std::pair<std::string, std::function<bool()>>> refusals = {
        {"library not ready", [&] { return open(); }},
        {"locked piece",
         [&] {
             controller->markLibraryReady();
             return controller->startRepertoireRehearsal(repertoirePiece(pack), pack, {pack}, {}, "bar1");
         }},
        {"unknown section", [&] { return open("missing"); }},
        {"section inside a bar", [&] { return open("inside"); }},
        {"library busy",
         [&] {
             controller->beginLibraryOperation("Preparing complete backup…");
             const bool opened = open();
             // The operation must end before the row returns, or the opening after the loop would
             // be refused for the same reason.
             controller->endLibraryOperation();
             return opened;
         }},
    };
    for (const auto& [name, attempt] : refusals) {
        EXPECT_FALSE(attempt()) << name;
        EXPECT_EQ(controller->repertoireRehearsal(), std::nullopt) << name;
        EXPECT_EQ(controller->activeKey(), std::nullopt) << name;
    }
    EXPECT_TRUE(open());
    EXPECT_FALSE(open("bar2")) << "one rehearsal at a time";
}

TEST_F(RehearsalTest, RehearsesASectionAndGivesPracticeBack) {
    controller->markLibraryReady();
    controller->focusImport(PSC::importKey);
    ASSERT_TRUE(open("bar2"));
    EXPECT_EQ(controller->activeKey(), "repertoire-rehearsal:tune-piece");
    const RepertoireRehearsalRequest request = *controller->repertoireRehearsal();
    EXPECT_EQ(request.returnActiveKey, PSC::importKey);
    EXPECT_EQ(request.section.id, "bar2");
    EXPECT_EQ(request.speed, 0.75);

    controller->playRepertoireRehearsal();
    ASSERT_TRUE(controller->audio().isRunning());
    for (double refused : {1.25, 0.6}) {
        // A refused speed also discards the valid part sent with it: the request stays equal as a
        // whole, and playback goes on.
        controller->updateRepertoireRehearsal(refused, PracticePart::left);
        EXPECT_EQ(controller->repertoireRehearsal(), request) << refused;
        EXPECT_TRUE(controller->audio().isRunning()) << "a refused change leaves the playback alone";
    }
    // An accepted change stops the playback, which would otherwise go on with the old speed and
    // part. It has to be started again to hear the new ones.
    controller->updateRepertoireRehearsal(0.5, PracticePart::left);
    EXPECT_FALSE(controller->audio().isRunning());
    EXPECT_EQ(controller->repertoireRehearsal()->speed, 0.5);
    EXPECT_EQ(controller->repertoireRehearsal()->part, PracticePart::left);

    controller->playRepertoireRehearsal();
    const auto& played = controller->audio().startConfiguration();
    ASSERT_TRUE(played);
    EXPECT_EQ(played->speed, 0.5);
    EXPECT_EQ(played->profile, std::nullopt) << "a rehearsal is never judged";
    EXPECT_TRUE(played->includeBacking);
    EXPECT_FALSE(played->previewPlayerNotes);
    EXPECT_EQ(played->track.playerNotes().size(), 1u) << "the left hand of the second bar";

    // A preview may not take practice from an open rehearsal. It is refused with a text for the
    // learner, and the rehearsal's key stays active.
    EXPECT_EQ(controller->previewPiece(request.track, "x", root(), std::nullopt),
              PracticeRequests::closeRehearsalBeforeListening);
    EXPECT_EQ(controller->activeKey(), "repertoire-rehearsal:tune-piece");

    controller->closeRepertoireRehearsal();
    EXPECT_EQ(controller->repertoireRehearsal(), std::nullopt);
    EXPECT_EQ(controller->activeKey(), PSC::importKey);
    EXPECT_FALSE(controller->audio().isRunning());

    ASSERT_EQ(controller->previewPiece(request.track, "x", root(), std::nullopt), std::nullopt);
    controller->closeRepertoireRehearsal();
    EXPECT_TRUE(controller->audio().isRunning()) << "closing nothing stops nothing";
}

TEST_F(RehearsalTest, APartTheSectionDoesNotOfferChangesNothing) {
    controller->markLibraryReady();
    pack.tracks[0].notes.back().hand = std::nullopt; // the second bar's left note loses its hand
    ASSERT_TRUE(open("bar2"));
    const RepertoireRehearsalRequest request = *controller->repertoireRehearsal();
    // With no left-hand note in the section, a single hand cannot be chosen. Speed 1.0 is allowed
    // in itself, but the request changes as a whole or not at all, so it is not taken over either.
    controller->updateRepertoireRehearsal(1.0, PracticePart::right);
    EXPECT_EQ(controller->repertoireRehearsal(), request);
}

TEST_F(RehearsalTest, APreviewPlaysThePieceWithItsGuideAndMedia) {
    // The library is not ready yet, which refuses a preview just as an unfinished save does. The
    // active key must not have been claimed by then.
    EXPECT_EQ(controller->previewPiece(pack.tracks[0], "a.songs:tune-piece", "/packs/songs", pack),
              PracticeRequests::finishSaveBeforeListening);
    EXPECT_EQ(controller->activeKey(), std::nullopt);

    controller->markLibraryReady();
    EXPECT_EQ(controller->previewPiece(pack.tracks[0], "a.songs:tune-piece", "/packs/songs", pack),
              std::nullopt);
    EXPECT_EQ(controller->activeKey(), "repertoire-preview:a.songs:tune-piece");
    const auto& played = controller->audio().startConfiguration();
    ASSERT_TRUE(played);
    // Unlike a rehearsal, a preview sounds the player's own notes as well as the backing, and at
    // full speed.
    EXPECT_TRUE(played->previewPlayerNotes);
    EXPECT_TRUE(played->includeBacking);
    EXPECT_EQ(played->speed, 1.0);
    EXPECT_EQ(played->mediaAssets, (AudioMediaMap{{"rain", "/packs/songs/media/rain.caf"}}));
}

// ---- Curated practice

class CuratedPracticeTest : public ImportedPracticeTest {
protected:
    // The base fixture has already made the root and imported its own piece. The catalogue goes to
    // Library and learners' copies to ImportedMIDI, so altering one does not touch the other.
    CuratedPracticeTest() {
        catalogue.pieces = {curatedPiece("ode_to_joy")};
        writeCatalogue(catalogueFolder(), catalogue);
    }

    fs::path catalogueFolder() const { return root() / "Library"; }
    const CuratedMusicPiece& piece() const { return catalogue.pieces.front(); }

    CuratedMusicLibrary catalogue;
};

TEST_F(CuratedPracticeTest, OpensTheSheetOnTheLearnersCopyAndGivesPracticeBack) {
    controller->markLibraryReady();
    controller->focusImport(PSC::importKey);
    EXPECT_EQ(controller->practiseCuratedPiece(piece(), catalogueFolder()), std::nullopt);
    EXPECT_EQ(controller->activeKey(), "curated:ode_to_joy");
    // The copy is complete when the call returns, so no save may still be counted as in flight. A
    // count left behind would block later requests.
    EXPECT_EQ(controller->evidenceSavesInFlight(), 0);
    const CuratedPracticeRequest request = *controller->curatedPracticeRequest();
    EXPECT_EQ(request.fileID, piece().midiSHA256);
    EXPECT_EQ(request.returnActiveKey, PSC::importKey);
    EXPECT_TRUE(library().metadata(piece().midiSHA256).partChoices);

    // Inside the sheet the piece is practised as an imported piece.
    controller->focusImport(PSC::importKey);
    ImportedPracticeContext sheet = context();
    // context() names the fixture's piece, so the file id is replaced by that of the copy on which
    // the sheet was opened.
    sheet.fileID = request.fileID;
    controller->startImportWait(melodyTrack({60}), sheet, false);
    EXPECT_EQ(controller->previewPiece(piece().track, "library-ode_to_joy", root(), std::nullopt),
              PracticeRequests::returnBeforeListening);

    // Closing ends the wait passage and clears the import focus, but hands the practice key back
    // to the import that held it before. Key and focus are separate: the screen has to ask for
    // focus again.
    controller->closeCuratedPractice();
    EXPECT_EQ(controller->curatedPracticeRequest(), std::nullopt);
    EXPECT_EQ(controller->focusedImportKey(), std::nullopt);
    EXPECT_EQ(controller->importWaitSession(), std::nullopt);
    EXPECT_EQ(controller->activeKey(), PSC::importKey);
}

TEST_F(CuratedPracticeTest, RefusesWhileBusyOrWhenTheMusicWasAltered) {
    const std::string busy =
        "Close the current rehearsal and finish or retry any pending save before practising another piece.";
    EXPECT_EQ(controller->practiseCuratedPiece(piece(), catalogueFolder()), busy) << "library not ready";

    controller->markLibraryReady();
    // The appended text changes the file's digest, so the piece is refused before anything is
    // imported.
    std::ofstream(catalogueFolder() / piece().midiPath, std::ios::app) << "altered";
    EXPECT_EQ(controller->practiseCuratedPiece(piece(), catalogueFolder()),
              "The bundled music does not match its reviewed arrangement.");
    EXPECT_EQ(controller->evidenceSavesInFlight(), 0);
    EXPECT_EQ(controller->activeKey(), std::nullopt);
    EXPECT_EQ(library().list().files.size(), 1u) << "only the piece imported by the fixture";

    // Restoring the file is enough for the same call to succeed, which shows that the refusal left
    // no lock or pending save behind.
    writeCatalogue(catalogueFolder(), catalogue);
    ASSERT_EQ(controller->practiseCuratedPiece(piece(), catalogueFolder()), std::nullopt);
    EXPECT_EQ(controller->practiseCuratedPiece(piece(), catalogueFolder()), busy) << "a sheet is open";
    // The sheet has to be closed first, or it would refuse the rehearsal that the last check needs
    // to have open.
    controller->closeCuratedPractice();

    ContentPack pack = repertoirePack(false);
    ASSERT_TRUE(controller->startRepertoireRehearsal(repertoirePiece(pack), pack, {pack}, {}, "bar1"));
    EXPECT_EQ(controller->practiseCuratedPiece(piece(), catalogueFolder()), busy) << "a rehearsal is open";
}

TEST_F(CuratedPracticeTest, ASecondOpeningKeepsTheLearnersChoicesAndResults) {
    controller->markLibraryReady();
    ASSERT_EQ(controller->practiseCuratedPiece(piece(), catalogueFolder()), std::nullopt);
    const std::string id = piece().midiSHA256;
    // These settings differ from those a fresh copy starts with, so a second opening that reset
    // them would change the record.
    library().savePracticeSettings(1, 2, 1.0, PracticePart::right, AssessmentMode::perform, id);
    ImportedPracticeContext sheet = context();
    sheet.fileID = id;
    controller->registerImportAttempt(sheet);
    const Uuid attempt = controller->audio().currentAttemptID();
    controller->recordImportedAssessment(judgedTake(1, 0, 1, true), attempt, Results::timedResultID(attempt));
    controller->closeCuratedPractice();
    const StoredMIDIFile before = library().metadata(id);
    ASSERT_EQ(before.practiceResults->size(), 1u);

    ASSERT_EQ(controller->practiseCuratedPiece(piece(), catalogueFolder()), std::nullopt);
    // Comparing the whole record shows that the second opening keeps bars 1 to 2, speed 1.0 and
    // the one stored result, and adds nothing.
    EXPECT_EQ(library().metadata(id), before);
}

} // namespace
} // namespace tonemoor
