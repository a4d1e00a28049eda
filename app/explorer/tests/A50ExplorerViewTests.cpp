/*
 * Drives the explorer page as a user would, with simulated pointer and key events, and checks what
 * the page, its canvas and its sheets then show. Each test sets up the fixture's MIDI service,
 * backend and actions first, then calls open(), which builds the view from them. A click or key
 * press changes the view's model, and the sheet that follows from the new selection is looked up
 * only after update() has delivered the change. Time comes from the fixture's clock, so tests that
 * depend on frames move it by hand. Widgets without an accessor on the view are found by object
 * name.
 */
#include "app/explorer/A50ExplorerDetail.h"
#include "app/explorer/A50ExplorerView.h"
#include "app/explorer/A50GuideList.h"
#include "app/explorer/A50InstrumentView.h"
#include "app/explorer/A50ReferenceView.h"
#include "app/explorer/tests/ExplorerFixture.h"
#include "app/practice/engine/MacAudioCheck.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/ui/a50/A50FocusedGuide.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/Placeholder.h"
#include "app/workspace/A50LayoutSelector.h"
#include "app/workspace/A50LayoutSelectorModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <cerrno>
#include <chrono>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;
using Topic = A50ExplorerTopic;

// The MIDI service and clock come from the base fixture, so they outlive the view: derived members
// are destroyed before the base. Within this class the view is declared after the actions, so it
// is destroyed before them too.
class A50ExplorerViewTest : public testing::ExplorerFixture {
protected:
    // Builds a new view on each call from whatever midi and actions hold at that moment. A test
    // that needs another service or an extra action must set it before calling. The size is fixed
    // because several tests depend on what fits in 1100 by 900.
    A50ExplorerView& open() {
        actions.learn = [this] { ++learnCalls; };
        view = std::make_unique<A50ExplorerView>(*midi, &clock, actions);
        view->resize(1100, 900);
        view->show();
        QApplication::processEvents();
        return *view;
    }
    // The model holds a change back until it is delivered, so a test calls this between an action
    // and its checks on the sheet or chip. The events are processed afterwards so that widgets
    // made or hidden by the change have settled.
    void update() {
        view->model().deliverPendingChange();
        QApplication::processEvents();
    }
    // The check is an EXPECT because a fatal assertion can only stand in a function returning
    // void. A missing widget is therefore reported by name, and null goes back to the caller.
    template <class T = QWidget> T* find(const char* name) {
        T* widget = view->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // The centre of a topic's printed label in the canvas.
    QPoint labelPoint(Topic topic) {
        // Anchors are in design units, so the point is scaled first and then moved by the
        // picture's corner within the canvas. At scale 0.5 an anchor 200 units across lies 100
        // pixels right of the picture's left edge.
        A50PictureCanvas* canvas = view->picture()->canvas();
        const QRectF picture = canvas->pictureRect();
        const A50DesignPoint anchor = A50ExplorerTopics::labelAnchor(topic);
        return (picture.topLeft() + QPointF(anchor.x, anchor.y) * canvas->scale()).toPoint();
    }

    A50ExplorerActions actions;
    std::unique_ptr<A50ExplorerView> view;
    int learnCalls = 0;
};

TEST_F(A50ExplorerViewTest, ClickingAPrintedLabelOpensThatTopicsSheetAndEscapeClosesIt) {
    open();
    A50PictureCanvas* canvas = view->picture()->canvas();
    // Pointing rings the label and lights its chip.
    QTest::mouseMove(canvas, labelPoint(Topic::volume));
    // Hovering is read straight from the picture, with no update() in between: it is the picture's
    // own state and not a change of the model's selection.
    EXPECT_EQ(view->picture()->state().hovered, Topic::volume);
    EXPECT_EQ(view->picture()->drawing().highlight, Topic::volume);

    QTest::mouseClick(canvas, Qt::LeftButton, {}, labelPoint(Topic::tempo));
    update();
    ASSERT_NE(view->sheet(), nullptr);
    EXPECT_EQ(view->sheet()->windowTitle(), "Tempo");
    ASSERT_NE(view->sheet()->picker(), nullptr);
    EXPECT_EQ(view->sheet()->picker()->count(), 6); // four controls, then resetting and tapping to start
    ASSERT_NE(view->sheet()->focusedGuide(), nullptr);
    // A printed label names a topic and no control, so the second part stays empty. A card in the
    // control guide fills it in.
    EXPECT_EQ(view->model().selection(), (A50GuideSelection{Topic::tempo, std::nullopt}));

    QTest::keyClick(view->sheet(), Qt::Key_Escape);
    update();
    // Closing the sheet must clear the selection as well, since the two are kept in step through
    // the model.
    EXPECT_EQ(view->model().selection(), std::nullopt);
    EXPECT_EQ(view->sheet(), nullptr);

    // A key area names the key in the caption; choosing it again clears it.
    QAbstractButton* key1 = canvas->keyArea(1);
    // Index 1 is the second key from the left. Index 0 is C3 under the default mapping, so this
    // one is C sharp 3.
    EXPECT_EQ(key1->accessibleName(), "C\u266f3");
    // The click is sent to the canvas at the key's centre and not to the key's button, so it
    // passes through the canvas's own search for what lies under the pointer.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, key1->geometry().center());
    EXPECT_EQ(view->picture()->captionLabel()->text(),
              "C\u266f3 \u00b7 Play it on your A50 to hear its sound.");
    QTest::mouseClick(canvas, Qt::LeftButton, {}, key1->geometry().center());
    EXPECT_EQ(view->picture()->state().focusedKey, std::nullopt);
}

TEST_F(A50ExplorerViewTest, KeyboardFocusOnALabelRingsItAsPointingDoes) {
    open();
    QAbstractButton* area = view->picture()->canvas()->labelArea(Topic::phrase);
    EXPECT_EQ(area->accessibleName(), "Explore Phrase recorder");
    area->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(view->picture()->drawing().highlight, Topic::phrase);
    // Space presses a focused button in Qt, so the keyboard reaches the same sheet as a click on
    // the label.
    QTest::keyClick(area, Qt::Key_Space);
    update();
    ASSERT_NE(view->sheet(), nullptr);
    EXPECT_EQ(view->sheet()->windowTitle(), "Phrase recorder");
}

TEST_F(A50ExplorerViewTest, SearchingFiltersTheControlRowsAndShowsNoResults) {
    open();
    QTest::mouseClick(find<QAbstractButton>("explorer-tab-guide"), Qt::LeftButton);
    update();
    EXPECT_TRUE(find("explorer-guide-tab")->isVisible());
    EXPECT_FALSE(find("explorer-keyboard-tab")->isVisible());
    auto* search = find<QLineEdit>("explorer-search");
    A50GuideList* list = view->guideList();
    // The count taken before typing includes the group titles, which are rows of the same model.
    const int everything = list->model()->rowCount();
    QTest::keyClicks(search, "METRONOME");
    EXPECT_LT(list->model()->rowCount(), everything);
    // Fatal, because the index is used below to find where to click, and an invalid index has no
    // rectangle.
    ASSERT_TRUE(list->indexOf("metronome").isValid());
    EXPECT_FALSE(list->indexOf("power").isValid());
    EXPECT_FALSE(find("explorer-no-results")->isVisible());
    EXPECT_EQ(list->height(), list->sizeHint().height()) << "the list is as tall as its rows";

    // Clicking a group's title does nothing; clicking the control's card opens its topic there.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    update();
    EXPECT_EQ(view->sheet(), nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->indexOf("metronome")).center());
    update();
    ASSERT_NE(view->sheet(), nullptr);
    EXPECT_EQ(view->sheet()->windowTitle(), "Tempo");
    // The picker's item data carries the control's id. The sheet therefore opens on the clicked
    // control and not merely on its topic.
    EXPECT_EQ(view->sheet()->picker()->currentData().toString(), "metronome");
    view->sheet()->reject();
    update();

