/*
 * Checks the conversions between the settings controls and the values they store: slider steps to
 * seconds or gain and back, the texts shown beside them, whole milliseconds, and the order of the
 * picker options. The functions are called directly, with no window or store. Exact comparison is
 * intended, since a step has to come back as itself after a round trip.
 */
#include "app/settings/SettingsValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tonemoor {
namespace {

namespace V = SettingsValues;

TEST(SettingsValues, SliderStepsGiveExactStoredValuesAndTheirTexts) {
    EXPECT_EQ(V::lookaheadFromStep(V::lookaheadMinimumStep), 2.0);
    EXPECT_EQ(V::lookaheadFromStep(V::lookaheadMaximumStep), 6.0);
    EXPECT_EQ(V::lookaheadFromStep(7), 3.5);
    EXPECT_EQ(V::stepFromLookahead(3.0), 6);
    // A stored value outside the slider's range shows at its end.
    EXPECT_EQ(V::stepFromLookahead(9.0), V::lookaheadMaximumStep);
    // NaN falls back to step 6, the step that 3.0 s gives, rather than to an end of the range.
    EXPECT_EQ(V::stepFromLookahead(std::nan("")), 6);
    for (int step = 0; step <= V::volumeSteps; ++step) {
        // One step is a twentieth: step 13 is 0.65, shown as 65%.
        EXPECT_EQ(V::volumeFromStep(step), step / 20.0);
        EXPECT_EQ(V::stepFromVolume(V::volumeFromStep(step)), step);
        EXPECT_EQ(V::volumeText(V::volumeFromStep(step)), std::to_string(step * 5) + "%");
    }

    const std::pair<double, const char*> lookaheads[] = {{2.0, "2.0 s"}, {3.0, "3.0 s"}, {6.0, "6.0 s"}, {4.5, "4.5 s"}};
    for (const auto& [seconds, text] : lookaheads)
        EXPECT_EQ(V::lookaheadText(seconds), text);

    // Halves round away from zero: 0.125 is 12.5%, shown as 13%. Huge levels are capped before
    // they become text.
    const std::pair<double, const char*> volumes[] = {
        {0.125, "13%"}, {0.005, "1%"}, {-0.005, "-1%"}, {1.0, "100%"}, {std::nan(""), "0%"}, {1e300, "1000000000%"}};
    for (const auto& [level, text] : volumes)
        EXPECT_EQ(V::volumeText(level), text) << level;
}

TEST(SettingsValues, WholeMillisecondsRoundHalvesAwayFromZeroAndRefuseAbsurdValues) {
    // 0.0625 s is exactly 62.5 ms in binary, so it tests a true half in both directions.
    const std::pair<double, std::optional<long long>> cases[] = {
        {0.0625, 63}, {-0.0625, -63}, {0.04, 40}, {0.0004, 0}, {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::nan(""), std::nullopt}, {1e30, std::nullopt}};
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(V::wholeMilliseconds(seconds), expected) << seconds;
}

TEST(SettingsValues, PickerOptionsAreInTheirShownOrder) {
    ASSERT_EQ(V::labelModeOptions().size(), 4u);
    EXPECT_STREQ(V::labelModeOptions()[0].title, "All notes");
    EXPECT_EQ(V::labelModeOptions()[3].mode, KeyboardLabelMode::off);
    EXPECT_EQ(V::labelModeIndex(KeyboardLabelMode::anchors), 2);
    EXPECT_STREQ(V::spellingOptions()[0].title, "Auto (authored, otherwise sharps)");
    EXPECT_EQ(V::spellingIndex(NoteSpellingPreference::flats), 2);
}

} // namespace
} // namespace tonemoor
