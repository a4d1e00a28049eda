// The main window over the shipped packs with its sheets, used as a keyboard user and a screen
// reader use it: Return works the focused button on a page and in a sheet, the window's keys
// reach through whatever sheet is open, and what a sheet covers is out of reach of assistive
// technology. And each sheet either leaves the page a clear band or runs the window's height.

#include "app/imports/MIDIFilesSheet.h"
#include "app/imports/MIDIImportPage.h"
#include "app/library/LibraryOperations.h"
#include "app/pieces/CuratedPracticeSheet.h"
#include "app/programme/ProgrammeView.h"
#include "app/shell/library/RootLibrary.h"
#include "app/shell/root/RootSheets.h"
#include "app/shell/root/tests/LessonProgram.h"
#include "app/testing/AccessibilityBus.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/testing/VirtualDisplay.h"
#include "app/ui/toolkit/Disclosure.h"
#include "app/ui/toolkit/ProgramAccessibility.h"
#include "app/ui/toolkit/SheetFit.h"
#include "app/workspace/LessonWorkspaceView.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/LibraryFixtures.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <cstdlib>
#include <functional>

namespace tonemoor {
namespace {

using testing::Program;
using testing::runEventsUntil;

// The name goes into the failure trace, so a failing pass says which of the keys was being typed.
struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const Key returnKey{"Return", Qt::Key_Return, Qt::NoModifier};
// Qt reports the keypad's Enter as a key of its own, Key_Enter with the keypad modifier, not as
// Key_Return. Code that looks for one of them misses the other, so both are tried.
const Key keypadEnter{"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier};

// The folder, clock and preference store belong to the fixture, and a test may start several
// programs over them one after another. Unless a test makes its own folder, as the first one does,
// what one program saves is there for the next.
class WindowKeys : public ::testing::Test {
protected:
    // Types `key` where the keyboard focus is in the application, as the desktop delivers it.
    static void type(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        // The key goes to whatever holds the focus now, so focus() comes first. An ASSERT in a
        // helper ends the helper and not the test, which goes on to its own checks.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
    }

    // Gives `widget` the keyboard focus as Tab would, in its window made active.
    static void focus(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        widget->window()->activateWindow();
        // activateWindow() merely asks the window system, which may not answer where there is no
        // window manager. Setting the active window in Qt as well makes the focus below take hold,
        // since focusWidget() is null while no window of the application is active.
        QApplication::setActiveWindow(widget->window());
        widget->setFocus(Qt::TabFocusReason);
        // The wait can run out without the focus having come; the assertion after it is what turns
        // that into a failure.
        runEventsUntil([&] { return widget->hasFocus(); });
        ASSERT_TRUE(widget->hasFocus()) << widget->objectName().toStdString();
    }

    // Needs the curated catalogue loaded already and takes its first piece. An empty result from
    // practiseCuratedPiece is the success here. After settle() the caller can ask the window's
    // sheets for the practice sheet.
    void startCuratedPractice(Program& p) {
        ASSERT_TRUE(p.root().state().curatedCatalogue);
        const std::optional<std::filesystem::path> resources = ShippedResources::folder();
        ASSERT_TRUE(resources);
        ASSERT_EQ(p.practice().practiseCuratedPiece(p.root().state().curatedCatalogue->pieces.front(),
                                                    *resources / "Library"),
                  std::nullopt);
        p.settle();
    }

    // Home is chosen explicitly because tests look for its "home-hero-action" button. The caller
    // owns the program, so one started inside a loop is gone before the next pass starts its own.
    std::unique_ptr<Program> start() {
        auto program = std::make_unique<Program>(data.path(), clock, defaults);
        program->root().setSelection(Destination::home);
        program->settle();
        return program;
    }

    // As members of the fixture these outlive each program a test body holds, which is what lets
    // start() hand them to the program.
    testing::TemporaryFolder data;
    // The second value works out at 9000 × 86400 + 10 × 3600 = 777,636,000. Being fixed, it gives
    // each run the same starting time whatever the machine's clock says.
    ManualClock clock{5'000'000'000, Instant{86400.0 * 9000 + 3600 * 10}};
    InMemoryPreferenceStore defaults;
};

TEST_F(WindowKeys, ReturnAndKeypadEnterWorkTheFocusedButtonOnAPageAndInASheet) {
    for (const Key& key : {returnKey, keypadEnter}) {
        SCOPED_TRACE(key.name);
        // Each key gets a folder of its own. The first pass moves the lesson past "two_sounds",
        // and with that progress kept the second pass could not expect to begin at the same step.
        testing::TemporaryFolder folder;
        auto program = std::make_unique<Program>(folder.path(), clock, defaults);
        Program& p = *program;

        // A sheet's own control: the programme's music group opens.
        p.root().showProgramme();
        p.settle();
        auto* programme = qobject_cast<ProgrammeView*>(p.window().sheets()->programme());
        ASSERT_NE(programme, nullptr);
        auto* music = programme->findChild<Disclosure*>("programme-music");
        ASSERT_NE(music, nullptr);
        // The key switches the group over, so finding it open afterwards proves something only if
        // it was closed before.
        ASSERT_FALSE(music->isExpanded());
        focus(music->toggle());
        type(key.key, key.modifiers);
        EXPECT_TRUE(music->isExpanded());
        // The sheet has to go before the home page is used, since while it is open it stands over
        // the button that is focused next.
        programme->accept();
        p.settle();

        // The home page's "Continue" opens the first lesson.
        p.root().setSelection(Destination::home);
        p.settle();
        auto* continueButton = p.window().findChild<QAbstractButton*>("home-hero-action");
        ASSERT_NE(continueButton, nullptr);
        ASSERT_EQ(continueButton->text(), "Continue");
        focus(continueButton);
        type(key.key, key.modifiers);
        p.settle();
        ASSERT_NE(p.player(), nullptr) << "the lesson opened";

        // In the lesson a focused control keeps its keys, and the frame's own Return still runs
        // the step's primary action.
        EXPECT_EQ(p.currentStep(), "two_sounds");
        // The focus is put on the workspace itself and not on a button in it, so a step that moves
        // on was moved by the frame's Return and not by a focused button's click.
        focus(p.player()->workspace());
        type(key.key, key.modifiers);
        p.settle();
        // Which step follows is left open; the check is that the lesson has left the one it
        // started on.
        EXPECT_NE(p.currentStep(), "two_sounds");
    }
}

TEST_F(WindowKeys, CtrlQAndCtrlWReachThroughThePiecePracticeSheetFromEitherWindow) {
    struct Case {
        const char* name;
        QKeySequence keys;
        bool fromTheSheet; // otherwise typed into the main window behind it
    };
    // Both shortcuts are tried from both windows. A case that passes leaves the main window
    // closed, so each one starts a program of its own.
    for (const Case& c : {Case{"Ctrl+Q in the sheet", QKeySequence("Ctrl+Q"), true},
                          Case{"Ctrl+Q in the window", QKeySequence("Ctrl+Q"), false},
                          Case{"Ctrl+W in the sheet", QKeySequence("Ctrl+W"), true},
                          Case{"Ctrl+W in the window", QKeySequence("Ctrl+W"), false}}) {
        SCOPED_TRACE(c.name);
        auto program = start();
        Program& p = *program;
        startCuratedPractice(p);
        // Closing may delete the dialog as well as hide it. The QPointer turns null in that case,
        // and the check below accepts either outcome.
        QPointer<QDialog> sheet = p.window().sheets()->curatedPractice();
        ASSERT_TRUE(sheet && sheet->isVisible());
        // A QKeySequence can hold several combinations in a row; these have one, and its key and
        // modifiers are what a key click needs.
        const auto combination = c.keys[0];
        if (c.fromTheSheet) {
            focus(static_cast<CuratedPracticeSheet*>(sheet.data())->returnButton());
            type(combination.key(), combination.keyboardModifiers());
        } else {
            // Sent straight to the main window. type() follows the keyboard focus and would put
            // the key into the sheet again.
            QTest::keyClick(&p.window(), combination.key(), combination.keyboardModifiers());
        }
        p.settle();
        // The sheet closes as it always does, its practice ended, and the window with it.
        EXPECT_TRUE(!sheet || !sheet->isVisible());
        EXPECT_FALSE(p.practice().curatedPracticeRequest());
        EXPECT_FALSE(p.window().isVisible());
    }
}

// A sheet whose work is not saved yet, which stays open when asked to close.
class UnsavedSheet final : public QDialog {
public:
    using QDialog::QDialog;
    int refusals = 0;

protected:
    // QDialog's accept(), reject() and its handling of a close event all end in done(). Since the
    // base version is not called, the dialog stays visible, and QDialog ignores a close event that
    // leaves it visible. Each attempt to close therefore adds one to the count.
    void done(int) override { ++refusals; }
};

TEST_F(WindowKeys, ASheetThatKeepsItsUnsavedWorkKeepsTheWindowOpen) {
    for (const char* keys : {"Ctrl+Q", "Ctrl+W"}) {
        SCOPED_TRACE(keys);
        auto program = start();
        Program& p = *program;
        // Being a child of the main window, the sheet is modal to that window once open() is
        // called, and it is deleted along with it at the end of the pass.
        auto* sheet = new UnsavedSheet(&p.window());
        auto* keep = new QPushButton("Keep", sheet);
        sheet->open();
        p.settle();
        focus(keep);
        const auto combination = QKeySequence(keys)[0];
        type(combination.key(), combination.keyboardModifiers());
        p.settle();
        // Exactly one: a single keystroke must ask the sheet once, not once for the sheet and
        // again for the window behind it.
        EXPECT_EQ(sheet->refusals, 1);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(p.window().isVisible());
    }
}

TEST_F(WindowKeys, ASheetKeepsThePageItCoversOutOfReachOfAssistiveTechnology) {
    auto program = start();
    Program& p = *program;
    auto* continueButton = p.window().findChild<QAbstractButton*>("home-hero-action");
    ASSERT_NE(continueButton, nullptr);
    ASSERT_EQ(continueButton->text(), "Continue");
    // Focused before the sheet opens, so that the end of the test can tell whether the keyboard
    // comes back to this button.
    focus(continueButton);
    // The interface is fetched once, before anything covers the button, and used to the end, as a
    // screen reader may hold on to an object it has found. Its state therefore has to follow the
    // sheet's opening and closing.
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(continueButton);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->actionInterface(), nullptr);
    const auto press = [&] {
        // This press is made through the accessible interface and not as a mouse or key event.
        // Holding back input events from a covered window does not stop it by itself, so the
        // button has to refuse it.
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The press lets the button go after a moment; then its click has happened or not.
        runEventsUntil([&] { return !continueButton->isDown(); });
        p.settle();
    };

    p.root().showContentLibrary();
    p.settle();
    QPointer<QDialog> library = p.window().sheets()->contentLibrary();
    ASSERT_TRUE(library && library->isVisible());
    EXPECT_TRUE(button->state().disabled) << "covered by the sheet";
    press();
    EXPECT_EQ(p.player(), nullptr) << "no lesson started under the sheet";
    // A press that got through could leave a request for a lesson without a player yet, so the
    // request is checked as well as the player.
    EXPECT_EQ(p.root().state().requestedLessonID, std::nullopt);
    EXPECT_TRUE(library && library->isVisible());

    // Once the sheet has gone the page is within reach again, the keyboard back where it was.
    library->reject();
    p.settle();
    EXPECT_FALSE(p.window().sheets()->contentLibrary());
    // Where the keyboard lands as the window becomes active again.
    EXPECT_EQ(p.window().focusWidget(), continueButton);
    // Read from the same interface as before, so the page has come back within reach without the
    // button being looked up again.
    EXPECT_FALSE(button->state().disabled);
    press();
    EXPECT_NE(p.player(), nullptr) << "the press reaches the button now";
}

// A press on `button` as assistive technology makes it; returns once the button has let go.
void pressForAssistiveTechnology(QAbstractButton* button, Program& p) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // A button's accessible press holds it down briefly and clicks as it lets go. Looking at the
    // outcome sooner would pass whether or not the press was refused.
    runEventsUntil([&] { return !button->isDown(); });
    p.settle();
}

// A widget without an accessible interface counts as not disabled, so a check that it is covered
// fails for it instead of passing unnoticed.
bool disabledForAssistiveTechnology(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible && accessible->state().disabled;
}

// A sheet with a second sheet or a prompt over it, and that sheet's controls.
void checkACoveredSheetIsOutOfReach(const testing::TemporaryFolder& data, Program& p) {
    // Each case opens a sheet and then something over it. openOver is handed the sheet that
    // openSheet returned, because the prompt is reached through one of that sheet's own buttons.
    struct Over {
        const char* name;
        std::function<QDialog*(Program&)> openSheet;
        // These are matched as beginnings of object names, so "function-guided-" stands for the
        // first visible button of its group. The order matters: the first one takes the focus and
        // closes the sheet at the end.
        std::vector<const char*> sheetControls; // "Done" first
        std::function<QDialog*(QDialog* sheet, Program&)> openOver;
    };
    // Written into the program's data folder through a library object of the test's own. The id it
    // gives back is what the second case opens the saved piece by.
    const std::string piece = ImportedMIDILibrary(data.path() / "ImportedMIDI")
                                  .importFile(testing::twoHandPiece(), "song.mid", Instant{100})
                                  .id;
    const Over cases[] = {
        {"the preset reference over Fluency & recall",
         [](Program& p) -> QDialog* {
             p.root().showProgramme();
             p.settle();
             return p.window().sheets()->programme();
         },
         {"programme-done", "function-guided-"},
         [](QDialog*, Program& p) -> QDialog* {
             p.root().showPresetReference();
             p.settle();
             return p.window().sheets()->presetReference();
         }},
        {"\"Remove this piece?\" over Your MIDI files",
         [&piece](Program& p) -> QDialog* {
             p.root().showMIDIFiles();
             p.settle();
             auto* sheet = static_cast<MIDIFilesSheet*>(p.window().sheets()->midiFiles());
             if (sheet) {
                 // The piece has to be open for its remove button to show, and the search for
                 // controls below takes visible buttons only. A missing sheet is returned as null
                 // and fails the caller's assertion.
                 sheet->screen()->model().openSavedImport(piece);
                 p.settle();
             }
             return sheet;
         },
         {"midi-files-done", "import-remove-piece"},
         [](QDialog* sheet, Program& p) -> QDialog* {
             auto* remove = sheet->findChild<QAbstractButton*>("import-remove-piece");
             if (!remove)
                 return nullptr;
             // Clicked while nothing covers the sheet yet, so this one goes through and brings up
             // the question.
             remove->click();
             p.settle();
             return static_cast<MIDIFilesSheet*>(sheet)->screen()->page()->removalQuestion();
         }},
    };
    for (const Over& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QDialog> sheet = c.openSheet(p);
        ASSERT_TRUE(sheet && sheet->isVisible());
        // A press that slipped through could close the sheet and delete its buttons. With
        // QPointers that shows as a failed assertion and not as a dangling pointer.
        std::vector<QPointer<QAbstractButton>> controls;
        for (const char* name : c.sheetControls) {
            QAbstractButton* control = nullptr;
            // The first visible match is kept and later ones are passed over. If the first of
            // three matching buttons is hidden, the second is taken.
            for (auto* button : sheet->findChildren<QAbstractButton*>())
                if (button->objectName().startsWith(name) && button->isVisible())
                    control = control ? control : button;
            ASSERT_NE(control, nullptr) << name;
            controls.push_back(control);
        }
        // The keyboard was on the sheet's own "Done".
        sheet->activateWindow();
        // The same steps as the fixture's focus(), which is a protected member and out of reach of
        // this free function.
        QApplication::setActiveWindow(sheet);
        controls.front()->setFocus(Qt::TabFocusReason);
        runEventsUntil([&] { return controls.front()->hasFocus(); });

        QPointer<QDialog> over = c.openOver(sheet, p);
        ASSERT_TRUE(over && over->isVisible());
        EXPECT_TRUE(over->isEnabled()) << "what is on top is within reach";
        for (const QPointer<QAbstractButton>& control : controls) {
            ASSERT_TRUE(control);
            SCOPED_TRACE(control->objectName().toStdString());
            EXPECT_TRUE(disabledForAssistiveTechnology(control)) << "covered";
            // Pressed even though it reports itself disabled, because the state alone does not
            // show that the action is refused. The first control is "Done", so a press that got
            // through would close the sheet.
            pressForAssistiveTechnology(control, p);
            ASSERT_TRUE(sheet && sheet->isVisible()) << "the covered sheet stays";
            ASSERT_TRUE(over && over->isVisible()) << "and what covers it";
        }
        EXPECT_EQ(p.player(), nullptr) << "no lesson opened under the sheets";

        // Once what covers it has gone, the sheet is within reach again, the keyboard where it was.
        over->reject();
        p.settle();
        ASSERT_TRUE(sheet && sheet->isVisible());
        EXPECT_FALSE(disabledForAssistiveTechnology(controls.front()));
        // Asked of the sheet and not of the application: a window remembers its own focus widget
        // even when it is not the active one.
        EXPECT_EQ(sheet->focusWidget(), controls.front());
        pressForAssistiveTechnology(controls.front(), p);
        // Besides proving that the press arrives, this clears the sheet away, so the next case
        // begins on the same program with nothing open.
        EXPECT_TRUE(!sheet || !sheet->isVisible()) << "Done closes the sheet now";
    }
}

TEST_F(WindowKeys, ASheetCoveredByAnotherSheetOrAPromptIsOutOfReachOfAssistiveTechnology) {
    {
        // The program lives in this block alone, so it is destroyed before the virtual display is
        // asked for. A fatal failure here ends the test without the second run.
        auto program = start();
        ASSERT_NO_FATAL_FAILURE(checkACoveredSheetIsOutOfReach(data, *program));
    }
    // And again where the window system itself holds input back from what a modal window covers.
    tonemoor::testing::onVirtualDisplay();
}

// The pickers and text fields of what a sheet or prompt covers, as a screen reader finds them.
struct CoveredFields {
    // A lookup that found nothing is stored as a null pointer, which the assertions in
    // checkCoveredFieldsRefuse report.
    std::vector<QPointer<QComboBox>> pickers;
    std::vector<QPointer<QLineEdit>> fields;
};

// What a screen reader tries on each covered picker and field: the picker's list opened, its
// second item chosen, the field's text replaced. Each stays as it was.
void checkCoveredFieldsRefuse(tonemoor::testing::AccessibilityBus& bus, const CoveredFields& covered,
                              Program& p) {
    for (const QPointer<QComboBox>& picker : covered.pickers) {
        ASSERT_TRUE(picker);
        SCOPED_TRACE(picker->accessibleName().toStdString());
        // Noted before anything is tried, as the value the picker must still have at the end.
        const int value = picker->currentIndex();
        (void)bus.act(*picker, QAccessibleActionInterface::showMenuAction());
        EXPECT_FALSE(picker->view()->isVisible()) << "the list opened behind";
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(picker->view());
        ASSERT_NE(list, nullptr);
        // Picks a row other than the current one. With row 0 current it takes row 1, with row 1
        // current row 0, and with row 2 current row 1. Choosing the current row would leave the
        // index unchanged even if the choice had got through.
        QAccessibleInterface* item = list->child(value == 1 ? 0 : 1);
        ASSERT_NE(item, nullptr);
        (void)bus.act(*item, QAccessibleActionInterface::toggleAction());
        p.settle();
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->currentIndex(), value) << "a choice was taken behind";
    }
    for (const QPointer<QLineEdit>& field : covered.fields) {
        ASSERT_TRUE(field);
        SCOPED_TRACE(field->accessibleName().toStdString());
        // What the field held before is compared, not an empty string, so a field that already has
        // text in it is checked just as well.
        const QString text = field->text();
        (void)bus.setText(*field, "piano");
        p.settle();
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), text) << "text was taken behind";
    }
}

