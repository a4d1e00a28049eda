// Pickers and sliders on the program's screens as a screen reader meets them over the
// accessibility bus, changed with keys the X server makes: a picker says its title and the
// choice it shows and tells of a new choice; a slider reads the number the screen shows and
// moves by the steps the screen counts.

#include "app/imports/FocusedPracticeView.h"
#include "app/imports/MIDIFilesSheet.h"
#include "app/imports/MIDIImportModel.h"
#include "app/imports/MIDIImportView.h"
#include "app/shell/root/RootSheets.h"
#include "app/shell/root/tests/LessonProgram.h"
#include "app/testing/AccessibilityBus.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/ui/toolkit/ProgramAccessibility.h"
#include "app/workspace/LessonActionBar.h"
#include "app/workspace/LessonWorkspaceView.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/LibraryFixtures.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QWindow>

#include <functional>

namespace tonemoor {
namespace {

using testing::AccessibilityBus;
using testing::BusElement;
using testing::DesktopInput;
using testing::Program;
using testing::runEventsUntil;
namespace KeySym = testing::KeySym;

// Twelve bars of four quarter notes for each hand, so that the seek row's page keys have room.
testing::SMFBytes twelveBars() {
    testing::TrackWriter right;
    right.tempo(0, 500'000).timeSignature(0, 4, 2).name(0, "Right hand");
    for (int note = 0; note < 48; ++note)
        right.noteOn(0, 0, 60 + note % 8, 90).noteOff(480, 0, 60 + note % 8);
    right.endOfTrack();
    testing::TrackWriter left;
    left.name(0, "Left hand");
    for (int bar = 0; bar < 12; ++bar)
        left.noteOn(0, 1, 48, 70).noteOff(1920, 1, 48);
    left.endOfTrack();
    return testing::smf({right, left});
}

// The title a picker is given on its screen: its own accessible name, else its label's text.
QString titleOf(const QComboBox& box) {
    if (!box.accessibleName().isEmpty())
        return box.accessibleName();
    for (const QLabel* label : box.window()->findChildren<QLabel*>())
        if (label->buddy() == &box)
            return label->text().remove('&');
    return {};
}

// The first number in a text the screen shows ("100%", "3.0 s", "Bar 7").
double numberIn(const QString& shown) {
    const QRegularExpressionMatch match = QRegularExpression(R"(-?\d+(\.\d+)?)").match(shown);
    return match.hasMatch() ? match.captured().toDouble() : std::nan("");
}

class AccessibleValues : public ::testing::Test {
public:
    void SetUp() override {
        if (!testing::onVirtualDisplayWithAccessibilityBus()) {
            ran_ = false;
            return;
        }
        // As the program installs them.
        ProgramAccessibility::install();
        input = std::make_unique<DesktopInput>();
        bus = std::make_unique<AccessibilityBus>();
        ASSERT_TRUE(bus->ready());
        bus->listen();
        piece = ImportedMIDILibrary(data.path() / "ImportedMIDI")
                    .importFile(twelveBars(), "song.mid", Instant{100})
                    .id;
        program = std::make_unique<Program>(data.path(), clock, defaults);
    }

    bool ran() const { return ran_; }
    Program& p() { return *program; }

    // The learner's MIDI files with the saved piece open, its two hands chosen.
    MIDIFilesSheet* openPiece() {
        p().root().showMIDIFiles();
        p().settle();
        auto* sheet = static_cast<MIDIFilesSheet*>(p().window().sheets()->midiFiles());
        if (!sheet)
            return nullptr;
        MIDIImportModel& model = sheet->screen()->model();
        model.openSavedImport(piece);
        p().settle();
        model.setRole(testing::melodySource, ImportedPartRole::melody);
        model.setHand(testing::melodySource, NoteHand::right);
        model.setRole(testing::accompanimentSource, ImportedPartRole::support);
        model.setHand(testing::accompanimentSource, NoteHand::left);
        model.chooseArrangementMode(ArrangementMode::fullA50);
        model.chooseSessionMode(AssessmentMode::practice);
        // The practice choices come once the piece's bars are worked out.
        const auto* practice = sheet->findChild<QWidget*>("import-practice-card");
        runEventsUntil([&] {
            p().settle();
            return practice && practice->isVisible();
        });
        return practice && practice->isVisible() ? sheet : nullptr;
    }

    // The Settings window, a window of its own.
    QWidget* settings() {
        p().root().showSettings();
        p().settle();
        return p().window().settingsWindow();
    }

    // The sheet's player, open on the piece (as it was, when it is open already).
    FocusedPracticeView* openPlayer() {
        if (auto* open = static_cast<MIDIFilesSheet*>(p().window().sheets()->midiFiles()))
            if (FocusedPracticeView* player = open->screen()->focused(); player && player->isVisible())
                return player;
        MIDIFilesSheet* sheet = openPiece();
        if (!sheet)
            return nullptr;
        sheet->screen()->model().openPlayer();
        p().settle();
        return sheet->screen()->focused();
    }

    // The player's Options, open.
    QWidget* playerOptions() {
        FocusedPracticeView* player = openPlayer();
        auto* frame = player ? player->findChild<LessonWorkspaceView*>() : nullptr;
        if (!frame)
            return nullptr;
        frame->setShowingOptions(true);
        p().settle();
        return frame->findChild<QWidget*>("practice-display-options");
    }

    // Gives `widget` the keyboard focus in its window, made active on the desktop (a popup
    // has the keyboard while it is open).
    void focus(QWidget& widget) {
        QWidget* window = widget.window();
        window->activateWindow();
        if (window->windowType() != Qt::Popup) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << window->objectName().toStdString();
        }
        widget.setFocus(Qt::TabFocusReason);
        runEventsUntil([&] { return widget.hasFocus(); });
        ASSERT_TRUE(widget.hasFocus()) << widget.objectName().toStdString();
    }

    // Types a key on the desktop, and lets the program handle it.
    void type(QWidget& at, std::uint32_t key) {
        input->key(key);
        input->deliver(*at.window()->windowHandle());
        bus->waitForKeys();
        p().settle();
    }

    // What a screen reader hears of a picker: its title, the choice it shows as its text, and
    // that choice as the selected item of its list.
    void readsAsShown(QComboBox& box) {
        const QString title = titleOf(box);
        ASSERT_FALSE(title.isEmpty()) << "an unnamed picker";
        const BusElement picker = AccessibilityBus::elementOf(box);
        EXPECT_EQ(bus->name(picker), title);
        EXPECT_EQ(bus->roleName(picker), "combo box");
        EXPECT_EQ(bus->text(picker), std::optional(box.currentText()));
        const std::vector<BusElement> below = bus->children(picker);
        ASSERT_FALSE(below.empty()) << "no list";
        const std::vector<BusElement> items = bus->children(below.front());
        ASSERT_GE(box.currentIndex(), 0);
        ASSERT_LT(box.currentIndex(), static_cast<int>(items.size()));
        const BusElement chosen = items[static_cast<std::size_t>(box.currentIndex())];
        EXPECT_EQ(bus->name(chosen), box.currentText());
        EXPECT_TRUE(bus->has(chosen, testing::BusState::selected)) << "the chosen item is not selected";
    }

    // The events `element` sent of this kind since the bus last forgot its events.
    std::vector<testing::BusEvent> sent(const BusElement& element, const QString& kind) {
        std::vector<testing::BusEvent> found;
        for (const testing::BusEvent& event : bus->events())
            if (event.source == element && event.kind == kind)
                found.push_back(event);
        return found;
    }

    testing::TemporaryFolder data;
    ManualClock clock{5'000'000'000, Instant{86400.0 * 9000 + 3600 * 10}};
    InMemoryPreferenceStore defaults;
    std::unique_ptr<AccessibilityBus> bus;
    std::string piece;
    std::unique_ptr<Program> program;
    std::unique_ptr<DesktopInput> input;

private:
    bool ran_ = true;
};

// A screen and the controls on it, once it is open.
struct Screen {
    const char* name;
    std::function<QWidget*(AccessibleValues&)> open;
};

const Screen pickerScreens[] = {
    {"Settings", [](AccessibleValues& t) { return t.settings(); }},
    {"Pieces",
     [](AccessibleValues& t) -> QWidget* {
         t.p().root().setSelection(Destination::pieces);
         t.p().settle();
         return &t.p().window();
     }},
    {"the MIDI sheet", [](AccessibleValues& t) -> QWidget* { return t.openPiece(); }},
    {"the MIDI player", [](AccessibleValues& t) -> QWidget* { return t.openPlayer(); }},
};

// A screen reader on a picker hears its title, then the choice it shows, from its text and from
// its list's selected item; its first action opens the list; a new choice made with the arrow
// keys is told as a change of its text.
TEST_F(AccessibleValues, EveryPickerSaysItsTitleAndTheChoiceItShowsAndTellsANewChoice) {
    if (!ran())
        return;
    int changed = 0;
    for (const Screen& screen : pickerScreens) {
        SCOPED_TRACE(screen.name);
        QWidget* root = screen.open(*this);
        ASSERT_NE(root, nullptr);
        std::vector<QPointer<QComboBox>> pickers;
        // The screen's own, not those of a window it holds (the Settings window is the main
        // window's child).
        for (QComboBox* box : root->findChildren<QComboBox*>())
            if (box->isVisible() && box->window() == root->window())
                pickers.push_back(box);
        ASSERT_FALSE(pickers.empty());
        for (const QPointer<QComboBox>& box : pickers) {
            SCOPED_TRACE(box->objectName().toStdString());
            ASSERT_NO_FATAL_FAILURE(readsAsShown(*box));
            EXPECT_EQ(bus->actionNames(AccessibilityBus::elementOf(*box)).value(0), "ShowMenu");
        }
        // The next choice with the arrow keys, where there is one to make; from the last, as
        // a choice may take away the pickers after it (a part's role, its hand).
        for (auto box = pickers.rbegin(); box != pickers.rend(); ++box) {
            if (!*box || !(*box)->isVisible() || !(*box)->isEnabled() || (*box)->count() < 2)
                continue;
            SCOPED_TRACE((*box)->objectName().toStdString());
            const BusElement picker = AccessibilityBus::elementOf(**box);
            ASSERT_NO_FATAL_FAILURE(focus(**box));
            bus->forgetEvents();
            const int before = (*box)->currentIndex();
            ASSERT_NO_FATAL_FAILURE(type(**box, before + 1 < (*box)->count() ? KeySym::down : KeySym::up));
            if (!*box || (*box)->currentIndex() == before)
                continue; // the neighbouring choice is unavailable
            ++changed;
            const std::vector<testing::BusEvent> inserted = sent(picker, "object:text-changed:insert");
            ASSERT_EQ(inserted.size(), 1u) << "the new choice was not told";
            EXPECT_EQ(inserted.front().text, (*box)->currentText());
            if ((*box)->isVisible()) {
                ASSERT_NO_FATAL_FAILURE(readsAsShown(**box));
            }
        }
    }
    EXPECT_GE(changed, 8) << "too few pickers took a new choice to show anything";
}

// A slider, what the screen shows for it, and the keys that move it with how far each moves what
// the screen shows.
struct SliderCase {
    const char* objectName;
    std::function<QWidget*(AccessibleValues&)> open;
    // The number the screen shows for the slider.
    std::function<double(QSlider&)> shown;
    double minimum;
    double maximum;
    double step;
    std::vector<std::pair<std::uint32_t, double>> keys;
};

// Where the slider's handle stands, in percent of its track: all a level without a figure shows.
double handlePercent(QSlider& slider) {
    return 100.0 * (slider.value() - slider.minimum()) / (slider.maximum() - slider.minimum());
}

// Read from the label the screen shows beside the slider.
std::function<double(QSlider&)> shownBy(const char* label) {
    return [label](QSlider& slider) {
        const auto* value = slider.window()->findChild<QLabel*>(label);
        return value ? numberIn(value->text()) : std::nan("");
    };
}

QWidget* settingsPage(AccessibleValues& t) {
    return t.settings();
}

const SliderCase sliders[] = {
    {"settings-volume-metronome",
     settingsPage,
     shownBy("settings-volume-metronome-value"),
     0,
     100,
     5,
     {{KeySym::left, -5}, {KeySym::pageDown, -5}, {KeySym::right, 5}}},
    {"settings-volume-accompaniment",
     settingsPage,
     shownBy("settings-volume-accompaniment-value"),
     0,
     100,
     5,
     {{KeySym::left, -5}}},
    {"settings-volume-preview",
     settingsPage,
     shownBy("settings-volume-preview-value"),
     0,
     100,
     5,
     {{KeySym::left, -5}}},
    {"settings-lookahead",
     settingsPage,
     shownBy("settings-lookahead-value"),
     2,
     6,
     0.5,
     {{KeySym::right, 0.5}, {KeySym::left, -0.5}, {KeySym::pageDown, -0.5}}},
    // Bars are what the seek row shows, from bar 1; arrows move one, Page Up and Page Down four.
    {"workspace-seek",
     [](AccessibleValues& t) -> QWidget* { return t.openPlayer(); },
     shownBy("workspace-bar"),
     1,
     12,
     1,
     {{KeySym::right, 1},
      {KeySym::pageUp, 4},
      {KeySym::left, -1},
      {KeySym::pageDown, -4},
      {KeySym::end, 11},
      {KeySym::left, -1},
      {KeySym::home, -10}}},
    // The player's Options last: their popup holds the keyboard while it is open.
    {"options-guide-volume",
     [](AccessibleValues& t) { return t.playerOptions(); },
     handlePercent,
     0,
     100,
     5,
     {{KeySym::left, -5}, {KeySym::pageDown, -10}, {KeySym::right, 5}}},
    {"options-backing-volume",
     [](AccessibleValues& t) { return t.playerOptions(); },
     handlePercent,
     0,
     100,
     5,
     {{KeySym::left, -5}}},
};

TEST_F(AccessibleValues, EverySliderReadsAsTheScreenShowsItAndItsKeysMoveByWhatTheScreenCounts) {
    if (!ran())
        return;
    for (const SliderCase& c : sliders) {
        SCOPED_TRACE(c.objectName);
        QWidget* root = c.open(*this);
        ASSERT_NE(root, nullptr);
        QPointer<QSlider> slider = root->findChild<QSlider*>(c.objectName);
        ASSERT_TRUE(slider && slider->isVisible());
        const BusElement element = AccessibilityBus::elementOf(*slider);
        const std::optional<testing::BusValue> read = bus->value(element);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->current, c.shown(*slider));
        EXPECT_EQ(read->minimum, c.minimum);
        EXPECT_EQ(read->maximum, c.maximum);
        EXPECT_EQ(read->increment, c.step);

        ASSERT_NO_FATAL_FAILURE(focus(*slider));
        for (const auto& [key, move] : c.keys) {
            SCOPED_TRACE(key);
            const double after = c.shown(*slider) + move;
            bus->forgetEvents();
            ASSERT_NO_FATAL_FAILURE(type(*slider, key));
            ASSERT_TRUE(slider);
            EXPECT_EQ(c.shown(*slider), after);
            EXPECT_EQ(bus->value(element).value_or(testing::BusValue{}).current, after);
            EXPECT_FALSE(sent(element, "object:property-change:accessible-value").empty())
                << "the change was not told";
        }
    }
}

// While the piece plays the seek row follows it, a step each frame; a screen reader hears a new
// value as the bar the row shows changes, once a bar, and never the steps under it.
TEST_F(AccessibleValues, ThePlayingSeekRowTellsEachNewBarOnce) {
    if (!ran())
        return;
    p().a50().service->setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
    FocusedPracticeView* player = openPlayer();
    ASSERT_NE(player, nullptr);
    auto* slider = player->findChild<QSlider*>("workspace-seek");
    auto* bar = player->findChild<QLabel*>("workspace-bar");
    auto* actions = player->findChild<LessonActionBar*>();
    ASSERT_TRUE(slider && bar && actions);
    const BusElement element = AccessibilityBus::elementOf(*slider);
    MetronomeAudioCheck& engine = p().practice().audio();
    p().click(actions->primaryButton());
    runEventsUntil([&] { return engine.isRunning() && engine.beatZeroHostTime(); });
    ASSERT_TRUE(engine.isRunning()) << actions->primaryButton()->text().toStdString();
    clock.advanceTo(*engine.beatZeroHostTime());
    p().settle();
    bus->forgetEvents();
    // A bar of four beats at 120 a minute lasts two seconds; the row is redrawn each 100 ms.
    QStringList shown{bar->text()};
    int steps = 0;
    for (int frame = 0; frame < 50; ++frame) {
        const int before = slider->value();
        clock.advance(std::chrono::milliseconds(100));
        p().settle();
        steps += slider->value() != before;
        if (bar->text() != shown.back())
            shown.push_back(bar->text());
    }
    ASSERT_GE(shown.size(), 3) << "the playhead crossed two bars";
    ASSERT_GT(steps, 2 * static_cast<int>(shown.size())) << "the row moved within its bars";
    EXPECT_EQ(sent(element, "object:property-change:accessible-value").size(), std::size_t(shown.size() - 1))
        << "bars shown: " << shown.join(", ").toStdString();
    EXPECT_EQ(bus->value(element).value_or(testing::BusValue{}).current, numberIn(bar->text()));
}

} // namespace
} // namespace tonemoor
