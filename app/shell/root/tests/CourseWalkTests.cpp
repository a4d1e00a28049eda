// The whole shipped course taken by a scripted learner in the real main window, over the real
// coordinator, the engine on the offline output, a simulated A50 and a real store: every lesson
// from the first to the last, doing only what the screen asks (the primary button, the panel
// confirmations, the keys that the written music of the step holds), and each lesson must end
// complete with its result saved. Once by each lesson's own button, once by "Next lesson".

#include "app/shell/root/tests/CourseWalker.h"

namespace tonemoor {
namespace {

using testing::courseOf;
using testing::CourseWalker;
using testing::CourseWorld;
using testing::needsTheMIDIPracticeScreen;
using testing::Program;

// The program the walker walks, made before it.
struct WalkedProgram {
    testing::TemporaryFolder data;
    ManualClock clock{5'000'000'000, Instant{86400.0 * 9000 + 3600 * 10}};
    InMemoryPreferenceStore defaults;
    Program program{data.path(), clock, defaults};
};

class CourseWalk : public ::testing::Test, protected WalkedProgram, public CourseWalker {
protected:
    CourseWalk() : CourseWalker(WalkedProgram::program, WalkedProgram::clock) {}
};

TEST_F(CourseWalk, EveryLessonOpenedByItsOwnButtonIsCompletedAndSavedInCourseOrder) {
    const std::vector<CourseWorld> course = courseOf(p().root().state());
    std::size_t walked = 0;
    for (const CourseWorld& world : course) {
        for (const std::string& key : world.keys) {
            SCOPED_TRACE(world.title + " › " + key);
            const auto lesson = p().root().lessonWithKey(key);
            ASSERT_TRUE(lesson);
            if (needsTheMIDIPracticeScreen(lesson->lesson)) {
                takeElsewhere(*lesson);
                continue;
            }
            ASSERT_NO_FATAL_FAILURE(openByItsButton(key));
            ASSERT_NO_FATAL_FAILURE(finishLesson());
            // Left with "Lessons", as a learner goes back to the world page.
            p().click(p().player()->findChild<QAbstractButton*>("workspace-close"));
            ASSERT_EQ(p().player(), nullptr);
            ++walked;
        }
    }
    EXPECT_GE(walked, 70u);
}

TEST_F(CourseWalk, NextLessonAtEachEndLeadsThroughEveryWorld) {
    const std::vector<CourseWorld> course = courseOf(p().root().state());
    std::size_t walked = 0;
    for (const CourseWorld& world : course) {
        SCOPED_TRACE(world.title);
        ASSERT_NO_FATAL_FAILURE(openByItsButton(world.keys.front()));
        for (;;) {
            const std::string key = p().model().key();
            SCOPED_TRACE(key);
            if (needsTheMIDIPracticeScreen(p().model().inputs().lesson))
                break;
            ASSERT_NO_FATAL_FAILURE(finishLesson());
            ++walked;
            if (p().primaryTitle() != "Next lesson")
                break;
            p().clickPrimary();
            ASSERT_NE(p().player(), nullptr);
            ASSERT_NE(p().model().key(), key) << "\"Next lesson\" did nothing";
        }
        p().click(p().player()->findChild<QAbstractButton*>("workspace-close"));
    }
    EXPECT_GE(walked, 60u);
}

} // namespace
} // namespace tonemoor
