#pragma once

#include "app/practice/midi/SimulatedMidiBackend.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QSocketNotifier;

namespace tonemoor {

// One event of a simulated keyboard's script: its bytes, `milliseconds` after the program's
// input port first listens to the keyboard (or, read from a socket, after the line arrives).
// The event is played and stamped at that time, however far ahead it was written.
struct ScriptedMIDIEvent {
    std::int64_t milliseconds = 0;
    std::vector<std::uint8_t> bytes;

    bool operator==(const ScriptedMIDIEvent&) const = default;
};

// A stand-in for the A50 that the real program can use in end-to-end tests and screenshots,
// chosen by TONEMOOR_SIMULATED_A50 under a test root:
//   "connected" or "1"   an A50 that is plugged in and silent;
//   "disconnected"       a MIDI system without an A50;
//   "socket:PATH"        a plugged-in A50 that plays each line a test writes to the local
//                        socket PATH;
//   anything else        the path of a script file, played from start-up.
// A script has one event a line: the time in milliseconds, then the bytes in hexadecimal
// ("250 90 3C 64"); empty lines and lines starting with "#" are passed over. Times count from
// the moment the program's input port first listens; an event due while no port listens is
// played when one does.
class SimulatedA50 final : public QObject {
    Q_OBJECT

public:
    struct Setup {
        enum class Kind { connected, disconnected, script, socket };
        Kind kind = Kind::connected;
        std::filesystem::path path;

        bool operator==(const Setup&) const = default;
    };

    // How the keyboard introduces itself to the MIDI service.
    static MidiSourceInfo keyboardSource();
    static Setup parseSetup(std::string_view text);
    // Throws std::invalid_argument naming the line of the first event that cannot be read.
    static std::vector<ScriptedMIDIEvent> parseScript(std::string_view text);

    // Throws std::runtime_error when the script cannot be read or the socket cannot listen.
    explicit SimulatedA50(const Setup& setup, QObject* parent = nullptr);
    ~SimulatedA50() override;

    MidiBackend& backend() { return backend_; }
    // Lets the script's clock start once an input port listens to the keyboard (at once when one
    // already does); events due at once are delivered on the next turn.
    void start();

private:
    // Plays the event at its time counted from `from` (host time), stamped with that time.
    void schedule(const ScriptedMIDIEvent& event, std::uint64_t from);
    void deliver(const std::vector<std::uint8_t>& bytes, std::uint64_t hostTime);
    void listened();
    void acceptConnections();
    void readLines(int connection);

    // A test's connection to the socket, and what it has written short of a line.
    struct Connection {
        QSocketNotifier* notifier = nullptr;
        std::string pending;
    };

    Setup setup_;
    SimulatedMidiBackend backend_;
    std::vector<ScriptedMIDIEvent> script_;
    bool started_ = false;
    bool scriptBegun_ = false;
    std::vector<std::vector<std::uint8_t>> waiting_;
    // The socket is a plain local socket, so the program need not load Qt's network module
    // and what it brings for a test-only feature.
    int listener_ = -1;
    QSocketNotifier* listening_ = nullptr;
    std::map<int, Connection> connections_;
};

} // namespace tonemoor
