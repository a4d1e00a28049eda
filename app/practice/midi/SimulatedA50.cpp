#include "app/practice/midi/SimulatedA50.h"

#include "app/platform/MidiLog.h"
#include "app/platform/Tasks.h"
#include "core/base/Files.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <utility>

namespace tonemoor {

namespace {

constexpr MidiSourceRef keyboardRef = 1;
// A script is a short test fixture; anything larger is a mistake, not a performance.
constexpr std::uintmax_t scriptLimit = 4 * 1024 * 1024;

std::uint64_t hostNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL +
           static_cast<std::uint64_t>(now.tv_nsec);
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
            ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r')
            ++at;
        if (at > start)
            found.push_back(line.substr(start, at - start));
    }
    return found;
}

// One line of a script, or none for a line with nothing to play.
std::optional<ScriptedMIDIEvent> parseLine(std::string_view line, std::size_t number) {
    const auto parts = words(line);
    if (parts.empty() || parts.front().starts_with('#'))
        return std::nullopt;
    const auto fail = [number](const std::string& why) {
        return std::invalid_argument("Line " + std::to_string(number) + " of the simulated A50's script " +
                                     why);
    };
    ScriptedMIDIEvent event;
    const auto time = parts.front();
    if (const auto [end, error] = std::from_chars(time.data(), time.data() + time.size(), event.milliseconds);
        error != std::errc() || end != time.data() + time.size() || event.milliseconds < 0)
        throw fail("does not start with a time in milliseconds.");
    if (parts.size() == 1)
        throw fail("has no bytes.");
    for (std::size_t index = 1; index < parts.size(); ++index) {
        unsigned value = 0;
        const auto text = parts[index];
        if (const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
            error != std::errc() || end != text.data() + text.size() || value > 0xFF || text.size() > 2)
            throw fail("has a byte that is not two hexadecimal digits: " + std::string(text) + ".");
        event.bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return event;
}

} // namespace

MidiSourceInfo SimulatedA50::keyboardSource() {
    return MidiSourceInfo{keyboardRef, "PSS-A50 MIDI 1",     "PSS-A50 MIDI 1",
                          true,        "Yamaha Corporation", std::nullopt};
}

SimulatedA50::Setup SimulatedA50::parseSetup(std::string_view text) {
    if (text.empty() || text == "1" || text == "connected")
        return Setup{Setup::Kind::connected, {}};
    if (text == "disconnected")
        return Setup{Setup::Kind::disconnected, {}};
    if (text.starts_with("socket:"))
        return Setup{Setup::Kind::socket, std::filesystem::path(std::string(text.substr(7)))};
    return Setup{Setup::Kind::script, std::filesystem::path(std::string(text))};
}

std::vector<ScriptedMIDIEvent> SimulatedA50::parseScript(std::string_view text) {
    std::vector<ScriptedMIDIEvent> events;
    std::size_t number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (auto event = parseLine(line, ++number))
            events.push_back(std::move(*event));
    }
    return events;
}

SimulatedA50::SimulatedA50(const Setup& setup, QObject* parent) : QObject(parent), setup_(setup) {
    if (setup_.kind != Setup::Kind::disconnected)
        backend_.setSources({keyboardSource()});
    // Queued, so the keys never reach the MIDI service in the middle of its own connecting.
    backend_.setConnectionHandler([this](MidiSourceRef source) {
        if (source == keyboardRef)
            Tasks::post(this, [this] { listened(); });
    });
    if (setup_.kind == Setup::Kind::script) {
        const auto bytes = Files::readCapped(setup_.path, scriptLimit);
        script_ = parseScript(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    if (setup_.kind == Setup::Kind::socket) {
        const std::string path = setup_.path.string();
        const auto failure = [&](const std::string& why) {
            return std::runtime_error("The simulated A50 could not listen on " + path + ": " + why);
        };
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.empty() || path.size() >= sizeof address.sun_path)
            throw failure("the path is empty or too long for a local socket");
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // A socket left by an earlier run goes; anything else at the path stays, and the
        // listen fails on it.
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
            ::unlink(path.c_str());
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0) {
            const int code = errno;
            if (listener_ >= 0)
                ::close(listener_);
            listener_ = -1;
            throw failure(std::strerror(code));
        }
        listening_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
        connect(listening_, &QSocketNotifier::activated, this, &SimulatedA50::acceptConnections);
    }
}

