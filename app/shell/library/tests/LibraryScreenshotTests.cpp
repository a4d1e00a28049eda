// The content library sheet and the backup panel, looked at on a virtual display: each
// state's picture is written to the test output folder.

#include "app/testing/ScreenCapture.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

QImage capture(const testing::VirtualDisplay& display, const std::string& state,
               const std::string& locale = {}, QSize size = QSize(1280, 860)) {
    const std::optional<std::string> presented =
        state.starts_with("sheet") ? std::optional<std::string>("Content library") : std::nullopt;
    return testing::captureScreen(display, TONEMOOR_ROOT_SCREENS, state, size, presented, locale);
}

TEST(LibraryScreens, TheSheetThePanelTheReviewAndARestore) {
    const testing::VirtualDisplay display("1920x1080x24");
    for (const std::string state : {"sheet-preview", "backup", "backup-review", "backup-restoring"})
        EXPECT_FALSE(capture(display, state).isNull()) << state;
    for (const std::string state : {"sheet-preview", "backup-review"})
        EXPECT_FALSE(capture(display, state, "C.UTF-8").isNull()) << state;
}

TEST(LibraryScreens, TheEngineeringSectionInItsThreeStatesAtBothSizes) {
    const testing::VirtualDisplay display("1920x1080x24");
    // Each picture shows its state in the opened group: what a screen reader reaches there.
    const std::pair<std::string, std::string> states[] = {
        {"sheet-engineering-loading", "Loading example\u2026"},
        {"sheet-engineering-unavailable", "Content preview unavailable"},
        {"sheet-engineering", "Press Start to begin."},
    };
    for (const auto& [state, shown] : states)
        for (const QSize size : {QSize(1280, 860), QSize(760, 520)})
            for (const std::string locale : {"", "C.UTF-8"}) {
                SCOPED_TRACE(state + " " + std::to_string(size.width()) + " " + locale);
                EXPECT_FALSE(capture(display, state, locale, size).isNull());
                EXPECT_NE(testing::keptAccessibilityReport(state, size, locale).find(shown),
                          std::string::npos)
                    << "the picture does not show \"" << shown << "\"";
            }
}

} // namespace
} // namespace tonemoor
