/*
 * Checks the arithmetic that ties the 37 keys to MIDI pitches, note names and positions on a drawn
 * keyboard. A50KeyMap::keys() is the reference table: the lookup cases compare against its
 * entries, and the layout test takes each key's colour from it. Placements use the same index
 * order as that table, so entry i of either list is the same key. sortWhiteKeysFirst gives up that
 * order in place, so it is run on local vectors.
 */
#include "core/engine/a50/A50KeyMap.h"
#include "core/engine/a50/A50KeyboardLayout.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace tonemoor {
namespace {

// The functions take 64-bit arguments, so these extremes reach them unchanged and show whether
// range checks come before any narrowing or overflowing step.
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

TEST(A50KeyMap, BuildsThirtySevenKeysFromC3ToC6) {
    const auto& keys = A50KeyMap::keys();
    ASSERT_EQ(keys.size(), 37u);
    EXPECT_EQ(keys[0], (A50PhysicalKey{0, 48, "C3", false}));
    EXPECT_EQ(keys[1], (A50PhysicalKey{1, 49, "C\u266F3", true}));
    EXPECT_EQ(keys[12], (A50PhysicalKey{12, 60, "C4", false}));
    EXPECT_EQ(keys[22], (A50PhysicalKey{22, 70, "A\u266F4", true}));
    EXPECT_EQ(keys[36], (A50PhysicalKey{36, 84, "C6", false}));
    int black = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].index, static_cast<int>(i));
        EXPECT_EQ(keys[i].defaultMIDIPitch, 48 + keys[i].index);
        black += keys[i].isBlack ? 1 : 0;
    }
    // Three octaves of five black keys make 15; the closing C6 is white, which leaves 22 white
    // keys.
    EXPECT_EQ(black, 15);
    // The number is padded to two digits, so sorting the IDs as text keeps key order.
    EXPECT_EQ(keys[0].id(), "key_00");
    EXPECT_EQ(keys[5].id(), "key_05");
    EXPECT_EQ(keys[36].id(), "key_36");
}

// The index is pitch - 48 - 12 * octave - transpose and must land in 0 to 36. Pitch 0 with octave
// -4 and transpose -12 gives 0 - 48 + 48 + 12 = 12. The pitch itself is not held to 0 to 127: -12
// and 144 both find a key.
TEST(A50KeyMap, FindsTheKeyThatSoundsAPitch) {
    // pitch, octave shift, transpose, index (-1: no key)
    const std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t, int>> cases{
        {60, 0, 0, 12},
        {60, 1, 0, 0},
        {48, 0, 0, 0},
        {84, 0, 0, 36},
        {47, 0, 0, -1},
        {85, 0, 0, -1},
        {49, 0, 1, 0},
        {85, 0, 1, 36},
        {0, -4, -12, 12},
        {-12, -4, -12, 0},
        {144, 4, 12, 36},
        {145, 4, 12, -1},
        {60, -1, 0, 24},
        // Outside values whose arithmetic would leave the integer range.
        {int64Max, -1, 0, -1},
        {int64Min, 1, 0, -1},
        {60, int64Min, 0, -1},
        {60, int64Max / 12 + 1, 0, -1},
        {60, 0, int64Min, -1},
        {int64Min + 40, 0, int64Max, -1},
        {int64Min + 48, 0, 0, -1},
    };
    // Wrapped or narrowed results could pass for real keys. 12 * int64Min wraps to 0 in 64 bits,
    // which would turn pitch 60 into key 12. int64Min + 48 less 48 has 32 zero low bits, which an
    // early cast to int would read as key 0.
    for (const auto& [pitch, octave, transpose, index] : cases) {
        SCOPED_TRACE(testing::Message() << pitch << " " << octave << " " << transpose);
        const auto key = A50KeyMap::key(pitch, octave, transpose);
        if (index < 0)
            EXPECT_EQ(key, std::nullopt);
        else
            EXPECT_EQ(key, A50KeyMap::keys()[static_cast<std::size_t>(index)]);
    }
}

