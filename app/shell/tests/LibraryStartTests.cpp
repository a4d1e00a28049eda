// The real program prepares its library under a test root: the first start installs the
// shipped course and shows the pages, the next start finds everything in place.

#include "app/testing/ChildProcess.h"
#include "app/shell/testing/RootWindowPicture.h"
#include "app/testing/Sandbox.h"
#include "app/testing/VirtualDisplay.h"
#include "core/backup/tests/CompleteBackupFixtures.h"
#include "core/content/BundledCurriculum.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Sandbox;
using testing::WindowWatcher;

// Every file's content and modification time below the root, but for the stores, which a
// start opens and writes.
std::map<std::string, std::string> libraryPicture(const fs::path& root) {
    auto items = testing::snapshot(root);
    std::erase_if(items, [](const auto& item) { return item.first.find(".store") != std::string::npos; });
    for (auto& [path, digest] : items)
        if (digest != "folder")
            digest += "@" + std::to_string(fs::last_write_time(root / path).time_since_epoch().count());
    return items;
}

// Starts the program, waits for a ready library, closes it and returns the last picture of
// its window.
QImage startUntilReady(const testing::VirtualDisplay& display, const Sandbox& sandbox, const fs::path& root) {
    WindowWatcher watcher(display.name());
    ChildProcess program(TONEMOOR_EXECUTABLE, {},
                         sandbox.environment({{"DISPLAY", display.name()},
                                              {"TONEMOOR_TEST_ROOT", root.string()},
                                              {"TONEMOOR_TEST_WINDOW", "1100x700"}}));
    const auto window = watcher.waitForWindow("Tonemoor", 60s);
    EXPECT_TRUE(window.has_value()) << "no main window appeared";
    QImage picture;
    if (window) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        do
            picture = watcher.captureSettled(*window, 10s);
        while (!testing::showsNavigationTitle(picture) && std::chrono::steady_clock::now() < deadline);
        EXPECT_TRUE(testing::showsNavigationTitle(picture)) << "the library never became ready";
        watcher.requestClose(*window);
    }
    const auto result = program.waitFor(60s);
    EXPECT_TRUE(result.has_value()) << "the program did not quit";
    if (result) {
        EXPECT_EQ(result->signal, 0) << result->errors;
        EXPECT_EQ(result->exitCode, 0) << result->errors;
    }
    return picture;
}

TEST(LibraryStart, FirstStartInstallsTheCourseAndASecondStartChangesNothing) {
    const testing::VirtualDisplay display("1920x1080x24");
    const Sandbox sandbox;
    const fs::path root = sandbox.path() / "root";

    const QImage home = startUntilReady(display, sandbox, root);
    const fs::path output = fs::path(TONEMOOR_TEST_OUTPUT_DIR) / "LibraryStart";
    fs::create_directories(output);
    EXPECT_TRUE(home.save(QString::fromStdString((output / "library-ready.png").string())));
    for (const auto& entry : BundledCurriculum::includedPacks()) {
        EXPECT_TRUE(fs::is_regular_file(root / "Packs" / entry.packID / "1.0.0" / "pack.json"))
            << entry.packID;
    }
    EXPECT_TRUE(fs::is_regular_file(root / "Packs" / "active.json"));

    const auto before = libraryPicture(root);
    startUntilReady(display, sandbox, root);
    EXPECT_EQ(libraryPicture(root), before);
}

} // namespace
} // namespace tonemoor
