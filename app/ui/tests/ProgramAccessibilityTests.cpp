// The program's accessibility as one set-up, over the real accessibility bus on a virtual
// display: reading an element tells and changes nothing, a change is told when it is made, and a
// handler installed after the set-up keeps every report it is given.

#include "app/ui/toolkit/ProgramAccessibility.h"

#include "app/testing/AccessibilityBus.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/EventLoop.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/ui/toolkit/QtFilePanels.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tonemoor {
namespace {

using testing::AccessibilityBus;
using testing::BusElement;
using testing::DesktopInput;
using testing::runEventsUntil;

std::size_t count(AccessibilityBus& bus, const BusElement& source, const QString& kind) {
    std::size_t found = 0;
    for (const testing::BusEvent& event : bus.events())
        found += event.source == source && event.kind == kind;
    return found;
}

// The program's one set-up, and the bus listened to from then on.
std::unique_ptr<AccessibilityBus> listenAfterTheSetUp() {
    ProgramAccessibility::install();
    auto bus = std::make_unique<AccessibilityBus>();
    if (bus->ready())
        bus->listen();
    return bus;
}

// The program's one set-up, the bus listened to from then on, and a window whose column takes a
// test's controls.
struct OnTheBus {
    std::unique_ptr<AccessibilityBus> bus = listenAfterTheSetUp();
    QWidget window;
    QVBoxLayout* column = new QVBoxLayout(&window);
};

// A screen shows a stored choice on a picker of a page not shown yet, its signals blocked: off
// screen the choice is no news (a screen being built would fill a reader's queue with them), and
// a screen reader that then reads the picker, its list and its items over the bus finds it,
// hears of no change and changes nothing. On screen a new choice is told as it is made, once.
TEST(ProgramAccessibility, ReadingAPickerTellsNothingAndChangesNothingItsChoiceIsToldWhenMade) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    OnTheBus screen;
    ASSERT_TRUE(screen.bus->ready());
    AccessibilityBus& bus = *screen.bus;
    QWidget& window = screen.window;
    QVBoxLayout* layout = screen.column;
    layout->addWidget(new QLabel("Shown page"));
    auto* page = new QWidget(&window);
    auto* octave = new QComboBox(page);
    octave->setAccessibleName("Octave");
    octave->addItems({"-1", "0", "+1", "+2"});
    octave->setCurrentIndex(1);
    (new QVBoxLayout(page))->addWidget(octave);
    layout->addWidget(page);
    page->hide();
    window.resize(300, 200);
    window.show();
    runEventsUntil([&] { return window.isVisible(); });
    const BusElement picker = AccessibilityBus::elementOf(*octave);
    ASSERT_EQ(bus.name(picker), "Octave");

    bus.forgetEvents();
    {
        const QSignalBlocker quiet(octave);
        octave->setCurrentIndex(3);
    }
    QApplication::processEvents();
    EXPECT_EQ(count(bus, picker, "object:text-changed:insert"), 0u) << "a choice off screen was told";
    EXPECT_EQ(count(bus, picker, "object:property-change:accessible-name"), 0u);

    const QItemSelection before = octave->view()->selectionModel()->selection();
    bus.forgetEvents();
    EXPECT_EQ(bus.text(picker), std::optional<QString>("+2"));
    const std::vector<BusElement> below = bus.children(picker);
    ASSERT_FALSE(below.empty());
    const std::vector<BusElement> items = bus.children(below.front());
    ASSERT_EQ(items.size(), 4u);
    for (const BusElement& item : items)
        (void)bus.name(item);
    EXPECT_TRUE(bus.has(items[3], testing::BusState::selected))
        << "the choice shown is not the selected item";
    EXPECT_FALSE(bus.has(items[1], testing::BusState::selected));
    EXPECT_TRUE(bus.events().empty())
        << bus.events().size() << " events, the first " << bus.events().front().kind.toStdString();
    EXPECT_EQ(octave->view()->selectionModel()->selection(), before)
        << "reading changed the list's selection";

    page->show();
    runEventsUntil([&] { return octave->isVisible(); });
    bus.forgetEvents();
    {
        const QSignalBlocker quiet(octave);
        octave->setCurrentIndex(2);
    }
    runEventsUntil([&] { return count(bus, picker, "object:text-changed:insert") > 0; });
    EXPECT_EQ(count(bus, picker, "object:text-changed:insert"), 1u)
        << "the choice on screen was not told once";
    EXPECT_EQ(count(bus, picker, "object:property-change:accessible-name"), 0u);
}

