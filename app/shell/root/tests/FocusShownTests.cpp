// Every screen walked with the keyboard on a virtual display, Tab after Tab as the X server
// makes them: every control the focus reaches shows it, in the theme's one ring, says what it is
// to a screen reader, by its title rather than its value, and comes in reading order, down each
// column of the screen.

#include "app/imports/MIDIFilesSheet.h"
#include "app/imports/MIDIImportView.h"
#include "app/shell/root/RootSheets.h"
#include "app/shell/root/tests/CourseEvidence.h"
#include "app/shell/root/tests/LessonProgram.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/FocusWalk.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/testing/TestOutput.h"
#include "app/ui/design/Appearance.h"
#include "app/ui/toolkit/PickerAccessibility.h"
#include "app/ui/toolkit/ScrollAreaAccessibility.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/LibraryFixtures.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

namespace tonemoor {
namespace {

using testing::Program;

class FocusShown : public ::testing::Test {
protected:
    // The program on fresh data in the application's look, its window active.
    Program& start() {
        ScrollAreaAccessibility::install();
        PickerAccessibility::install();
        Appearance::applyLight(*qApp);
        program = std::make_unique<Program>(data.path(), clock, defaults);
        program->window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&program->window()));
        input = std::make_unique<testing::DesktopInput>();
        return *program;
    }

    // Walks the window's focus chain and fails for each control that hides its focus or its
    // name, or that leaves reading order, keeping pictures of the window and of each stop under
    // `name`.
    std::vector<testing::FocusStop> check(QWidget& window, const std::string& name) {
        Program& p = *program;
        window.grab().save(
            QString::fromStdString((testing::outputFolder() / (name + "-window.png")).string()));
        std::vector<testing::FocusStop> stops = testing::walkFocusChain(window, *input, [&p] { p.settle(); });
        EXPECT_FALSE(stops.empty());
        testing::contactSheet(stops).save(
            QString::fromStdString((testing::outputFolder() / (name + "-focus.png")).string()));
        for (const testing::FocusStop& stop : stops) {
            if (!stop.control) {
                ADD_FAILURE() << "the focus went to nothing";
                continue;
            }
            EXPECT_TRUE(testing::showsFocus(stop)) << stop.what << " shows no focus";
            EXPECT_FALSE(stop.name.trimmed().isEmpty()) << stop.what << " has no name";
            if (qobject_cast<QComboBox*>(stop.control.data())) {
                EXPECT_NE(stop.name, stop.value) << stop.what << " is named by its value";
            }
        }
        // The order of the stops, where each stands and what it says, for a person to read.
        std::ofstream order(testing::outputFolder() / (name + "-order.txt"));
        for (const testing::FocusStop& stop : stops)
            order << stop.what << " at " << stop.place.x() << "," << stop.place.y() << " "
                  << stop.place.width() << "x" << stop.place.height() << ": " << stop.name.toStdString()
                  << "\n";
        for (const std::string& fault : testing::readingOrderFaults(stops, window))
            ADD_FAILURE() << fault;
        return stops;
    }

