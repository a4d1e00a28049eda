/*
 * Checks the draw list that a falling-note stage produces for one frame. StageFixture holds plain
 * inputs; its render call loads notes, naming and feedback into a StageNoteTable, lends that table
 * to a fresh stage and fills a list of items in paint order. The tests pick items out of the list
 * by position or kind and compare rectangles, inks and strokes. Block tops and bottoms are
 * fractions of the canvas height, with 1 at the bottom edge.
 */
#include "app/workspace/FallingNoteStage.h"

#include "core/engine/a50/A50KeyboardLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tonemoor {
namespace {

using Block = FallingNoteStage::Block;
using Kind = StageItem::Kind;

// Leaves the other fields at their defaults, as a block's place on the stage comes from the Block
// and not from the note.
TrackNote note(std::string id, std::int64_t pitch, std::optional<NoteHand> hand = std::nullopt,
               std::optional<std::int64_t> finger = std::nullopt,
               std::optional<std::string> spelling = std::nullopt) {
    TrackNote made;
    made.id = std::move(id);
    made.pitch = pitch;
    made.durationBeats = 1;
    made.part = "player";
    made.hand = hand;
    made.finger = finger;
    made.spelling = std::move(spelling);
    return made;
}

// A stage of `width` × `height` over a small note table.
struct StageFixture {
    std::vector<TrackNote> written;
    // Keyed by note id. An id without an entry looks like an upcoming one, and an id needs no
    // written note.
    std::map<std::string, LiveTargetState> feedback;
    std::vector<Block> blocks;
    std::vector<FallingBeatGuide> guides;
    bool countingIn = false;
    bool showNames = true;
    bool monochrome = false;
    NoteSpellingPreference spelling = NoteSpellingPreference::automatic;
    bool showOctaves = false;

    // The stage gets a pointer to this table, and text items are turned into strings through it
    // after the render, so it must outlive that call.
    StageNoteTable table;
    StageDisplayList list;

    // Feeds the table again on each call, so a test may change a field and render a second time.
    // The result refers to the fixture's own list, which the next call rewrites.
    const StageDisplayList& render(double width = 1100, double height = 400) {
        table.setNotes(written);
        table.name(spelling, showOctaves);
        table.setFeedback(feedback);
        FallingNoteStage stage;
        stage.blocks = blocks;
        stage.guides = guides;
        stage.countingIn = countingIn;
        stage.notes = &table;
        stage.showNames = showNames;
        stage.monochrome = monochrome;
        stage.render(width, height, list);
        return list;
    }