    // keyClicks types after the text already there, so without clearing, the search would be for
    // "METRONOMEzzqx".
    search->clear();
    QTest::keyClicks(search, "zzqx");
    auto* none = find<Placeholder>("explorer-no-results");
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(none->title(), "No Results");
    EXPECT_TRUE(none->description().contains("zzqx"));
    EXPECT_FALSE(list->isVisible());
}

TEST_F(A50ExplorerViewTest, TheLayoutCheckConfirmsAMappingAndHeldKeysLightOnce) {
    plugIn();
    open();
    auto* layoutButton = find<QPushButton>("explorer-layout-button");
    EXPECT_EQ(layoutButton->text(), "Check keyboard layout");
    QTest::mouseClick(layoutButton, Qt::LeftButton);
    update();
    EXPECT_TRUE(find("explorer-layout-panel")->isVisible());
    EXPECT_FALSE(find("explorer-settings-changed")->isVisible());
    QComboBox* octave = view->layoutSelector()->octavePicker();
    // The entry is found by its label, so the test doesn't depend on where one octave up stands in
    // the list.
    const int plusOne = octave->findText(QString::fromStdString(A50LayoutSelectorModel::octaveLabel(1)));
    octave->setCurrentIndex(plusOne);
    // Setting the index from code doesn't emit activated, which Qt keeps for a choice made by the
    // user, so the signal is sent by hand.
    emit octave->activated(plusOne);
    auto* confirm = find<QPushButton>("explorer-confirm-layout");
    ASSERT_TRUE(confirm->isEnabled());
    QTest::mouseClick(confirm, Qt::LeftButton);
    update();
    EXPECT_EQ(midi->confirmedPanelMapping(), A50PanelMapping::create(1, 0));
    EXPECT_EQ(layoutButton->text(), "Layout checked by you");
    EXPECT_TRUE(find("explorer-settings-changed")->isVisible());
    // Index 12 is an octave above the lowest key. That is C4 under the default mapping, and the
    // octave just confirmed raises it to C5.
    EXPECT_EQ(view->picture()->canvas()->keyArea(12)->accessibleName(), "C5");

    key(true, 72);
    // Shown on the next frame, not at once.
    EXPECT_TRUE(view->picture()->drawing().heldIndices.empty());
    // A frame is about 16 ms, so 17 ms is enough to pass one. Note 72 lights index 12 because the
    // confirmed octave puts the lowest key at 48 + 12 = 60, and 72 - 60 = 12.
    clock.advance(17ms);
    EXPECT_EQ(view->picture()->drawing().heldIndices, (std::set<int>{12}));

    // The key is still down here, as no release was sent. Unplugging alone has to put its light
    // out, and it also withdraws the confirmed mapping.
    unplug();
    update();
    clock.advance(17ms);
    EXPECT_EQ(layoutButton->text(), "Check keyboard layout");
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_TRUE(view->picture()->drawing().heldIndices.empty());
}

