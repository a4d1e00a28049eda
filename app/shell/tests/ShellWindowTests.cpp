/*
 * Checks where a test window is placed, and builds the application inside the test process to read
 * its main window without starting the program. Each application test makes a profile in a
 * temporary folder, wraps the application with a silent output, then finds widgets by object name
 * and compares their texts and sizes. The profile and the preference store are declared before the
 * application, so they outlive it.
 */
#include "app/practice/engine/OfflineOutput.h"
#include "app/platform/AcceptanceWindowSizer.h"
#include "app/shell/TonemoorApp.h"
#include "app/shell/root/RootWindow.h"

#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/tests/TemporaryFolder.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using testing::TemporaryFolder;

// The test root and the support root are the same folder. Passing no window size leaves the main
// window at its own 1280 by 860.
RuntimeProfile isolatedProfile(const std::filesystem::path& root, std::optional<WindowSize> window) {
    RuntimeProfile profile;
    profile.testRoot = root;
    profile.supportRoot = root;
    profile.defaultStoreFolder = root / "default-store";
    profile.testWindowSize = window;
    return profile;
}

// The search goes through all descendants, so a page not yet made adds nothing, and no match gives
// an empty list.
QStringList labelTexts(const QWidget& window, const QString& objectName) {
    QStringList texts;
    for (const auto* label : window.findChildren<QLabel*>(objectName))
        texts << label->text();
    return texts;
}

// What the closed-store banners say.
QStringList storeIssueTexts(const QWidget& window) {
    QStringList texts;
    // Read from the accessible description, so the check covers what a screen reader is given.
    for (const auto* banner : window.findChildren<QWidget*>("store-issue"))
        texts << banner->accessibleDescription();
    return texts;
}

// The application without sound: its coordinator plays into an offline output.
struct QuietApp {
    // With no opener passed, both stores count as unavailable and the window shows a banner for
    // each.
    QuietApp(const RuntimeProfile& profile, PreferenceStore& defaults, LocalStoreOpener* stores = nullptr)
        : app(profile, defaults, stores) {
        // Set during construction, before a test can ask for the main window.
        app.setAudioOutput(std::make_unique<OfflineOutput>());
    }
    TonemoorApp app;
};

TEST(AcceptanceWindowSizer, CentresInTheVisibleAreaAndPinsWhatDoesNotFit) {
    struct Case {
        std::string name;
        QRect current;
        WindowSize requested;
        std::optional<QRect> visibleArea;
        QRect expected;
    };
    // Centring adds half the spare space to the area's origin. Below the panel, x is (1920 - 1280)
    // / 2 = 320 and y is 32 + (1048 - 860) / 2 = 126; on the second screen, x is 1920 + (1280 -
    // 760) / 2 = 2180. A side that does not fit starts at the area's edge and keeps its requested
    // length, each axis on its own. Without a screen, the current corner stays and only the size
    // changes.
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
    QuietApp quiet(profile, defaults);
    TonemoorApp& app = quiet.app;

    MainWindow& window = app.mainWindow();
    // Compares addresses: a second call must hand back the same window, not an equal one.
    EXPECT_EQ(&app.mainWindow(), &window);
    // The Practice tab that tells of the stores; its page is otherwise made when first shown.
    (void)window.rootWindow()->detailColumn()->page(Destination::learn);
    EXPECT_EQ(window.objectName(), "main");
    EXPECT_EQ(window.windowTitle(), "Tonemoor");
    EXPECT_EQ(window.size(), QSize(1280, 860));
    EXPECT_EQ(window.minimumSizeHint(), QSize(760, 468));
    EXPECT_EQ(labelTexts(window, "test-profile-banner-text"),
              QStringList{"Isolated test profile · Owner library is separate"});
    // Compares whole lists, so an extra, missing or reordered banner fails too.
    EXPECT_EQ(storeIssueTexts(window),
              (QStringList{"Local diagnostic history is unavailable on this computer.",
                           "Scored learning history is unavailable on this computer."}));

    // The normal profile has no banner; stores that opened have nothing to say.
    struct OpenStores : LocalStoreOpener {
        // Returning without an exception is enough to count as opened; no store file is needed.
        void openAttemptStore(const std::filesystem::path&) override {}
        void openLearningStore(const std::filesystem::path&) override {}
    } stores;
    RuntimeProfile normal = profile;
    // Only the test root goes; the support and store folders still point into the temporary
    // folder.
    normal.testRoot.reset();
    QuietApp normalApp(normal, defaults, &stores);
    (void)normalApp.app.mainWindow().rootWindow()->detailColumn()->page(Destination::learn);
    EXPECT_EQ(normalApp.app.mainWindow().rootWindow()->testProfileBanner(), nullptr);
    EXPECT_TRUE(labelTexts(normalApp.app.mainWindow(), "test-profile-banner-text").isEmpty());
    EXPECT_TRUE(storeIssueTexts(normalApp.app.mainWindow()).isEmpty());
}

TEST(TonemoorApp, TestWindowSizeHoldsFromTheFirstShowAndAfterItsLaterTurn) {
    TemporaryFolder folder;
    InMemoryPreferenceStore defaults;
    for (const auto& requested :
         {std::optional<WindowSize>{}, std::optional<WindowSize>{WindowSize{1000, 600}}}) {
        const RuntimeProfile profile = isolatedProfile(folder.path(), requested);
        QuietApp quiet(profile, defaults);
        TonemoorApp& app = quiet.app;
        app.showMainWindow();
        const QSize expected = requested ? QSize(1000, 600) : QSize(1280, 860);
        EXPECT_EQ(app.mainWindow().size(), expected);
        // Runs the work queued by the first show, which could still resize the window.
        QApplication::processEvents();
        EXPECT_EQ(app.mainWindow().size(), expected);
    }
}

TEST(TonemoorApp, AppearanceModeIsKeptButNeverChangesTheLook) {
    TemporaryFolder folder;
    const RuntimeProfile profile = isolatedProfile(folder.path(), std::nullopt);
    InMemoryPreferenceStore defaults;
    QuietApp quiet(profile, defaults);
    TonemoorApp& app = quiet.app;
    EXPECT_EQ(app.appearanceMode(), "system");
    // Taken while the mode is still the default, so the window exists before the preference
    // changes.
    const QColor before = app.mainWindow().palette().color(QPalette::Window);
    // Written straight to the preference store; the application must read the new value on its
    // next call.
    defaults.setText("appearanceMode", "dark");
    EXPECT_EQ(app.appearanceMode(), "dark");
    EXPECT_EQ(app.mainWindow().palette().color(QPalette::Window), before);
}

} // namespace
} // namespace tonemoor
