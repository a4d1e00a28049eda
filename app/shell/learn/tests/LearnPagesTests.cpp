// The Learn destination over the shipped course in a root window's state: its buttons reach
// the root's operations, and its pages are pictured with no history, with a world half done
// and with the course nearly finished.

#include "app/learn/JourneyPageView.h"
#include "app/learn/LearnWidgets.h"
#include "app/learn/PracticePageView.h"
#include "app/programme/tests/ProgrammeEvidence.h"
#include "app/shell/learn/LearnDestinationView.h"
#include "app/shell/root/tests/CourseEvidence.h"
#include "app/shell/root/tests/RootFixture.h"
#include "app/testing/TestOutput.h"
#include "core/content/BundledCurriculum.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using home_fixture::RootFixture;
using testing::takeLesson;

fs::path shippedPacks() {
    const char* source = std::getenv("TONEMOOR_SOURCE_DIR");
    return fs::path(source ? source : ".") / "app" / "resources" / "Packs";
}

// The root window's state over the shipped course, installed in the fixture's support folder.
struct CourseFixture {
    CourseFixture() {
        BundledCurriculum::install(shippedPacks(), root().packLibrary());
        root().refreshInstalledPacks();
    }

    RootController& root() { return *fixture.root; }

    // Takes every core lesson of the worlds, in course order, while `take` says so, an hour
    // apart and ending a day ago.
    void learn(const std::function<bool(const WorldDefinition&, std::size_t lessonIndex)>& take) {
        std::vector<LearningEvidence> evidence;
        std::vector<std::pair<const ContentPack*, const LessonDefinition*>> lessons;
        for (const auto& installed : root().state().installedPacks)
            for (const auto& world : installed.pack.worlds)
                for (std::size_t i = 0; i < world.coreLessonIDs.size(); ++i)
                    if (take(world, i))
                        for (const auto& lesson : installed.pack.lessons)
                            if (lesson.id == world.coreLessonIDs[i])
                                lessons.emplace_back(&installed.pack, &lesson);
        const Instant now = root().now();
        for (std::size_t i = 0; i < lessons.size(); ++i)
            takeLesson(evidence, *lessons[i].first, *lessons[i].second,
                       now.advanced(-86400.0 - 3600.0 * static_cast<double>(lessons.size() - i)));
        root().state().learningEvidence = std::move(evidence);
        root().refreshDashboard();
    }

    // Starts a run of the lesson and leaves it in progress.
    void startRun(const std::string& packID, const std::string& lessonID) {
        fixture.practice->markLibraryReady();
        for (const auto& installed : root().state().installedPacks)
            if (installed.pack.manifest.id == packID)
                for (const auto& lesson : installed.pack.lessons)
                    if (lesson.id == lessonID) {
                        const std::string& version = installed.pack.manifest.version;
                        const std::string key = PracticeSessionController::lessonKey(packID, lessonID, version);
                        auto state = fixture.practice->lessonState(key, lesson, version);
                        ASSERT_TRUE(
                            fixture.practice->startNewLessonRun(key, state, lesson, installed.pack, false));
                    }
        root().refreshDashboard();
    }

    RootFixture fixture;
};

const std::string beginning = "a50.curriculum.beginning";

QAbstractButton* button(const QWidget& view, const std::string& name) {
    auto* found = view.findChild<QAbstractButton*>(QString::fromStdString(name));
    if (!found)
        ADD_FAILURE() << "no button " << name;
    return found;
}