TEST_F(WindowKeys, PickersAndFieldsBehindASheetOrAPromptRefuseTheAccessibilityBus) {
    if (!tonemoor::testing::onVirtualDisplayWithAccessibilityBus())
        return;
    // Comes before the bus is opened and before any program starts, so each case below runs with
    // it in place.
    ProgramAccessibility::install();
    tonemoor::testing::AccessibilityBus bus;
    ASSERT_TRUE(bus.ready());
    // Imported once for all the cases. The first case asks to remove the piece but turns the
    // question down, so the piece is still there afterwards.
    const std::string piece = ImportedMIDILibrary(data.path() / "ImportedMIDI")
                                  .importFile(testing::twoHandPiece(), "song.mid", Instant{100})
                                  .id;
    struct Over {
        const char* name;
        // Opens what is covered and what covers it; returns what covers it and the covered
        // pickers and fields.
        std::function<QDialog*(Program&, CoveredFields&)> open;
    };
    // A choice made while the picker is within reach.
    const auto choose = [&bus](QComboBox& box, int row) {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(box.view());
        QAccessibleInterface* item = list ? list->child(row) : nullptr;
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(bus.act(*item, QAccessibleActionInterface::toggleAction()));
        EXPECT_EQ(box.currentIndex(), row);
    };
    const Over cases[] = {
        {"\"Remove this piece?\" over the MIDI file's parts",
         [&piece, &choose](Program& p, CoveredFields& covered) -> QDialog* {
             p.root().showMIDIFiles();
             p.settle();
             auto* sheet = static_cast<MIDIFilesSheet*>(p.window().sheets()->midiFiles());
             if (!sheet)
                 return nullptr;
             sheet->screen()->model().openSavedImport(piece);
             // The file's parts, each with its role and, once it has one, its hand.
             const auto parts = [sheet] {
                 // Gathered afresh on each call, because choosing a role changes which pickers are
                 // showing.
                 std::vector<QPointer<QComboBox>> found;
                 for (auto* box : sheet->findChildren<QComboBox*>())
                     if (box->isVisible() && (box->objectName().startsWith("import-role-") ||
                                              box->objectName().startsWith("import-hand-")))
                         found.push_back(box);
                 return found;
             };
             // The pickers need not be there as soon as openSavedImport returns, so events run
             // until the first has appeared.
             runEventsUntil([&] { return !parts().empty(); });
             if (auto* role = sheet->findChild<QComboBox*>("import-role-0-0"))
                 choose(*role, 1);
             // Choosing a role brings up a hand picker. Waiting for a third picker keeps the list
             // below from being taken before that one has joined it.
             runEventsUntil([&] { return parts().size() > 2; });
             covered.pickers = parts();
             auto* remove = sheet->findChild<QAbstractButton*>("import-remove-piece");
             if (!remove)
                 return nullptr;
             remove->click();
             p.settle();
             return sheet->screen()->page()->removalQuestion();
         }},
        {"Your MIDI files over the Pieces filters",
         [](Program& p, CoveredFields& covered) -> QDialog* {
             p.root().setSelection(Destination::pieces);
             p.settle();
             // Looked up while the page is still uncovered, and held on to as a screen reader
             // would hold them once the sheet is open.
             for (const char* name : {"pieces-level", "pieces-style", "pieces-collection"})
                 covered.pickers.push_back(p.window().findChild<QComboBox*>(name));
             covered.fields.push_back(p.window().findChild<QLineEdit*>("pieces-search"));
             p.root().showMIDIFiles();
             p.settle();
             return p.window().sheets()->midiFiles();
         }},
        {"the preset reference over Fluency & recall",
         [](Program& p, CoveredFields& covered) -> QDialog* {
             p.root().showProgramme();
             p.settle();
             QDialog* programme = p.window().sheets()->programme();
             if (!programme)
                 return nullptr;
             covered.pickers.push_back(programme->findChild<QComboBox*>("programme-domain"));
             covered.fields.push_back(programme->findChild<QLineEdit*>("programme-search"));
             p.root().showPresetReference();
             p.settle();
             return p.window().sheets()->presetReference();
         }},
    };
    for (const Over& c : cases) {
        SCOPED_TRACE(c.name);
        auto program = start();
        Program& p = *program;
        CoveredFields covered;
        QPointer<QDialog> over = c.open(p, covered);
        ASSERT_TRUE(over && over->isVisible());
        // With no pickers the check below would loop over nothing and pass, and front() further
        // down needs at least one.
        ASSERT_FALSE(covered.pickers.empty());
        ASSERT_NO_FATAL_FAILURE(checkCoveredFieldsRefuse(bus, covered, p));
        ASSERT_TRUE(over && over->isVisible()) << "what covers them stays";

        // Once what covers it has gone, the same call reaches the first picker.
        over->reject();
        p.settle();
        ASSERT_TRUE(covered.pickers.front());
        // The result that was ignored while the picker was covered is asserted here, which shows
        // that the earlier refusals came from the cover and not from the bus.
        ASSERT_TRUE(bus.act(*covered.pickers.front(), QAccessibleActionInterface::showMenuAction()));
        EXPECT_TRUE(covered.pickers.front()->view()->isVisible());
        // The open list is a popup window of its own, so it is put away before the program is
        // destroyed.
        covered.pickers.front()->hidePopup();
    }
}