TEST_F(A50ExplorerViewTest, ABurstOfKeysRepaintsAtMostOncePerFrame) {
    plugIn();
    // Confirmed directly on the service, which skips the layout panel: this test is only about how
    // often the picture repaints.
    midi->setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
    open();
    // Opening the page asks for repaints of its own, so only the difference from here on is
    // counted.
    const int before = view->picture()->repaintRequests();
    for (int i = 0; i < 200; ++i) {
        // Even steps press a note and odd steps release the same one, because i / 2 is equal for
        // both. Steps 0 and 1 use note 48, steps 72 and 73 use 84, and step 74 starts again at 48,
        // so the notes stay within the 37 keys.
        key(i % 2 == 0, static_cast<std::uint8_t>(48 + (i / 2) % 37));
        clock.advance(1ms);
    }
    clock.advance(17ms);
    // The events take 200 ms, which holds 12 whole frames of 16 ms. Two more allow for the
    // remainder and the last 17 ms, giving 14 repaints at most for 200 events.
    const int frames = 200 / 16 + 2;
    EXPECT_LE(view->picture()->repaintRequests() - before, frames);
    // Without a lower bound, a picture that never repainted would pass.
    EXPECT_GT(view->picture()->repaintRequests() - before, 0);
}

TEST_F(A50ExplorerViewTest, WithoutTheMIDISystemTheChipAndTheSheetSayWhatToDoUntilARefreshFindsIt) {
    // A keyboard plugged in is not heard on a computer whose MIDI system refuses a client.
    backend.setClientStatus(-ENOENT);
    backend.setSources(
        {MidiSourceInfo{1, "A50", "PSS-A50 MIDI 1", true, "Yamaha Corporation", std::nullopt}});
    // Made again so that the service starts with the refused client and the listed source. This
    // has to come before open(), which passes the service to the view.
    midi = std::make_unique<MIDIService>(LocalSettingsStore{&defaults}, backend, clock);
    open();
    auto* chip = find<QAbstractButton>("explorer-connection-chip");
    EXPECT_EQ(chip->accessibleName(), "MIDI system off");
    QTest::mouseClick(chip, Qt::LeftButton);
    update();
    ASSERT_NE(view->sheet(), nullptr);
    EXPECT_EQ(view->sheet()->connectionTitle()->text(), "The computer's MIDI system is off");
    auto* help = view->sheet()->findChild<QLabel*>("explorer-midi-system-off");
    ASSERT_NE(help, nullptr);
    // isVisibleTo asks whether the label would show whenever the sheet does, so the answer doesn't
    // depend on the sheet itself being on the screen.
    EXPECT_TRUE(help->isVisibleTo(view->sheet()));
    EXPECT_TRUE(help->text().contains("modprobe snd-seq")) << help->text().toStdString();

    backend.setClientStatus(0);
    QTest::mouseClick(view->sheet()->findChild<QAbstractButton*>("explorer-refresh-connection"),
                      Qt::LeftButton);
    settle();
    EXPECT_EQ(view->sheet()->connectionTitle()->text(), "Your A50 is connected");
    EXPECT_FALSE(help->isVisibleTo(view->sheet()));
    // The open sheet already shows the connection at this point, while the chip is read only after
    // the model's change has been delivered.
    update();
    EXPECT_EQ(chip->accessibleName(), "A50 connected");
}

