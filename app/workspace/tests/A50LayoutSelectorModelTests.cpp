/*
 * Checks the octave choices from -4 to +4, the transpose choices from -12 to +12, and the
 * functions that turn one choice into a new mapping.
 */
#include "app/workspace/A50LayoutSelectorModel.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace A50LayoutSelectorModel;

TEST(A50LayoutSelector, ItemsAreLabelledAsTheA50DisplayShowsThem) {
    ASSERT_EQ(octaveItems().size(), 9u);
    ASSERT_EQ(transposeItems().size(), 25u);
    EXPECT_EQ(octaveItems().front(), (Item{-4, "-4"}));
    EXPECT_EQ(octaveItems()[4], (Item{0, "0"}));
    EXPECT_EQ(octaveItems().back(), (Item{4, "+4"}));
    EXPECT_EQ(transposeItems().front(), (Item{-12, "-12"}));
    // The index is the value plus 12, so -3 sits at 9. Zero has two digits here, unlike the
    // octave's.
    EXPECT_EQ(transposeItems()[12], (Item{0, "00"}));
    EXPECT_EQ(transposeItems()[9], (Item{-3, "-3"}));
    EXPECT_EQ(transposeItems().back(), (Item{12, "+12"}));
}

TEST(A50LayoutSelector, EachPickerReplacesTheWholeMappingKeepingTheOtherValue) {
    const A50PanelMapping shown{2, -3};
    EXPECT_EQ(octaveLabel(shown.octaveShift), "+2");
    EXPECT_EQ(transposeLabel(shown.transposeSemitones), "-3");
    EXPECT_EQ(choosingTranspose(shown, 0), (A50PanelMapping{2, 0}));
    EXPECT_EQ(choosingOctave(shown, -4), (A50PanelMapping{-4, -3}));
    // Nothing outside the instrument's range gets in.
    EXPECT_EQ(choosingOctave(shown, 5), shown);
    // One step below the lowest choice: the mapping comes back unchanged.
    EXPECT_EQ(choosingTranspose(shown, -13), shown);
}

} // namespace
} // namespace tonemoor