    std::vector<StageItem> items(Kind kind) const {
        std::vector<StageItem> found;
        std::copy_if(list.items.begin(), list.items.end(), std::back_inserter(found),
                     [&](const StageItem& item) { return item.kind == kind; });
        return found;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> found;
        for (const StageItem& item : items(Kind::text))
            found.push_back(table.texts().text(item.text));
        return found;
    }
};

// The block of key 0 on a 1100-point canvas is 50 − 4 = 46 wide.
Block block(std::string_view id, double top, double bottom, int key = 0, std::int64_t pitch = 60) {
    // The key gives the horizontal place and the pitch names a block without a written note, so
    // the two need not agree.
    return Block{id, pitch, key, top, bottom};
}

TEST(FallingNoteStage, AnEmptyFrameStillDrawsTheBackgroundGuidesLanesAndHitLine) {
    StageFixture fixture;
    fixture.guides = {{4, 0.25, true}, {5, 0.5, false}};
    const StageDisplayList& list = fixture.render(1100, 400);

    // Background, two guides, 37 lanes and the hit line. The checks below go by index, so they
    // also fix the paint order, with the hit line over the rest.
    ASSERT_EQ(list.items.size(), 1u + 2 + 37 + 1);
    EXPECT_EQ(list.items[0].kind, Kind::fill);
    EXPECT_EQ(list.items[0].rect, QRectF(0, 0, 1100, 400));
    EXPECT_EQ(list.items[0].ink, StageInk::stageFill);

    // Bar line, then beat line, across the whole width.
    EXPECT_EQ(list.items[1].line, QLineF(0, 100, 1100, 100));
    EXPECT_DOUBLE_EQ(list.items[1].strokeOpacity, 0.3);
    EXPECT_DOUBLE_EQ(list.items[1].strokeWidth, 1.5);
    EXPECT_EQ(list.items[2].line, QLineF(0, 200, 1100, 200));
    EXPECT_DOUBLE_EQ(list.items[2].strokeOpacity, 0.12);
    EXPECT_DOUBLE_EQ(list.items[2].strokeWidth, 0.75);

    // A lane down the middle of every key: fainter over black keys.
    const auto& placements = A50KeyboardLayout::placements();
    // Lanes start at index 3, after one background and two guides. Placements are fractions of the
    // width, hence the factor 1100.
    for (std::size_t i = 0; i < 37; ++i) {
        const StageItem& lane = list.items[3 + i];
        const double x = 1100 * (placements[i].x + placements[i].width / 2);
        EXPECT_EQ(lane.line, QLineF(x, 0, x, 400)) << i;
        EXPECT_DOUBLE_EQ(lane.strokeOpacity, placements[i].isBlack ? 0.05 : 0.1) << i;
        EXPECT_EQ(lane.stroke, StageInk::slate);
    }

    const StageItem& hitLine = list.items.back();
    // One point above the bottom edge, so a stroke 2 points wide covers 398 to 400 and stays on
    // the canvas.
    EXPECT_EQ(hitLine.line, QLineF(0, 399, 1100, 399));
    EXPECT_DOUBLE_EQ(hitLine.strokeWidth, 2);
    EXPECT_EQ(hitLine.stroke, StageInk::slate);

    fixture.countingIn = true;
    // This render rewrites the list that hitLine refers into, so the item is read from the new
    // result.
    EXPECT_EQ(fixture.render().items.back().stroke, StageInk::warning);
}

// Each row is one block on a canvas 400 high, so 0.25 to 0.5 becomes y 100 and height 100. Being
// dropped comes before the minimum size: a top at 1 or a bottom above the stage draws nothing,
// while 0.5 to 0.5001, only 0.04 points, grows to 3. At width 44 a white key has 2 points, 2 − 4
// is negative, and the block is made 2 wide.
TEST(FallingNoteStage, BlocksAreSkippedClippedAndGivenTheirMinimumSize) {
    struct Case {
        const char* name;
        Block block;
        double width;
        std::optional<QRectF> rect; // none: not drawn
    };
    const Case cases[] = {
        {"inside the stage", block("a", 0.25, 0.5), 1100, QRectF(2, 100, 46, 100)},
        {"key index above 36", block("a", 0.25, 0.5, 37), 1100, std::nullopt},
        {"negative key index", block("a", 0.25, 0.5, -1), 1100, std::nullopt},
        {"top at the hit line", block("a", 1, 1.2), 1100, std::nullopt},
        {"reaching above the stage is cut at its top", block("a", -0.5, 0.25), 1100, QRectF(2, 0, 46, 100)},
        {"crossing the hit line is cut at it", block("a", 0.75, 1.3), 1100, QRectF(2, 300, 46, 100)},
        {"entirely above the stage", block("a", -0.5, -0.1), 1100, std::nullopt},
        {"a fraction of a point high is 3 high", block("a", 0.5, 0.5001), 1100, QRectF(2, 200, 46, 3)},
        {"on a very narrow canvas it is 2 wide", block("a", 0.25, 0.5), 44, QRectF(2, 100, 2, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageFixture fixture;
        fixture.showNames = false;
        fixture.blocks = {c.block};
        fixture.render(c.width, 400);
        const auto blocks = fixture.items(Kind::block);
        if (!c.rect) {
            EXPECT_TRUE(blocks.empty());
            continue;
        }
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_NEAR(blocks[0].rect.x(), c.rect->x(), 1e-9);
        EXPECT_NEAR(blocks[0].rect.y(), c.rect->y(), 1e-9);
        EXPECT_NEAR(blocks[0].rect.width(), c.rect->width(), 1e-9);
        EXPECT_NEAR(blocks[0].rect.height(), c.rect->height(), 1e-9);
    }
}

// Several states share one look: a tick in green, an exclamation mark in the warning ink, or the
// plain look of a note without an entry. Held keeps the slate outline, so full opacity, the
// thicker stroke and the arrow set it apart.
TEST(FallingNoteStage, TheHandFillsTheBlockAndTheLiveStateOutlinesAndMarksIt) {
    struct Case {
        std::optional<LiveTargetState> state;
        StageInk outline;
        double opacity, width;
        const char* mark; // nullptr: none
    };
    const Case cases[] = {
        {std::nullopt, StageInk::slate, 0.6, 0.7, nullptr},
        {LiveTargetState::upcoming, StageInk::slate, 0.6, 0.7, nullptr},
        {LiveTargetState::matched, StageInk::green, 1, 2.5, "\u2713"},
        {LiveTargetState::released, StageInk::green, 1, 2.5, "\u2713"},
        {LiveTargetState::early, StageInk::warning, 1, 2.5, "!"},
        {LiveTargetState::late, StageInk::warning, 1, 2.5, "!"},
        {LiveTargetState::shortHold, StageInk::warning, 1, 2.5, "!"},
        {LiveTargetState::longHold, StageInk::warning, 1, 2.5, "!"},
        {LiveTargetState::held, StageInk::slate, 1, 2.5, "\u2194"},
        {LiveTargetState::missed, StageInk::red, 1, 2.5, "\u00D7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state ? std::string(toRaw(*c.state)) : "no entry");
        StageFixture fixture;
        fixture.showNames = false;
        fixture.written = {note("r", 60, NoteHand::right)};
        if (c.state)
            fixture.feedback["r"] = *c.state;
        fixture.blocks = {block("r", 0.25, 0.5)};
        fixture.render();
        const auto blocks = fixture.items(Kind::block);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].ink, StageInk::rightHand); // never the live colour
        EXPECT_EQ(blocks[0].stroke, c.outline);
        EXPECT_DOUBLE_EQ(blocks[0].strokeOpacity, c.opacity);
        EXPECT_DOUBLE_EQ(blocks[0].strokeWidth, c.width);
        if (!c.mark) {
            EXPECT_TRUE(fixture.texts().empty());
            continue;
        }
        ASSERT_EQ(fixture.texts(), std::vector<std::string>{c.mark});
        const StageItem mark = fixture.items(Kind::text)[0];
        // The block ends at x 48 and y 200, so the mark sits 8 points in from the right and 9 up
        // from the bottom.
        EXPECT_EQ(mark.centre, QPointF(48 - 8, 200 - 9));
        EXPECT_EQ(mark.font, StageFont::mark);
        EXPECT_EQ(mark.ink, StageInk::black);
    }
}

// The canvases straddle both limits. A quarter of 92 is 23 and gets a mark, a quarter of 88 is 22
// and does not; at 200 the block is 50 high, so the width alone decides.
TEST(FallingNoteStage, AMarkNeedsABlockAtLeast23HighAnd25Wide) {
    struct Case {
        double width, height; // the canvas; the block is a quarter of its height
        bool marked;
    };
    // Key 0 is 1100 / 22 − 4 = 46 wide, 638 / 22 − 4 = 25 wide, 616 / 22 − 4 = 24 wide.
    const Case cases[] = {{1100, 92, true}, {1100, 88, false}, {638, 200, true}, {616, 200, false}};
    for (const Case& c : cases) {
        StageFixture fixture;
        fixture.showNames = false;
        fixture.feedback["m"] = LiveTargetState::missed;
        fixture.blocks = {block("m", 0.5, 0.75)};
        fixture.render(c.width, c.height);
        EXPECT_EQ(fixture.texts().size(), c.marked ? 1u : 0u) << c.width << " x " << c.height;
        ASSERT_EQ(fixture.items(Kind::block).size(), 1u);
        EXPECT_EQ(fixture.items(Kind::block)[0].stroke, StageInk::red); // the outline regardless
    }
}

// The two blocks have the same size and pitch, but only one has a written note. The other is still
// drawn and named from the pitch in its block; hand ink, flat spelling and finger badge come from
// the note and are absent.
TEST(FallingNoteStage, AnUnwrittenNoteIsFilledWithoutAHandNamedByItsPitchAndHasNoBadge) {
    StageFixture fixture;
    fixture.written = {note("known", 61, NoteHand::left, 3, "Db")};
    // Tall and wide enough for an inside label and a finger badge.
    fixture.blocks = {block("stranger", 0.1, 0.5, 0, 61), block("known", 0.1, 0.5, 2, 61)};
    fixture.render();
    const auto blocks = fixture.items(Kind::block);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].ink, StageInk::unknownHand);
    EXPECT_EQ(blocks[1].ink, StageInk::leftHand);
    // The plain sharp name, then the written flat spelling and the finger number.
    EXPECT_EQ(fixture.texts(), (std::vector<std::string>{"C\u266F", "D\u266D", "3"}));
    const auto badges = fixture.items(Kind::badge);
    ASSERT_EQ(badges.size(), 1u);
    // Fourteen points square, 3 below the top and, by 17 − 14, 3 in from the right edge.
    EXPECT_EQ(badges[0].rect, QRectF(blocks[1].rect.right() - 17, blocks[1].rect.top() + 3, 14, 14));
    EXPECT_DOUBLE_EQ(badges[0].opacity, 0.8);
}

