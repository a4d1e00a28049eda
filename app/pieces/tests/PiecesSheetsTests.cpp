/*
 * Checks the section rehearsal, the curated piece's panel and sheet, and the drawn covers. The
 * rehearsal tests open a section through the Pieces page and then compare what RehearsalModel says
 * with the request the controller holds. The panel tests call its text functions directly on
 * pieces and results built by hand, without a window. The sheet tests create a real
 * CuratedPracticeSheet over the fixture's controller, and the cover tests measure the returned
 * paths instead of comparing pixels.
 */
#include "app/pieces/tests/PiecesFixture.h"

#include "app/imports/MIDIImportContent.h"
#include "app/pieces/CuratedPanelModel.h"
#include "app/pieces/CuratedPracticeSheet.h"
#include "app/pieces/PieceArtwork.h"
#include "app/pieces/RehearsalModel.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/DisplaySettings.h"

#include <QLocale>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace tonemoor::testing {
namespace {

using Rehearsal = PiecesFixture;

TEST_F(Rehearsal, ChoicesReachTheCoordinatorOneAtATime) {
    show(inputs());
    // The key is the pack's id, a colon and the piece's id.
    page->selectCourse("a50.course:window_light");
    page->practiseSection("a");
    RehearsalModel rehearsal(*controller);
    EXPECT_EQ(rehearsal.pieceTitle(), "Window Light");
    EXPECT_EQ(rehearsal.speed(), 0.75);
    EXPECT_EQ(rehearsal.parts(),
              (std::vector<PracticePart>{PracticePart::both, PracticePart::left, PracticePart::right}));
    EXPECT_EQ(rehearsal.primaryTitle(), "Start section");

    // The two choices are made one after the other, with both fields read after each, because an
    // update names one field and must leave the other alone: the part stays at both, then the
    // speed stays at 1.0.
    rehearsal.chooseSpeed(1.0);
    EXPECT_EQ(controller->repertoireRehearsal()->speed, 1.0);
    EXPECT_EQ(controller->repertoireRehearsal()->part, PracticePart::both);
    rehearsal.choosePart(PracticePart::left);
    EXPECT_EQ(controller->repertoireRehearsal()->speed, 1.0);
    EXPECT_EQ(controller->repertoireRehearsal()->part, PracticePart::left);
    ASSERT_TRUE(rehearsal.preparedTrack());

    // The title is read straight after the press, with no waiting, so the model must already count
    // as busy by then, be it running or still preparing.
    rehearsal.primaryAction();
    EXPECT_EQ(rehearsal.primaryTitle(), "Stop");
    rehearsal.primaryAction();
    EXPECT_EQ(rehearsal.primaryTitle(), "Start section");

    rehearsal.done();
    EXPECT_FALSE(controller->repertoireRehearsal());
    // A new rehearsal starts again at 75% with both hands.
    page->practiseSection("c");
    // The same model object serves the second rehearsal. It would fail here if it kept the speed
    // 1.0 or the left hand from the first.
    EXPECT_EQ(rehearsal.speed(), 0.75);
    EXPECT_EQ(rehearsal.part(), PracticePart::both);
}

TEST_F(Rehearsal, OneHandedSectionsOfferNoHandsChoice) {
    ContentPack pack = coursePack();
    // Removing the left hand's notes must come before inputs(), which takes its packs by value.
    // What is offered afterwards is both alone, not right: a choice between the right hand and the
    // same notes under another name would be none.
    std::erase_if(pack.tracks[0].notes, [](const TrackNote& note) { return note.hand == NoteHand::left; });
    show(inputs({pack}));
    page->selectCourse("a50.course:window_light");
    page->practiseSection("a");
    RehearsalModel rehearsal(*controller);
    EXPECT_EQ(rehearsal.parts(), (std::vector<PracticePart>{PracticePart::both}));
    EXPECT_EQ(MIDIImportContent::speedTitle(0.5), "50%");
    EXPECT_EQ(MIDIImportContent::speedTitle(1.0), "100%");
}

// Positions 0 to 16 fill bars 1 to 4, so a bar is 4 long. The second phrase starts at 16 / 4 + 1 =
// 5 and ends at 30 / 4 = 7.5, which is shown as bar 7. With the meter map empty there is no bar
// length to divide by, and the phrase reads as bars 1 to 1.
TEST(CuratedPanel, PhrasesCountBarsOfTheWrittenMeter) {
    CuratedMusicPiece piece = curatedPiece("ode", "Ode", "Beethoven");
    piece.phrases = {{"opening", "Opening", 0, 16}, {"answer", "Answer", 16, 30}};
    const auto phrases = CuratedPanelModel::phrases(piece);
    ASSERT_EQ(phrases.size(), 2u);
    EXPECT_EQ(phrases[0].title, "Opening \u00B7 Bars 1\u20134");
    EXPECT_EQ(phrases[1].title, "Answer \u00B7 Bars 5\u20137");
    piece.track.meterMap.clear();
    EXPECT_EQ(CuratedPanelModel::phrases(piece)[1].title, "Answer \u00B7 Bars 1\u20131");
}

// The curated piece's history is written as the import screen writes its own: one date form
// without seconds, and the piece's own name for both hands of a piece for one hand.
TEST(CuratedPanel, HistoryRowsAreTheImportScreensRowsWithThePiecesHands) {
    // A fixed locale keeps the row from depending on the settings of the machine that runs the
    // test.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    ImportedPracticeResult result;
    result.recordedAt = Instant{800'000'000};
    result.speed = 0.75;
    // The first case leaves this at both, and the row must then say "Right hand", the name passed
    // in. The second sets left and must keep "Left hand", so the passed name replaces only the
    // wording for both.
    result.part = PracticePart::both;
    result.matchedNotes = 3;
    result.targetNotes = 4;
    result.timed = false;
    const struct {
        const char* name;
        std::function<void(ImportedPracticeResult&)> change;
        const char* tail;
    } cases[] = {
        {"a piece for the right hand", [](auto&) {},
         " \u00b7 Practice \u00b7 Right hand \u00b7 75% speed \u00b7 whole piece \u00b7 3/4 targets found "
         "\u00b7 try again"},
        {"one hand of it, bars 3 to 6, passed",
         [](auto& r) {
             r.part = PracticePart::left;
             r.startBar = 3;
             r.endBar = 6;
             r.mode = AssessmentMode::perform;
             r.timed = true;
             r.passed = true;
         },
         " \u00b7 Perform \u00b7 Left hand \u00b7 75% speed \u00b7 bars 3\u20136 \u00b7 3/4 notes matched "
         "\u00b7 passed"},
    };
    for (const auto& c : cases) {
        // Each case alters its own copy, so the changes of one cannot leak into the next.
        ImportedPracticeResult changed = result;
        c.change(changed);
        const std::string row = CuratedPanelModel::historyRow(changed, english, "Right hand");
        // Only the tail is compared as text; the date in front of it is checked by its form
        // further down.
        EXPECT_TRUE(row.ends_with(c.tail)) << c.name << ": " << row;
        EXPECT_EQ(row, MIDIImportContent::resultRow(changed, false, english, "Right hand")) << c.name;
        // Hours and minutes, never seconds, under any locale's time form.
        const std::string date = row.substr(0, row.find(" \u00b7 "));
        EXPECT_EQ(std::ranges::count(date, ':'), 1) << c.name << ": " << date;
        const std::string cDate = MIDIImportContent::resultRow(changed, false, QLocale::c(), "Right hand");
        EXPECT_EQ(std::ranges::count(cDate.substr(0, cDate.find(" \u00b7 ")), ':'), 1)
            << c.name << ": " << cDate;
    }
}

TEST(PieceArtwork, ColoursAndMotifsFollowTheExactName) {
    // Names match by exact case: "Amber" and the empty name get the same fallback colour, which
    // differs from that of "amber".
    EXPECT_EQ(PieceCovers::baseColour("amber"), QColor::fromRgbF(0.77f, 0.49f, 0.20f));
    EXPECT_EQ(PieceCovers::baseColour("Amber"), QColor::fromRgbF(0.68f, 0.39f, 0.47f));
    EXPECT_EQ(PieceCovers::baseColour(""), QColor::fromRgbF(0.68f, 0.39f, 0.47f));
    // Amber bars are 0.65 of the height; the fallback draws three outlines instead.
    const auto amber = PieceCovers::courseMotif("amber", 300, 150);
    ASSERT_EQ(amber.size(), 3u);
    // Both motifs have three shapes, so the count cannot tell them apart; the outline's stroke
    // width on the next line does.
    EXPECT_EQ(PieceCovers::courseMotif("Amber", 300, 150).size(), 3u);
    EXPECT_GT(PieceCovers::courseMotif("Amber", 300, 150)[0].strokeWidth, 0);
    // Teal capsules keep their heights at any size.
    const auto teal = PieceCovers::courseMotif("teal", 300, 60);
    ASSERT_EQ(teal.size(), 9u);
    // The cover is only 60 high, so a capsule of 90 shows that the height is not scaled down to
    // fit.
    EXPECT_DOUBLE_EQ(teal[4].path.boundingRect().height(), 90);
    // Violet ellipses lean up and to the left of the centre.
    const auto violet = PieceCovers::courseMotif("violet", 200, 100);
    ASSERT_EQ(violet.size(), 4u);
    // The centre of a 200 by 100 cover is (100, 50). The first ellipse sits 56 to the left of it
    // and 36 above, while the third is level with the centre from side to side.
    EXPECT_DOUBLE_EQ(violet[0].path.boundingRect().center().x(), 100 - 56);
    EXPECT_DOUBLE_EQ(violet[0].path.boundingRect().center().y(), 50 - 36);
    EXPECT_DOUBLE_EQ(violet[2].path.boundingRect().center().x(), 100);
    // The moon is half the height across, from 58% of the width.
    for (const double height : {125.0, 180.0}) {
        const auto moon = PieceCovers::curatedMotif("moon", 200, height);
        EXPECT_DOUBLE_EQ(moon[0].path.boundingRect().width(), height / 2);
        EXPECT_DOUBLE_EQ(moon[0].path.boundingRect().left(), 116);
    }
    EXPECT_EQ(PieceCovers::curatedMotif("Moon", 200, 100).size(), 4u) << "fallback: a circle and three lines";
    const auto steps = PieceCovers::curatedMotif("steps", 100, 100);
    ASSERT_EQ(steps.size(), 8u);
    // The fifth step starts at the same height as the first, and the first and fourth share one
    // opacity.
    EXPECT_DOUBLE_EQ(steps[0].path.boundingRect().top(), steps[4].path.boundingRect().top());
    EXPECT_DOUBLE_EQ(steps[0].opacity, steps[3].opacity);
}

class CuratedSheet : public PiecesFixture {
protected:
    // display is built from the base fixture's defaults, which exist by the time this runs. As
    // fixture members, both settings objects outlive the sheets that the test bodies create.
    CuratedSheet() : display(defaults) {}
    DisplaySettings display;
    AccessibilityPreferences accessibility;
};

TEST_F(CuratedSheet, EveryWayOfClosingClosesThePracticeOnce) {
    open();
    CuratedPracticeRequest request;
    request.piece = curatedPiece("ode", "Ode to Joy", "Beethoven");
    request.fileID = "missing";
    int closes = 0;
    {
        auto* sheet = new CuratedPracticeSheet(request, *controller, {*midi, display, accessibility, clock},
                                               [&closes] { ++closes; });
        // Closing must not delete the sheet here: the test goes on calling it after the first
        // close and deletes it itself.
        sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        // Three closings by two routes must give one callback.
        sheet->reject();
        sheet->accept();
        sheet->reject();
        EXPECT_EQ(closes, 1);
        delete sheet;
    }
    {
        auto* sheet = new CuratedPracticeSheet(request, *controller, {*midi, display, accessibility, clock},
                                               [&closes] { ++closes; });
        sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        // The counter carries over from the first block, so it must still be 1: a quiet close
        // makes no callback, and the reject after it makes none either.
        sheet->closeQuietly();
        sheet->reject();
        EXPECT_EQ(closes, 1) << "closed by the coordinator: nothing more to close";
        delete sheet;
    }
}

TEST_F(CuratedSheet, PanelChoicesWriteTheSetupAndSaveAtOnce) {
    open();
    CuratedPracticeRequest request;
    request.piece = curatedPiece("ode", "Ode to Joy", "Beethoven");
    request.piece.phrases = {{"opening", "Opening", 0, 8}};
    request.fileID = "missing";
    CuratedPracticeSheet sheet(request, *controller, {*midi, display, accessibility, clock}, [] {});
    // The sheet lives on the stack, so Qt must not delete it when it closes.
    sheet.setAttribute(Qt::WA_DeleteOnClose, false);
    CuratedPanelModel& panel = sheet.panel()->model();
    MIDIPieceSetup& setup = sheet.screen()->model().setup();
    // Perform mode and the bar loop are set first so that the changes expected below can be seen;
    // from a setup already in learn mode without a loop, those checks could pass with nothing
    // done.
    setup.setSessionMode(AssessmentMode::perform);
    setup.setLoopBar(true);
    // The phrase runs from 0 to 8, which at 4 to a bar is bars 1 to 2. Choosing it also takes the
    // session from perform back to learn.
    panel.choosePhrase(CuratedPanelModel::phrases(panel.piece())[0]);
    EXPECT_FALSE(setup.wholePiece());
    EXPECT_EQ(setup.selectedBar(), 1);
    EXPECT_EQ(setup.selectedEndBar(), 2);
    EXPECT_EQ(setup.sessionMode(), AssessmentMode::learn);
    panel.choosePassage(true);
    EXPECT_FALSE(setup.loopBar());
    // Undoes the phrase: the whole piece, both hands and perform mode are set together by this one
    // call.
    panel.prepareWholePerformance();
    EXPECT_TRUE(setup.wholePiece());
    EXPECT_EQ(setup.practicePart(), PracticePart::both);
    EXPECT_EQ(setup.sessionMode(), AssessmentMode::perform);
    // A stored speed the picker does not offer is still shown as what it is.
    setup.setSpeed(1.25);
    // The extra speed goes at the end of the list, its label made from the value: 1.25 becomes
    // "125%".
    EXPECT_EQ(panel.speedOptions().back(), (std::pair<std::string, double>{"125%", 1.25}));
    // The piece's only note is for the right hand, so there is one option. It is labelled "Right
    // hand" but stores both, the same pairing that the history rows use.
    EXPECT_EQ(panel.handOptions(),
              (std::vector<std::pair<std::string, PracticePart>>{{"Right hand", PracticePart::both}}));
}

} // namespace
} // namespace tonemoor::testing
