/*
 * Builds the Journey and Practice pages as real widgets, clicks them by object name, and checks
 * both the actions they ask for and what they show afterwards. A fixture holds the library, the
 * window's inputs and a manual clock, and the model reads these through callbacks each time it
 * builds. A test therefore edits a field, calls change() to rebuild and redraw, and then looks at
 * the widgets again. Clicks are only recorded, so the test plays the window's part and sets the
 * inputs itself; the Practice fixture's backup flag is the exception and is fed back at once.
 */
#include "app/learn/JourneyPageView.h"
#include "app/learn/PracticePageView.h"

#include "app/learn/tests/LearnFixtures.h"
#include "app/practice/lesson/LessonKey.h"
#include "app/ui/toolkit/Disclosure.h"
#include "core/base/ManualClock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace tonemoor {
namespace {

using namespace learn_fixture;

const std::string course = "a50.course";

// With an empty history only l1 opens: l2 waits for s1, and world_02 waits for s2. Clearing s1 is
// therefore enough to open l2 while l3 stays locked.
InstalledContentPack coursePack() {
    return pack(course, {skill("s1"), skill("s2"), skill("s3")},
                {world("world_01", "First notes", {"l1", "l2"}, {"s1", "s2"}),
                 world("world_02", "Pulse", {"l3"}, {"s3"}, {"s2"})},
                {lesson("l1", "Middle C", {"s1"}, {}, 4), lesson("l2", "Two notes", {"s2"}, {"s1"}, 4),
                 lesson("l3", "Count in", {"s3"}, {}, 4)});
}

// Every action the pages ask for, in order.
struct Recorder {
    std::vector<LearnActionValue> actions;

    // The alternative is named by its exact type, so no conversion chooses which action is stored.
    template <class Action> void record(Action action) {
        actions.emplace_back(std::in_place_type<Action>, std::move(action));
    }

