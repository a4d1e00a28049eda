#pragma once

// Starts of the real program under a test root, as the learner's desktop would start it.

#include "app/shell/testing/RootWindowPicture.h"
#include "app/testing/ChildProcess.h"
#include "app/testing/Sandbox.h"
#include "app/testing/VirtualDisplay.h"
#include "core/backup/tests/CompleteBackupFixtures.h"

#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

namespace tonemoor::testing {

// The variables of one start on `root` in the sandbox, with `extra` added or replacing them.
inline std::map<std::string, std::string> programEnvironment(const VirtualDisplay& display,
                                                             const Sandbox& sandbox,
                                                             const std::filesystem::path& root,
                                                             std::map<std::string, std::string> extra = {}) {
    extra.try_emplace("DISPLAY", display.name());
    extra.try_emplace("TONEMOOR_TEST_ROOT", root.string());
    extra.try_emplace("TONEMOOR_TEST_WINDOW", "1100x700");
    return sandbox.environment(extra);
}

// Every item below the root: a file by its content and modification time, a folder by a marker.
inline std::map<std::string, std::string> timedSnapshot(const std::filesystem::path& root) {
    auto items = snapshot(root);
    for (auto& [path, digest] : items)
        if (digest != "folder")
            digest += "@" + std::to_string(
                                std::filesystem::last_write_time(root / path).time_since_epoch().count());
    return items;
}

// Starts the program, waits for a ready library, closes it and returns the last picture of
// its window.
inline QImage startUntilReady(const VirtualDisplay& display, const Sandbox& sandbox,
                              const std::filesystem::path& root,
                              const std::map<std::string, std::string>& extra = {}) {
    using namespace std::chrono_literals;
    WindowWatcher watcher(display.name());
    ChildProcess program(TONEMOOR_EXECUTABLE, {}, programEnvironment(display, sandbox, root, extra));
    const auto window = watcher.waitForWindow("Tonemoor", 60s);
    EXPECT_TRUE(window.has_value()) << "no main window appeared: " << program.errorsSoFar();
    QImage picture;
    if (window) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        do
            picture = watcher.captureSettled(*window, 10s);
        while (!showsNavigationTitle(picture) && std::chrono::steady_clock::now() < deadline);
        EXPECT_TRUE(showsNavigationTitle(picture)) << "the library never became ready";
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

} // namespace tonemoor::testing
