#pragma once

// Pictures of the main window in a named state, taken on a virtual display from a program
// that shows it (STATE WIDTHxHEIGHT RESOURCES DATA), for the screenshot tests. Each picture is
// written to the test's output folder as <state>-<W>x<H>.png, or <state>-<locale>-<W>x<H>.png
// when it is taken under a locale of its own.

#include "app/testing/ChildProcess.h"
#include "app/testing/Sandbox.h"
#include "app/testing/TestOutput.h"
#include "app/testing/VirtualDisplay.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

namespace tonemoor::testing {

inline std::filesystem::path resourcesFolder() {
    const char* source = std::getenv("TONEMOOR_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "app" / "resources";
}

// Asks a screens program to settle its windows and to write what a screen reader reaches in
// them; false when it does not answer. `reports` counts the reports asked of it so far.
inline bool requestReport(ChildProcess& process, std::size_t& reports) {
    using namespace std::chrono_literals;
    process.signal(SIGUSR1);
    return process.waitForErrorText("Accessibility report written.", 60s, ++reports);
}

// Asks a screens program for what a screen reader reaches in the state it shows, keeps that
// beside the picture, and fails on every problem found in it.
inline void checkAccessibility(ChildProcess& process, std::size_t& reports,
                               const std::filesystem::path& report, const std::filesystem::path& kept,
                               const std::string& state) {
    if (!requestReport(process, reports)) {
        ADD_FAILURE() << state << ": no accessibility report";
        return;
    }
    std::filesystem::copy_file(report, kept, std::filesystem::copy_options::overwrite_existing);
    std::ifstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("problem: "))
            ADD_FAILURE() << state << ": " << line;
}

// The name, without its extension, under which a state's picture and its accessibility report
// are kept in the test output folder.
inline std::string pictureStem(const std::string& state, QSize size, const std::string& locale = {}) {
    return state + (locale.empty() ? "" : "-" + locale) + "-" + std::to_string(size.width()) + "x" +
           std::to_string(size.height());
}

// What a screen reader reached in the state when its picture was taken, as kept beside it.
inline std::string keptAccessibilityReport(const std::string& state, QSize size,
                                           const std::string& locale = {}) {
    std::ifstream file(outputFolder() / (pictureStem(state, size, locale) + ".accessibility.txt"));
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Runs `program` in a sandbox and returns the picture of its window titled `title`. A window of
// its own that the state presents (a sheet, a prompt, a popover), titled `presented`, is drawn
// where it lies; the picture grows to hold it when it lies outside the main window. A program
// that makes its own data may ignore RESOURCES and DATA.
// How the program is ended once its picture is taken: asked to close its window, which must
// end it cleanly, or told to stop with SIGTERM.
enum class ScreenEnd { closeWindow, terminate };

inline QImage captureScreen(const VirtualDisplay& display, const char* program, const std::string& state,
                            QSize size, const std::optional<std::string>& presented = std::nullopt,
                            const std::string& locale = {}, const std::string& title = "Tonemoor",
                            ScreenEnd end = ScreenEnd::closeWindow) {
    using namespace std::chrono_literals;
    WindowWatcher watcher(display.name());
    const Sandbox sandbox;
    const std::string sizeText = std::to_string(size.width()) + "x" + std::to_string(size.height());
    const std::filesystem::path accessibilityReport = sandbox.path() / "accessibility.txt";
    std::map<std::string, std::string> environment{
        {"DISPLAY", display.name()}, {"TONEMOOR_ACCESSIBILITY_REPORT", accessibilityReport.string()}};
    if (!locale.empty()) {
        environment["LANG"] = locale;
        environment["LC_ALL"] = locale;
    }
    ChildProcess process(program,
                         {state, sizeText, resourcesFolder().string(), (sandbox.path() / "data").string()},
                         sandbox.environment(environment));
    const auto window = watcher.waitForWindow(title, 60s);
    if (!window) {
        ADD_FAILURE() << state << ": no main window appeared";
        return {};
    }
    // Before anything else reads the display's events, which would pass the other window's
    // mapping by. 0 is no window on X.
    const WindowWatcher::Window over = presented ? watcher.waitForWindow(*presented, 30s).value_or(0) : 0;
    EXPECT_EQ(over != 0, presented.has_value()) << state;
    watcher.waitForGeometry(*window, QRect(QPoint(0, 0), size), 10s);
    // Each capture follows the program's settling, so that a layout the program is still
    // carrying out, or a window it has not painted yet (which shows what lies beneath it), is
    // not taken for the state when a busy machine stalls the program between two captures.
    std::size_t reports = 0;
    const auto settle = [&process, &reports] { requestReport(process, reports); };
    QImage picture = watcher.captureSettled(*window, 60s, settle);
    if (over != 0) {
        const QImage overPicture = watcher.captureSettled(over, 60s, settle);
        const QRect main = watcher.geometry(*window);
        const QRect other = watcher.geometry(over);
        const QRect both = main.united(other);
        QImage combined(both.size(), QImage::Format_RGB32);
        combined.fill(QColor(0x40, 0x40, 0x40));
        QPainter painter(&combined);
        painter.drawImage(main.topLeft() - both.topLeft(), picture);
        painter.drawImage(other.topLeft() - both.topLeft(), overPicture);
        painter.end();
        picture = combined;
    }
    const std::string stem = pictureStem(state, size, locale);
    EXPECT_TRUE(picture.save(QString::fromStdString((outputFolder() / (stem + ".png")).string()))) << state;
    checkAccessibility(process, reports, accessibilityReport, outputFolder() / (stem + ".accessibility.txt"),
                       state);
    if (end == ScreenEnd::terminate) {
        process.signal(SIGTERM);
        EXPECT_TRUE(process.waitFor(30s).has_value()) << state << " did not stop";
    } else if (!presented) {
        // A window-modal sheet or prompt keeps the window from closing; the process is ended then.
        watcher.requestClose(*window);
        const auto result = process.waitFor(60s);
        EXPECT_TRUE(result && result->exitCode == 0) << state << (result ? result->errors : " did not quit");
    }
    return picture;
}

} // namespace tonemoor::testing
