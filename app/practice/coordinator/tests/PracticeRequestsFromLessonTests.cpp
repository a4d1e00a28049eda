// Rehearsals, previews and curated sheets opened while a lesson holds practice.

#include "app/practice/coordinator/PracticeRequests.h"
#include "app/practice/coordinator/tests/LessonCoordinatorFixture.h"
#include "app/practice/coordinator/tests/RepertoireFixtures.h"
#include "core/libraries/tests/CuratedFixtures.h"

namespace tonemoor {
namespace {

using namespace tonemoor::testing;

// Both openings are set up to succeed: one curated piece is written to Library under the fixture's
// root, and the songs pack is built with false, so its piece opens with the empty evidence that
// openRehearsal passes.
class PracticeRequestsFromLesson : public LessonCoordinatorTest {
protected:
    PracticeRequestsFromLesson() {
        catalogue.pieces = {curatedPiece("ode_to_joy")};
        writeCatalogue(root / "Library", catalogue);
    }

    // Returns nullopt when the sheet has opened and the refusal text when it has not. That is the
    // reverse sense of openRehearsal's bool, so the table of openings below negates it.
    std::optional<std::string> openSheet() {
        return controller->practiseCuratedPiece(catalogue.pieces.front(), root / "Library");
    }
    bool openRehearsal() {
        return controller->startRepertoireRehearsal(repertoirePiece(songs), songs, {songs}, {}, "bar1");
    }

    CuratedMusicLibrary catalogue;
    ContentPack songs = repertoirePack(false);
};

TEST_F(PracticeRequestsFromLesson, ClosingGivesTheLessonBackPracticeAndFocus) {
    const std::vector<std::pair<std::string, std::function<bool()>>> openings = {
        {"curated sheet", [&] { return !openSheet(); }},
        {"rehearsal", [&] { return openRehearsal(); }},
    };
    for (const auto& [name, opening] : openings) {
        auto state = started();
        // Registering a take here gives the check for an empty lessonAttempts() something that the
        // opening must have cleared.
        controller->registerLessonAttempt(fixtureKey, "play", state, lesson, pack, pack.assessmentProfiles[0],
                                          pack.tracks[0], nullptr, nullptr, Uuid::generate());
        ASSERT_TRUE(opening()) << name;
        EXPECT_EQ(controller->focusedLessonKey(), std::nullopt) << name;
        EXPECT_TRUE(controller->lessonAttempts().empty()) << name << ": the lesson's takes are forgotten";
        EXPECT_EQ(state->run()->state(), LessonRunState::paused) << name;
        EXPECT_FALSE(controller->focusLesson(fixtureKey)) << name << " blocks lesson focus";

        // The request that is still open tells which opening ran. It must be closed before the
        // next round, because both rounds share one controller and an open request refuses
        // another.
        if (controller->curatedPracticeRequest())
            controller->closeCuratedPractice();
        else
            controller->closeRepertoireRehearsal();
        EXPECT_EQ(controller->activeKey(), fixtureKey) << name;
        EXPECT_EQ(controller->focusedLessonKey(), fixtureKey) << name;
    }
}

TEST_F(PracticeRequestsFromLesson, ALessonWithoutARunGetsPracticeButNotFocusBack) {
    auto state = open();
    // The lesson has focus before the sheet opens, so the nullopt at the end means that focus was
    // not given back, not that it was never held.
    ASSERT_TRUE(controller->focusLesson(fixtureKey));
    ASSERT_EQ(openSheet(), std::nullopt);
    controller->closeCuratedPractice();
    EXPECT_EQ(controller->activeKey(), fixtureKey);
    EXPECT_EQ(controller->focusedLessonKey(), std::nullopt);
}

TEST_F(PracticeRequestsFromLesson, UnsavedLessonWorkRefusesEveryNewHolder) {
    auto state = started();
    state->appendOutcome(fixtureOutcome()); // an outcome not yet turned into evidence
    // The three requests run in turn against the same unsaved outcome. Each must leave the active
    // key and the save count alone, or the next one would be refused for a different reason.
    EXPECT_EQ(controller->previewPiece(pack.tracks[0], "piece", root.path(), std::nullopt),
              PracticeRequests::finishSaveBeforeListening);
    EXPECT_FALSE(openRehearsal());
    EXPECT_EQ(
        openSheet(),
        "Close the current rehearsal and finish or retry any pending save before practising another piece.");
    EXPECT_EQ(controller->activeKey(), fixtureKey);
    EXPECT_EQ(controller->evidenceSavesInFlight(), 0);
}

TEST_F(PracticeRequestsFromLesson, APreviewPausesTheLessonAndKeepsItsKeyOnlyUntilTheNextHolder) {
    auto state = started();
    ASSERT_EQ(controller->previewPiece(pack.tracks[0], "library-ode_to_joy", root.path(), std::nullopt),
              std::nullopt);
    EXPECT_EQ(controller->activeKey(), "repertoire-preview:library-ode_to_joy");
    EXPECT_EQ(controller->focusedLessonKey(), std::nullopt);
    EXPECT_EQ(state->run()->state(), LessonRunState::paused);

    // Closing goes back one holder, not to the first. The rehearsal opened over the preview, so
    // its close restores the preview's key and the lesson does not reappear.
    ASSERT_TRUE(openRehearsal());
    controller->closeRepertoireRehearsal();
    EXPECT_EQ(controller->activeKey(), "repertoire-preview:library-ode_to_joy");
    EXPECT_EQ(controller->focusedLessonKey(), std::nullopt);
}

} // namespace
} // namespace tonemoor
