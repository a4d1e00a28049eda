// The Pieces destination end to end in the real main window, over the real coordinator, the
// engine on the offline output, a simulated A50 and real stores, with the shipped packs and
// curated library: a course piece opens once the learner's evidence meets its lesson's needs, a
// section is rehearsed with the right keys, a curated piece is practised in its sheet, and both
// statuses change on the Pieces page and on the home page.

#include "app/home/HomeDashboardView.h"
#include "app/imports/FocusedPracticeView.h"
#include "app/imports/MIDIImportView.h"
#include "app/pieces/CuratedPracticeSheet.h"
#include "app/pieces/PieceCards.h"
#include "app/pieces/PieceDetailViews.h"
#include "app/pieces/PiecesView.h"
#include "app/pieces/RepertoireRehearsalView.h"
#include "app/platform/AppRuntimeProfile.h"
#include "app/platform/ShippedResources.h"
#include "app/practice/coordinator/tests/LessonHarness.h"
#include "app/shell/MainWindow.h"
#include "app/shell/pieces/PiecesDestinationView.h"
#include "app/shell/root/HomePage.h"
#include "app/shell/root/RootController.h"
#include "app/shell/root/RootSheets.h"
#include "app/stores/LocalLearningStore.h"
#include "app/testing/AccessibilityBus.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/EventLoop.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/toolkit/ProgramAccessibility.h"
#include "app/ui/toolkit/SheetFit.h"
#include "app/workspace/FallingPracticeView.h"
#include "app/workspace/LessonActionBar.h"
#include "app/workspace/PracticeWorkspaceView.h"
#include "app/workspace/WorkspaceLayout.h"
#include "app/workspace/tests/TakeInView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::runEventsUntil;
using testing::SimulatedA50;

const std::string independence = "a50.curriculum.independence";
const std::string windowLight = independence + ":window_light";

class PiecesEndToEnd : public ::testing::Test {
protected:
    PiecesEndToEnd() : store_(folder_.path() / "learning.store") {
        profile_.supportRoot = folder_.path();
        profile_.testRoot = folder_.path();
        practice_ = std::make_unique<PracticeSessionController>(clock_, std::make_unique<OfflineOutput>(),
                                                                folder_.path(), &defaults_);
        a50_ = std::make_unique<SimulatedA50>(clock_, *practice_);
        RootServices services;
        services.midi = a50_->service.get();
        services.practice = practice_.get();
        services.learningStore = &store_;
        services.profile = &profile_;
        services.defaults = &defaults_;
        services.clock = &clock_;
        services.resourcesFolder = ShippedResources::folder();
        root_ = std::make_unique<RootController>(std::move(services));
        EXPECT_TRUE(testing::runTaskToEnd(root_->startUpTask()));
        window_ = std::make_unique<MainWindow>(*root_);
        window_->resize(1280, 860);
        window_->show();
        settle();
    }
    ~PiecesEndToEnd() override {
        window_.reset();
        root_.reset();
        a50_.reset();
        practice_.reset();
    }

