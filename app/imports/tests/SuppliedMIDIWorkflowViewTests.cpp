// The supplied-music sheet: the lesson's file open on the MIDI practice screen, and one return
// to the lesson however the sheet goes.

#include "app/imports/FileReviewView.h"
#include "app/imports/ImportTexts.h"
#include "app/imports/MIDIFilesSheet.h"
#include "app/imports/MIDIImportPage.h"
#include "app/imports/SuppliedMIDIWorkflowView.h"
#include "app/imports/tests/ImportScreenFixture.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "core/base/Files.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QThreadPool>

#include <future>
#include <optional>
#include <thread>

namespace tonemoor {
namespace {

using namespace testing;

// Keeps what the sheets borrow (settings, display values, a return counter) alive for a whole
// test, on top of the controller, backend and clock of the base fixture. Each sheet is created
// with new and owned by nobody here, so the tests watch it through a QPointer, which turns null by
// itself when the sheet is destroyed.
class SuppliedSheet : public ImportScreenFixture {
protected:
    // The MIDI service is made and attached on the first call only, so a test that opens several
    // sheets in turn runs them all against the same one.
    QPointer<SuppliedMIDIWorkflowView> openSheet(const std::string& id) {
        if (!midi) {
            midi = std::make_unique<MIDIService>(LocalSettingsStore{&defaults}, backend, clock);
            controller->attachMIDI(*midi);
        }
        auto* sheet = new SuppliedMIDIWorkflowView(id, *controller,
                                                   PracticeEnvironment{*midi, display, accessibility, clock},
                                                   [this] { ++returns; });
        sheet->show();
        // Handling one event can post another, so a few rounds are run before the caller reads the
        // model or the size.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
        return sheet;
    }

