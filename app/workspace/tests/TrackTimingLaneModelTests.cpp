/*
 * Checks how a track becomes the timing lane: which window of beats is in view, which notes and
 * rows it holds, and where each item is drawn. A track is first turned into lane notes, which can
 * serve several models; each model joins them with one set of inputs, such as the playhead.
 * Drawing at a width gives one flat list of items, which the tests filter by kind and compare with
 * worked-out points. No widget is needed, as the results are plain numbers, rectangles and text.
 */
#include "app/workspace/TrackTimingLaneModel.h"
#include "app/workspace/tests/WorkspaceFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tonemoor {
namespace {

using Kind = LaneItem::Kind;

// A player note, in one hand or none.
TrackNote playerNote(std::string id, std::int64_t pitch, double start, double duration = 1,
                     std::optional<NoteHand> hand = std::nullopt) {
    // The namespace must be named: a plain call would find this function again, through its
    // default hand, and recurse without end.
    TrackNote note = workspacefixtures::playerNote(std::move(id), pitch, start, duration);
    note.hand = hand;
    return note;
}

// One player note per beat up to `beats`, rising by a semitone in each bar of four.
TrackDefinition lasting(double beats) {
    TrackDefinition track;
    track.id = "lane";
    track.tempoMap = {{0, 120}};
    track.meterMap = {{0, 4, 4}};
    // A note is added when its whole beat fits: 12 gives n0 to n11, the last ending on beat 12,
    // and 0 gives none. The whole-number division gives beats 0 to 3 pitch 60 and beats 16 to 19
    // pitch 64.
    for (int beat = 0; beat + 1 <= beats; ++beat)
        track.notes.push_back(playerNote("n" + std::to_string(beat), 60 + beat / 4, beat));
    return track;
}

// Takes the track by value, so a test can go on changing its own copy after the lane notes are
// made.
TrackTimingLaneNotes notesOf(TrackDefinition track) {
    return TrackTimingLaneNotes(std::make_shared<const TrackDefinition>(std::move(track)));
}

TrackTimingLaneInputs at(std::optional<double> playhead) {
    TrackTimingLaneInputs inputs;
    inputs.playheadBeat = playhead;
    return inputs;
}

// Keeps the order in which the items were drawn, so tests can pick bars by index in the order of
// the visible notes.
std::vector<LaneItem> itemsOf(const std::vector<LaneItem>& items, Kind kind) {
    std::vector<LaneItem> found;
    std::copy_if(items.begin(), items.end(), std::back_inserter(found),
                 [&](const LaneItem& item) { return item.kind == kind; });
    return found;
}

TEST(TrackTimingLane, TheWindowFollowsThePlayheadSixteenBeatsAtATime) {
    struct Case {
        const char* name;
        double beats;
        std::optional<double> playhead;
        double start, end;
    };
    // Windows start on multiples of 16 and stop at the content end. Playhead 17.5 of 40 gives 16
    // to 32; 35 gives 32 to 40. At playhead 32 of 32 the next window would be empty, so 16 to 32
    // stays.
    const Case cases[] = {
        {"a short track shows all of it", 12, 9.5, 0, 12},
        {"a short track ignores a late playhead", 12, 30, 0, 12},
        {"second window", 40, 17.5, 16, 32},
        {"last window is cut at the content end", 40, 35, 32, 40},
        {"no playhead shows the start", 40, std::nullopt, 0, 16},
        {"a negative playhead counts as 0", 40, -3, 0, 16},
        // Past the content the last window stays in view rather than an empty one.
        {"far past the end", 40, 100, 32, 40},
        {"exactly at an end on a window boundary", 32, 32, 16, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrackTimingLaneNotes notes = notesOf(lasting(c.beats));
        const TrackTimingLaneModel lane(notes, at(c.playhead));
        EXPECT_DOUBLE_EQ(lane.contentEnd(), c.beats);
        EXPECT_DOUBLE_EQ(lane.windowStart(), c.start);
        EXPECT_DOUBLE_EQ(lane.windowEnd(), c.end);
        EXPECT_FALSE(lane.visibleNotes().empty());
    }
}

TEST(TrackTimingLane, ContentEndTakesSectionsAndNeverFallsBelowOneBeat) {
    TrackDefinition track = lasting(0);
    // A track with no notes and no sections still counts as one beat long, so its window has some
    // width.
    EXPECT_DOUBLE_EQ(notesOf(track).contentEnd(), 1);
    track.sections = {{"whole", 0, 20}};
    track.notes = {playerNote("a", 60, 0, 2)};
    // A backing note past the sections does not count.
    TrackNote backing = playerNote("b", 40, 30, 4);
    // This note ends at beat 34. Were it counted, the end would be 34 and not the section's 20.
    backing.part = "backing";
    track.notes.push_back(backing);
    const TrackTimingLaneNotes notes = notesOf(track);
    EXPECT_DOUBLE_EQ(TrackTimingLaneModel(notes, at(std::nullopt)).contentEnd(), 20);
}

TEST(TrackTimingLane, RowsRunHighestFirstAndBarsSitOnTheirRowsWithinTheWindow) {
    TrackDefinition track = lasting(0);
    // With content up to beat 40, the window at 17.5 is a full 16 beats, not cut short.
    track.sections = {{"whole", 0, 40}};
    track.notes = {
        playerNote("spill", 62, 14, 4, NoteHand::left), // begins in the first window
        playerNote("later", 67, 17, 0.25, NoteHand::right), playerNote("same-start-low", 55, 20, 1),
        playerNote("same-start-high", 64, 20, 1),           playerNote("outside", 72, 33, 1),
    };
    TrackTimingLaneInputs inputs = at(17.5);
    inputs.compact = true;
    const TrackTimingLaneNotes notes = notesOf(track);
    const TrackTimingLaneModel lane(notes, inputs);
    // Pitch 72 has no row, because its note starts at beat 33, after the window of 16 to 32. The
    // others run from the highest down, whatever their start.
    EXPECT_EQ(lane.pitchRows(), (std::vector<std::int64_t>{67, 64, 62, 55}));
    ASSERT_EQ(lane.visibleNotes().size(), 4u);
    EXPECT_EQ(lane.visibleNotes()[2]->id, "same-start-low"); // by start, then pitch
    // Compact rows are 26 points high, and 43 points are for what lies around them: 104 + 43 =
    // 147.
    EXPECT_DOUBLE_EQ(lane.canvasHeight(), 26 * 4 + 43);

    const double width = 876; // a plot of 876 − 92 = 784 points: 49 a beat
    // The plot starts 76 points in and leaves 16 free on the right, which together make the 92
    // taken off the width.
    EXPECT_DOUBLE_EQ(lane.x(16, width), 76);
    EXPECT_DOUBLE_EQ(lane.x(32, width), 76 + 784);
    const auto bars = itemsOf(lane.draw(width), Kind::bar);
    ASSERT_EQ(bars.size(), 4u);
    // Cut at the window's left edge, on row 2.
    EXPECT_EQ(bars[0].rect, QRectF(76, 26 * 2 + 38, 2 * 49, 22));
    // The bar above is the note from beat 14 to 18: two beats remain after the cut, 98 points
    // wide. Pitch 62 is third from the top, so its top is 26 × 2 + 38 = 90.
    EXPECT_EQ(bars[0].ink, StageInk::leftHand);
    // A quarter beat is 12.25 points; no bar is narrower than 4.
    EXPECT_DOUBLE_EQ(bars[1].rect.width(), 12.25);
    EXPECT_EQ(bars[1].ink, StageInk::rightHand);
    // A note with no hand set still gets a bar, in an ink of its own.
    EXPECT_EQ(bars[2].ink, StageInk::unknownHand);

    TrackTimingLaneInputs plain = at(17.5);
    const TrackTimingLaneModel narrow(notes, plain);
    // At width 100 the plot is 100 − 92 = 8 points for 16 beats. The quarter-beat bar would be
    // 0.125 points wide and is raised to 4.
    EXPECT_DOUBLE_EQ(itemsOf(narrow.draw(100), Kind::bar)[1].rect.width(), 4); // 0.25 × 0.5 points
}

TEST(TrackTimingLane, GridPlayheadAndLastKeyDot) {
    const TrackTimingLaneNotes notes = notesOf(lasting(40));
    TrackTimingLaneInputs inputs = at(17.5);
    inputs.lastKeyBeat = 18;
    inputs.lastKeyPitch = 64; // the row of beats 16 to 19
    const TrackTimingLaneModel lane(notes, inputs);
    const double width = 876;
    const auto items = lane.draw(width);
    // Without compact a row is 34 points high. Beats 16 to 31 hold pitches 64 to 67, four rows, so
    // the lines end at 34 × 4 + 35 = 171.
    const double bottom = 34.0 * static_cast<double>(lane.pitchRows().size()) + 35;

    const auto grid = itemsOf(items, Kind::gridLine);
    // Sixteen beats need seventeen lines, since both edges of the window get one.
    ASSERT_EQ(grid.size(), 17u); // beats 16 to 32 inclusive
    EXPECT_EQ(grid.front().line, QLineF(76, 24, 76, bottom));
    const auto numbers = itemsOf(items, Kind::beatNumber);
    EXPECT_EQ(numbers.front().text, "16");
    EXPECT_EQ(numbers.back().text, "32");
    EXPECT_EQ(numbers.front().point, QPointF(76, 13));

    const auto playhead = itemsOf(items, Kind::playhead);
    ASSERT_EQ(playhead.size(), 1u);
    // Beat 17.5 is 1.5 beats into the window: 76 + 73.5 = 149.5. The line starts at 23, one point
    // above the grid's.
    EXPECT_EQ(playhead[0].line, QLineF(76 + 1.5 * 49, 23, 76 + 1.5 * 49, bottom));

    const auto rows = lane.pitchRows();
    // The rows are 67, 66, 65, 64, so pitch 64 is at index 3.
    const auto row = std::find(rows.begin(), rows.end(), 64) - rows.begin();
    const auto dots = itemsOf(items, Kind::lastKey);
    ASSERT_EQ(dots.size(), 1u);
    // Two beats in gives x = 76 + 98 = 174, and row 3 gives y = 102 + 49 = 151.
    EXPECT_EQ(dots[0].rect.center(), QPointF(76 + 2 * 49, 34.0 * static_cast<double>(row) + 49));
    EXPECT_DOUBLE_EQ(dots[0].rect.width(), 12);

    struct NoDot {
        const char* name;
        double beat;
        std::int64_t pitch;
    };
    // The dot needs both a row for its pitch and a beat within the window. Each case breaks one
    // and keeps the other: 18 is in view, and 64 has a row.
    for (const NoDot& c :
         {NoDot{"a pitch without a row", 18, 50}, NoDot{"a beat outside the window", 12, 64}}) {
        SCOPED_TRACE(c.name);
        inputs.lastKeyBeat = c.beat;
        inputs.lastKeyPitch = c.pitch;
        EXPECT_TRUE(itemsOf(TrackTimingLaneModel(notes, inputs).draw(width), Kind::lastKey).empty());
    }
}

TEST(TrackTimingLane, ATrackWithoutPlayerNotesHasOnlyTheGrid) {
    TrackDefinition track = lasting(0);
    track.sections = {{"whole", 0, 4}};
    const TrackTimingLaneNotes notes = notesOf(track);
    const TrackTimingLaneModel lane(notes, at(std::nullopt));
    EXPECT_TRUE(lane.pitchRows().empty());
    // With no rows, just the fixed 43 points are left.
    EXPECT_DOUBLE_EQ(lane.canvasHeight(), 43);
    for (const LaneItem& item : lane.draw(400))
        EXPECT_TRUE(item.kind == Kind::gridLine || item.kind == Kind::beatNumber);
}

TEST(TrackTimingLane, AWindowHoldsThePlayerNotesSoundingInItFoundWithoutAWalk) {
    TrackDefinition track = lasting(0);
    TrackNote backing = playerNote("backing", 40, 17, 1);
    backing.part = "backing";
    // The mix covers a long note that reaches into a later window, one that ends on a window edge,
    // two alike in start and pitch, and notes whose start or length is not a number.
    track.notes = {playerNote("late", 62, 33, 1),
                   playerNote("held", 50, 0, 20),
                   playerNote("early", 60, 1, 2),
                   playerNote("edge", 61, 14, 2),
                   playerNote("first", 63, 20, 1),
                   playerNote("second", 63, 20, 1),
                   playerNote("low", 55, 20, 1),
                   playerNote("no-length", 64, 18, std::nan("")),
                   playerNote("no-start", 65, std::nan(""), 1),
                   backing};
    // In any order in the track; found by start, then pitch, then the track's order.
    const TrackTimingLaneNotes notes = notesOf(track);
    // The last player note, "late", ends at 33 + 1. The notes with a NaN start or length do not
    // upset the result.
    EXPECT_DOUBLE_EQ(notes.contentEnd(), 34);
    struct Case {
        double start, end;
        std::vector<std::string> ids;
    };
    // A note counts if it sounds inside the window, not if it merely touches its start: "edge"
    // ends at 16 and is left out of 16 to 32, while "held" lasts to beat 20 and is in. From 21 on
    // nothing sounds, as the notes at 20 have just ended. The backing note and the NaN notes
    // appear in none of the windows.
    const Case cases[] = {
        {0, 16, {"held", "early", "edge"}},
        {2.5, 3, {"held", "early"}},
        {15, 15.5, {"held", "edge"}},
        {16, 32, {"held", "low", "first", "second"}},
        {21, 32, {}},
        {32, 48, {"late"}},
        {40, 48, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> ids;
        for (const TrackNote* note : notes.within(c.start, c.end))
            ids.push_back(note->id);
        EXPECT_EQ(ids, c.ids) << c.start << "\u2013" << c.end;
    }
}

TEST(TrackTimingLane, CaptionTimingsAndLegendSpeakTheWindow) {
    // A fixed locale, so that the expected "1.5" and "0.25" do not depend on the settings of the
    // machine running the tests.
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    TrackDefinition track = lasting(0);
    // Twelve beats fit in one window, so the caption covers the whole track and each of the six
    // notes is in view.
    track.sections = {{"whole", 0, 12}};
    track.notes = {playerNote("a", 60, 0, 0.25), playerNote("b", 62, 1.5, 1),
                   playerNote("c", 64, 2),       playerNote("d", 65, 3),
                   playerNote("e", 67, 8, 2),    playerNote("f", 69, 10.25, 1.5)};
    TrackTimingLaneInputs inputs = at(3);
    inputs.showOctaves = true;
    const TrackTimingLaneNotes notes = notesOf(track);
    const TrackTimingLaneModel lane(notes, inputs, english);
    // The caption names the first four notes and counts the rest: 6 − 4 = 2 more.
    EXPECT_EQ(
        lane.caption(),
        QStringLiteral("Beats 0\u201312 \u00B7 First notes: C4, D4, E4, F4 \u00B7 2 more in this view"));
    // Unlike the caption, the timings list all six notes, with fractions kept as they are.
    EXPECT_EQ(lane.timings(),
              QStringLiteral("C4 at beat 0 for 0.25 beats \u00B7 D4 at beat 1.5 for 1 beats \u00B7 "
                             "E4 at beat 2 for 1 beats \u00B7 F4 at beat 3 for 1 beats \u00B7 "
                             "G4 at beat 8 for 2 beats \u00B7 A4 at beat 10.25 for 1.5 beats"));
    EXPECT_EQ(lane.legend(),
              QStringLiteral("Orange line: current beat \u00B7 Green dot: last matching-pitch A50 key"));

    // Row names and bar labels follow the names setting.
    const auto named = lane.draw(876);
    // Six different pitches make six rows, named from the top, so the first is the highest: 69,
    // A4.
    EXPECT_EQ(itemsOf(named, Kind::rowName).size(), 6u);
    EXPECT_EQ(itemsOf(named, Kind::rowName).front().text, "A4");
    EXPECT_EQ(itemsOf(named, Kind::rowName).front().point, QPointF(8, 48));

    inputs.showNames = false;
    // Without a playhead there is no current beat to explain, so the legend calls the diagram
    // static.
    inputs.playheadBeat.reset();
    const TrackTimingLaneModel quiet(notes, inputs, english);
    // With names off, the caption and timings are absent altogether, not empty texts.
    EXPECT_FALSE(quiet.caption());
    EXPECT_FALSE(quiet.timings());
    EXPECT_EQ(quiet.legend(),
              QStringLiteral("Static note diagram \u00B7 Green dot: last matching-pitch A50 key"));
    const auto unnamed = quiet.draw(876);
    // The rows and bars lose their names as well, so a hidden name cannot be read off the drawing.
    EXPECT_TRUE(itemsOf(unnamed, Kind::rowName).empty());
    EXPECT_TRUE(itemsOf(unnamed, Kind::barLabel).empty());
}

} // namespace
} // namespace tonemoor
