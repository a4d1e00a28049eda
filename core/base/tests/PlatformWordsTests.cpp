/*
 * Runs a table of sentences through PlatformWords::otherPlatformWord and compares the word it
 * returns, or nullopt, with the one the row names.
 */
#include "core/base/PlatformWords.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

TEST(PlatformWords, FindsAnotherPlatformsWordOnlyAsAWholeWord) {
    struct Case {
        std::string_view text;
        std::optional<std::string_view> word;
    };
    // "Machine-made", "MacGuffin" and "Macro" begin with the letters of Mac but run on, so that
    // row expects nullopt. An apostrophe or a full stop does end a word: "The Mac's speakers" and
    // "on the Mac." both give "Mac".
    for (const Case& c :
         std::initializer_list<Case>{{"Mac audio could not start: busy.", "Mac"},
                                     {"Follow the example on the Mac.", "Mac"},
                                     {"Show it in Finder", "Finder"},
                                     {"Open System Settings › Sound.", "System Settings"},
                                     {"The Mac's speakers", "Mac"},
                                     {"Needs macOS 14.", "macOS"},
                                     {"Core MIDI reported an error", "Core MIDI"},
                                     {"Follow the example on the computer.", std::nullopt},
                                     {"Machine-made backing, a MacGuffin, a pathfinder, Macro", std::nullopt},
                                     {"", std::nullopt}})
        EXPECT_EQ(PlatformWords::otherPlatformWord(c.text), c.word) << c.text;
}

} // namespace
} // namespace tonemoor