// The desktop's own ways to ask the program to close, made by the X server on a real display
// where a window-modal sheet blocks the window it covers.
struct CloseRequest {
    const char* name;
    std::function<void(Program&, tonemoor::testing::DesktopInput&)> send;
};

// Where the test learns that the program has handled what the server made: a window of its own,
// since the main window's may be gone by then.
struct Handled {
    // A plain QWindow that is created but never shown: it has a native window for the server to
    // send to, yet puts nothing on the screen.
    QWindow box;
    Handled() { box.create(); }
    // An X server sends a client its events in the order they arise. Once something made after the
    // request has come to this window, the request has come too, so wait() belongs after send().
    void wait(tonemoor::testing::DesktopInput& input) { input.deliver(box); }
};

// Waits until the window system has really made the window active, unlike focus(), which sets that
// in Qt by hand. Keys made by the server go where the server has the focus.
void activate(QWidget& window) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << window.objectName().toStdString();
}

// The order matters: two tests below take the first entry by its index as the window's close
// button.
const CloseRequest closeRequests[] = {
    {"the window's close button",
     [](Program& p, tonemoor::testing::DesktopInput&) {
         // DISPLAY is read at the moment of sending, so it names the display in force then. The
         // request names the main window even while a sheet covers it. X window ids are 32 bits
         // wide, so the cast loses nothing.
         tonemoor::testing::WindowWatcher(std::getenv("DISPLAY"))
             .requestClose(static_cast<std::uint32_t>(p.window().winId()));
     }},
    {"Ctrl+Q",
     [](Program&, tonemoor::testing::DesktopInput& input) {
         // No window is named here. The keys go to whichever one is active, which is why the tests
         // call activate() on the one they mean last.
         input.key(tonemoor::testing::KeySym::letter('q'), tonemoor::testing::KeySym::control);
     }},
    {"the session ending",
     [](Program&, tonemoor::testing::DesktopInput&) {
         // What the session manager's last word comes to in the application.
         QEvent quit(QEvent::Quit);
         // sendEvent() has the event handled before it returns, so the event can live on the
         // stack.
         QApplication::sendEvent(qApp, &quit);
     }},
};

