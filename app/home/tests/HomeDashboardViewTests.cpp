/*
 * Drives a real HomeDashboardView through its widgets and checks what it shows and which action a
 * click calls. The tests take a DashboardSnapshot, turn it into a model with Model::build and hand
 * that to setContent together with the connection state. They then find widgets by object name or
 * by label text, so those names and texts are a contract between the page and these tests. Calls
 * writes the page's actions to a log in the order they come, and the tests compare that log with
 * the clicks they made. Two of the tests also save screenshots of the page without and with
 * history, and the width test saves one of the narrow page.
 */
#include "app/home/HomeDashboardView.h"

#include "app/home/tests/HomeFixtures.h"
#include "app/ui/design/A50Components.h"
#include "app/testing/TestOutput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace home_fixture;
using Model = HomeDashboardModel;

// Fixed, like the UTC calendar, so that the expected texts don't depend on the settings of the
// machine that runs the tests.
const QLocale british(QLocale::English, QLocale::UnitedKingdom);

using testing::outputFolder;

// A learner two worlds in, with a run to resume, pieces to play and three days of practice.
DashboardSnapshot historySnapshot() {
    // Starts from the empty snapshot, so what isn't set below stays as it is for a learner without
    // history.
    DashboardSnapshot snapshot = DashboardSnapshot::empty(day(10, 12), utc());
    snapshot.next = DashboardNextLesson{"a50.course.world02:steady-pulse@1.0.0",
                                        "Keep a steady pulse",
                                        "World 2: Rhythm and Pulse",
                                        "Play quarter notes with the metronome at 80 BPM.",
                                        8,
                                        true};
    // The two numbers are cleared and required skills, so World 2 reads "2 of 5 required skills
    // cleared". The last value is `available`; World 3 is the one still closed, and a later test
    // opens it through worlds[3], so the order matters.
    snapshot.worlds = {{"a50.course.world00:w", "World 0: Meet your A50", 3, 3, true},
                       {"a50.course.world01:w", "World 1: First Notes", 4, 4, true},
                       {"a50.course.world02:w", "World 2: Rhythm and Pulse", 2, 5, true},
                       {"a50.course.world03:w", "World 3: Both Hands", 0, 4, false}};
    // Agrees with the worlds above: 3 + 4 + 2 + 0 = 9. Nothing computes it here, so a change to
    // the worlds needs a change here too.
    snapshot.clearedSkills = 9;
    snapshot.pieces = 2;
    // Three days with a gap at day 9, so the streak that ends on day 10 is 1 although the week
    // counts 3. All three values are set by hand and have to agree.
    snapshot.activity.activeDays = {day(7), day(8), day(10)};
    snapshot.activity.daysThisWeek = 3;
    snapshot.activity.streak = 1;
    return snapshot;
}

// The order counts: a later test keeps just front(), the ode, and expects the tile of the other
// piece to go.
std::vector<CuratedMusicPiece> picks() {
    CuratedMusicPiece ode{};
    ode.id = "ode_to_joy";
    ode.title = "Ode to Joy";
    ode.colour = "amber";
    TrackNote right{};
    right.hand = NoteHand::right;
    ode.track.notes = {right};
    // The copy takes over the track with its one right-hand note; id, title and colour are then
    // replaced.
    CuratedMusicPiece grace = ode;
    grace.id = "amazing_grace";
    grace.title = "Amazing Grace";
    grace.colour = "violet";
    return {ode, grace};
}

// The page joins pack id and piece id, so this one is found and reported as
// "a50.course.world09:harbour-lights", while the curated pieces carry the prefix "library:".
std::vector<InstalledRepertoirePiece> coursePieces() {
    InstalledRepertoirePiece piece{};
    piece.installed.pack.manifest.id = "a50.course.world09";
    piece.definition.id = "harbour-lights";
    piece.definition.title = "Harbour Lights";
    piece.definition.colour = "teal";
    return {piece};
}

// The log of the page's actions in the order they were called. The callbacks hold a pointer to
// this object, so it has to outlive the view; the tests declare it first, which destroys it last.
struct Calls {
    std::vector<std::string> log;