SimulatedA50::~SimulatedA50() {
    backend_.setConnectionHandler({});
    for (auto& [connection, state] : connections_) {
        delete state.notifier;
        ::close(connection);
    }
    delete listening_;
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(setup_.path.c_str());
    }
}

void SimulatedA50::start() {
    started_ = true;
    if (backend_.isListenedTo(keyboardRef))
        listened();
}

void SimulatedA50::listened() {
    // The script's times count from the moment the program first listens, however long its
    // start took, so that no scripted key is played to nobody.
    if (started_ && !scriptBegun_) {
        scriptBegun_ = true;
        const std::uint64_t begun = hostNow();
        for (const auto& event : script_)
            schedule(event, begun);
    }
    auto waiting = std::exchange(waiting_, {});
    const std::uint64_t now = hostNow();
    for (const auto& bytes : waiting)
        deliver(bytes, now);
}

void SimulatedA50::schedule(const ScriptedMIDIEvent& event, std::uint64_t from) {
    const std::uint64_t due = from + static_cast<std::uint64_t>(event.milliseconds) * 1'000'000ULL;
    const std::uint64_t now = hostNow();
    // A precise timer, rounded up: a coarse one may fire a twentieth of its wait early or late,
    // over a second for a key written 25 s ahead. The key is stamped with its stated time,
    // however late the event loop comes to it, as the keyboard's own stamp would be.
    const auto wait = std::chrono::milliseconds(due > now ? (due - now + 999'999) / 1'000'000 : 0);
    QTimer::singleShot(wait, Qt::PreciseTimer, this,
                       [this, bytes = event.bytes, due] { deliver(bytes, std::min(due, hostNow())); });
}

void SimulatedA50::deliver(const std::vector<std::uint8_t>& bytes, std::uint64_t hostTime) {
    // An event due while no port listens (a socket line before the program opened MIDI, or
    // during a reconnection) waits for the next port rather than being lost.
    if (!backend_.deliver(keyboardRef, {MIDITimestampedPacket{hostTime, bytes}}))
        waiting_.push_back(bytes);
}

void SimulatedA50::acceptConnections() {
    for (;;) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0)
            return;
        auto* notifier = new QSocketNotifier(connection, QSocketNotifier::Read, this);
        connections_[connection].notifier = notifier;
        connect(notifier, &QSocketNotifier::activated, this, [this, connection] { readLines(connection); });
    }
}

void SimulatedA50::readLines(int connection) {
    const auto found = connections_.find(connection);
    if (found == connections_.end())
        return;
    std::string& pending = found->second.pending;
    // A line's time counts from its arrival, whichever read brings the rest of its lines.
    const std::uint64_t arrived = hostNow();
    char buffer[4096];
    bool ended = false;
    for (;;) {
        const ssize_t got = ::read(connection, buffer, sizeof buffer);
        if (got > 0) {
            pending.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        ended = got == 0 || errno != EAGAIN;
        break;
    }
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        const std::string line = pending.substr(0, end + 1);
        pending.erase(0, end + 1);
        try {
            for (const auto& event : parseScript(line))
                schedule(event, arrived);
        } catch (const std::invalid_argument& error) {
            qCWarning(midiLog, "%s", error.what());
        }
    }
    if (ended) {
        // Disabled before the descriptor closes: a notifier still watching a closed descriptor
        // makes the event loop warn about it.
        found->second.notifier->setEnabled(false);
        found->second.notifier->deleteLater();
        ::close(connection);
        connections_.erase(found);
    }
}

} // namespace tonemoor