// A screen being built names its controls before they show, and a card keeps buttons hidden
// until it needs them: a reader is told none of those names, which would only fill its queue as
// the screen opens, and reads each name once the control shows. A control on screen tells its
// new name as before.
TEST(ProgramAccessibility, AControlOffScreenTellsNoNewNameAndReadsItOnceShown) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    OnTheBus screen;
    ASSERT_TRUE(screen.bus->ready());
    AccessibilityBus& bus = *screen.bus;
    QWidget& window = screen.window;
    QVBoxLayout* layout = screen.column;
    auto* shown = new QPushButton("Continue");
    layout->addWidget(shown);
    auto* card = new QWidget(&window);
    auto* hidden = new QPushButton("Retry", card);
    (new QVBoxLayout(card))->addWidget(hidden);
    layout->addWidget(card);
    card->hide();
    window.show();
    runEventsUntil([&] { return window.isVisible(); });
    const BusElement onScreen = AccessibilityBus::elementOf(*shown);
    const BusElement offScreen = AccessibilityBus::elementOf(*hidden);
    (void)bus.events();
    bus.forgetEvents();

    hidden->setAccessibleName("Retry saving result");
    hidden->setAccessibleDescription("The result is not saved yet.");
    shown->setAccessibleName("Next lesson");
    // Reports reach the bus in order: once the shown control's is in, the hidden one's would be.
    runEventsUntil([&] { return count(bus, onScreen, "object:property-change:accessible-name") > 0; });
    EXPECT_EQ(count(bus, onScreen, "object:property-change:accessible-name"), 1u);
    EXPECT_EQ(count(bus, offScreen, "object:property-change:accessible-name"), 0u);
    EXPECT_EQ(count(bus, offScreen, "object:property-change:accessible-description"), 0u);

    card->show();
    runEventsUntil([&] { return hidden->isVisible(); });
    EXPECT_EQ(bus.name(offScreen), "Retry saving result");
}

// A closed picker's list is off screen: a new choice is told as the picker's text, and its list
// tells no selection, which would only fill a reader's queue as a screen of pickers opens (the
// reader reads the list once it shows). A list on screen tells its selection as before.
TEST(ProgramAccessibility, AClosedPickersListTellsNoSelectionAListOnScreenDoes) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    OnTheBus screen;
    ASSERT_TRUE(screen.bus->ready());
    AccessibilityBus& bus = *screen.bus;
    auto* octave = new QComboBox;
    octave->addItems({"-1", "0", "+1"});
    screen.column->addWidget(octave);
    auto* speeds = new QListWidget;
    speeds->setAccessibleName("Speed");
    speeds->addItems({"50%", "75%", "100%"});
    screen.column->addWidget(speeds);
    screen.window.resize(300, 300);
    screen.window.show();
    runEventsUntil([&] { return screen.window.isVisible(); });
    const BusElement picker = AccessibilityBus::elementOf(*octave);
    (void)bus.events();
    bus.forgetEvents();

    octave->setCurrentIndex(2);
    speeds->setCurrentRow(1);
    // Reports reach the bus in order: once the shown list's is in, the picker's would be.
    const auto selections = [&] {
        std::size_t found = 0;
        for (const testing::BusEvent& event : bus.events())
            found += event.kind == "object:state-changed:selected" && event.detail1 == 1;
        return found;
    };
    runEventsUntil([&] { return selections() > 0; });
    EXPECT_EQ(count(bus, picker, "object:text-changed:insert"), 1u) << "the new choice was not told";
    EXPECT_EQ(selections(), 1u) << "the closed picker's list told its selection";
    EXPECT_EQ(octave->view()->selectionModel()->selectedIndexes().size(), 1);
}

// A stack of pages, nested in another as the program's pages are, reads as a plain group that
// a screen reader passes over, not as a layered pane it names before each control on a page.
TEST(ProgramAccessibility, AStackOfPagesReadsAsAPlainGroup) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    OnTheBus screen;
    ASSERT_TRUE(screen.bus->ready());
    auto* pages = new QStackedWidget;
    auto* inner = new QStackedWidget;
    auto* button = new QPushButton("Your MIDI files");
    inner->addWidget(button);
    pages->addWidget(inner);
    screen.column->addWidget(pages);
    screen.window.show();
    runEventsUntil([&] { return button->isVisible(); });
    for (QStackedWidget* stack : {pages, inner})
        EXPECT_EQ(screen.bus->roleName(AccessibilityBus::elementOf(*stack)), "panel");
}