    void settle() {
        runEventsUntil([&] {
            QApplication::processEvents();
            return practice_->evidenceSavesInFlight() == 0;
        });
        QApplication::processEvents();
        QApplication::processEvents();
    }
    void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        button->click();
        settle();
    }
    void tap(std::uint8_t pitch) {
        a50_->pressAt(pitch, clock_.hostTime());
        clock_.advance(150ms);
        a50_->releaseAt(pitch, clock_.hostTime());
        clock_.advance(150ms);
        settle();
    }

    PiecesView& page() { return *window_->findChild<PiecesDestinationView*>("page-pieces")->page(); }
    // The Pieces page in the active window, for the keys the X server makes.
    void openPiecesInTheActiveWindow() {
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        root_->openPieces();
        settle();
    }
    // The focus on a card of the page, brought into view as Tab brings it.
    void focusOn(QWidget* card) {
        ASSERT_NE(card, nullptr);
        card->setFocus(Qt::TabFocusReason);
        runEventsUntil([&] { return card->hasFocus(); });
        page().ensureWidgetVisible(card);
        settle();
    }
    // Whether the whole of `widget` shows in the page's viewport.
    bool inView(const QWidget* widget) {
        const QRect place(widget->mapTo(page().viewport(), QPoint(0, 0)), widget->size());
        return page().viewport()->rect().contains(place);
    }
    template <class Card> Card* card(const std::string& objectName) {
        return page().findChild<Card*>(QString::fromStdString(objectName));
    }
    std::string courseStatusOnPiecesPage() {
        return card<CourseCardButton>("course-piece-" + windowLight)->card().status;
    }
    std::string statusOnHomePage(const std::string& pieceID) {
        for (const auto& tile : window_->findChild<HomePage*>()->view()->model().pieceTiles)
            if (tile.pieceID == pieceID)
                return tile.caption;
        return "(no tile)";
    }
    std::string courseStatusOnHomePage() { return statusOnHomePage(windowLight); }
    // Ode to Joy's practice sheet, opened from its card in a window of the smallest size.
    void openOdeToJoyAtTheSmallestSize(CuratedPracticeSheet*& sheet) {
        window_->resize(760, 520);
        root_->openPieces();
        settle();
        const auto& pieces = root_->state().curatedCatalogue->pieces;
        const auto ode = std::ranges::find(pieces, std::string("Ode to Joy"), &CuratedMusicPiece::title);
        ASSERT_NE(ode, pieces.end());
        click(card<CuratedLibraryCard>("curated-piece-" + ode->id));
        click(page().curatedDetail()->startButton());
        sheet = qobject_cast<CuratedPracticeSheet*>(window_->findChild<RootSheets*>()->curatedPractice());
        ASSERT_NE(sheet, nullptr);
    }

    testing::TemporaryFolder folder_;
    ManualClock clock_{5'000'000'000, Instant{700'000'000}};
    InMemoryPreferenceStore defaults_;
    RuntimeProfile profile_;
    LocalLearningStore store_;
    std::unique_ptr<PracticeSessionController> practice_;
    std::unique_ptr<SimulatedA50> a50_;
    std::unique_ptr<RootController> root_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(PiecesEndToEnd, ACoursePieceOpensIsRehearsedAndACuratedPieceIsPractised) {
    root_->openPieces();
    settle();
    ASSERT_NE(card<CourseCardButton>("course-piece-" + windowLight), nullptr);
    EXPECT_EQ(courseStatusOnPiecesPage(), "Working toward it");
    EXPECT_EQ(courseStatusOnHomePage(), "Working toward it");

    // A passed take of the skill the piece's lesson needs, saved and read back.
    LearningEvidence pass;
    pass.id = Uuid::generate();
    pass.packID = independence;
    pass.packVersion = "1.0.0";
    pass.skillID = "s09_rehearsal";
    pass.lessonID = "w09_rehearsal_plan";
    pass.recordedAt = clock_.now().advanced(-60);
    pass.mode = AssessmentMode::perform;
    pass.passed = true;
    pass.kind = LearningEvidenceKind::liveNote;
    pass.stepID = "etude";
    store_.recordOne(pass).get();
    root_->learningHistoryChanged();
    runEventsUntil([&] { return !root_->state().learningEvidence.empty(); });
    settle();
    EXPECT_EQ(courseStatusOnPiecesPage(), "Ready to learn");
    EXPECT_EQ(courseStatusOnHomePage(), "Ready to learn");

    // The piece's first section, rehearsed with its own keys while the computer plays it.
    click(card<CourseCardButton>("course-piece-" + windowLight));
    ASSERT_TRUE(page().courseDetail()->isVisible());
    click(page().courseDetail()->practiseButton("dawn"));
    ASSERT_TRUE(practice_->repertoireRehearsal());
    RepertoireRehearsalView* sheet = page().rehearsalSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->fallingView(), nullptr);
    EXPECT_EQ(sheet->primaryButton()->text(), "Start section");
    click(sheet->primaryButton());
    EXPECT_TRUE(practice_->audio().isRunning() || practice_->audio().isPreparing());
    EXPECT_EQ(sheet->primaryButton()->text(), "Stop");
    const std::size_t evidenceBefore = store_.fetchAll().get().evidence.size();
    std::vector<TrackNote> notes = practice_->repertoireRehearsal()->track.notes;
    std::ranges::sort(notes, {}, &TrackNote::startBeat);
    for (std::size_t i = 0; i < notes.size() && i < 6; ++i)
        tap(static_cast<std::uint8_t>(notes[i].pitch));
    EXPECT_EQ(store_.fetchAll().get().evidence.size(), evidenceBefore) << "a rehearsal is never scored";
    sheet->model().done();
    settle();
    EXPECT_FALSE(practice_->repertoireRehearsal());
    EXPECT_EQ(page().rehearsalSheet(), nullptr);

    // A curated piece practised in its sheet: one phrase in Learn mode, every key found.
    page().model().courseAllPieces();
    settle();
    const CuratedMusicPiece curated = root_->state().curatedCatalogue->pieces.front();
    const std::string curatedCard = "curated-piece-" + curated.id;
    ASSERT_NE(card<CuratedLibraryCard>(curatedCard), nullptr);
    EXPECT_EQ(card<CuratedLibraryCard>(curatedCard)->card().status, "Ready to practise");
    EXPECT_EQ(statusOnHomePage("library:" + curated.id), "Ready to practise \u00B7 " + curated.handsLabel());
    click(card<CuratedLibraryCard>(curatedCard));
    click(page().curatedDetail()->startButton());
    auto* practiceSheet =
        qobject_cast<CuratedPracticeSheet*>(window_->findChild<RootSheets*>()->curatedPractice());
    ASSERT_NE(practiceSheet, nullptr);
    CuratedPanelModel& panel = practiceSheet->panel()->model();
    const auto phrases = CuratedPanelModel::phrases(curated);
    ASSERT_FALSE(phrases.empty());
    panel.choosePhrase(phrases.front());
    settle();
    panel.openPlayer();
    settle();
    ASSERT_TRUE(practice_->importWaitSession());
    for (int guard = 0;
         guard < 200 && practice_->importWaitSession() && !practice_->importWaitSession()->isComplete();
         ++guard)
        for (const std::int64_t pitch : practice_->importWaitSession()->missingPitches())
            tap(static_cast<std::uint8_t>(pitch));
    ASSERT_FALSE(practiceSheet->screen()->model().practiceResults().empty());
    click(practiceSheet->returnButton());
    EXPECT_FALSE(practice_->curatedPracticeRequest());
    EXPECT_TRUE(page().curatedDetail()->isVisible()) << "back on the piece's detail";
    page().model().curatedAllPieces();
    settle();
    EXPECT_EQ(card<CuratedLibraryCard>(curatedCard)->card().status, "Practised");
    // The home page says what the Pieces page says.
    EXPECT_EQ(statusOnHomePage("library:" + curated.id), "Practised \u00B7 " + curated.handsLabel());
}

