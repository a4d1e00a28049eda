// The programme sheet and its operating report on a virtual display, in the default locale and
// in C.UTF-8; each picture is written to the test output folder.

#include "app/testing/ScreenCapture.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

QImage capture(const testing::VirtualDisplay& display, const std::string& state, QSize size,
               const std::string& locale = {}) {
    return testing::captureScreen(display, TONEMOOR_PROGRAMME_SCREENS, state, size, std::nullopt, locale);
}

TEST(ProgrammeScreens, TheSheetWithoutAndWithEvidenceAndAnOperatingReportBeforeAndAfterItsSave) {
    const testing::VirtualDisplay display("1920x1080x24");
    for (const std::string& locale : {std::string(), std::string("C.UTF-8")}) {
        SCOPED_TRACE(locale);
        for (const std::string state : {"no-evidence", "half-done", "brief-passed"}) {
            const QImage sheet = capture(display, state, QSize(760, 760), locale);
            ASSERT_FALSE(sheet.isNull()) << state;
            EXPECT_EQ(sheet.size(), QSize(760, 760));
        }
        for (const std::string state : {"task", "report"}) {
            const QImage report = capture(display, state, QSize(660, 520), locale);
            ASSERT_FALSE(report.isNull()) << state;
            EXPECT_EQ(report.size(), QSize(660, 520));
        }
    }
}

} // namespace
} // namespace tonemoor