TEST_F(A50ExplorerViewTest, TheConnectionChipOpensSoundAndConnectionWhoseTitleFollowsTheService) {
    open();
    auto* chip = find<QAbstractButton>("explorer-connection-chip");
    EXPECT_EQ(chip->accessibleName(), "Connect your A50");
    QTest::mouseClick(chip, Qt::LeftButton);
    update();
    ASSERT_NE(view->sheet(), nullptr);
    EXPECT_EQ(view->sheet()->connectionTitle()->text(), "Connect and turn on your A50");
    ASSERT_NE(view->sheet()->picker(), nullptr); // the speaker setting and the jacks
    // The chip names no control, yet the picker starts on this one.
    EXPECT_EQ(view->sheet()->picker()->currentData().toString(), "local_control");
    ASSERT_NE(view->sheet()->focusedGuide(), nullptr);
    plugIn();
    // Read before update(): the sheet's title follows the service without waiting for the model's
    // change.
    EXPECT_EQ(view->sheet()->connectionTitle()->text(), "Your A50 is connected");
    update();
    EXPECT_EQ(chip->accessibleName(), "A50 connected");
    view->sheet()->accept();
    update();

    QTest::mouseClick(find<QAbstractButton>("explorer-open-learn"), Qt::LeftButton);
    EXPECT_EQ(learnCalls, 1);
}

TEST_F(A50ExplorerViewTest, ThePresetReferenceOpensFreshAndFiltersAsTyped) {
    open();
    QTest::mouseClick(find<QAbstractButton>("explorer-tab-sounds"), Qt::LeftButton);
    update();
    A50PresetReferenceLauncher* launcher = view->launcher();
    // The display card opens its sheet on the display page and the guide to reading it.
    QTest::mouseClick(find<QAbstractButton>("explorer-card-settings-display"), Qt::LeftButton);
    update();
    ASSERT_NE(view->sheet(), nullptr);
    EXPECT_EQ(view->sheet()->picker(), nullptr);
    ASSERT_NE(view->sheet()->focusedGuide(), nullptr);
    EXPECT_NE(view->sheet()->findChild<QWidget*>("explorer-display-page"), nullptr);
    view->sheet()->reject();
    update();

    QTest::mouseClick(launcher, Qt::LeftButton);
    ASSERT_TRUE(launcher->showingReference());
    A50ReferenceView* sheet = launcher->sheet();
    // Seen before it is used: a category is chosen on what has been painted.
    update();
    const int voices = sheet->list()->model()->rowCount();
    EXPECT_EQ(static_cast<std::size_t>(voices), A50ReferenceCatalogue::shared().voices.size());
    QTest::keyClicks(sheet->searchField(), "piano");
    // Both bounds are needed: the first shows that typing narrows the list, the second that it
    // doesn't simply empty it.
    EXPECT_LT(sheet->list()->model()->rowCount(), voices);
    EXPECT_GT(sheet->list()->model()->rowCount(), 0);
    QTest::mouseClick(sheet->categoryButton("Drum keys"), Qt::LeftButton);
    EXPECT_EQ(sheet->model().category(), "Drum keys");
    // Changing the category keeps the search. Only opening the reference anew clears it, as the
    // end of this test checks.
    EXPECT_EQ(sheet->searchField()->text(), "piano");
    QTest::mouseClick(sheet->findChild<QPushButton*>("preset-reference-done"), Qt::LeftButton);
    QApplication::processEvents();
    // processEvents leaves deferred deletions waiting when no event loop is running, so they are
    // sent explicitly. The closed sheet is then really gone before the launcher is asked about it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(launcher->showingReference());

    QTest::mouseClick(launcher, Qt::LeftButton);
    ASSERT_TRUE(launcher->showingReference());
    // The last use ended on "Drum keys" with "piano" typed, so both values show that nothing was
    // carried over.
    EXPECT_EQ(launcher->sheet()->model().category(), "Voices");
    EXPECT_EQ(launcher->sheet()->searchField()->text(), "");
    launcher->sheet()->reject();
}

} // namespace
} // namespace tonemoor