// A block too short for its label gets a pill centred 11 points above its top. For "b" that is 8 −
// 11, which is raised to 12 just as for "a", so both pills would stand at the same height and
// overlap. The later one is left out with its text, while its block stays.
TEST(FallingNoteStage, ShortBlocksCarryTheirLabelInAPillAndTheEarlierPillWins) {
    StageFixture fixture;
    fixture.written = {note("a", 60, NoteHand::right), note("b", 61, NoteHand::right),
                       note("c", 67, NoteHand::left)};
    // 20 points high: a pill above each. "b" on the black key beside "a" would put its pill
    // over "a"'s; "c" sits far to the right. "a" starts 4 points below the top edge.
    fixture.blocks = {block("a", 0.01, 0.06, 0), block("b", 0.02, 0.07, 1, 61),
                      block("c", 0.5, 0.55, 12, 67)};
    fixture.render(1100, 400);

    ASSERT_EQ(fixture.list.pills.size(), 2u);
    // Centred no nearer the top than 12 points: max(4 − 11, 12).
    EXPECT_EQ(fixture.list.pills[0], QRectF(25 - 19, 12 - 9, 38, 18));
    EXPECT_EQ(fixture.texts(), (std::vector<std::string>{"C4", "G"}));
    const auto pills = fixture.items(Kind::pill);
    ASSERT_EQ(pills.size(), 2u);
    EXPECT_EQ(pills[0].ink, StageInk::rightHand);
    EXPECT_EQ(pills[1].ink, StageInk::leftHand);
    EXPECT_EQ(fixture.items(Kind::text)[1].centre, QPointF(pills[1].rect.center()));
    // All three blocks are drawn; the blocks are too short for badges anyway.
    EXPECT_EQ(fixture.items(Kind::block).size(), 3u);
}