    testing::TemporaryFolder data;
    ManualClock clock{5'000'000'000, Instant{86400.0 * 9000 + 3600 * 10}};
    InMemoryPreferenceStore defaults;
    std::unique_ptr<Program> program;
    std::unique_ptr<testing::DesktopInput> input;
};

// A screen of the program: how to bring it up, and the window that holds it.
struct Screen {
    const char* name;
    std::function<QWidget*(Program&, const std::filesystem::path& data)> show;
    // Walked at the default and the smallest window; a window of its own is walked as it opens.
    bool atBothSizes = true;
    // What else the screen owes a keyboard user, asked after each walk.
    std::function<void(Program&, QWidget& window, const std::vector<testing::FocusStop>&)> also = {};
};

void PrintTo(const Screen& screen, std::ostream* out) {
    *out << screen.name;
}

QWidget* page(Program& p, Destination destination, bool learnPractice = false) {
    p.root().setSelection(destination);
    p.root().state().learnPractice = learnPractice;
    p.root().state().publish();
    p.settle();
    return &p.window();
}

// The learner has taken the first world's lessons: the pages offer sessions and worlds to go on.
void firstWorldTaken(Program& p) {
    std::vector<LearningEvidence> evidence;
    for (const InstalledContentPack& installed : p.root().state().installedPacks)
        for (const WorldDefinition& world : installed.pack.worlds)
            if (installed.pack.manifest.id == "a50.curriculum.beginning" && world.id == "world_00")
                for (const std::string& lessonID : world.coreLessonIDs)
                    for (const LessonDefinition& lesson : installed.pack.lessons)
                        if (lesson.id == lessonID)
                            testing::takeLesson(evidence, installed.pack, lesson,
                                                p.root().now().advanced(-86400.0));
    p.root().state().learningEvidence = std::move(evidence);
    p.root().refreshDashboard();
    p.settle();
}

// A lesson on a step that plays on the falling notes, the keyboard's layout not yet confirmed.
QWidget* lessonOnAPlayedStep(Program& p) {
    firstWorldTaken(p);
    p.root().openLesson(
        PracticeSessionController::lessonKey("a50.curriculum.beginning", "w00_usb_connection", "1.0.0"));
    p.settle();
    if (!p.player()) {
        ADD_FAILURE() << "the lesson does not open";
        return nullptr;
    }
    const LessonDefinition& lesson = p.model().inputs().lesson;
    const auto step = std::find_if(lesson.steps.begin(), lesson.steps.end(),
                                   [](const StepDefinition& s) { return s.id == "hello_keys"; });
    if (step == lesson.steps.end()) {
        ADD_FAILURE() << "the lesson has no step hello_keys";
        return nullptr;
    }
    auto run =
        LessonRun::restore(lesson, {step->id, step - lesson.steps.begin(), LessonRunState::ready, 0, {}, {}});
    if (!run || !run->start()) {
        ADD_FAILURE() << "the step does not start";
        return nullptr;
    }
    p.state().setRun(*run);
    p.model().syncPresentedStep();
    p.settle();
    return &p.window();
}

// The learner's own MIDI sheet on an imported two-hand piece.
QWidget* midiSheet(Program& p, const std::filesystem::path& data) {
    const std::string piece = ImportedMIDILibrary(data / "ImportedMIDI")
                                  .importFile(testing::twoHandPiece(), "song.mid", Instant{100})
                                  .id;
    p.root().showMIDIFiles();
    p.settle();
    auto* sheet = static_cast<MIDIFilesSheet*>(p.window().sheets()->midiFiles());
    if (!sheet)
        return nullptr;
    MIDIImportModel& model = sheet->screen()->model();
    model.openSavedImport(piece);
    p.settle();
    // Both parts played, one by each hand: every choice of the review shows.
    model.setRole(testing::melodySource, ImportedPartRole::melody);
    model.setHand(testing::melodySource, NoteHand::right);
    model.setRole(testing::accompanimentSource, ImportedPartRole::support);
    model.setHand(testing::accompanimentSource, NoteHand::left);
    p.settle();
    return sheet;
}

// The content library's version menus: one per listed pack, each showing the focus and named
// with its pack, so that a screen reader tells them apart.
void versionMenusTellTheirPacks(Program& p, QWidget& sheet, const std::vector<testing::FocusStop>& stops) {
    std::set<QString> names;
    int menus = 0;
    for (const testing::FocusStop& stop : stops) {
        if (!stop.control || !stop.control->objectName().startsWith("content-library-version-"))
            continue;
        ++menus;
        EXPECT_TRUE(stop.name.startsWith("Version, ")) << stop.what << ": " << stop.name.toStdString();
        EXPECT_TRUE(names.insert(stop.name).second) << stop.what << " has another menu's name";
    }
    EXPECT_GT(menus, 1) << "every listed pack has a version menu on the walk";
    // A picture of the sheet with its first version menu focused, for a person to look at.
    const auto menu = std::find_if(stops.begin(), stops.end(), [](const testing::FocusStop& stop) {
        return stop.control && stop.control->objectName().startsWith("content-library-version-");
    });
    if (menu == stops.end())
        return;
    menu->control->setFocus(Qt::TabFocusReason);
    p.settle();
    sheet.grab().save(QString::fromStdString(
        (testing::outputFolder() / ("content-library-" + std::to_string(p.window().width()) + "-menu.png"))
            .string()));
}

const Screen screens[] = {
    {"home-first-start", [](Program& p, const auto&) { return page(p, Destination::home); }},
    {"home",
     [](Program& p, const auto&) {
         firstWorldTaken(p);
         return page(p, Destination::home);
     }},
    {"learn-journey", [](Program& p, const auto&) { return page(p, Destination::learn); }},
    {"learn-practice-first-start", [](Program& p, const auto&) { return page(p, Destination::learn, true); }},
    {"learn-practice",
     [](Program& p, const auto&) {
         firstWorldTaken(p);
         return page(p, Destination::learn, true);
     }},
    {"pieces", [](Program& p, const auto&) { return page(p, Destination::pieces); }},
    {"first-lesson",
     [](Program& p, const auto&) -> QWidget* {
         p.root().openLesson(
             PracticeSessionController::lessonKey("a50.curriculum.beginning", "w00_welcome", "1.0.0"));
         p.settle();
         return p.player() ? &p.window() : nullptr;
     }},
    {"lesson", [](Program& p, const auto&) { return lessonOnAPlayedStep(p); }},
    {"midi-sheet", midiSheet},
    {"midi-player",
     [](Program& p, const std::filesystem::path& data) -> QWidget* {
         QWidget* sheet = midiSheet(p, data);
         auto* open = sheet ? sheet->findChild<QAbstractButton*>("import-open-player") : nullptr;
         if (!open)
             return nullptr;
         p.click(open);
         p.settle();
         return sheet;
     }},
    {"content-library",
     [](Program& p, const auto&) -> QWidget* {
         p.root().showContentLibrary();
         p.settle();
         QDialog* sheet = p.window().sheets()->contentLibrary();
         // It opens on its first action rather than on the page that scrolls.
         if (sheet && QTest::qWaitForWindowActive(sheet)) {
             const QWidget* focus = QApplication::focusWidget();
             EXPECT_EQ(focus ? focus->objectName().toStdString() : "(nothing)", "content-library-install");
         }
         return sheet;
     },
     true, versionMenusTellTheirPacks},
    {"settings",
     [](Program& p, const auto&) -> QWidget* {
         p.root().showSettings();
         p.settle();
         return p.window().settingsWindow();
     },
     false},
};

class FocusShownWalk : public FocusShown, public ::testing::WithParamInterface<Screen> {};

TEST_P(FocusShownWalk, EveryStopShowsItsFocusSaysItsNameAndComesInReadingOrder) {
    if (!testing::onVirtualDisplay())
        return;
    const Screen& screen = GetParam();
    Program& p = start();
    QWidget* window = screen.show(p, data.path());
    ASSERT_NE(window, nullptr) << "the screen is there";
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    p.settle();
    const std::vector<QSize> sizes = screen.atBothSizes ? std::vector<QSize>{{1280, 860}, {760, 520}}
                                                        : std::vector<QSize>{p.window().size()};
    for (const QSize size : sizes) {
        SCOPED_TRACE(std::string(screen.name) + " at " + std::to_string(size.width()) + "x" +
                     std::to_string(size.height()));
        p.window().resize(size);
        p.settle();
        const auto stops = check(*window, std::string(screen.name) + "-" + std::to_string(size.width()));
        if (screen.also)
            screen.also(p, *window, stops);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, FocusShownWalk, ::testing::ValuesIn(screens),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// At the smallest window the first lesson's first step runs past its strip: Tab reaches it,
// and the arrow and page keys scroll it with the focus staying on it.
TEST_F(FocusShown, TheFirstLessonsInstructionsScrollFromTheKeyboardAtTheSmallestWindow) {
    if (!testing::onVirtualDisplay())
        return;
    Program& p = start();
    p.window().resize(760, 520);
    p.settle();
    p.root().openLesson(
        PracticeSessionController::lessonKey("a50.curriculum.beginning", "w00_welcome", "1.0.0"));
    p.settle();
    ASSERT_NE(p.player(), nullptr);
    auto* area = p.player()->findChild<QScrollArea*>("workspace-teaching");
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    testing::runEventsUntil([&] { return bar->maximum() > 0; });
    ASSERT_GT(bar->maximum(), 0) << "the step's text is longer than its strip";
    const auto press = [&](std::uint32_t key) {
        input->key(key);
        input->deliver(*p.window().windowHandle());
        p.settle();
    };
    for (int tab = 0; tab < 40 && QApplication::focusWidget() != area; ++tab)
        press(testing::KeySym::tab);
    ASSERT_EQ(QApplication::focusWidget(), area) << "Tab reaches the step's text";
    for (const std::uint32_t key : {testing::KeySym::down, testing::KeySym::pageDown}) {
        const int before = bar->value();
        press(key);
        EXPECT_GT(bar->value(), before) << key;
        EXPECT_EQ(QApplication::focusWidget(), area) << "the focus stays on the text";
    }
    p.window().grab().save(
        QString::fromStdString((testing::outputFolder() / "welcome-scrolled-760.png").string()));
}

} // namespace
} // namespace tonemoor
