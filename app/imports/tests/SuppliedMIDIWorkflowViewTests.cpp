// The supplied-music sheet: the lesson's file open on the MIDI practice screen, and one return
// to the lesson however the sheet goes.

#include "app/imports/MIDIFilesSheet.h"
#include "app/imports/SuppliedMIDIWorkflowView.h"
#include "app/imports/tests/ImportScreenFixture.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/DisplaySettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>

namespace tonemoor {
namespace {

using namespace testing;

class SuppliedSheet : public ImportScreenFixture {
protected:
    QPointer<SuppliedMIDIWorkflowView> openSheet(const std::string& id) {
        if (!midi) {
            midi = std::make_unique<MIDIService>(LocalSettingsStore{&defaults}, backend, clock);
            controller->attachMIDI(*midi);
        }
        auto* sheet = new SuppliedMIDIWorkflowView(id, *controller,
                                                   PracticeEnvironment{*midi, display, accessibility, clock},
                                                   [this] { ++returns; });
        sheet->show();
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
        return sheet;
    }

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
    const std::vector<Way> ways{
        {"its button",
         [](SuppliedMIDIWorkflowView& s) { s.findChild<QAbstractButton*>("supplied-midi-return")->click(); }},
        {"Escape", [](SuppliedMIDIWorkflowView& s) { QTest::keyClick(&s, Qt::Key_Escape); }},
        {"the window's close", [](SuppliedMIDIWorkflowView& s) { s.close(); }},
    };
    for (const Way& way : ways) {
        returns = 0;
        QPointer<SuppliedMIDIWorkflowView> sheet = openSheet(id);
        ASSERT_TRUE(sheet);
        EXPECT_GE(sheet->width(), 720);
        EXPECT_GE(sheet->height(), 500);
        EXPECT_EQ(sheet->screen()->model().currentSavedID(), id) << way.name;
        EXPECT_EQ(sheet->screen()->model().fileName(), "lesson.mid");
        way.close(*sheet);
        if (sheet)
            sheet->reject(); // a second close changes nothing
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
    MIDIImportModel& screen = sheet->screen()->model();
    EXPECT_TRUE(screen.inputs().showsLibrary);
    ASSERT_EQ(screen.savedImports().size(), 1u);
    ASSERT_NE(sheet->findChild<QAbstractButton*>("import-file"), nullptr);
    screen.openSavedImport(id);
    chooseTwoHands(screen);
    screen.chooseSessionMode(AssessmentMode::learn);
    screen.openPlayer();
    ASSERT_EQ(controller->focusedImportKey(), PracticeSessionController::importKey);

    sheet->findChild<QAbstractButton*>("midi-files-done")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(sheet);
    EXPECT_EQ(controller->focusedImportKey(), std::nullopt) << "the player is not left focused";
    EXPECT_FALSE(controller->audio().isRunning());
}

} // namespace
} // namespace tonemoor
