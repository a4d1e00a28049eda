// Tonemoor installed to a prefix, as a distribution's package or a learner's `cmake --install`
// would put it, and started from there.

#include "app/shell/testing/RootWindowPicture.h"
#include "app/testing/ChildProcess.h"
#include "app/testing/Sandbox.h"
#include "app/testing/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Sandbox;

// The base name shared by the desktop entry, the metainfo file and the icons. The file checks and
// both validators build their paths from it, so it has to match the names that the install rules
// give those files.
const std::string appID = "local.tonemoor.Tonemoor";

// Runs a tool to its end. A non-zero exit code is returned rather than thrown, so each caller
// checks it and can print the tool's output. Only a tool still running after two minutes throws,
// which fails the test, as there is then no result to return.
testing::ProcessResult run(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment) {
    ChildProcess process(program, arguments, environment);
    const auto result = process.waitFor(120s);
    if (!result)
        throw std::runtime_error(program + " did not finish");
    return *result;
}

TEST(ApplicationInstall, AnInstalledTonemoorIsADesktopApplicationThatStartsFromItsPrefix) {
    const Sandbox sandbox;
    // Once to a prefix of its own, once staged under DESTDIR for a package.
    const fs::path prefix = sandbox.path() / "prefix";
    const fs::path stage = sandbox.path() / "stage";
    const auto installed = run(TONEMOOR_CMAKE_COMMAND, {"--install", TONEMOOR_BUILD_DIR, "--prefix", prefix.string()},
                               sandbox.environment());
    ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errors;
    // A copy, so that DESTDIR reaches the second install only and the first keeps writing straight
    // to its own prefix.
    auto staging = sandbox.environment();
    staging["DESTDIR"] = stage.string();
    // CMake puts DESTDIR in front of the prefix: /opt/tonemoor lands in stage/opt/tonemoor, and
    // the computer's real /opt is left alone.
    const auto staged = run(TONEMOOR_CMAKE_COMMAND, {"--install", TONEMOOR_BUILD_DIR, "--prefix", "/opt/tonemoor"},
                            staging);
    ASSERT_EQ(staged.exitCode, 0) << staged.output << staged.errors;

    for (const fs::path& root : {prefix, stage / "opt" / "tonemoor"}) {
        SCOPED_TRACE(root.string());
        // Expectations rather than assertions, so one run names every file missing from either
        // tree.
        for (const fs::path& file : {fs::path("bin/tonemoor"), fs::path("share/tonemoor/Library/catalogue.json"),
                                     fs::path("share/applications") / (appID + ".desktop"),
                                     fs::path("share/metainfo") / (appID + ".metainfo.xml"),
                                     fs::path("share/icons/hicolor/scalable/apps") / (appID + ".svg"),
                                     fs::path("share/icons/hicolor/48x48/apps") / (appID + ".png"),
                                     fs::path("share/icons/hicolor/256x256/apps") / (appID + ".png")})
            EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
        EXPECT_TRUE(fs::is_directory(root / "share/tonemoor/Packs"));
    }

    // What the desktop's tools check before they list the application.
    const auto entry = run("/usr/bin/desktop-file-validate",
                           {(prefix / "share/applications" / (appID + ".desktop")).string()}, sandbox.environment());
    EXPECT_EQ(entry.exitCode, 0) << entry.output << entry.errors;
    // Without --no-net the validator would also try the links in the metadata, and the result
    // would depend on the network.
    const auto metadata = run("/usr/bin/appstreamcli",
                              {"validate", "--no-net", (prefix / "share/metainfo" / (appID + ".metainfo.xml")).string()},
                              sandbox.environment());
    EXPECT_EQ(metadata.exitCode, 0) << metadata.output << metadata.errors;

    // The staged program finds the course beside itself, not in the build tree.
    const testing::VirtualDisplay display("1280x800x24");
    // The display is declared before the watcher and the program, so it is destroyed after both.
    testing::WindowWatcher watcher(display.name());
    ChildProcess program((stage / "opt/tonemoor/bin/tonemoor").string(), {},
                         sandbox.environment({{"DISPLAY", display.name()},
                                              {"TONEMOOR_TEST_ROOT", (sandbox.path() / "root").string()},
                                              {"TONEMOOR_TEST_WINDOW", "1100x700"}}));
    const auto window = watcher.waitForWindow("Tonemoor", 60s);
    ASSERT_TRUE(window.has_value()) << "no main window appeared";
    QImage screenshot = watcher.captureSettled(*window, 30s);
    // The window can appear before the course is ready, so pictures are taken until the navigation
    // title shows. The deadline is looked at only between captures, and a null picture ends the
    // loop at once.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!screenshot.isNull() && !testing::showsNavigationTitle(screenshot) &&
           std::chrono::steady_clock::now() < deadline)
        screenshot = watcher.captureSettled(*window, 30s);
    // Not an assertion: the window must still be closed below, and the exit code checked, when the
    // title never showed.
    EXPECT_TRUE(testing::showsNavigationTitle(screenshot)) << "the installed course never became ready";
    EXPECT_TRUE(fs::is_directory(sandbox.path() / "root" / "Packs")) << "no pack was installed from the prefix";
    // The close request comes before the wait because the program runs until its window is closed.
    watcher.requestClose(*window);
    const auto result = program.waitFor(60s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0) << result->errors;
}

} // namespace
} // namespace tonemoor