    HomeDashboardActions actions() {
        // Makes a callback that logs a fixed word. It keeps the bare pointer, so `name` must
        // outlive the callback, as a string literal does.
        const auto note = [this](const char* name) { return [this, name] { log.push_back(name); }; };
        // The callbacks are matched to the actions by position. Those made by `note` have one
        // type, so two of them swapped would still compile and show up just as wrong words in the
        // log.
        return {[this](const std::string& key) { log.push_back("continue " + key); },
                note("learn"),
                note("practice"),
                note("pieces"),
                note("a50"),
                note("library"),
                note("backup"),
                [this](const std::string& id) { log.push_back("piece " + id); }};
    }
};

// Shows the page at a size and lets it lay out.
void showAt(HomeDashboardView& view, int width, int height = 860) {
    // Showing and resizing post events, and the layout is done when they run. Without
    // processEvents a test would read the geometry of the size before.
    view.resize(width, height);
    view.show();
    QApplication::processEvents();
}

// The whole scrolling column, and the part the learner sees first.
void saveScreenshots(HomeDashboardView& view, const std::string& name) {
    // The widget inside the scroll area has the full height of the column, so grabbing it also
    // catches what lies below the visible part.
    auto* page = view.findChild<QScrollArea*>()->widget();
    const QImage visible = view.grab().toImage();
    const QImage whole = page->grab().toImage();
    EXPECT_TRUE(visible.save(QString::fromStdString((outputFolder() / (name + ".png")).string())));
    EXPECT_TRUE(whole.save(QString::fromStdString((outputFolder() / (name + "-whole.png")).string())));
    // The canvas shows around the cards.
    EXPECT_EQ(QColor(visible.pixel(4, visible.height() - 4)), QColor(0xF7F9FC));
}

// The texts of the labels the page shows now (it keeps hidden ones for later).
std::vector<QString> labelTexts(const QWidget& view) {
    // isVisibleTo looks at the label and its parents up to the view. It doesn't ask whether the
    // window itself is on screen, so the answer is about the page's own choice to hide something.
    std::vector<QString> texts;
    for (const auto* label : view.findChildren<QLabel*>())
        if (label->isVisibleTo(&view))
            texts.push_back(label->text());
    return texts;
}

// False both for a widget that is hidden and for a name that isn't there: either way the learner
// doesn't see it.
bool isShown(const QWidget& view, const char* name) {
    const auto* widget = view.findChild<QWidget*>(name);
    return widget && widget->isVisibleTo(&view);
}

