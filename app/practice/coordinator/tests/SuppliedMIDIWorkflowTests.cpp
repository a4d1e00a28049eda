// A lesson's supplied MIDI file: copied from the pack folder into the imported-MIDI library,
// opened and left again, and the workflow item checked against what the learner did with it.

#include "app/practice/coordinator/tests/LessonHarness.h"
#include "core/base/Files.h"
#include "core/libraries/ImportWorkflow.h"
#include "core/libraries/tests/LibraryFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;
namespace fs = std::filesystem;

// Relative to the pack folder. The manifest entry and the file written by the fixture both use it,
// and its last part is the name the library is expected to keep.
const std::string assetPath = "music/supplied.mid";

// The harness lesson with a workflow item over the pack's own MIDI file before its result.
std::function<void(ContentPack&)> suppliedLesson(ImportLessonStage stage, const std::string& digest) {
    // Stage and digest are captured by value because the function is handed on and called later,
    // when the arguments may be gone.
    return [stage, digest](ContentPack& pack) {
        pack.manifest.assets.push_back({"supplied", assetPath, 1024, digest});
        StepDefinition item = step("prepare-piece", StepType::workflowCheck);
        item.instructions = "Import the piece and choose its parts.";
        // The digest is recorded twice, here and in the manifest's asset. An import needs the two
        // to agree, and one refusal case changes just the manifest's.
        item.importRequirement = ImportLessonRequirement{"supplied", digest, stage};
        SkillDefinition supplied = skill("supplied-music");
        // Two kinds of evidence are listed because the stage decides which one a met item yields:
        // choosing parts gives a self-confirmation, a whole take gives a live note.
        supplied.evidenceRequirements = {"self-confirmed", "live-note"};
        pack.skills.push_back(supplied);
        item.outcomeSkills = std::vector<std::string>{"supplied-music"};
        LessonDefinition& lesson = pack.lessons.front();
        lesson.outcomeSkills = {"supplied-music"};
        // The item comes first, since the fixture finds its requirement on the front step, and a
        // met item moves the run on to the result step.
        lesson.steps = {item, step("wrap-up", StepType::result)};
    };
}

// The harness with the pack's folder holding the supplied file.
class SuppliedLesson {
public:
    // The file is written in the body, after the harness is built. Its digest is taken from the
    // same bytes, so an untouched fixture imports without complaint.
    explicit SuppliedLesson(ImportLessonStage stage = ImportLessonStage::partsSelected)
        : harness(root.path(), suppliedLesson(stage, digest)) {
        fs::create_directories(packFolder() / "music");
        Files::writeAtomically(packFolder() / assetPath, Bytes(piece.begin(), piece.end()));
    }