TEST_F(PiecesEndToEnd, ATimedTakeOfACuratedPieceWaitsUntilTheKeysItFallsOnAreKnown) {
    CuratedPracticeSheet* sheet = nullptr;
    ASSERT_NO_FATAL_FAILURE(openOdeToJoyAtTheSmallestSize(sheet));
    sheet->panel()->model().chooseMode(AssessmentMode::practice);
    settle();
    click(sheet->findChild<QPushButton*>("curated-open-player"));
    ASSERT_TRUE(a50_->service->isConnected());
    ASSERT_FALSE(a50_->service->confirmedPanelMapping());

    // The A50's layout is not confirmed: no note falls onto a key, so no take starts, and the
    // bar says why beside the button and to assistive technology.
    ASSERT_NE(sheet->screen()->focused(), nullptr);
    LessonActionBar* bar = sheet->screen()->focused()->actionBar();
    QPushButton* primary = bar->primaryButton();
    EXPECT_EQ(primary->text(), "Start playing");
    EXPECT_FALSE(primary->isEnabled());
    const QString reason = "Confirm the A50 layout above the keys to start playing.";
    EXPECT_TRUE(bar->helperLabel()->isVisible());
    EXPECT_EQ(bar->helperLabel()->text(), reason);
    EXPECT_EQ(primary->accessibleDescription(), reason);
    EXPECT_FALSE(sheet->findChild<QPushButton*>("import-restart")->isEnabled()) << "a restart is a take too";
    const fs::path pictures = fs::path(TONEMOOR_TEST_OUTPUT_DIR) / "PiecesEndToEnd";
    fs::create_directories(pictures);
    sheet->grab().save(
        QString::fromStdString((pictures / "curated-take-layout-unconfirmed-760.png").string()));

    // Confirmed above the keys, the take starts with its notes on them.
    auto* falling = sheet->findChild<FallingPracticeView*>();
    ASSERT_NE(falling, nullptr);
    click(falling->findChild<QPushButton*>("layout-confirm"));
    ASSERT_TRUE(a50_->service->confirmedPanelMapping());
    EXPECT_TRUE(primary->accessibleDescription().isEmpty());
    EXPECT_NE(bar->helperLabel()->text(), reason);
    EXPECT_TRUE(sheet->findChild<QPushButton*>("import-restart")->isEnabled());
    click(primary);
    runEventsUntil([&] { return practice_->audio().isRunning(); });
    clock_.advanceTo(*practice_->audio().beatZeroHostTime());
    settle();
    StageDisplayList stage;
    EXPECT_TRUE(falling->model().renderStage(600, 200, stage));
    EXPECT_TRUE(std::ranges::any_of(stage.items, [](const StageItem& item) {
        return item.kind == StageItem::Kind::block;
    })) << "the first notes are on their keys";
    sheet->grab().save(QString::fromStdString((pictures / "curated-take-running-760.png").string()));
    practice_->audio().stop(false);
    settle();
}

