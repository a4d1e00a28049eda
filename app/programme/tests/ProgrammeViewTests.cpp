// The programme sheet and its report as widgets, offscreen, with screenshots to look at.

#include "app/platform/KeyTimes.h"
#include "app/practice/coordinator/tests/CoordinatorFixture.h"
#include "app/programme/ProgrammeView.h"
#include "app/programme/tests/ProgrammeEvidence.h"
#include "app/stores/LocalLearningStore.h"
#include "app/testing/TestOutput.h"
#include "app/ui/toolkit/Disclosure.h"
#include "core/base/ManualClock.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

const Instant earlier{699'999'000};

// Member order matters here: the store needs its folder, and the view needs the store and the
// coordinator. Destruction runs the other way, so the view goes first and never holds a pointer to
// a dead store.
class ProgrammeSheetWidget : public ::testing::Test, public testing::CoordinatorFixture {
public:
    std::vector<ContentPack> packs = testing::loadShipped();
    testing::TemporaryFolder storeFolder;
    LocalLearningStore store{storeFolder / "learning.store"};
    std::vector<std::pair<std::string, std::string>> opened;
    int saves = 0;
    ProgrammeView view{*coordinator, &store,
                       [this](const std::string& p, const std::string& l) { opened.emplace_back(p, l); },
                       [this] { ++saves; }};

    ProgrammeSheetWidget() {
        coordinator->markLibraryReady();
        view.resize(760, 760);
    }
    // Queued events run first, then the model's held-back change is delivered, and the second pass
    // lets the widgets handle what that change posted. Call it before reading widgets after any
    // change to the sheet.
    void settle() {
        QApplication::processEvents();
        view.model().deliverPendingChange();
        QApplication::processEvents();
    }
    void shoot(QWidget& widget, const std::string& name) {
        settle();
        widget.grab().save(QString::fromStdString((testing::outputFolder() / (name + ".png")).string()));
    }
    // Opens the report of an operating brief that is unlocked and applied.
    void openAnAppliedBrief() {
        // The cards are copied because the search below changes the model, and the iterator into
        // them is still used afterwards.
        const auto cards = view.model().allFunctions();
        const auto open = std::find_if(cards.begin(), cards.end(), [](const ProgrammeFunctionCard& c) {
            // Independent functions can have an open brief too; requiring "Applied" picks one that
            // has no report yet.
            return c.briefEnabled && c.statusLabel == "Applied";
        });
        ASSERT_NE(open, cards.end());
        // Searching for the ID also switches the sheet to all domains, so the card is shown
        // whichever domain it belongs to.
        view.model().setSearch(open->functionID);
        settle();
        auto* brief = find<QPushButton>(QString::fromStdString("function-brief-" + open->functionID));
        ASSERT_TRUE(brief->isEnabled());
        brief->click();
        settle();
        // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // before they use the report.
        ASSERT_TRUE(view.report());
    }
    // Throws on a missing widget, so callers can use the result without a null check.
    template <class T> T* find(const QString& name) {
        T* found = view.findChild<T*>(name);
        if (!found)
            throw std::runtime_error("no widget " + name.toStdString());
        return found;
    }
};

TEST_F(ProgrammeSheetWidget, ShowsTheProgrammeAndOpensAReportThatSavesOnce) {
    view.setSnapshot(packs, {});
    view.show();
    settle();
    // The pattern allows no second hyphen, so "function-midi_channel" counts as a card while
    // "function-brief-midi_channel", the button inside it, does not.
    EXPECT_EQ(view.model().visibleFunctions().size(),
              static_cast<std::size_t>(view.findChildren<QWidget*>(QRegularExpression("^function-[a-z0-9_]+$"),
                                                                   Qt::FindChildrenRecursively)
                                           .size()));
    shoot(view, "no-evidence");

    // Half the functions applied and a quarter reported.
    view.setSnapshot(packs, testing::progressOver(packs, 29, 14, earlier));
    auto* domain = find<QComboBox>("programme-domain");
    domain->setCurrentText("All domains");
    // Qt sends textActivated only for a choice made by the user, not for setCurrentText, so the
    // signal is emitted by hand.
    emit domain->textActivated("All domains");
    settle();
    EXPECT_EQ(view.model().visibleFunctions().size(), 58u);
    shoot(view, "half-done");

    // Typing narrows the cards in place.
    QTest::keyClicks(find<QLineEdit>("programme-search"), "midi");
    settle();
    EXPECT_EQ(view.findChildren<QWidget*>(QRegularExpression("^function-[a-z0-9_]+$")).size(),
              static_cast<qsizetype>(view.model().visibleFunctions().size()));
    find<QLineEdit>("programme-search")->clear();
    // QLineEdit::clear sends textChanged but not textEdited. Emptying the model directly makes the
    // next steps independent of which one the view listens to.
    view.model().setSearch("");

    // The musical briefs, expanded.
    find<Disclosure>("programme-music")->setExpanded(true);
    settle();
    EXPECT_TRUE(view.model().showingMusic());
    shoot(view, "musical-briefs");

    // An unlocked operating brief opens its report.
    ASSERT_NO_FATAL_FAILURE(openAnAppliedBrief());
    ProgrammeOperationView& report = *view.report();
    report.resize(660, 520);
    shoot(report, "report");
    report.findChild<QPushButton*>("operating-report-instructions")->click();
    // The report has a model of its own, and settle() delivers only the sheet's changes.
    report.model().deliverPendingChange();
    shoot(report, "report-guided");
    report.findChild<QPushButton*>("operating-report-confirm")->click();
    // The save finishes later through the event loop, so events run until the model stops saving;
    // only then is the count meaningful.
    testing::runEventsUntil([&] { return !report.model().saving(); });
    report.model().deliverPendingChange();
    EXPECT_EQ(saves, 1);
    // The earlier evidence went to the view as a snapshot and not into the store, so the single
    // entry is this report.
    EXPECT_EQ(store.fetchAll().get().evidence.size(), 1u);
    shoot(report, "report-saved");
    report.findChild<QPushButton*>("operating-report-done")->click();
    settle();
    EXPECT_FALSE(view.report());
    EXPECT_EQ(view.model().chosenTask(), std::nullopt);
}

