#include "app/shell/AcceptanceWindowSizer.h"
#include "app/shell/TonemoorApp.h"

#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/tests/TemporaryFolder.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using testing::TemporaryFolder;

RuntimeProfile isolatedProfile(const std::filesystem::path& root, std::optional<WindowSize> window) {
    RuntimeProfile profile;
    profile.testRoot = root;
    profile.supportRoot = root;
    profile.defaultStoreFolder = root / "default-store";
    profile.testWindowSize = window;
    return profile;
}

QStringList labelTexts(const QWidget& window, const QString& objectName) {
    QStringList texts;
    for (const auto* label : window.findChildren<QLabel*>(objectName))
        texts << label->text();
    return texts;
}

TEST(AcceptanceWindowSizer, CentresInTheVisibleAreaAndPinsWhatDoesNotFit) {
    struct Case {
        std::string name;
        QRect current;
        WindowSize requested;
        std::optional<QRect> visibleArea;
        QRect expected;
    };
    const std::vector<Case> cases{
        {"centred", {0, 0, 1280, 860}, {1100, 700}, QRect(0, 0, 1920, 1080), {410, 190, 1100, 700}},
        {"below a top panel",
         {0, 0, 1280, 860},
         {1280, 860},
         QRect(0, 32, 1920, 1048),
         {320, 126, 1280, 860}},
        {"on a second screen",
         {0, 0, 1280, 860},
         {760, 520},
         QRect(1920, 0, 1280, 1024),
         {2180, 252, 760, 520}},
        {"larger than the area",
         {50, 60, 1280, 860},
         {1800, 1200},
         QRect(0, 0, 1600, 900),
         {0, 0, 1800, 1200}},
        {"wider only", {50, 60, 1280, 860}, {1800, 520}, QRect(0, 0, 1600, 900), {0, 190, 1800, 520}},
        {"no screen", {50, 60, 1280, 860}, {1000, 600}, std::nullopt, {50, 60, 1000, 600}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(AcceptanceWindowSizer::placement(test.current, test.requested, test.visibleArea),
                  test.expected)
            << test.name;
}

TEST(TonemoorApp, MainWindowIsTheOneWindowWithItsTitleSizesAndStoreTexts) {
    TemporaryFolder folder;
    const RuntimeProfile profile = isolatedProfile(folder.path(), std::nullopt);
    InMemoryPreferenceStore defaults;
    TonemoorApp app(profile, defaults, nullptr);

    MainWindow& window = app.mainWindow();
    EXPECT_EQ(&app.mainWindow(), &window);
    EXPECT_EQ(window.objectName(), "main");
    EXPECT_EQ(window.windowTitle(), "Tonemoor");
    EXPECT_EQ(window.size(), QSize(1280, 860));
    EXPECT_EQ(window.minimumSizeHint(), QSize(760, 468));
    EXPECT_EQ(labelTexts(window, "test-profile-banner"),
              QStringList{"Isolated test profile · Owner library is separate"});
    EXPECT_EQ(labelTexts(window, "store-issue"),
              (QStringList{"Local diagnostic history is unavailable on this computer.",
                           "Scored learning history is unavailable on this computer."}));

    RuntimeProfile normal = profile;
    normal.testRoot.reset();
    EXPECT_TRUE(labelTexts(MainWindow(normal.isIsolated(), {}), "test-profile-banner").isEmpty());
    EXPECT_TRUE(labelTexts(MainWindow(false, {}), "store-issue").isEmpty());
}

TEST(TonemoorApp, TestWindowSizeFollowsTheFirstShowOnALaterTurn) {
    TemporaryFolder folder;
    InMemoryPreferenceStore defaults;
    for (const auto& requested :
         {std::optional<WindowSize>{}, std::optional<WindowSize>{WindowSize{1000, 600}}}) {
        const RuntimeProfile profile = isolatedProfile(folder.path(), requested);
        TonemoorApp app(profile, defaults, nullptr);
        app.showMainWindow();
        EXPECT_EQ(app.mainWindow().size(), QSize(1280, 860)); // the sizing has not run yet
        QApplication::processEvents();
        EXPECT_EQ(app.mainWindow().size(), requested ? QSize(1000, 600) : QSize(1280, 860));
    }
}

TEST(TonemoorApp, AppearanceModeIsKeptButNeverChangesTheLook) {
    TemporaryFolder folder;
    const RuntimeProfile profile = isolatedProfile(folder.path(), std::nullopt);
    InMemoryPreferenceStore defaults;
    TonemoorApp app(profile, defaults, nullptr);
    EXPECT_EQ(app.appearanceMode(), "system");
    const QColor before = app.mainWindow().palette().color(QPalette::Window);
    defaults.setText("appearanceMode", "dark");
    EXPECT_EQ(app.appearanceMode(), "dark");
    EXPECT_EQ(app.mainWindow().palette().color(QPalette::Window), before);
}

} // namespace
} // namespace tonemoor