// On a virtual display, with the keys the X server makes: Return on a card opens its piece with
// the focus on the detail's first control, "All pieces", and Return there brings the grid back
// with the focus on that card, never on the sidebar. Whatever has the focus is in view, also
// after a card far down the grid, the page scrolled to it.
TEST_F(PiecesEndToEnd, ReturnOnACardAndOnAllPiecesKeepsTheFocusOnThePage) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    ASSERT_NO_FATAL_FAILURE(openPiecesInTheActiveWindow());
    tonemoor::testing::DesktopInput input;
    const auto name = [](const QWidget* widget) {
        return widget ? widget->objectName().toStdString() : std::string("(nothing)");
    };
    const int apart = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100;
    const auto& pieces = root_->state().curatedCatalogue->pieces;
    const std::string first = "curated-piece-" + pieces.front().id;
    const std::pair<std::string, std::string> cases[] = {
        {first, "curated-detail-all-pieces"},
        {"course-piece-" + windowLight, "course-detail-all-pieces"},
        {"curated-piece-" + pieces.back().id, "curated-detail-all-pieces"},
    };
    for (const auto& [cardName, allPieces] : cases) {
        SCOPED_TRACE(cardName);
        QWidget* opened = page().findChild<QWidget*>(QString::fromStdString(cardName));
        ASSERT_NO_FATAL_FAILURE(focusOn(opened));
        // Each a while after the last, so that no two are one quick gesture.
        input.key(tonemoor::testing::KeySym::returnKey, 0, apart);
        input.deliver(*window_->windowHandle());
        settle();
        EXPECT_EQ(name(QApplication::focusWidget()), allPieces);
        EXPECT_TRUE(QApplication::focusWidget() && inView(QApplication::focusWidget()));
        input.key(tonemoor::testing::KeySym::returnKey, 0, apart);
        input.deliver(*window_->windowHandle());
        settle();
        ASSERT_TRUE(page().gridPage()->isVisible());
        EXPECT_EQ(name(QApplication::focusWidget()), cardName);
        EXPECT_TRUE(inView(opened));
    }
}