TEST(FallingNoteStage, WithoutNamesOnlyBadgesRemainAndMonochromeDarkensTheLabels) {
    StageFixture fixture;
    fixture.written = {note("big", 64, NoteHand::right, 5), note("small", 65, NoteHand::right, 2)};
    // On 400 points the first block is 160 high and the second 20, so the finger number 2 shows in
    // neither render.
    fixture.blocks = {block("big", 0.1, 0.5, 2, 64), block("small", 0.55, 0.6, 3, 65)};
    fixture.showNames = false;
    fixture.render();
    EXPECT_TRUE(fixture.items(Kind::pill).empty());
    EXPECT_EQ(fixture.texts(), std::vector<std::string>{"5"}); // the badge of the 160-high block only

    fixture.showNames = true;
    fixture.monochrome = true;
    fixture.showOctaves = true;
    fixture.render();
    EXPECT_TRUE(fixture.list.monochrome);
    EXPECT_EQ(fixture.texts(), (std::vector<std::string>{"E4", "5", "F4"}));
    const auto texts = fixture.items(Kind::text);
    EXPECT_EQ(texts[0].ink, StageInk::black);
    EXPECT_EQ(texts[1].ink, StageInk::white); // the badge's number stays white
    EXPECT_EQ(texts[2].ink, StageInk::black);
}

// Written notes and live feedback are separate layers of one entry. Each feedback call replaces
// the one before completely, so a target absent from the new snapshot loses its live state.
TEST(FallingNoteStage, TheNoteTableKeepsTheFirstNoteOfAnIDAndForgetsStaleFeedback) {
    StageNoteTable table;
    table.setNotes(std::vector<TrackNote>{note("x", 60, NoteHand::right), note("x", 72, NoteHand::left)});
    const StageNoteTable::Entry* entry = table.find("x");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->pitch, 60);
    EXPECT_EQ(entry->hand, NoteHand::right);

    LiveFeedbackSnapshot snapshot;
    snapshot.targets = {{"x", 60, LiveTargetState::held}, {"ghost", 50, LiveTargetState::missed}};
    table.setFeedback(snapshot);
    EXPECT_EQ(table.find("x")->live, LiveTargetState::held);
    EXPECT_FALSE(table.find("ghost")->written);

    snapshot.targets = {{"ghost", 50, LiveTargetState::matched}};
    table.setFeedback(snapshot);
    EXPECT_FALSE(table.find("x")->live);
    EXPECT_EQ(table.find("ghost")->live, LiveTargetState::matched);
    // An optional without a snapshot clears the live states, yet the ghost entry can still be
    // found.
    table.setFeedback(std::optional<LiveFeedbackSnapshot>{});
    EXPECT_FALSE(table.find("ghost")->live);
}

} // namespace
} // namespace tonemoor
