/*
 * Checks that the keyboard's transmit channel stays within 1 to 16 on both sides of the preference
 * store: a stored value that is out of range or of another type reads as 1, and a refused write
 * leaves the earlier value in place.
 */
#include "app/platform/LocalSettingsStore.h"

#include "core/base/InMemoryPreferenceStore.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

TEST(LocalSettingsStore, ReadsOnlyChannelsOneToSixteen) {
    const std::vector<std::pair<std::optional<PreferenceValue>, int>> cases{
        {std::nullopt, 1}, // a fresh installation
        {PreferenceValue{std::int64_t{1}}, 1},
        {PreferenceValue{std::int64_t{16}}, 16},
        {PreferenceValue{std::int64_t{7}}, 7},
        {PreferenceValue{std::int64_t{0}}, 1},
        {PreferenceValue{std::int64_t{17}}, 1},
        {PreferenceValue{std::int64_t{-3}}, 1},
        {PreferenceValue{std::int64_t{4'294'967'301}}, 1}, // 5 if narrowed to 32 bits
        {PreferenceValue{std::string("5")}, 1},            // only an integer is a channel
        {PreferenceValue{true}, 1},
    };
    for (const auto& [stored, expected] : cases) {
        InMemoryPreferenceStore defaults;
        // With nothing stored the key stays unset, which is how the first case differs from one
        // that stores a bad value.
        if (stored)
            defaults.set("keyboardTransmitChannel", *stored);
        // On failure the message gives the index of the type the stored value holds, or "missing".
        EXPECT_EQ(LocalSettingsStore{&defaults}.keyboardTransmitChannel(), expected)
            << (stored ? std::to_string(stored->value.index()) : "missing");
    }
}

TEST(LocalSettingsStore, WritesOnlyChannelsOneToSixteen) {
    InMemoryPreferenceStore defaults;
    const LocalSettingsStore settings{&defaults};
    settings.setKeyboardTransmitChannel(16);
    EXPECT_EQ(settings.keyboardTransmitChannel(), 16);
    EXPECT_EQ(defaults.integer("keyboardTransmitChannel"), 16);

    // 16 was stored above and differs from the fallback 1, so a refused write that reset the
    // channel would show as well as one that stored the bad number.
    for (const int refused : {17, 0, -1, 1000})
        settings.setKeyboardTransmitChannel(refused);
    EXPECT_EQ(defaults.integer("keyboardTransmitChannel"), 16);

    settings.setKeyboardTransmitChannel(1);
    EXPECT_EQ(settings.keyboardTransmitChannel(), 1);
}

} // namespace
} // namespace tonemoor