// A card opens its detail in its place, with the focus on "All pieces": the second stroke of a
// quick double Return is no press on it, so the detail stays open.
TEST_F(PiecesEndToEnd, ADoubleReturnOnACardOpensItsDetailOnce) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    ASSERT_NO_FATAL_FAILURE(openPiecesInTheActiveWindow());
    ASSERT_NO_FATAL_FAILURE(
        focusOn(page().findChild<QWidget*>(QString::fromStdString("course-piece-" + windowLight))));
    tonemoor::testing::DesktopInput input;
    input.key(tonemoor::testing::KeySym::returnKey);
    input.key(tonemoor::testing::KeySym::returnKey, 0, 60);
    input.deliver(*window_->windowHandle());
    settle();
    EXPECT_FALSE(page().gridPage()->isVisible());
    ASSERT_TRUE(page().courseDetail()->isVisible());
    const QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(focus ? focus->objectName().toStdString() : "(nothing)", "course-detail-all-pieces");
}

// "Listen" gives way to "Stop listening" on a curated piece's detail as on a course piece's: one
// quick gesture on it starts the piece once rather than starting and stopping it, and a deliberate
// Return later stops it.
TEST_F(PiecesEndToEnd, OneQuickGestureOnAPiecesListenStartsItOnce) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    namespace KeySym = tonemoor::testing::KeySym;
    ASSERT_NO_FATAL_FAILURE(openPiecesInTheActiveWindow());
    tonemoor::testing::DesktopInput input;
    const int apart = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100;
    const auto& pieces = root_->state().curatedCatalogue->pieces;
    const std::pair<std::string, std::function<QAbstractButton*()>> details[] = {
        {"curated-piece-" + pieces.front().id, [this] { return page().curatedDetail()->listenButton(); }},
        {"course-piece-" + windowLight, [this] { return page().courseDetail()->listenButton(); }},
    };
    const std::pair<const char*, std::function<void(QWidget&)>> gestures[] = {
        {"Return twice, 61 ms apart",
         [&](QWidget&) {
             input.key(KeySym::returnKey, 0, apart);
             input.key(KeySym::returnKey, 0, 61);
         }},
        {"Return twice, 290 ms apart",
         [&](QWidget&) {
             input.key(KeySym::returnKey, 0, apart);
             input.key(KeySym::returnKey, 0, 290);
         }},
        {"a double click", [&](QWidget& listen) { input.click(listen, 2, 145, apart); }},
        {"Return and Space together",
         [&](QWidget&) {
             input.key(KeySym::returnKey, 0, apart);
             input.key(KeySym::space, 0, 15);
         }},
    };
    const auto listening = [this] {
        return practice_->audio().isRunning() || practice_->audio().isPreparing();
    };
    for (const auto& [cardName, listenButton] : details)
        for (const auto& [name, gesture] : gestures) {
            SCOPED_TRACE(cardName + ": " + name);
            root_->openPieces();
            settle();
            if (!page().gridPage()->isVisible()) {
                page().model().curatedAllPieces();
                page().model().courseAllPieces();
                settle();
            }
            click(card<QAbstractButton>(cardName));
            QAbstractButton* listen = listenButton();
            ASSERT_NE(listen, nullptr);
            ASSERT_TRUE(listen->isVisible());
            ASSERT_FALSE(listening());
            ASSERT_NO_FATAL_FAILURE(focusOn(listen));
            window_->repaint();
            gesture(*listen);
            input.deliver(*window_->windowHandle());
            settle();
            EXPECT_TRUE(listening()) << "started and stopped";
            input.key(KeySym::returnKey, 0, apart);
            input.deliver(*window_->windowHandle());
            settle();
            EXPECT_FALSE(listening()) << "a deliberate Return stops it";
            practice_->audio().stop(false);
            settle();
        }
}