    // Must stay above display, which is constructed from it: members are initialised in the order
    // they are declared.
    InMemoryPreferenceStore settingsStore;
    DisplaySettings display{settingsStore};
    AccessibilityPreferences accessibility;
    int returns = 0;
};

TEST_F(SuppliedSheet, OpensTheLessonsFileAndReturnsOnceHoweverItCloses) {
    const std::string id = importPiece(twoHandPiece(), "lesson.mid");
    struct Way {
        const char* name;
        std::function<void(SuppliedMIDIWorkflowView&)> close;
    };
    // Each entry ends the sheet by another route: a button's signal, a key press handled by the
    // dialog, and a close event. All three have to lead to the same single return.
    const std::vector<Way> ways{
        {"its button",
         [](SuppliedMIDIWorkflowView& s) { s.findChild<QAbstractButton*>("supplied-midi-return")->click(); }},
        {"Escape", [](SuppliedMIDIWorkflowView& s) { QTest::keyClick(&s, Qt::Key_Escape); }},
        {"the window's close", [](SuppliedMIDIWorkflowView& s) { s.close(); }},
    };
    for (const Way& way : ways) {
        // Reset for each way, so that a count of 1 belongs to this closing alone.
        returns = 0;
        QPointer<SuppliedMIDIWorkflowView> sheet = openSheet(id);
        ASSERT_TRUE(sheet);
        EXPECT_GE(sheet->width(), 720);
        EXPECT_GE(sheet->height(), 500);
        EXPECT_EQ(sheet->screen()->model().currentSavedID(), id) << way.name;
        EXPECT_EQ(sheet->screen()->model().fileName(), "lesson.mid");
        way.close(*sheet);
        // The pointer is tested first because the closing may already have destroyed the sheet.
        if (sheet)
            sheet->reject(); // a second close changes nothing
        // Objects given to deleteLater go only when their DeferredDelete event is delivered, and
        // outside a running event loop that event has to be asked for by type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(returns, 1) << way.name;
        EXPECT_FALSE(sheet) << way.name << ": the sheet is gone";
    }
    // Ended from elsewhere: no second return.
    returns = 0;
    QPointer<SuppliedMIDIWorkflowView> sheet = openSheet(id);
    sheet->closeQuietly();
    EXPECT_EQ(returns, 0);
}

// The learner's own files: the list to choose from, and no take left running once the sheet
// that shows it has gone.
TEST_F(SuppliedSheet, TheLearnersFilesSheetListsTheirPiecesAndClosingStopsItsPractice) {
    const std::string id = importPiece(twoHandPiece(), "mine.mid");
    openSheet(id)->closeQuietly(); // the MIDI service and the coordinator's A50 in place
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int closes = 0;
    QPointer<MIDIFilesSheet> sheet =
        new MIDIFilesSheet(*controller, PracticeEnvironment{*midi, display, accessibility, clock}, [&closes] { ++closes; });
    sheet->show();
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    // This reference points into the sheet, so it must not be used once the sheet is deleted
    // below; the last checks ask the controller instead.
    MIDIImportModel& screen = sheet->screen()->model();
    EXPECT_TRUE(screen.inputs().showsLibrary);
    ASSERT_EQ(screen.savedImports().size(), 1u);
    ASSERT_NE(sheet->findChild<QAbstractButton*>("import-file"), nullptr);
    screen.openSavedImport(id);
    chooseTwoHands(screen);
    screen.chooseSessionMode(AssessmentMode::learn);
    screen.openPlayer();
    // Shows that the player really took the focus. Without this, the check after closing would
    // pass even if nothing had ever been focused.
    ASSERT_EQ(controller->focusedImportKey(), PracticeSessionController::importKey);

    sheet->findChild<QAbstractButton*>("midi-files-done")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(sheet);
    EXPECT_EQ(controller->focusedImportKey(), std::nullopt) << "the player is not left focused";
    EXPECT_FALSE(controller->audio().isRunning());
}

// Two choices in quick succession on a file whose choices are written on a worker, and the
// sheet closed while the screen still says it is preparing them: the last choice is saved.
TEST_F(SuppliedSheet, TheLastOfTwoQuickChoicesOnALargeFileIsSavedWhenTheSheetClosesMeanwhile) {
    // Twice the usual long piece, to get past inlineNoteLimit; the assertion on the note count
    // below confirms that it does.
    const std::string id = importPiece(longPiece(2 * longPieceBars), "large.mid");
    midi = std::make_unique<MIDIService>(LocalSettingsStore{&defaults}, backend, clock);
    controller->attachMIDI(*midi);
    QPointer<MIDIFilesSheet> sheet =
        new MIDIFilesSheet(*controller, PracticeEnvironment{*midi, display, accessibility, clock}, [] {});
    sheet->resize(1280, 860);
    sheet->show();
    const auto settleSheet = [] {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    };
    settleSheet();
    MIDIImportModel& screen = sheet->screen()->model();
    screen.openSavedImport(id);
    settleSheet();
    ASSERT_GT(screen.imported()->notes.size(), MIDIImportModel::inlineNoteLimit);
    FileReviewView* review = sheet->screen()->page()->review();
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user, so the signal is emitted by hand.
    const auto choose = [&](QComboBox* box, const QString& text) {
        ASSERT_NE(box, nullptr);
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
        settleSheet();
    };

    // The first write is held on its worker until the sheet has gone, as a large file's is
    // while the learner goes on choosing.
    std::promise<void> release;
    // Shared, because the hook may be entered by several file operations and each must be able to
    // wait for the same release.
    const std::shared_future<void> released = release.get_future().share();
    const std::thread::id gui = std::this_thread::get_id();
    // Optional, so that the hook can be taken away before the end of the test.
    std::optional<Files::FaultHookScope> hold;
    // Only other threads wait. If the GUI thread waited here too, it could never reach the
    // set_value that ends the wait, and the test would hang.
    hold.emplace([released, gui](FileOperation, const std::filesystem::path&) {
        if (std::this_thread::get_id() != gui)
            released.wait();
        return 0;
    });
    choose(review->rolePicker(0), QStringLiteral("Main part"));
    // Proves that the first choice is still pending, so the next one is made while a write is
    // held.
    ASSERT_TRUE(screen.isPreparingChoices());
    choose(review->handPicker(0), QStringLiteral("Left hand"));
    const auto* preparing = review->findChild<QLabel*>("import-preparing");
    ASSERT_TRUE(preparing->isVisible());
    EXPECT_EQ(preparing->text(), QString::fromUtf8(ImportTexts::preparingTrack));
    sheet->findChild<QAbstractButton*>("midi-files-done")->click();
    // The sheet is destroyed before the release, so what is left of the saving has to finish
    // without it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(sheet);
    release.set_value();
    hold.reset();

    // Every write hands its reservation back once it is on disk.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->evidenceSavesInFlight() == 0; }, 120'000));
    // The wait above keeps events running, so results sent to the GUI thread can arrive; this one
    // then lets the pool's remaining tasks end before the record is read.
    QThreadPool::globalInstance()->waitForDone();
    const std::vector<MIDITrackChoice> stored =
        record(id).partChoices.value_or(std::vector<MIDITrackChoice>{});
    // Looked up by source, not by position, so the order of the stored choices does not matter.
    const auto melody = std::ranges::find(stored, melodySource, &MIDITrackChoice::source);
    ASSERT_NE(melody, stored.end());
    // The role comes from the first choice and the hand from the second, so a later write that
    // dropped the earlier choice would fail here.
    EXPECT_EQ(melody->role, ImportedPartRole::melody);
    EXPECT_EQ(melody->hand, NoteHand::left) << "the second choice is saved too";
}

} // namespace
} // namespace tonemoor