TEST_F(WindowKeys, OneCloseRequestClosesTheSheetByItsRulesAndThenTheWindow) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    struct Sheet {
        const char* name;
        std::function<void(Program&)> open;
        std::function<QDialog*(Program&)> presented;
    };
    const Sheet sheets[] = {
        {"Your MIDI files", [](Program& p) { p.root().showMIDIFiles(); },
         [](Program& p) { return p.window().sheets()->midiFiles(); }},
        {"content library", [](Program& p) { p.root().showContentLibrary(); },
         [](Program& p) { return p.window().sheets()->contentLibrary(); }},
    };
    for (const Sheet& sheet : sheets) {
        // The settings window, a window of its own that the sheet does not block, goes with the
        // window all the same.
        for (const bool settingsOpen : {false, true}) {
            // Two sheets, with and without the settings, and three requests make twelve programs,
            // since each request that works closes the one it was sent to.
            for (const CloseRequest& request : closeRequests) {
                SCOPED_TRACE(std::string(request.name) + " over " + sheet.name +
                             (settingsOpen ? ", the settings open" : ""));
                auto program = start();
                Program& p = *program;
                ASSERT_NO_FATAL_FAILURE(activate(p.window()));
                sheet.open(p);
                p.settle();
                QPointer<QDialog> presented = sheet.presented(p);
                ASSERT_TRUE(presented);
                ASSERT_NO_FATAL_FAILURE(activate(*presented));
                if (settingsOpen) {
                    p.root().showSettings();
                    p.settle();
                    ASSERT_NE(p.window().settingsWindow(), nullptr);
                    // Activated after the sheet, so in this variant Ctrl+Q is typed into the
                    // settings window and still has to close the sheet and the main window.
                    ASSERT_NO_FATAL_FAILURE(activate(*p.window().settingsWindow()));
                }
                tonemoor::testing::DesktopInput input;
                request.send(p, input);
                // The temporary lasts for this one statement. Its window is a QWindow and not a
                // widget, so it is not among the top-level widgets gone through below.
                Handled().wait(input);
                p.settle();
                EXPECT_TRUE(!presented || !presented->isVisible());
                EXPECT_FALSE(p.window().isVisible());
                // Nothing is left on the screen to keep the program running.
                for (const QWidget* window : QApplication::topLevelWidgets())
                    EXPECT_FALSE(window->isVisible())
                        << "the program quits: " << window->objectName().toStdString();
            }
        }
    }
}