// A learner types a path into a file panel's name field, a folder at a time: the reader is told
// what the field holds, key by key, and nothing of the panel's other controls (the look-in
// picker naming each folder reached, the list, the Open button), which told three or four
// changes a key and left a reader behind its learner. Once the learner moves on to another of
// the panel's controls, each control held back tells where it stands, once: Open, enabled now.
TEST(ProgramAccessibility, AFilePanelTellsOnlyItsNameFieldWhileTheLearnerTypesThere) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    OnTheBus screen;
    ASSERT_TRUE(screen.bus->ready());
    AccessibilityBus& bus = *screen.bus;
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkpath("songs/older"));
    const QString path = folder.filePath("songs/older/piece.mid");
    {
        QFile piece(path);
        ASSERT_TRUE(piece.open(QIODevice::WriteOnly));
    }
    screen.window.resize(400, 300);
    screen.window.show();
    screen.window.activateWindow();
    runEventsUntil([&] { return screen.window.isActiveWindow(); });
    QtFilePanels panels(&screen.window);
    panels.chooseFile({"Choose a piece", "piece-panel"}, FilePanels::midiFilter(),
                      [](const FilePanelOutcome&) {});
    auto* panel = screen.window.findChild<QFileDialog*>("piece-panel");
    ASSERT_TRUE(panel);
    auto* field = panel->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(field);
    runEventsUntil([&] { return panel->isActiveWindow() && field->hasFocus(); });
    const BusElement typedIn = AccessibilityBus::elementOf(*field);
    (void)bus.events();
    bus.forgetEvents();

    DesktopInput keys;
    keys.type(path.toStdString(), 30);
    keys.deliver(*panel->windowHandle());
    runEventsUntil([&] {
        return field->text() == path &&
               count(bus, typedIn, "object:text-changed:insert") >= static_cast<std::size_t>(path.size());
    });
    std::vector<std::string> besides;
    // The window system's moves of the activation, as the completion list shows and hides, are
    // told as it makes them.
    for (const testing::BusEvent& event : bus.events())
        if (event.source != typedIn && !event.kind.startsWith("window:") &&
            event.kind != "object:state-changed:active")
            besides.push_back(event.kind.toStdString() + " " + bus.roleName(event.source).toStdString());
    EXPECT_TRUE(besides.empty()) << besides.size()
                                 << " reports beside the name field while typing, the first "
                                 << (besides.empty() ? std::string() : besides.front());

    // Open was disabled for the empty field and is enabled for the file typed.
    auto* open = panel->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
    const BusElement openElement = AccessibilityBus::elementOf(*open);
    bus.forgetEvents();
    keys.key(testing::KeySym::tab);
    keys.deliver(*panel->windowHandle());
    runEventsUntil(
        [&] { return !field->hasFocus() && count(bus, openElement, "object:state-changed:enabled") > 0; });
    EXPECT_EQ(count(bus, openElement, "object:state-changed:enabled"), 1u);
    EXPECT_TRUE(bus.has(openElement, testing::BusState::enabled));
    panel->reject();
}

// A handler installed after the set-up (a test's recorder, an input method's) passes each
// report on to the one before it: it keeps its place for every report after the first.
TEST(ProgramAccessibility, AHandlerInstalledAfterTheSetUpKeepsEveryReport) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    const auto listened = listenAfterTheSetUp();
    ASSERT_TRUE(listened->ready());
    AccessibilityBus& bus = *listened;
    QLabel label("First");
    label.show();
    runEventsUntil([&] { return label.isVisible(); });
    const BusElement element = AccessibilityBus::elementOf(label);

    static QAccessible::UpdateHandler before = nullptr;
    static int reports = 0;
    reports = 0;
    before = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
        if (event->type() == QAccessible::NameChanged)
            ++reports;
        if (before)
            before(event);
    });
    // Everything sent before is in, and forgotten.
    (void)bus.events();
    bus.forgetEvents();
    for (const char* name : {"Second", "Third", "Fourth"})
        label.setAccessibleName(name);
    runEventsUntil([&] { return count(bus, element, "object:property-change:accessible-name") >= 3; });
    const QAccessible::UpdateHandler mine = QAccessible::installUpdateHandler(before);
    EXPECT_EQ(reports, 3) << "the handler lost its place";
    EXPECT_NE(mine, before) << "the handler was replaced by the one before it";
    EXPECT_EQ(count(bus, element, "object:property-change:accessible-name"), 3u)
        << "each report reaches the bus once";
}

} // namespace
} // namespace tonemoor