namespace tonemoor {
namespace {

TEST_F(A50ExplorerViewTest, TheHeaderPutsTheChipBesideTheTitleOnlyWhenItFits) {
    open();
    QWidget* title = find("page-title");
    QWidget* chip = find("explorer-connection-chip");
    // Positions are mapped to the view because the two widgets may have different parents, and
    // their own coordinates couldn't then be compared.
    const auto top = [&](QWidget* widget) { return widget->mapTo(view.get(), QPoint(0, 0)).y(); };
    EXPECT_EQ(top(chip), top(title));
    view->resize(420, 900);
    QApplication::processEvents();
    // Comparing with the title's bottom edge and not its top shows that the chip has moved to a
    // line of its own.
    EXPECT_GT(top(chip), top(title) + title->height());
}

} // namespace
} // namespace tonemoor

namespace tonemoor {
namespace {

TEST_F(A50ExplorerViewTest, ArrowKeysInTheControlGuideKeepTheCurrentRowInViewOutlinedAndReturnOpensIt) {
    open();
    view->resize(760, 520);
    // Keyboard focus needs an active window, and showing the view doesn't guarantee one in a test
    // run.
    QApplication::setActiveWindow(view.get());
    QTest::mouseClick(find<QAbstractButton>("explorer-tab-guide"), Qt::LeftButton);
    update();
    A50GuideList* list = view->guideList();
    auto* scroll = find<QScrollArea>("explorer-scroll");
    // If the whole list fitted, every row would be in view without any scrolling, and the checks
    // below would prove nothing.
    ASSERT_GT(list->height(), scroll->viewport()->height()) << "the list is longer than the page shows";
    list->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    std::set<std::string> visited;
    for (int press = 1; press <= 14; ++press) {
        QTest::keyClick(list, Qt::Key_Down);
        QApplication::processEvents();
        const QModelIndex current = list->currentIndex();
        const std::string id = list->controlAt(current);
        // Group titles are rows without a control id, so an empty id means the arrow key stopped
        // on a title it should pass over.
        ASSERT_FALSE(id.empty()) << "press " << press << " rests on a group's title";
        visited.insert(id);
        const QRect row = list->visualRect(current);
        // The list is as tall as its rows, so it is the page around it that scrolls. The row's
        // rectangle is therefore mapped from the list's viewport to that of the scroll area.
        const QRect shown(list->viewport()->mapTo(scroll->viewport(), row.topLeft()), row.size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << "press " << press << ": " << id;
    }
    // Fourteen presses must reach at least thirteen different controls, which leaves room for one
    // repeat but not for a selection that stays put.
    EXPECT_GE(visited.size(), 13u);

    // The current row is outlined in the accent; another row keeps its hairline.
    const QImage pixels = list->viewport()->grab().toImage();
    const QRect current = list->visualRect(list->currentIndex());
    // Sampled one pixel in from the left edge and halfway down, where the outline runs straight.
    // The tolerance of 8 below allows for blending with the background.
    const QColor edge = pixels.pixelColor(current.left() + 1, current.center().y());
    EXPECT_NEAR(edge.red(), A50Visual::accent().red(), 8);
    EXPECT_NEAR(edge.blue(), A50Visual::accent().blue(), 8);
    const QRect other = list->visualRect(list->model()->index(list->currentIndex().row() - 1, 0));
    EXPECT_NE(pixels.pixelColor(other.left() + 1, other.center().y()), edge);

    // Kept before the key press, because the opened sheet is compared with the row that was
    // current at that time.
    const std::string chosen = list->controlAt(list->currentIndex());
    QTest::keyClick(list, Qt::Key_Return);
    update();
    ASSERT_NE(view->sheet(), nullptr);
    ASSERT_TRUE(view->model().selection());
    EXPECT_EQ(view->model().selection()->controlID, chosen);
    view->sheet()->reject();
    update();
}

TEST_F(A50ExplorerViewTest, LongPurposesWrapToASecondLineWhenTheGuideListIsNarrow) {
    open();
    QTest::mouseClick(find<QAbstractButton>("explorer-tab-guide"), Qt::LeftButton);
    update();
    A50GuideList* list = view->guideList();
    // The rectangle is asked for on each call, so the same helper gives the new heights after the
    // view is resized.
    const auto height = [list](const char* id) { return list->visualRect(list->indexOf(id)).height(); };
    EXPECT_EQ(height("record"), height("power"));
    view->resize(480, 900);
    QApplication::processEvents();
    EXPECT_GT(height("record"), height("power"))
        << "\"Recording replaces the previous phrase.\" takes a second line";
    // The list has to grow with its wrapped rows, or the last ones would be cut off.
    EXPECT_EQ(list->height(), list->sizeHint().height());
}

TEST_F(A50ExplorerViewTest, AnAudioProblemIsShownAgainWhenTheConnectionSheetIsReopened) {
    auto output = std::make_unique<OfflineOutput>(AudioFormat{48'000, 2});
    // Only the next start fails, so the second press on the tone button can succeed with the same
    // output. This must be set before the output is moved into the check.
    output->failNextStart("The audio output \"default\" could not be opened (Device or resource busy).");
    std::unique_ptr<MacAudioCheck> check;
    int made = 0;
    // With make false the sheet only asks whether a check exists and may get null. The check is
    // created once, on the first call with make true, since the output can be moved out only once.
    actions.audioCheck = [&](bool make) {
        if (!check && make) {
            check = std::make_unique<MacAudioCheck>(std::move(output));
            ++made;
        }
        return check.get();
    };
    open();
    auto* chip = find<QAbstractButton>("explorer-connection-chip");
    QTest::mouseClick(chip, Qt::LeftButton);
    update();
    ASSERT_NE(view->sheet(), nullptr);
    EXPECT_FALSE(view->sheet()->audioError()->isVisibleTo(view->sheet()));
    EXPECT_EQ(made, 0) << "opening the sheet makes no check";

    QTest::mouseClick(view->sheet()->findChild<QAbstractButton*>("explorer-play-tone"), Qt::LeftButton);
    const QString problem = view->sheet()->audioError()->text();
    EXPECT_TRUE(problem.startsWith("Computer audio could not start: ")) << problem.toStdString();
    EXPECT_TRUE(view->sheet()->audioError()->isVisibleTo(view->sheet()));
    view->sheet()->accept();
    update();

    // This is a new sheet, so the problem it shows must come from something that outlived the
    // first one. The count of checks made, still 1 at the end, shows that the same check served
    // both.
    QTest::mouseClick(chip, Qt::LeftButton);
    update();
    ASSERT_NE(view->sheet(), nullptr);
    EXPECT_TRUE(view->sheet()->audioError()->isVisibleTo(view->sheet()));
    EXPECT_EQ(view->sheet()->audioError()->text(), problem);
    // The next press starts the output, and the problem goes.
    QTest::mouseClick(view->sheet()->findChild<QAbstractButton*>("explorer-play-tone"), Qt::LeftButton);
    EXPECT_FALSE(view->sheet()->audioError()->isVisibleTo(view->sheet()));
    EXPECT_EQ(made, 1);
    view->sheet()->accept();
    update();
}

} // namespace
} // namespace tonemoor