TEST(LearnPages, ALessonButtonAsksTheRootToOpenThatLesson) {
    CourseFixture course;
    RootController& root = course.root();
    root.setSelection(Destination::learn);
    LearnDestinationView view(root);
    view.resize(1060, 800);
    view.show();
    QApplication::processEvents();

    button(view, "journey-world-" + beginning + ":world_00")->click();
    // The root state is heard on the next turn, the page redraws on the one after, and the rows
    // it adds show on the third.
    QApplication::processEvents();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(root.state().selectedWorldKey, beginning + ":world_00");
    const std::string key =
        PracticeSessionController::lessonKey(beginning, "w00_welcome", testing::shippedVersion(beginning));
    QAbstractButton* start = button(view, "journey-lesson-" + key);
    ASSERT_TRUE(start);
    ASSERT_TRUE(start->isVisible());
    // From another tab and world, the button asks for the lesson as the home page's "Continue" does.
    root.openPracticeTab();
    root.setSelectedWorldKey(beginning + ":world_01");
    start->click();
    EXPECT_EQ(root.state().requestedLessonID, key);
    EXPECT_EQ(root.state().selection, Destination::learn);
    EXPECT_FALSE(root.state().learnPractice);
    EXPECT_EQ(root.state().selectedWorldKey, beginning + ":world_00");

    // On a fresh profile the Practice tab offers no session of the beginning: its first skill
    // with a route, Find middle C, lies in a world that is still locked.
    root.openPracticeTab();
    root.state().requestedLessonID.reset();
    QApplication::processEvents();
    QApplication::processEvents();
    const QString sessionName = QString::fromStdString("practice-start-session-" + beginning);
    const auto* fresh = view.findChild<QAbstractButton*>(sessionName);
    EXPECT_TRUE(!fresh || !fresh->isVisible());

    // Once world 0 is learnt, the session opens its first lesson on the Journey tab.
    course.learn([](const WorldDefinition& world, std::size_t) { return world.id == "world_00"; });
    QApplication::processEvents();
    QApplication::processEvents();
    QAbstractButton* session = button(view, sessionName.toStdString());
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->isVisible());
    session->click();
    EXPECT_EQ(root.state().requestedLessonID,
              PracticeSessionController::lessonKey(beginning, "w01_find_middle_c",
                                                   testing::shippedVersion(beginning)));
    EXPECT_EQ(root.state().selectedWorldKey, beginning + ":world_01");
    EXPECT_FALSE(root.state().learnPractice);
    QApplication::processEvents();
    EXPECT_EQ(view.currentTab(), view.journeyPage());
}

// The page as it shows in the window, and the whole column as it scrolls.
void picture(LearnDestinationView& view, QWidget* page, const std::string& name) {
    QApplication::processEvents();
    QApplication::processEvents();
    const fs::path folder = testing::outputFolder();
    const std::string size = std::to_string(view.width()) + "x" + std::to_string(view.height());
    EXPECT_TRUE(view.grab().save(QString::fromStdString((folder / (name + "-" + size + ".png")).string())));
    QWidget* column = page->findChild<QScrollArea*>()->widget();
    EXPECT_TRUE(
        column->grab().save(QString::fromStdString((folder / (name + "-" + size + "-whole.png")).string())));
}

void pictureEveryPage(CourseFixture& course, const std::string& openWorld) {
    RootController& root = course.root();
    root.setSelection(Destination::learn);
    for (const QSize size : {QSize(1060, 800), QSize(540, 440)}) {
        LearnDestinationView view(root);
        view.resize(size);
        view.show();
        root.openJourney();
        root.setSelectedWorldKey(std::nullopt);
        picture(view, view.journeyPage(), "journey");
        root.setSelectedWorldKey(openWorld);
        picture(view, view.journeyPage(), "world");
        root.openPracticeTab();
        picture(view, view.practicePage(), "practice");
    }
}

TEST(LearnPages, PicturesWithNoHistory) {
    CourseFixture course;
    pictureEveryPage(course, beginning + ":world_00");
}

TEST(LearnPages, PicturesWithAWorldHalfDone) {
    CourseFixture course;
    course.learn([](const WorldDefinition& world, std::size_t lesson) {
        return world.id == "world_00" || (world.id == "world_01" && lesson < 2);
    });
    course.startRun(beginning, "w01_note_names");
    pictureEveryPage(course, beginning + ":world_01");
}

TEST(LearnPages, PicturesWithTheCourseNearlyFinished) {
    CourseFixture course;
    course.learn([](const WorldDefinition& world, std::size_t lesson) {
        return world.id != "world_09" || lesson + 3 < world.coreLessonIDs.size();
    });
    pictureEveryPage(course, "a50.curriculum.independence:world_09");
}

} // namespace
} // namespace tonemoor