// The octave is floor(pitch / 12) - 1 and the letter comes from the non-negative remainder. Pitch
// -1 has floor -1 and remainder 11, hence B-2; division truncating toward zero would give octave
// -1. int64Max leaves remainder 7, a G, and int64Min leaves 4, an E.
TEST(A50KeyMap, NamesAnyPitchWithFloorOctaves) {
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {60, "C4"},
        {61, "C\u266F4"},
        {127, "G9"},
        {0, "C-1"},
        {11, "B-1"},
        {12, "C0"},
        {-1, "B-2"},
        {-12, "C-2"},
        {-13, "B-3"},
        {-11, "C\u266F-2"},
        {int64Max, "G768614336404564649"},
        {int64Min, "E-768614336404564652"},
    };
    for (const auto& [pitch, name] : cases)
        EXPECT_EQ(A50KeyMap::noteName(pitch), name) << pitch;
}

TEST(A50KeyboardLayout, WhiteKeysTileTheWidthAndBlackKeysStraddleTheirBoundaries) {
    const auto& placements = A50KeyboardLayout::placements();
    ASSERT_EQ(placements.size(), 37u);
    const double white = 1.0 / 22;
    EXPECT_EQ(placements[0], (A50KeyPlacement{0, 0.0, white, false}));
    // A black key is 0.62 of a white key wide and starts 0.31 before the boundary it straddles, so
    // key 1 starts at 0.69 / 22.
    EXPECT_DOUBLE_EQ(placements[1].x, (1 - 0.31) / 22);
    EXPECT_DOUBLE_EQ(placements[1].width, 0.62 / 22);
    EXPECT_TRUE(placements[1].isBlack);
    EXPECT_EQ(placements[36], (A50KeyPlacement{36, 21.0 / 22, white, false}));
    EXPECT_DOUBLE_EQ(placements[36].x + placements[36].width, 1.0);

    int whites = 0;
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const auto& p = placements[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.physicalIndex, static_cast<int>(i));
        EXPECT_EQ(p.isBlack, A50KeyMap::keys()[i].isBlack);
        // Reading entry i + 1 stays in bounds because the last key is white.
        if (p.isBlack) {
            // Centred on the left edge of the next white key.
            EXPECT_DOUBLE_EQ(p.x + p.width / 2, placements[i + 1].x);
        } else {
            EXPECT_EQ(p.x, white * whites);
            ++whites;
        }
    }
    EXPECT_EQ(whites, 22);
}

TEST(A50KeyboardLayout, PlacementExistsOnlyForPhysicalKeys) {
    EXPECT_EQ(A50KeyboardLayout::placement(0), A50KeyboardLayout::placements()[0]);
    EXPECT_EQ(A50KeyboardLayout::placement(36), A50KeyboardLayout::placements()[36]);
    // Cast to int, int64Min would become 0, a real key, so the range test has to see the full
    // 64-bit value.
    for (const std::int64_t index : {std::int64_t{-1}, std::int64_t{37}, int64Min, int64Max})
        EXPECT_EQ(A50KeyboardLayout::placement(index), std::nullopt) << index;
}

TEST(A50KeyPlacement, SortWhiteKeysFirstKeepsEachColoursOrder) {
    std::vector<A50KeyPlacement> keys = A50KeyboardLayout::placements();
    A50KeyPlacement::sortWhiteKeysFirst(keys);
    ASSERT_EQ(keys.size(), 37u);
    std::vector<int> order;
    for (const auto& key : keys)
        order.push_back(key.physicalIndex);
    const std::vector<int> expected{0,  2,  4,  5, 7, 9, 11, 12, 14, 16, 17, 19, 21, 23, 24, 26, 28, 29, 31,
                                    33, 35, 36, 1, 3, 6, 8,  10, 13, 15, 18, 20, 22, 25, 27, 30, 32, 34};
    EXPECT_EQ(order, expected);

    // Stable within a colour whatever order the list came in.
    std::vector<A50KeyPlacement> shuffled{
        {5, 0, 0, true}, {3, 0, 0, false}, {1, 0, 0, true}, {0, 0, 0, false}};
    A50KeyPlacement::sortWhiteKeysFirst(shuffled);
    std::vector<int> shuffledOrder;
    for (const auto& key : shuffled)
        shuffledOrder.push_back(key.physicalIndex);
    // 3 stays ahead of 0 and 5 ahead of 1: the sort looks at colour alone, not at the index.
    EXPECT_EQ(shuffledOrder, (std::vector<int>{3, 0, 5, 1}));
    std::vector<A50KeyPlacement> empty;
    A50KeyPlacement::sortWhiteKeysFirst(empty);
    EXPECT_TRUE(empty.empty());
}

} // namespace
} // namespace tonemoor