    // The callbacks are listed by position, in the order of the fields of LearnActions. Each holds
    // `this`, so the recorder must stay where it is for as long as a view can call them.
    LearnActions actions_() {
        return {
            [this](const std::string& key) { record(LearnAction::OpenLesson{key}); },
            [this](const std::optional<std::string>& world) { record(LearnAction::OpenWorld{world}); },
            [this] { record(LearnAction::OpenA50{}); },
            [this] { record(LearnAction::ShowContentLibrary{}); },
            [this](bool shown) { record(LearnAction::ShowBackupTools{shown}); },
        };
    }
};

// A missing widget is reported by name, but null comes back and the test goes on, because a fatal
// assertion cannot be used in a function that returns a value.
template <class T> T* child(const QWidget& parent, const std::string& name) {
    T* found = parent.findChild<T*>(QString::fromStdString(name));
    if (!found)
        ADD_FAILURE() << "no " << name;
    return found;
}

// A page over the course pack, shown at 900 × 700, with the window's values held here.
template <class Model, class View, class Inputs> struct PageFixture {
    // `makeModel` is given the sources and the inputs; the actions may be changed before the
    // view is made.
    template <class MakeModel> explicit PageFixture(MakeModel makeModel) {
        library.add(coursePack());
        // Both callbacks read the fixture's members when they are called, so an edit made by a
        // test is seen at the next build. They hold `this`, so the fixture must not be moved or
        // copied.
        model = makeModel([this] { return library.sources(clock.now()); }, [this] { return inputs; });
    }

    // Children of a window that was never shown report isVisible() as false, so the visibility
    // checks below depend on this call.
    void show() {
        view = std::make_unique<View>(*model, actions);
        view->resize(900, 700);
        view->show();
    }

    // The model rebuilds at once but tells the view on a later turn of the event loop; without
    // processEvents() the widgets would still show the old page.
    void change() {
        model->inputsChanged();
        QApplication::processEvents();
    }

    // The order of these members matters. The actions are made from the recorder, so it comes
    // first, and destruction runs backwards: the view goes before the model it shows, and the
    // model before the clock and library it reads.
    Library library;
    Inputs inputs;
    ManualClock clock{1'000'000'000, today};
    Recorder recorder;
    LearnActions actions = recorder.actions_();
    std::unique_ptr<Model> model;
    std::unique_ptr<View> view;
};

struct JourneyFixture : PageFixture<JourneyPageModel, JourneyPageView, JourneyInputs> {
    JourneyFixture()
        : PageFixture([this](auto sources, auto inputs) {
              // The base class makes the model before `runs` and `otherVersion` are constructed,
              // so the probes must not be called yet. The page is first shown in this
              // constructor's body, when both exist.
              return std::make_unique<JourneyPageModel>(
                  sources, inputs,
                  LessonCheckpointCache::Probes{
                      [this](const std::string& lessonKey, const LessonDefinition&, const std::string&) {
                          // A lesson without an entry gets a default checkpoint, which the page
                          // treats as no run.
                          const auto saved = runs.find(lessonKey);
                          return saved == runs.end() ? LessonCheckpoint{} : saved->second;
                      },
                      [this](const std::string&, const std::string&, const std::string&) {
                          return otherVersion;
                      }},
                  &clock);
          }) {
        show();
    }

    // The saved runs the page is told of, by lesson key.
    std::map<std::string, LessonCheckpoint> runs;
    // One answer for whichever lesson is asked about; nullopt means there is no other version.
    // Once the model has asked, it keeps the answer until checkpointsChanged().
    std::optional<std::string> otherVersion;
};

TEST(JourneyPageView, EachControlAsksForItsOwnAction) {
    JourneyFixture f;
    // No run is stored in the fixture, so the word "Resume" on the button can come only from this
    // input.
    f.inputs.nextLesson = JourneyNextLesson{key(course, "l1"), "Middle C", "First notes", "Find C.", 4, true};
    f.change();
    EXPECT_EQ(child<QAbstractButton>(*f.view, "journey-next-lesson-button")->text(), "Resume lesson");
    child<QAbstractButton>(*f.view, "journey-next-lesson-button")->click();
    // This world is still locked, since s2 is not ready, yet its button asks to open it: locked
    // worlds can be looked into.
    child<QAbstractButton>(*f.view, "journey-world-a50.course:world_02")->click();
    child<QAbstractButton>(*f.view, "journey-content-library")->click();
    child<QAbstractButton>(*f.view, "journey-connection-badge")->click();
    EXPECT_FALSE(child<QWidget>(*f.view, "journey-back")->isVisible());
    // Comparing the whole list also shows that building, showing and refreshing the page asked for
    // nothing by themselves.
    EXPECT_EQ(f.recorder.actions,
              (std::vector<LearnActionValue>{LearnAction::OpenLesson{key(course, "l1")},
                                             LearnAction::OpenWorld{"a50.course:world_02"},
                                             LearnAction::ShowContentLibrary{}, LearnAction::OpenA50{}}));

    // With the world open: its lessons, whose buttons open them, and the way back.
    f.recorder.actions.clear();
    // The earlier click only recorded a request, so the test now selects a world itself, as the
    // window would.
    f.inputs.selectedWorldKey = "a50.course:world_01";
    f.change();
    EXPECT_EQ(child<QLabel>(*f.view, "journey-world-title")->text(), "First notes");
    auto* start = child<QAbstractButton>(*f.view, "journey-lesson-" + key(course, "l1"));
    EXPECT_EQ(start->text(), "Start");
    EXPECT_EQ(start->accessibleName(), "Start Middle C");
    start->click();
    // A locked lesson without a run cannot be started.
    QApplication::processEvents();
    auto* locked = child<QAbstractButton>(*f.view, "journey-lesson-" + key(course, "l2"));
    EXPECT_TRUE(locked->isVisible());
    EXPECT_FALSE(locked->isEnabled());
    // Qt ignores click() on a disabled button, so the list below has no entry for l2.
    locked->click();
    child<QAbstractButton>(*f.view, "journey-back")->click();
    // Going back is a request to open no world, hence the nullopt.
    EXPECT_EQ(f.recorder.actions, (std::vector<LearnActionValue>{LearnAction::OpenLesson{key(course, "l1")},
                                                                 LearnAction::OpenWorld{std::nullopt}}));
}

TEST(JourneyPageView, ARefreshUpdatesTheRowsInPlace) {
    JourneyFixture f;
    f.inputs.selectedWorldKey = "a50.course:world_01";
    f.change();
    auto* row = child<QWidget>(*f.view, "journey-lesson-row-" + key(course, "l2"));
    ASSERT_TRUE(row);
    // The first lesson's skill becomes ready: the second lesson opens, in the same widgets.
    f.library.clear(course, "s1", "l1");
    f.change();
    // The same pointer means that the row was updated rather than replaced; replacing it would
    // drop keyboard focus from a button the learner had reached.
    EXPECT_EQ(child<QWidget>(*f.view, "journey-lesson-row-" + key(course, "l2")), row);
    auto* button = child<QAbstractButton>(*f.view, "journey-lesson-" + key(course, "l2"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "Start");
    EXPECT_EQ(button->parentWidget(), row);
}

TEST(JourneyPageView, ARunShowsItsStepAndTheButtonsToResumeReplayOrOpenThePreviousVersion) {
    JourneyFixture f;
    // With s1 ready, l1 reads "Play again" once its run is gone; without this take it would read
    // "Start", as in the first test.
    f.library.clear(course, "s1", "l1");
    const std::string l1 = key(course, "l1");
    // The last value is a step index counted from zero: 1 is shown as step 2, out of the three
    // steps that lesson() makes by default.
    f.runs[l1] = LessonCheckpoint{true, false, false, std::nullopt, 1};
    f.otherVersion = "0.9.0";
    f.inputs.selectedWorldKey = "a50.course:world_01";
    f.change();
    QApplication::processEvents(); // the rows show on the turn after the page redraws

    const auto visibleLabel = [&](const QString& text) {
        // Hidden labels are skipped because a label may keep its old text after it is hidden.
        return std::ranges::any_of(f.view->findChildren<QLabel*>(), [&](QLabel* label) {
            return label->isVisible() && label->text() == text;
        });
    };
    EXPECT_TRUE(visibleLabel("Step 2 of 3"));
    auto* resume = child<QAbstractButton>(*f.view, "journey-lesson-" + l1);
    auto* replay = child<QAbstractButton>(*f.view, "journey-lesson-replay-" + l1);
    auto* previous = child<QAbstractButton>(*f.view, "journey-lesson-previous-" + l1);
    ASSERT_TRUE(resume && replay && previous);
    EXPECT_EQ(resume->accessibleName(), "Resume lesson Middle C");
    EXPECT_EQ(replay->accessibleName(), "Play again Middle C");
    EXPECT_EQ(previous->accessibleName(), "Resume previous version (0.9.0) Middle C");
    previous->click();
    resume->click();
    replay->click();
    // Resume and replay ask for the same key, that of the installed version 1.0.0; only the third
    // button names another version.
    EXPECT_EQ(f.recorder.actions,
              (std::vector<LearnActionValue>{LearnAction::OpenLesson{LessonKey::make(course, "l1", "0.9.0")},
                                             LearnAction::OpenLesson{l1}, LearnAction::OpenLesson{l1}}));

    // Once the run is gone the same row offers one button again, and no step.
    f.runs.clear();
    f.otherVersion.reset();
    // Needed because the model remembers what the probes told it; a change of inputs alone would
    // not make it ask for the other version again.
    f.model->checkpointsChanged();
    f.change();
    EXPECT_EQ(child<QAbstractButton>(*f.view, "journey-lesson-" + l1), resume);
    EXPECT_EQ(resume->text(), "Play again");
    EXPECT_FALSE(replay->isVisible());
    EXPECT_FALSE(previous->isVisible());
    EXPECT_FALSE(visibleLabel("Step 2 of 3"));
}

struct PracticeFixture : PageFixture<PracticePageModel, PracticePageView, PracticeInputs> {
    PracticeFixture()
        : PageFixture([this](auto sources, auto inputs) {
              return std::make_unique<PracticePageModel>(sources, inputs, &clock);
          }) {
        // A skill without attempts has no row, so this failed take gives s1 its practice details
        // while leaving it, and so l2, not ready.
        library.evidence.push_back(failed(take(1, course, "s1", "l1", day(99))));
        // The window keeps the group's state, as the root does.
        actions.setBackupToolsShown = [this, record = actions.setBackupToolsShown](bool shown) {
            record(shown);
            inputs.showingBackupTools = shown;
            model->inputsChanged();
        };
        // The view is given the actions when it is made, so it has to come after the replacement
        // above.
        show();
    }
};

TEST(PracticePageView, TheSessionAndItsLessonsOpenTheirLessonsAndTheBackupGroupFollowsTheWindow) {
    PracticeFixture f;
    // New skills come first, but the second lesson is locked and the third's world too: the
    // session begins with the first, the only lesson that opens.
    EXPECT_EQ(f.view->findChild<QAbstractButton*>(QString::fromStdString("practice-route-" + course + ":l3")),
              nullptr);
    child<QAbstractButton>(*f.view, "practice-start-session-" + course)->click();
    child<QAbstractButton>(*f.view, "practice-route-" + course + ":l1")->click();
    child<QAbstractButton>(*f.view, "practice-library-and-backup-toggle")->click();
    EXPECT_EQ(f.recorder.actions, (std::vector<LearnActionValue>{LearnAction::OpenLesson{key(course, "l1")},
                                                                 LearnAction::OpenLesson{key(course, "l1")},
                                                                 LearnAction::ShowBackupTools{true}}));
    // The toggle's callback has already rebuilt the model; this turn of the loop brings the new
    // state to the group.
    QApplication::processEvents();
    EXPECT_TRUE(f.view->backupGroup()->isExpanded());

    // The window's flag opens and closes the group without asking for anything.
    f.recorder.actions.clear();
    f.inputs.showingBackupTools = false;
    f.change();
    EXPECT_FALSE(f.view->backupGroup()->isExpanded());
    f.inputs.showingBackupTools = true;
    f.change();
    EXPECT_TRUE(f.view->backupGroup()->isExpanded());
    // If setting the group from the flag also asked for an action, the window and the group would
    // answer each other.
    EXPECT_TRUE(f.recorder.actions.empty());

    // The host's panel lives in the group.
    auto* panel = new QLabel("Backups");
    f.view->setBackupPanel(panel);
    // The panel is made without a parent; being inside the group means that Qt deletes it along
    // with the view.
    EXPECT_TRUE(f.view->backupGroup()->isAncestorOf(panel));
    // Qt keeps a child added to a visible parent hidden until it is shown, so this checks that the
    // page shows the panel too.
    EXPECT_TRUE(panel->isVisible());
}

TEST(PracticePageView, ASkillsPracticeDetailsStayOpenForThatSkill) {
    PracticeFixture f;
    auto* details = child<QToolButton>(*f.view, "practice-details-s1");
    details->click();
    auto* group = qobject_cast<Disclosure*>(details->parentWidget());
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->isExpanded());
    // A skill practised since appears before it: the open group stays with s1.
    f.library.evidence.insert(f.library.evidence.begin(), failed(take(2, course, "s3", "l3", day(98))));
    // s3 now has an attempt, and so a row, and stands ahead of s1 in the pack. A view that matched
    // rows by position would hand the open state to s3.
    f.library.packs[0].pack.skills = {skill("s3"), skill("s1"), skill("s2")};
    f.change();
    // The button is looked up again by name, so the check holds whether or not the row's widgets
    // were kept.
    EXPECT_TRUE(qobject_cast<Disclosure*>(child<QToolButton>(*f.view, "practice-details-s1")->parentWidget())
                    ->isExpanded());
    EXPECT_FALSE(qobject_cast<Disclosure*>(child<QToolButton>(*f.view, "practice-details-s3")->parentWidget())
                     ->isExpanded());
}

} // namespace
} // namespace tonemoor