// The report's confirmation changes its own title ("Saving…", then back, or "Retry saving this
// report"): Space struck twice quickly on it is one press, and saves one report.
TEST_F(ProgrammeSheetWidget, SpaceStruckTwiceQuicklyOnTheReportsConfirmationSavesOnce) {
    // The input timed by a clock the test moves on.
    ManualClock inputClock{86'400'000'000'000};
    // The clock is put back in the destructor, so it happens even when an ASSERT ends the test
    // early. Declared after the clock, this object is destroyed before it, and KeyTimes is never
    // left pointing at a dead clock.
    struct Timed {
        explicit Timed(Clock& clock) { KeyTimes::useClock(&clock); }
        ~Timed() { KeyTimes::useClock(nullptr); }
    } timed(inputClock);
    view.setSnapshot(packs, testing::progressOver(packs, 29, 14, earlier));
    view.show();
    settle();
    ASSERT_NO_FATAL_FAILURE(openAnAppliedBrief());
    ProgrammeOperationView& report = *view.report();
    report.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&report));
    auto* confirm = report.findChild<QPushButton*>("operating-report-confirm");
    ASSERT_NE(confirm, nullptr);
    // repaint() paints at once where update() would only queue it, so the button's first title is
    // drawn before the first press.
    confirm->repaint();
    // Sends a press at the given millisecond and the release 10 later, straight to the button. The
    // second stroke, at 60, therefore has its press at 60 and its release at 70 after the first
    // press.
    const auto space = [confirm](std::uint64_t at) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            key.setTimestamp(at + (type == QEvent::KeyRelease ? 10 : 0));
            QCoreApplication::sendEvent(confirm, &key);
        }
    };

    inputClock.advance(std::chrono::seconds(1));
    const std::uint64_t first = KeyTimes::milliseconds();
    space(first);
    testing::runEventsUntil([&] { return !report.model().saving(); });
    report.model().deliverPendingChange();
    ASSERT_EQ(saves, 1);
    // What the first press left is on screen before the second stroke of the gesture arrives.
    confirm->repaint();
    // The button must be enabled again, otherwise the second stroke would be refused for that
    // reason and the test would say nothing about timing.
    ASSERT_TRUE(confirm->isEnabled());
    space(first + 60);
    // Waits once more, so a second save, had one begun, would be finished before the counts are
    // read.
    testing::runEventsUntil([&] { return !report.model().saving(); });
    report.model().deliverPendingChange();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(store.fetchAll().get().evidence.size(), 1u);
}

TEST_F(ProgrammeSheetWidget, EveryControlHasANameForAssistiveTechnology) {
    // Ten functions applied and five reported give the sheet cards in different states to check.
    view.setSnapshot(packs, testing::progressOver(packs, 10, 5, earlier));
    view.show();
    settle();
    for (QAbstractButton* button : view.findChildren<QAbstractButton*>()) {
        EXPECT_FALSE(button->objectName().isEmpty()) << button->text().toStdString();
        EXPECT_FALSE(button->accessibleName().isEmpty()) << button->objectName().toStdString();
    }
    // The casts give the list a single element type; a line edit and a combo box share only the
    // base class.
    for (QWidget* field : {static_cast<QWidget*>(find<QLineEdit>("programme-search")),
                           static_cast<QWidget*>(find<QComboBox>("programme-domain")),
                           static_cast<QWidget*>(find<QComboBox>("programme-stage"))})
        EXPECT_FALSE(field->accessibleName().isEmpty());
}

} // namespace
} // namespace tonemoor