// Compares whole label texts, not parts of them. The texts of buttons aren't among them, since a
// button is no QLabel; those are read from the button.
bool shows(const QWidget& view, const QString& text) {
    const auto texts = labelTexts(view);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(HomeDashboardView, WithoutHistoryThePageInvitesTheLearnerIn) {
    Calls calls;
    HomeDashboardView view(calls.actions());
    // The last argument is whether the A50 is connected, which the badge is checked for below.
    view.setContent(Model::build(DashboardSnapshot::empty(day(10, 12), utc()), {}, {},
                                 Model::defaultRepertoireStatus, utc(), british),
                    false);
    showAt(view, 1060);
    saveScreenshots(view, "home-no-history");

    EXPECT_TRUE(shows(view, "Make room for your first world"));
    EXPECT_TRUE(shows(view, "Worlds will appear here when you install content. Engineering examples stay in "
                            "Content library."));
    EXPECT_FALSE(isShown(view, "home-pieces"));
    EXPECT_FALSE(isShown(view, "home-current-world"));
    EXPECT_FALSE(view.findChild<A50ConnectionBadge*>()->connected());
    // With no lesson to go on with, the main button leads to the library instead. Comparing the
    // whole log also shows that building and showing the page called no action.
    view.findChild<QAbstractButton*>("home-hero-action")->click();
    EXPECT_EQ(calls.log, std::vector<std::string>{"library"});
}

TEST(HomeDashboardView, WithHistoryThePageOffersTheRunToResumeAndEveryButtonCallsItsAction) {
    Calls calls;
    HomeDashboardView view(calls.actions());
    DashboardSnapshot snapshot = historySnapshot();
    // One issue, which has to give exactly one banner below.
    snapshot.issues = {
        "Practice results are waiting to be saved. They will be saved when the library is ready."};
    view.setContent(
        Model::build(snapshot, picks(), coursePieces(), Model::defaultRepertoireStatus, utc(), british),
        true);
    showAt(view, 1060);
    saveScreenshots(view, "home-with-history");

    EXPECT_TRUE(shows(view, "Resume your session"));
    EXPECT_TRUE(shows(view, "2 of 5 required skills cleared"));
    // The figures come from clearedSkills and daysThisWeek of the snapshot.
    EXPECT_TRUE(shows(view, "Your learning record · 9 skills cleared · 3 practice days this week"));
    EXPECT_TRUE(view.findChild<A50ConnectionBadge*>()->connected());
    EXPECT_EQ(view.findChildren<A50StatusBanner*>().size(), 1);

    view.findChild<QAbstractButton*>("home-hero-action")->click();
    view.findChild<QAbstractButton*>("home-piece-library:ode_to_joy")->click();
    view.findChild<QAbstractButton*>("home-piece-a50.course.world09:harbour-lights")->click();
    view.findChild<QAbstractButton*>("home-all-pieces")->click();
    // World 3 isn't available yet, and its row still answers. click() does nothing on a disabled
    // button, so this also shows that the row is enabled.
    view.findChild<QAbstractButton*>("home-world-a50.course.world03:w")->click();
    view.findChild<QAbstractButton*>("home-practice")->click();
    view.findChild<QAbstractButton*>("home-journey")->click();
    view.findChild<A50ConnectionBadge*>()->click();
    // The menu's entries are triggered directly, without opening the menu; in the log they are the
    // last two, "library" and "backup".
    for (QAction* entry : view.findChild<QToolButton*>("home-library-menu")->menu()->actions())
        entry->trigger();
    // "learn" comes twice: first from the world's row, then from the journey button.
    EXPECT_EQ(calls.log,
              (std::vector<std::string>{"continue a50.course.world02:steady-pulse@1.0.0",
                                        "piece library:ode_to_joy", "piece a50.course.world09:harbour-lights",
                                        "pieces", "learn", "practice", "learn", "a50", "library", "backup"}));
}

TEST(HomeDashboardView, ArrangementFollowsThePageWidthAtEachThreshold) {
    Calls calls;
    HomeDashboardView view(calls.actions());
    view.setContent(Model::build(historySnapshot(), picks(), coursePieces(), Model::defaultRepertoireStatus,
                                 utc(), british),
                    false);
    // The fields stand in the order of the table below, which differs from HomeDashboardLayout,
    // where the padding comes first.
    struct Case {
        int width;
        bool cardsSideBySide;
        bool pictureBeside;
        int padding;
    };
    // The widths sit at the points of change: from 679 to 680 the cards move side by side, by 700
    // the padding has grown from 16 to 28, and from 850 to 851 the picture moves beside the text.
    // One view goes through them in turn, so the rearranging of a page already shown is tested
    // too.
    for (const Case& c : std::vector<Case>{{679, false, false, 16},
                                           {680, true, false, 16},
                                           {700, true, false, 28},
                                           {850, true, false, 28},
                                           {851, true, true, 28}}) {
        showAt(view, c.width);
        if (c.width == 679)
            saveScreenshots(view, "home-narrow");
        EXPECT_EQ(view.layoutShown(), (HomeDashboardLayout{c.padding, c.cardsSideBySide, c.pictureBeside}))
            << c.width;
        const auto* pieces = view.findChild<QWidget*>("home-feature-pieces");
        const auto* a50 = view.findChild<QWidget*>("home-feature-a50");
        // Cards in one row share their top edge; stacked cards don't.
        EXPECT_EQ(pieces->geometry().top() == a50->geometry().top(), c.cardsSideBySide) << c.width;
        EXPECT_EQ(shows(view, Model::heroCaption), c.pictureBeside) << c.width;
        // findChildren counts hidden widgets as well, so 1 means that rearranging left no second
        // drawing behind.
        EXPECT_EQ(view.findChildren<QWidget*>("home-a50-drawing").size(), 1) << c.width;
        EXPECT_EQ(view.findChild<QWidget*>("home-hero")->mapTo(&view, QPoint(0, 0)).x(), c.padding)
            << c.width;
    }
}

TEST(HomeDashboardView, ANewModelUpdatesThePageInPlaceKeepingFocusScrollAndAnOpenMenu) {
    Calls calls;
    HomeDashboardView view(calls.actions());
    DashboardSnapshot snapshot = historySnapshot();
    view.setContent(
        Model::build(snapshot, picks(), coursePieces(), Model::defaultRepertoireStatus, utc(), british), false);
    // The height of 500 leaves part of the column out of sight. A scroll bar clamps its value to
    // its range, so the 300 set below needs a page that is long enough.
    showAt(view, 1060, 500);
    // focusWidget() answers for the active window, so the window has to be active for the focus
    // check to mean anything.
    view.activateWindow();
    // These pointers are compared after the update: the same address shows that the widget was
    // kept and not built anew.
    auto* journey = view.findChild<QAbstractButton*>("home-journey");
    auto* hero = view.findChild<QAbstractButton*>("home-hero-action");
    auto* page = view.findChild<QScrollArea*>()->widget();
    auto* scrollBar = view.findChild<QScrollArea*>()->verticalScrollBar();
    journey->setFocus();
    scrollBar->setValue(300);
    auto* menuButton = view.findChild<QToolButton*>("home-library-menu");
    // popup() returns at once, where exec() would wait for the menu to close and the update below
    // could not happen while it is open.
    menuButton->menu()->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
    ASSERT_TRUE(menuButton->menu()->isVisible());
    const auto worldRows = view.findChildren<QAbstractButton*>(QRegularExpression("^home-world-"));

    // A lesson finished: the next one, a third world open, a piece fewer, an issue, the A50 there.
    snapshot.next->title = "Play with the click";
    // Turns the heading from "Resume your session" into "Next up" and the main button's text into
    // "Continue".
    snapshot.next->resuming = false;
    snapshot.worlds[3].available = true;
    snapshot.issues = {"Practice results are waiting to be saved."};
    // Everything changes in one call: one piece instead of two, one issue instead of none, and the
    // A50 connected.
    view.setContent(Model::build(snapshot, {picks().front()}, coursePieces(), Model::defaultRepertoireStatus,
                                 utc(), british),
                    true);
    QApplication::processEvents();

    EXPECT_EQ(view.findChild<QScrollArea*>()->widget(), page) << "the same page";
    EXPECT_EQ(view.findChild<QAbstractButton*>("home-journey"), journey);
    EXPECT_EQ(view.findChild<QAbstractButton*>("home-hero-action"), hero);
    EXPECT_EQ(QApplication::focusWidget(), journey);
    EXPECT_EQ(scrollBar->value(), 300);
    EXPECT_TRUE(menuButton->menu()->isVisible()) << "an open menu stays open";
    EXPECT_EQ(view.findChildren<QAbstractButton*>(QRegularExpression("^home-world-")), worldRows)
        << "the same rows, refreshed";
    EXPECT_TRUE(shows(view, "Play with the click"));
    EXPECT_TRUE(shows(view, "Next up"));
    EXPECT_FALSE(shows(view, "Resume your session"));
    EXPECT_EQ(hero->text(), "Continue");
    EXPECT_TRUE(view.findChild<A50ConnectionBadge*>()->connected());
    EXPECT_EQ(view.findChildren<A50StatusBanner*>().size(), 1);
    // findChild finds hidden widgets too, so a null pointer means that the tile has left the page,
    // not that it is merely out of sight.
    EXPECT_EQ(view.findChild<QAbstractButton*>("home-piece-library:amazing_grace"), nullptr)
        << "the tile of a piece that went is gone";
    EXPECT_NE(view.findChild<QAbstractButton*>("home-piece-library:ode_to_joy"), nullptr);
    menuButton->menu()->close();

    // The hero's button calls what the model says now.
    hero->click();
    // Emptied lists take no room: the issue solved, the page shows no banner.
    snapshot.issues.clear();
    // No events are processed after this call, so the banner and the pieces have to be gone by the
    // time setContent returns.
    view.setContent(Model::build(snapshot, {}, {}, Model::defaultRepertoireStatus, utc(), british), true);
    EXPECT_TRUE(view.findChildren<A50StatusBanner*>().empty());
    EXPECT_FALSE(isShown(view, "home-pieces"));
    // One entry for the one click. The lesson's title changed but its key didn't, and neither the
    // updates nor the open menu called an action.
    EXPECT_EQ(calls.log, std::vector<std::string>{"continue a50.course.world02:steady-pulse@1.0.0"});
}

} // namespace
} // namespace tonemoor