// A card far down the grid, never in view, given the focus as a screen reader gives it: it comes
// into view, and Return or Space on it opens its piece (it took none, ever, out of view).
TEST_F(PiecesEndToEnd, ACardGivenTheFocusOutOfViewComesIntoViewAndTakesItsPress) {
    if (!tonemoor::testing::onVirtualDisplayWithAccessibilityBus())
        return;
    // As the program sets it up.
    ProgramAccessibility::install();
    tonemoor::testing::AccessibilityBus bus;
    ASSERT_TRUE(bus.ready());
    tonemoor::testing::DesktopInput input;
    const auto& pieces = root_->state().curatedCatalogue->pieces;
    for (const std::uint32_t key : {tonemoor::testing::KeySym::returnKey, tonemoor::testing::KeySym::space}) {
        SCOPED_TRACE(key == tonemoor::testing::KeySym::space ? "Space" : "Return");
        ASSERT_NO_FATAL_FAILURE(openPiecesInTheActiveWindow());
        // The focus on the search field at the top of the grid.
        ASSERT_NO_FATAL_FAILURE(focusOn(page().findChild<QWidget*>("pieces-search")));
        QWidget* far = card<QWidget>("curated-piece-" + pieces.back().id);
        ASSERT_NE(far, nullptr);
        ASSERT_FALSE(inView(far)) << "the grid is long enough to hide its last card";
        ASSERT_TRUE(bus.grabFocus(*far));
        runEventsUntil([&] { return far->hasFocus(); });
        settle();
        EXPECT_TRUE(inView(far));
        input.key(key, 0, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        input.deliver(*window_->windowHandle());
        settle();
        ASSERT_TRUE(page().curatedDetail()->isVisible()) << "the press was taken";
        EXPECT_EQ(page().model().selectedCuratedPiece()->id, pieces.back().id);
        page().model().curatedAllPieces();
        settle();
    }
}

// Tab onto a card out of view, then Return before the program has painted the card the Tab
// brought into view: the card stood on the page all along, so the press is taken.
TEST_F(PiecesEndToEnd, ReturnRightAfterTabOntoACardOutOfViewIsTaken) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    ASSERT_NO_FATAL_FAILURE(openPiecesInTheActiveWindow());
    const auto& pieces = root_->state().curatedCatalogue->pieces;
    QWidget* far = card<QWidget>("curated-piece-" + pieces.back().id);
    ASSERT_NE(far, nullptr);
    ASSERT_FALSE(inView(far));
    // The card Tab goes to the last one from.
    QWidget* before = nullptr;
    for (QWidget* other : page().findChildren<CuratedLibraryCard*>()) {
        QWidget* next = other->nextInFocusChain();
        while (next != other && !((next->focusPolicy() & Qt::TabFocus) && next->isVisible()))
            next = next->nextInFocusChain();
        if (next == far)
            before = other;
    }
    ASSERT_NE(before, nullptr);
    // The program paints nothing until both keys are handled, as when it is busy for a moment.
    window_->setUpdatesEnabled(false);
    ASSERT_NO_FATAL_FAILURE(focusOn(before));
    tonemoor::testing::DesktopInput input;
    input.key(tonemoor::testing::KeySym::tab, 0,
              QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    input.key(tonemoor::testing::KeySym::returnKey, 0, 60);
    input.deliver(*window_->windowHandle());
    settle();
    window_->setUpdatesEnabled(true);
    settle();
    ASSERT_TRUE(page().curatedDetail()->isVisible()) << "the press was taken";
    EXPECT_EQ(page().model().selectedCuratedPiece()->id, pieces.back().id);
}

TEST_F(PiecesEndToEnd, AtTheSmallestWindowATakesVerdictIsInViewAboveAStageThatKeepsItsRoom) {
    CuratedPracticeSheet* sheet = nullptr;
    ASSERT_NO_FATAL_FAILURE(openOdeToJoyAtTheSmallestSize(sheet));
    CuratedPanelModel& panel = sheet->panel()->model();
    panel.choosePhrase(CuratedPanelModel::phrases(panel.piece()).front());
    panel.chooseMode(AssessmentMode::practice);
    settle();
    click(sheet->findChild<QPushButton*>("curated-open-player"));
    auto* falling = sheet->findChild<FallingPracticeView*>();
    ASSERT_NE(falling, nullptr);
    click(falling->findChild<QPushButton*>("layout-confirm"));
    EXPECT_GE(testing::noteAreaHeight(*falling), WorkspaceLayout::minimumStageHeight) << "before the take";

    // A take left to run to its end without a key played.
    click(sheet->screen()->focused()->actionBar()->primaryButton());
    runEventsUntil([&] { return practice_->audio().isRunning() && practice_->audio().endHostTime(); });
    ASSERT_TRUE(practice_->audio().endHostTime());
    clock_.advanceTo(*practice_->audio().endHostTime() + 200'000'000);
    settle();
    ASSERT_FALSE(practice_->audio().isRunning());

    // Its verdict is in the teaching strip without the learner scrolling, and the falling notes
    // keep their room, at the smallest size and at the default one.
    const LessonWorkspaceView& frame = *sheet->screen()->focused()->workspace()->frame();
    const fs::path pictures = fs::path(TONEMOOR_TEST_OUTPUT_DIR) / "PiecesEndToEnd";
    fs::create_directories(pictures);
    for (const QSize size : {QSize(760, 520), QSize(1280, 860)}) {
        window_->resize(size);
        settle();
        runEventsUntil([&] { return testing::verdictInView(frame); });
        EXPECT_TRUE(testing::verdictInView(frame)) << size.width();
        EXPECT_GE(testing::noteAreaHeight(*falling), WorkspaceLayout::minimumStageHeight) << size.width();
        settle();
        sheet->grab().save(QString::fromStdString(
            (pictures / ("curated-take-verdict-" + std::to_string(size.width()) + ".png")).string()));
    }
}

TEST_F(PiecesEndToEnd, TheCuratedPlayerGrowsWithTheWindowAndLeavesTheWindowWhole) {
    const CuratedMusicPiece curated = root_->state().curatedCatalogue->pieces.front();
    const std::optional<fs::path> resources = ShippedResources::folder();
    ASSERT_TRUE(resources);
    std::vector<int> stageHeights;
    for (const QSize size : {QSize(760, 520), QSize(1280, 860)}) {
        window_->resize(size);
        root_->openPieces();
        settle();
        ASSERT_FALSE(practice_->practiseCuratedPiece(curated, *resources / "Library"));
        settle();
        auto* sheet =
            qobject_cast<CuratedPracticeSheet*>(window_->findChild<RootSheets*>()->curatedPractice());
        ASSERT_NE(sheet, nullptr);
        CuratedPanelModel& panel = sheet->panel()->model();
        panel.choosePhrase(CuratedPanelModel::phrases(curated).front());
        settle();
        panel.openPlayer();
        settle();
        ASSERT_TRUE(practice_->focusedImportKey()) << "the player has the practice";

        // The window behind the sheet keeps its sidebar.
        auto* sidebar = window_->findChild<QWidget*>("sidebar");
        ASSERT_NE(sidebar, nullptr);
        EXPECT_TRUE(sidebar->isVisible()) << size.width();
        // The sheet takes the window's room, less a margin at its sides, and no more.
        EXPECT_EQ(sheet->size(), size - QSize(2 * SheetFit::margin, 0));
        EXPECT_TRUE(window_->geometry().contains(sheet->geometry())) << size.width();
        auto* falling = sheet->findChild<FallingPracticeView*>();
        ASSERT_NE(falling, nullptr);
        ASSERT_TRUE(falling->isVisible());
        stageHeights.push_back(falling->canvas()->height());
        const fs::path pictures = fs::path(TONEMOOR_TEST_OUTPUT_DIR) / "PiecesEndToEnd";
        fs::create_directories(pictures);
        sheet->grab().save(QString::fromStdString(
            (pictures / ("curated-player-" + std::to_string(size.width()) + ".png")).string()));

        click(sheet->returnButton());
        EXPECT_FALSE(practice_->curatedPracticeRequest());
        EXPECT_TRUE(sidebar->isVisible());
    }
    EXPECT_GT(stageHeights[1], stageHeights[0]) << "a larger window gives the falling notes more room";
}

} // namespace
} // namespace tonemoor