TEST_F(WindowKeys, ACloseRequestRightAfterDoneClosesTheWindow) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    auto program = start();
    Program& p = *program;
    ASSERT_NO_FATAL_FAILURE(activate(p.window()));
    p.root().showMIDIFiles();
    p.settle();
    QPointer<QDialog> sheet = p.window().sheets()->midiFiles();
    ASSERT_TRUE(sheet);
    ASSERT_NO_FATAL_FAILURE(activate(*sheet));
    auto* done = sheet->findChild<QAbstractButton*>("midi-files-done");
    ASSERT_NE(done, nullptr);
    tonemoor::testing::DesktopInput input;
    // The close comes as Done is pressed, and reaches the program before it has handled either.
    input.click(*done);
    // There is no settle() between the click and this request. Running events here would let Done
    // finish first, and the two would no longer overlap.
    closeRequests[0].send(p, input);
    Handled().wait(input);
    p.settle();
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    // The root's own flag is checked as well as the dialog, so the state cannot still say that a
    // sheet is showing once it has gone.
    EXPECT_FALSE(p.root().state().showingMIDIFiles);
    EXPECT_FALSE(p.window().isVisible());
}

TEST_F(WindowKeys, ASheetThatKeepsItsUnsavedWorkKeepsTheWindowOpenOnTheDesktop) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    for (const CloseRequest& request : closeRequests) {
        SCOPED_TRACE(request.name);
        auto program = start();
        Program& p = *program;
        ASSERT_NO_FATAL_FAILURE(activate(p.window()));
        auto* sheet = new UnsavedSheet(&p.window());
        // The sheet has no contents to take its size from, so it is given one.
        sheet->resize(300, 200);
        sheet->open();
        ASSERT_NO_FATAL_FAILURE(activate(*sheet));
        tonemoor::testing::DesktopInput input;
        request.send(p, input);
        Handled().wait(input);
        p.settle();
        // One refusal for each way of asking, the session's end included: the sheet is not asked a
        // second time after it has said no.
        EXPECT_EQ(sheet->refusals, 1);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(p.window().isVisible());
    }
}

