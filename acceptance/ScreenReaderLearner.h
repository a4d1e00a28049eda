#pragma once

// The learner's side of a test that listens through Orca: the real program on the test's own
// virtual display, session and accessibility buses, Orca beside it, real X keys, and the
// simulated A50 for the keys of the keyboard.

#include "acceptance/ScreenReader.h"
#include "app/testing/ChildProcess.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/Sandbox.h"
#include "app/testing/TestOutput.h"
#include "app/testing/VirtualDisplay.h"

#include <QGuiApplication>
#include <QLocalSocket>
#include <QStyleHints>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tonemoor::acceptance {

// Long enough only to stop a hang on a machine several times oversubscribed.
inline constexpr auto patience = std::chrono::seconds(90);

// The learner's side: the program, Orca, the keys of the computer and of the A50.
class Learner {
public:
    Learner(const testing::VirtualDisplay& display, const testing::Sandbox& sandbox, const std::string& size)
        : watcher_(display.name()), socketPath_(sandbox.path() / "a50.socket"), home_(sandbox.home()) {
        std::map<std::string, std::string> shared{{"DISPLAY", display.name()}};
        if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            shared["DBUS_SESSION_BUS_ADDRESS"] = bus;
        reader_ = std::make_unique<ScreenReader>(sandbox.path(), sandbox.environment(shared));
        std::map<std::string, std::string> program = shared;
        // The computer's sound, where the test started a sound server.
        if (const char* sound = std::getenv("PULSE_SERVER"))
            program["PULSE_SERVER"] = sound;
        program["TONEMOOR_TEST_ROOT"] = (sandbox.path() / "root").string();
        program["TONEMOOR_TEST_WINDOW"] = size;
        program["TONEMOOR_SIMULATED_A50"] = "socket:" + socketPath_.string();
        programEnvironment_ = sandbox.environment(program);
        start();
        ::setenv("DISPLAY", display.name().c_str(), 1);
        keys_ = std::make_unique<testing::DesktopInput>();
    }

    ::testing::AssertionResult ready() const {
        if (!reader_->ready())
            return ::testing::AssertionFailure() << "Orca did not start; see " << reader_->debugFile();
        if (!window_)
            return ::testing::AssertionFailure() << "the program showed no window";
        return ::testing::AssertionSuccess();
    }

    // Orca's debug file goes to the test's output folder, where a failure's reason can be read.
    // Never throws: a destructor that did would end the test program with the verdict unsaid.
    ~Learner() {
        try {
            std::error_code ignored;
            std::filesystem::copy_file(reader_->debugFile(), testing::outputFolder() / "orca-debug.out",
                                       std::filesystem::copy_options::overwrite_existing, ignored);
        } catch (const std::filesystem::filesystem_error& error) {
            std::cerr << "Orca's debug file was not kept: " << error.what() << "\n";
        }
    }

    ScreenReader& reader() { return *reader_; }

    // Waits until Orca says a line that passes `wanted` (after the lines already judged), and
    // moves on past it.
    ::testing::AssertionResult hears(const std::function<bool(const std::string&)>& wanted,
                                     const std::string& what) {
        const auto at = reader_->waitFor(wanted, heardUpTo_, patience);
        if (!at)
            return ::testing::AssertionFailure()
                   << "Orca never said \"" << what << "\"; after what was judged it said:\n"
                   << reader_->transcript(heardUpTo_);
        heardUpTo_ = *at + 1;
        return ::testing::AssertionSuccess();
    }

    std::size_t heardUpTo() const { return heardUpTo_; }

    // Strikes the key as a person who waits to hear the program does: the double-click interval
    // or longer after the stroke before, so that it is a stroke of its own, not the rest of a
    // quick gesture.
    void press(std::uint32_t key, std::uint32_t modifier = 0) {
        keys_->key(key, modifier, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        keys_->waitForServer();
    }

    // Types `text` key by key, as a person types: a few strokes a second.
    void type(const std::string& text) {
        keys_->type(text, 120);
        keys_->waitForServer();
    }

    // Quits the program with Ctrl+Q, as the learner does, and starts it again on the same data;
    // the A50 is plugged in again with it.
    ::testing::AssertionResult restart() {
        press(testing::KeySym::letter('q'), testing::KeySym::control);
        if (!program_->waitFor(patience))
            return ::testing::AssertionFailure() << "the program did not quit";
        a50_.reset();
        held_.reset();
        heardMIDI_.clear();
        start();
        if (!window_)
            return ::testing::AssertionFailure() << "the program showed no window again";
        return ::testing::AssertionSuccess();
    }

    // Makes the program's window the active one again, as a window manager does when a window
    // the program opened above it closes.
    void activateWindow() {
        if (window_)
            watcher_.bringToFront(*window_);
    }

    // Plays a key on the A50 and waits until the program has it. The key is held until the
    // next is played, and let go just before it, as a hand does: a key released at a set time
    // after its press could still be down when the learner, having heard the verdict, presses
    // it again.
    ::testing::AssertionResult play(int pitch) {
        if (!a50_) {
            a50_ = std::make_unique<QLocalSocket>();
            a50_->connectToServer(QString::fromStdString(socketPath_.string()));
            if (!a50_->waitForConnected(10000))
                return ::testing::AssertionFailure() << "no A50: " << a50_->errorString().toStdString();
        }
        char line[64];
        if (held_)
            std::snprintf(line, sizeof line, "0 80 %02X 00\n0 90 %02X 64\n", *held_, pitch);
        else
            std::snprintf(line, sizeof line, "0 90 %02X 64\n", pitch);
        held_ = pitch;
        a50_->write(line);
        if (!a50_->waitForBytesWritten(10000))
            return ::testing::AssertionFailure() << "the A50 could not send " << pitch;
        heardMIDI_[pitch] += 1;
        if (!program_->waitForErrorText("Simulated A50: the program heard MIDI " + std::to_string(pitch) + " ",
                                        patience, heardMIDI_[pitch]))
            return ::testing::AssertionFailure() << "the program never heard " << pitch;
        return ::testing::AssertionSuccess();
    }

private:
    void start() {
        // In the learner's home, as a desktop starts a program: a file panel opens there first.
        program_ = std::make_unique<testing::ChildProcess>(
            TONEMOOR_EXECUTABLE, std::vector<std::string>{}, programEnvironment_,
            testing::ChildProcess::Options{.captureOutput = true, .workingFolder = home_});
        window_ = watcher_.waitForWindow("Tonemoor", patience, program_->pid());
        if (window_)
            // As a window manager does for the window a learner opens.
            watcher_.bringToFront(*window_);
    }

    testing::WindowWatcher watcher_;
    std::filesystem::path socketPath_;
    std::filesystem::path home_;
    std::map<std::string, std::string> programEnvironment_;
    std::unique_ptr<ScreenReader> reader_;
    std::unique_ptr<testing::ChildProcess> program_;
    std::optional<testing::WindowWatcher::Window> window_;
    std::unique_ptr<testing::DesktopInput> keys_;
    std::size_t heardUpTo_ = 0;
    std::unique_ptr<QLocalSocket> a50_;
    std::map<int, std::size_t> heardMIDI_; // how often each key has been heard
    std::optional<int> held_;              // the key played last, still down
};

} // namespace tonemoor::acceptance