    fs::path packFolder() const { return root.path() / "pack"; }
    fs::path libraryFolder() const { return root.path() / PracticeSessionController::importedLibraryFolderName; }
    const ImportLessonRequirement& requirement() const {
        return *harness.lesson().steps.front().importRequirement;
    }
    // Requirement and manifest are read from the harness at the time of the call, so a test can
    // alter the pack first and then import.
    std::string import() {
        return harness.controller.importSuppliedMIDI(requirement(), harness.pack.manifest, packFolder());
    }
    // The message of the error the import throws, or "no error".
    std::string importFailure() {
        try {
            import();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "no error";
    }
    // Opens its own library over the folder instead of asking the controller, so the count
    // reflects what was actually stored.
    std::size_t storedFiles() {
        return ImportedMIDILibrary(libraryFolder()).list().files.size();
    }
    // No value means the item was met; otherwise the text is what the learner is told, either a
    // refusal or what is still to be done.
    std::optional<std::string> check(const std::string& stepID = "prepare-piece") {
        return harness.controller.checkSuppliedMIDIWorkflow(harness.key, harness.state, harness.pack,
                                                            harness.lesson(), stepID, harness.store.get(),
                                                            harness.registry);
    }

    // The members depend on each other in this order: the digest is computed from the piece, and
    // the harness is built from the folder's path and the digest. The folder is also destroyed
    // last, after the harness that works in it.
    TemporaryFolder root;
    SMFBytes piece = twoHandPiece();
    std::string digest = digestOf(piece);
    LessonHarness harness;
};

// The helper is kept apart from the gtest fixture so that table tests can create fresh instances
// of it inside one test.
class SuppliedMIDI : public ::testing::Test, public SuppliedLesson {
protected:
    using SuppliedLesson::SuppliedLesson;
};

TEST_F(SuppliedMIDI, TheVerifiedFileIsStoredUnderItsDigestAndASecondImportReusesIt) {
    // Without this the import is refused, as the first case of the next test shows.
    harness.controller.markLibraryReady();
    EXPECT_EQ(import(), digest);
    EXPECT_EQ(import(), digest);
    ASSERT_EQ(storedFiles(), 1u);
    // The library keeps the file's own name, on a record marked as the content's own copy.
    const StoredMIDIFile stored = ImportedMIDILibrary(libraryFolder()).metadata(digest);
    EXPECT_EQ(stored.originalName, "supplied.mid");
    EXPECT_TRUE(stored.isContentCopy());
    // The reserved save was given back: a library operation may start now.
    EXPECT_TRUE(harness.controller.beginLibraryOperation("Backup"));
}

TEST_F(SuppliedMIDI, RefusalsNameTheirCauseAndStoreNothing) {
    struct Case {
        const char* name;
        std::function<void(SuppliedLesson&)> arrange;
        std::string message;
    };
    // Four causes share this message. Altered bytes have one of their own, because there the pack
    // is found and allowed but its content does not match.
    const std::string unavailable = PracticeSessionController::suppliedPieceUnavailable;
    const std::vector<Case> cases{
        {"library not ready", [](SuppliedLesson&) {}, unavailable},
        {"library operation",
         [](SuppliedLesson& t) {
             t.harness.controller.markLibraryReady();
             t.harness.controller.beginLibraryOperation("Backup");
         },
         unavailable},
        {"asset missing from the manifest",
         [](SuppliedLesson& t) {
             t.harness.controller.markLibraryReady();
             t.harness.pack.manifest.assets.clear();
         },
         unavailable},
        {"manifest records another digest",
         [](SuppliedLesson& t) {
             t.harness.controller.markLibraryReady();
             // Has the length of a SHA-256 digest in hex but matches neither the file nor the
             // lesson's requirement.
             t.harness.pack.manifest.assets.front().sha256 = std::string(64, 'b');
         },
         unavailable},
        {"bytes altered after installation",
         [](SuppliedLesson& t) {
             t.harness.controller.markLibraryReady();
             // A different piece under the same path, while manifest and requirement keep the old
             // digest. The mismatch can therefore be noticed only by looking at the bytes.
             SMFBytes altered = twoHandPiece(1);
             Files::writeAtomically(t.packFolder() / assetPath, Bytes(altered.begin(), altered.end()));
         },
         PracticeSessionController::suppliedOriginalMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, pack and controller, so the count of stored files starts
        // at zero and no arrangement leaks into the next case.
        SuppliedLesson fresh;
        c.arrange(fresh);
        EXPECT_EQ(fresh.importFailure(), c.message);
        EXPECT_EQ(fresh.storedFiles(), 0u);
    }
}

TEST_F(SuppliedMIDI, TheAssetIsReadOnlyFromInsideThePackFolder) {
    harness.controller.markLibraryReady();
    // A link in place of the asset, to a file with the right bytes outside the pack.
    const fs::path outside = root.path() / "outside.mid";
    // The content matches the recorded digest, so a digest check alone would let it through; what
    // must stop the import is where the file lies.
    Files::writeAtomically(outside, Bytes(piece.begin(), piece.end()));
    // The original has to go first, because creating a link fails when the name is already taken.
    fs::remove(packFolder() / assetPath);
    fs::create_symlink(outside, packFolder() / assetPath);
    EXPECT_NE(importFailure(), "no error");

    // A path that climbs out of the pack.
    harness.pack.manifest.assets.front().path = "../outside.mid";
    // From the pack folder this path leads to the same outside file, which exists and has the
    // right bytes, so a missing file is not what makes the import fail.
    EXPECT_NE(importFailure(), "no error");
    EXPECT_EQ(storedFiles(), 0u);
    // Each failure gave the reserved save back.
    EXPECT_TRUE(harness.controller.beginLibraryOperation("Backup"));
}

TEST_F(SuppliedMIDI, OpeningPublishesAFreshRequestAndReturningResumesOnlyAStoppedRun) {
    harness.openLesson();
    harness.controller.openSuppliedMIDIWorkflow(digest, harness.key, harness.state);
    // A copy, so that its id can still be compared after the second opening has replaced the
    // request. The same file and lesson opened twice must give two different ids.
    const auto first = harness.controller.suppliedMIDIRequest();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->fileID, digest);
    EXPECT_EQ(first->returnLessonKey, harness.key);
    EXPECT_EQ(first->state, harness.state);
    harness.controller.openSuppliedMIDIWorkflow(digest, harness.key, harness.state);
    EXPECT_NE(harness.controller.suppliedMIDIRequest()->id, first->id);

    struct Case {
        LessonRunState before;
        LessonRunState after;
    };
    // A paused and an interrupted run both go back to presenting, while a run that is already
    // presenting is left as it is.
    for (const Case c : {Case{LessonRunState::paused, LessonRunState::presenting},
                         Case{LessonRunState::interrupted, LessonRunState::presenting},
                         Case{LessonRunState::presenting, LessonRunState::presenting}}) {
        SCOPED_TRACE(toRaw(c.before));
        // Starting puts the run into the presenting state, from which it is then paused or
        // interrupted. The third case needs no further step.
        LessonRun run = *LessonRun::make(harness.lesson());
        ASSERT_TRUE(run.start());
        if (c.before == LessonRunState::paused) {
            ASSERT_TRUE(run.pause());
        }
        if (c.before == LessonRunState::interrupted)
            run.interrupt("Gone");
        harness.state->setRun(run);
        // Practice is stopped before the return, and afterwards the lesson must be the focused
        // one.
        harness.controller.stopPractice();
        harness.controller.returnFromSuppliedMIDIWorkflow(harness.key, harness.state);
        EXPECT_EQ(harness.state->run()->state(), c.after);
        EXPECT_EQ(harness.controller.focusedLessonKey(), harness.key);
    }
}

TEST_F(SuppliedMIDI, ACheckOutsideASettledPresentedItemIsRefusedAndAppendsNothing) {
    harness.openLesson();
    const std::string refused = PracticeSessionController::suppliedCheckRefused;
    struct Case {
        const char* name;
        std::function<void(LessonHarness&)> arrange;
        // Cases that leave this out check the presented item itself; one case names the other
        // step.
        std::string stepID = "prepare-piece";
    };
    const std::vector<Case> cases{
        {"another session holds practice", [](LessonHarness& h) { h.controller.focusImport("import:play"); }},
        {"saving", [](LessonHarness& h) { h.state->setIsSaving(true); }},
        {"outcomes not turned into evidence", [](LessonHarness& h) { h.state->appendOutcome(StepOutcome{}); }},
        {"evidence waiting", [](LessonHarness& h) { h.state->setPendingEvidence({LearningEvidence{}}); }},
        {"another step", [](LessonHarness&) {}, "wrap-up"},
        {"run paused",
         [](LessonHarness& h) {
             // The run is changed in a copy and set back on the state.
             LessonRun run = *h.state->run();
             run.pause();
             h.state->setRun(run);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SuppliedLesson fresh;
        fresh.harness.openLesson();
        fresh.harness.controller.markLibraryReady();
        // The file is imported but no parts are chosen, so a check that got past the refusals
        // would answer with the waiting text instead. Comparing the exact message tells the two
        // apart.
        fresh.import();
        c.arrange(fresh.harness);
        // Taken after the arrangement, because one case adds an outcome itself. The check must
        // leave the list as it found it.
        const auto outcomes = fresh.harness.state->stepOutcomes();
        EXPECT_EQ(fresh.check(c.stepID), refused);
        EXPECT_EQ(fresh.harness.state->stepOutcomes(), outcomes);
        EXPECT_EQ(fresh.harness.currentStep()->id, "prepare-piece");
    }
}

TEST_F(SuppliedMIDI, AnUnmetItemQuotesTheStepBetweenTheTwoFixedParts) {
    harness.openLesson();
    import();
    // The file is there but its parts are not chosen. The middle sentence is the step's own
    // instructions, set in suppliedLesson.
    EXPECT_EQ(check(), "This item is still waiting. Import the piece and choose its parts. Use both supplied "
                       "tracks with left/right hands and the same reviewed A50 version.");
    EXPECT_TRUE(harness.state->stepOutcomes().empty());
}

TEST_F(SuppliedMIDI, AMetItemRecordsItsOutcomeMovesTheRunOnAndSavesTheResult) {
    harness.openLesson();
    import();
    // A second library over the same folder, so the controller's check has to pick up choices that
    // were not made through the controller.
    ImportedMIDILibrary library(libraryFolder(), [] { return Instant{100}; });
    library.setPartChoices(twoHandChoices(), ArrangementMode::standard, digest);
    // An earlier result for this step is put on show so that its removal can be seen once the item
    // is met.
    harness.state->setVisibleResult(LessonVisibleResult{"prepare-piece", "Earlier", true, std::nullopt});

    EXPECT_EQ(check(), std::nullopt);
    ASSERT_EQ(harness.state->stepOutcomes().size(), 1u);
    const StepOutcome& outcome = harness.state->stepOutcomes().front();
    EXPECT_EQ(outcome.stepID, "prepare-piece");
    // Choosing parts is the learner's own confirmation and nothing was played, hence the learn
    // mode, the assisted mark and the absent note accuracy.
    EXPECT_EQ(outcome.kind, LearningEvidenceKind::selfConfirmed);
    EXPECT_EQ(outcome.mode, AssessmentMode::learn);
    EXPECT_EQ(outcome.source, LearningEvidenceSource::importWorkflow);
    EXPECT_TRUE(outcome.assisted);
    EXPECT_TRUE(outcome.passed);
    EXPECT_EQ(outcome.partID, "both");
    EXPECT_EQ(outcome.assistanceReasons, std::vector<std::string>{"supplied-midi-workflow"});
    EXPECT_EQ(outcome.noteAccuracy, std::nullopt);
    EXPECT_EQ(harness.currentStep()->id, "wrap-up");
    EXPECT_EQ(harness.state->visibleResult(), std::nullopt);

    // The outcome and the move to the next step are visible at once, but the evidence is written
    // in the background and must be awaited before the store is read.
    harness.waitForSaves();
    ASSERT_EQ(harness.stored().size(), 1u);
    EXPECT_TRUE(harness.state->hasSavedEvidence());
    // A second check of the same item finds another step and adds nothing.
    EXPECT_EQ(check(), PracticeSessionController::suppliedCheckRefused);
    EXPECT_EQ(harness.state->stepOutcomes().size(), 1u);
}

class PlayedSuppliedMIDI : public SuppliedMIDI {
protected:
    // Asks for a whole take, so choosing the parts no longer meets the item.
    PlayedSuppliedMIDI() : SuppliedMIDI(ImportLessonStage::wholePlayed) {}
};

TEST_F(PlayedSuppliedMIDI, AWholeTakeCountsAsLivePracticeOnTheImportedPiece) {
    harness.openLesson();
    import();
    Instant now{100};
    // The clock reads the variable by reference, so assigning to it dates the next library call:
    // parts at 100, review at 200, settings at 300.
    ImportedMIDILibrary library(libraryFolder(), [&] { return now; });
    library.setPartChoices(twoHandChoices(), ArrangementMode::standard, digest);
    const auto loaded = library.load(digest);
    // The id is derived from the stored metadata, so the library is loaded after the part choices
    // are made. The review and the take below both refer to this arrangement.
    const std::string arrangement =
        *ImportedMIDILibrary::arrangementID(*ImportWorkflow::practiceArrangement(loaded.metadata, loaded.file));
    now = Instant{200};
    library.recordRangeReviewed(digest, arrangement);
    now = Instant{300};
    library.savePracticeSettings(std::nullopt, std::nullopt, 1.0, PracticePart::both, AssessmentMode::practice,
                                 digest);
    // Parts, review and settings are all in place here, so the take is the one thing the item
    // still waits for.
    EXPECT_NE(check(), std::nullopt); // nothing played yet

    ImportedPracticeResult take;
    take.id = "whole";
    // Set by hand, as the clock still stands at 300. The take thus comes after the review and the
    // settings.
    take.recordedAt = Instant{400};
    take.arrangementID = arrangement;
    take.speed = 1.0;
    take.part = PracticePart::both;
    // Both counts get the same value, a take without a missed note, which agrees with the passed
    // mark below.
    take.targetNotes = take.matchedNotes = melodyNoteCount + 4;
    take.passed = true;
    take.mode = AssessmentMode::practice;
    take.timed = true;
    take.completed = true;
    take.evaluatorVersion = "evaluator-1";
    library.recordPracticeResult(take, digest);

    EXPECT_EQ(check(), std::nullopt);
    ASSERT_EQ(harness.state->stepOutcomes().size(), 1u);
    const StepOutcome& outcome = harness.state->stepOutcomes().front();
    // With a real take behind it the item yields a live note in practice mode, where the parts
    // stage gave a self-confirmation in learn mode.
    EXPECT_EQ(outcome.kind, LearningEvidenceKind::liveNote);
    EXPECT_EQ(outcome.mode, AssessmentMode::practice);
    EXPECT_EQ(outcome.source, LearningEvidenceSource::importedPractice);
}

} // namespace
} // namespace tonemoor