TEST_F(WindowKeys, ACloseRequestWithABackupPanelOpenAndNoActiveWindowClosesThePanelAndThenTheWindow) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    // The member pointer says which flag of RootState goes with the panel, so one loop can read
    // four different flags.
    struct Panel {
        const char* name;
        std::function<void(LibraryOperations&)> open;
        bool RootState::*showing;
    };
    const Panel panels[] = {
        {"progress-backup-export-panel", [](LibraryOperations& o) { o.exportProgressBackup(); },
         &RootState::showingBackupExporter},
        {"progress-backup-import-panel", [](LibraryOperations& o) { o.restoreProgressBackup(); },
         &RootState::showingBackupImporter},
        {"complete-backup-export-panel", [](LibraryOperations& o) { o.exportCompleteBackup(); },
         &RootState::showingFullBackupExporter},
        {"complete-backup-import-panel", [](LibraryOperations& o) { o.restoreCompleteBackup(); },
         &RootState::showingFullBackupImporter},
    };
    // Finds the panel by object name among the top-level windows, and serves both as the condition
    // to wait for and as the way to fetch it. It gives null while no such window is visible.
    const auto openPanel = [](const char* name) -> QFileDialog* {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == name && window->isVisible())
                return qobject_cast<QFileDialog*>(window);
        return nullptr;
    };
    for (const Panel& panel : panels) {
        SCOPED_TRACE(panel.name);
        auto program = start();
        Program& p = *program;
        // Without a window manager nothing gives the window the focus: a screen reader's press
        // opens the panel while no window is active.
        ASSERT_EQ(QApplication::activeWindow(), nullptr);
        panel.open(RootLibrary::of(p.root()).operations());
        runEventsUntil([&] { return openPanel(panel.name) != nullptr; });
        QPointer<QFileDialog> opened = openPanel(panel.name);
        ASSERT_TRUE(opened);
        // No window was active when the panel opened, and it must belong to the main window all
        // the same.
        EXPECT_EQ(opened->parentWidget(), &p.window());
        tonemoor::testing::DesktopInput input;
        // Sent to the main window and not to the panel, so closing the panel first is up to the
        // program.
        closeRequests[0].send(p, input);
        Handled().wait(input);
        p.settle();
        EXPECT_TRUE(!opened || !opened->isVisible()) << "the panel is left open";
        EXPECT_FALSE(p.root().state().*panel.showing) << "the panel closed as a cancel";
        EXPECT_FALSE(p.window().isVisible()) << "the program quits";
    }
}

