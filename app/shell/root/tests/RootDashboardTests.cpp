/*
 * Drives a RootController built by RootFixture and checks how the dashboard snapshot is made, what
 * opening a lesson changes in the root state, and how a HomePage follows both. Each test fills the
 * state through installCourse, then calls refreshDashboard or openLesson and reads the outcome
 * back from root.state(). The evidence clears only "first", which leaves "shared" to continue with
 * unless its saved run cannot be read. Changes of the state are heard through the event loop, so a
 * test that depends on them lets events run before it checks.
 */
#include "app/home/HomeDashboardView.h"
#include "app/shell/root/HomePage.h"

#include "app/home/tests/HomeFixtures.h"
#include "app/shell/root/tests/RootFixture.h"
#include "core/base/Files.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace home_fixture;

const std::string course = "a50.course.one";

// Two worlds that both list the shared lesson; "first" is cleared by the evidence.
void installCourse(RootState& state, const std::string& version = "1.0.0") {
    state.installedPacks = {pack(
        course, {skill("a"), skill("b")},
        {world("w1", "World 1: Start", {"first", "shared"}, {"a"}), world("w2", "World 2: More", {"shared"})},
        {lesson("first", "First", {"a"}), lesson("shared", "Shared", {"b"})}, version)};
    state.playablePackIDs = {course};
    // Only skill "a" gets a take. "shared" lists skill "b" and so stays uncleared.
    state.learningEvidence = {take(1, course, "a", "first", day(9), version)};
}

TEST(RootDashboard, RefreshReplacesTheSnapshotFromTheRootsStateAndTheSupportFolder) {
    RootFixture fixture;
    RootController& root = *fixture.root;
    EXPECT_FALSE(root.state().dashboard);
    EXPECT_FALSE(root.nextLessonKey());

    installCourse(root.state());
    Files::makeFolders(fixture.supportRoot() / "ImportedMIDI"); // an empty library
    int published = 0;
    QObject::connect(&root.state(), &RootState::changed, [&] { ++published; });
    root.refreshDashboard();
    QCoreApplication::sendPostedEvents(); // the state is heard on the next turn

    ASSERT_TRUE(root.state().dashboard);
    const DashboardSnapshot& snapshot = *root.state().dashboard;
    // The whole snapshot must arrive as one notification. The counter is connected after
    // installCourse and starts at zero.
    EXPECT_EQ(published, 1);
    EXPECT_EQ(snapshot.clearedSkills, 1);
    EXPECT_EQ(snapshot.pieces, 0);
    EXPECT_EQ(snapshot.worlds.size(), 2u);
    EXPECT_EQ(snapshot.activity.activeDays, std::set<Instant>{day(9)});
    EXPECT_EQ(root.nextLessonKey(), course + ":shared@1.0.0");
    ASSERT_TRUE(snapshot.next);
    // Both worlds list "shared", yet the snapshot names the second: the last world that lists a
    // lesson wins, as it does in openLesson.
    EXPECT_EQ(snapshot.next->worldTitle, "World 2: More");
}

TEST(RootDashboard, ASavedRunThatCannotBeReadIsReportedAndNotOffered) {
    RootFixture fixture;
    RootController& root = *fixture.root;
    installCourse(root.state());
    const std::string key = course + ":shared@1.0.0";
    // Asking the practice controller for the path puts the bad bytes exactly where the refresh
    // looks for this lesson's saved run.
    const std::filesystem::path checkpoint = fixture.practice->checkpointURL(key);
    Files::makeFolders(checkpoint.parent_path());
    Files::writeAtomically(checkpoint, std::string("not a checkpoint"));

    root.refreshDashboard();
    const DashboardSnapshot& snapshot = *root.state().dashboard;
    const std::string message = "Shared has a saved run that needs recovery. Open its world in Learn for the "
                                "preserved checkpoint and recovery actions.";
    // Listed by both worlds, so told twice.
    EXPECT_EQ(snapshot.issues, (std::vector<std::string>{message, message}));
    EXPECT_FALSE(snapshot.next); // "first" is cleared and "shared" needs recovery
}

TEST(RootDashboard, OpeningALessonChoosesTheJourneyAndTheLastWorldThatListsIt) {
    RootFixture fixture;
    RootController& root = *fixture.root;
    installCourse(root.state());
    // Set beforehand so that the check below proves openLesson turns it off, rather than finding
    // it off already.
    root.state().learnPractice = true;

    root.openLesson(course + ":shared@1.0.0");
    EXPECT_EQ(root.state().selection, Destination::learn);
    EXPECT_FALSE(root.state().learnPractice);
    EXPECT_EQ(root.state().selectedWorldKey, course + ":w2");
    EXPECT_EQ(root.state().requestedLessonID, course + ":shared@1.0.0");

    // A key of a version that is not installed keeps the open world.
    root.openLesson(course + ":first@0.9.0");
    EXPECT_EQ(root.state().selectedWorldKey, course + ":w2");
    EXPECT_EQ(root.state().requestedLessonID, course + ":first@0.9.0");

    // Only w1 lists "first", so a key that is found does move the selection back from w2.
    root.openLesson(course + ":first@1.0.0");
    EXPECT_EQ(root.state().selectedWorldKey, course + ":w1");
}

TEST(RootDashboard, HomePageDrawsTheRootsSnapshotAndContinuesIntoTheLesson) {
    RootFixture fixture;
    RootController& root = *fixture.root;
    HomePage page(root);
    page.resize(1060, 860);
    page.show();
    // Before the first refresh the page shows the empty snapshot.
    EXPECT_EQ(page.view()->model().hero.title, "Make room for your first world");

    installCourse(root.state());
    root.refreshDashboard();
    // The page hears of the new snapshot through posted events. Without this turn it would still
    // show the empty one.
    QApplication::processEvents();
    EXPECT_EQ(page.view()->model().hero.title, "Shared");
    EXPECT_EQ(page.view()->model().subtitle, "World 2: More");

    // The button is found by its object name, so renaming it in the view breaks this test. The
    // click takes effect at once, and the state is checked without another turn of events.
    page.findChild<QAbstractButton*>("home-hero-action")->click();
    EXPECT_EQ(root.state().selection, Destination::learn);
    EXPECT_EQ(root.state().requestedLessonID, course + ":shared@1.0.0");
}

} // namespace
} // namespace tonemoor