using SheetEdges = WindowKeys;

// The alias gives the same fixture a second suite name, so this test is listed and filtered as
// SheetEdges.
TEST_F(SheetEdges, EachSheetRunsTheWindowsHeightOrLeavesThePageAClearBandAboveAndBelow) {
    struct Sheet {
        const char* name;
        std::function<void(Program&)> open;
        std::function<QDialog*(Program&)> presented;
        std::function<void(Program&)> close;
    };
    // The first three sheets close through the root's state and the practice sheet through its own
    // reject(). Its opener captures the fixture, whose startCuratedPractice() it calls.
    const Sheet sheets[] = {
        {"content library", [](Program& p) { p.root().showContentLibrary(); },
         [](Program& p) { return p.window().sheets()->contentLibrary(); },
         [](Program& p) { p.root().setShowingContentLibrary(false); }},
        {"Fluency & recall", [](Program& p) { p.root().showProgramme(); },
         [](Program& p) { return p.window().sheets()->programme(); },
         [](Program& p) { p.root().setShowingProgramme(false); }},
        {"MIDI files", [](Program& p) { p.root().showMIDIFiles(); },
         [](Program& p) { return p.window().sheets()->midiFiles(); },
         [](Program& p) { p.root().setShowingMIDIFiles(false); }},
        {"piece practice", [this](Program& p) { startCuratedPractice(p); },
         [](Program& p) { return p.window().sheets()->curatedPractice(); },
         [](Program& p) { p.window().sheets()->curatedPractice()->reject(); }},
    };
    // One program serves all four sheets at a given size, so each sheet has to be closed again
    // before the next is opened.
    for (const QSize size : {QSize(1280, 860), QSize(760, 520)}) {
        auto program = start();
        Program& p = *program;
        p.window().resize(size);
        p.settle();
        for (const Sheet& sheet : sheets) {
            SCOPED_TRACE(std::string(sheet.name) + " at " + std::to_string(size.width()));
            sheet.open(p);
            p.settle();
            QDialog* presented = sheet.presented(p);
            ASSERT_TRUE(presented && presented->isVisible());
            // Both are top-level windows, so their geometries share the screen's coordinates and
            // can be compared directly.
            const QRect window = p.window().geometry();
            const QRect over = presented->geometry();
            EXPECT_TRUE(window.contains(over));
            const int above = over.top() - window.top();
            const int below = window.bottom() - over.bottom();
            // An odd number of spare rows cannot be split evenly. A sheet 461 high in a window 520
            // high leaves 59, which gives 29 above and 30 below, and that difference of 1 is
            // allowed.
            EXPECT_LE(std::abs(above - below), 1) << "centred";
            // Either no gap at all or a full band. A strip of the page narrower than
            // SheetFit::pageBand fails.
            EXPECT_TRUE(above == 0 || above >= SheetFit::pageBand) << above;
            // The practice sheet takes the window's room; so does every sheet in the smallest window.
            if (presented == p.window().sheets()->curatedPractice() || size.height() == 520) {
                EXPECT_EQ(over.height(), window.height());
            }
            sheet.close(p);
            p.settle();
            // The accessor itself must come back empty, not just return a hidden dialog, before
            // the next sheet is opened.
            EXPECT_FALSE(sheet.presented(p));
        }
    }
}

} // namespace
} // namespace tonemoor
