// The stand-in A50 that end-to-end tests give the real program.

#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedA50.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace tonemoor {
namespace {

using Kind = SimulatedA50::Setup::Kind;

TEST(SimulatedA50, TheVariableChoosesWhatKindOfKeyboardThereIs) {
    const std::vector<std::pair<std::string, SimulatedA50::Setup>> cases{
        {"", {Kind::connected, {}}},
        {"1", {Kind::connected, {}}},
        {"connected", {Kind::connected, {}}},
        {"disconnected", {Kind::disconnected, {}}},
        {"socket:/tmp/a50.socket", {Kind::socket, "/tmp/a50.socket"}},
        {"/tmp/keys.txt", {Kind::script, "/tmp/keys.txt"}},
        {"keys.txt", {Kind::script, "keys.txt"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(SimulatedA50::parseSetup(text), expected) << text;
}

TEST(SimulatedA50, AScriptHasATimeAndHexadecimalBytesALine) {
    const auto events =
        SimulatedA50::parseScript("# a chord\n0 90 3C 64\r\n\n  15\t90 40 64  \n1000 b0 07 7f\n");
    const std::vector<ScriptedMIDIEvent> expected{
        {0, {0x90, 0x3C, 0x64}}, {15, {0x90, 0x40, 0x64}}, {1000, {0xB0, 0x07, 0x7F}}};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(SimulatedA50::parseScript(""), std::vector<ScriptedMIDIEvent>{});
}

TEST(SimulatedA50, AScriptLineThatCannotBeReadIsNamed) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"0 90 3C 64\nsoon 90 3C 64\n", "Line 2 of the simulated A50's script does not start with a time"},
        {"-5 90 3C 64\n", "Line 1 of the simulated A50's script does not start with a time"},
        {"\n\n10\n", "Line 3 of the simulated A50's script has no bytes."},
        {"10 90 3C 100\n", "has a byte that is not two hexadecimal digits: 100."},
        {"10 90 3G 64\n", "has a byte that is not two hexadecimal digits: 3G."},
    };
    for (const auto& [script, message] : cases) {
        try {
            SimulatedA50::parseScript(script);
            ADD_FAILURE() << "accepted: " << script;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
    }
}

TEST(SimulatedA50, ItsScriptReachesTheMIDIServiceAsKeysFromTheA50) {
    InMemoryPreferenceStore preferences;
    ManualClock clock;
    const auto script = std::filesystem::temp_directory_path() / "tonemoor-simulated-a50-script.txt";
    { std::ofstream(script) << "0 90 3C 64\n5 80 3C 00\n5 90 43 50\n"; }
    SimulatedA50 keyboard({Kind::script, script});
    MIDIService service(LocalSettingsStore{&preferences}, keyboard.backend(), clock);
    EXPECT_TRUE(service.isConnected());
    std::vector<std::string> heard;
    QObject::connect(&service, &MIDIService::lastNoteDescriptionChanged,
                     [&] { heard.push_back(service.lastNoteDescription()); });
    keyboard.start();
    QElapsedTimer waited;
    waited.start();
    // A release changes the keys held, not the last note.
    while ((heard.size() < 2 || service.heldPitches() != std::set<int>{67}) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::filesystem::remove(script);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard.front(), "MIDI 60 \u00B7 velocity 100");
    EXPECT_EQ(service.heldPitches(), std::set<int>{67});

    SimulatedA50 unplugged({Kind::disconnected, {}});
    MIDIService alone(LocalSettingsStore{&preferences}, unplugged.backend(), clock);
    EXPECT_FALSE(alone.isConnected());
}

// Pumps the event loop until `done` holds or a minute passes, which only a hang takes.
template <class Done> bool pumpUntil(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A test's connection to the keyboard's socket, with `lines` written to it in one write; -1
// when it could not connect or write.
int writeToSocket(const std::filesystem::path& path, const std::string& lines) {
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::write(client, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) {
        ::close(client);
        return -1;
    }
    return client;
}

// A slow start (a loaded machine, a session bus being started) must not lose the keys a test
// plays: the script counts from the moment the program listens, and a line written to the
// socket before then waits for it.
TEST(SimulatedA50, NoKeyIsPlayedToNobodyHoweverLateTheProgramListens) {
    struct Case {
        const char* name;
        Kind kind;
        int listenAfterMilliseconds;
    };
    const std::vector<Case> cases{
        {"script, listening at once", Kind::script, 0},
        {"script, listening after its last event was due", Kind::script, 200},
        {"socket, a line written before listening", Kind::socket, 200},
    };
    const auto folder = std::filesystem::temp_directory_path();
    for (const auto& [name, kind, listenAfter] : cases) {
        SCOPED_TRACE(name);
        const auto path =
            folder / (kind == Kind::script ? "tonemoor-late-a50.txt" : "tonemoor-late-a50.socket");
        if (kind == Kind::script) {
            std::ofstream(path) << "0 90 3C 64\n20 80 3C 00\n40 90 40 64\n";
        }
        InMemoryPreferenceStore preferences;
        ManualClock clock;
        SimulatedA50 keyboard({kind, path});
        MIDIService service(LocalSettingsStore{&preferences}, keyboard.backend(), clock,
                            MIDIService::Start::whenRefreshed);
        std::vector<int> heard;
        QObject::connect(&service, &MIDIService::lastInputEventChanged, [&] {
            const auto& event = service.lastInputEvent();
            if (event && event->message.kind == MIDIMessageKind::noteOn && event->message.data1)
                heard.push_back(*event->message.data1);
        });
        keyboard.start();
        int client = -1;
        if (kind == Kind::socket) {
            client = writeToSocket(path, "0 90 3C 64\n0 80 3C 00\n0 90 40 64\n");
            ASSERT_GE(client, 0);
        }
        // The program is still starting: every event comes due before anything listens.
        QElapsedTimer starting;
        starting.start();
        pumpUntil([&] { return starting.elapsed() >= listenAfter; });
        EXPECT_TRUE(heard.empty());
        service.refreshSources();
        ASSERT_TRUE(service.isConnected());
        EXPECT_TRUE(pumpUntil([&] { return heard.size() >= 2; }));
        EXPECT_EQ(heard, (std::vector<int>{60, 64}));
        if (client >= 0)
            ::close(client);
        std::filesystem::remove(path);
    }
}

// A test may write a whole take at once, each key seconds ahead: every key is played at its
// stated time, however far ahead, and carries that time, not the moment the event loop came to it.
TEST(SimulatedA50, KeysWrittenAheadOnTheSocketCarryTheirStatedTimes) {
    const auto path = std::filesystem::temp_directory_path() / "tonemoor-ahead-a50.socket";
    InMemoryPreferenceStore preferences;
    ManualClock clock;
    SimulatedA50 keyboard({Kind::socket, path});
    MIDIService service(LocalSettingsStore{&preferences}, keyboard.backend(), clock);
    ASSERT_TRUE(service.isConnected());
    std::vector<std::pair<int, HostTime>> played;
    QObject::connect(&service, &MIDIService::lastInputEventChanged, [&] {
        const auto& event = service.lastInputEvent();
        if (event && event->message.kind == MIDIMessageKind::noteOn && event->message.data1)
            played.emplace_back(*event->message.data1, event->hostTime);
    });
    keyboard.start();
    // Past two seconds ahead, where a timer left to its default type may be a twentieth out.
    const int client = writeToSocket(path, "0 90 3C 64\n2340 90 3E 64\n2715 90 40 64\n");
    ASSERT_GE(client, 0);
    EXPECT_TRUE(pumpUntil([&] { return played.size() >= 3; }));
    ::close(client);
    ASSERT_EQ(played.size(), 3u);
    const std::pair<int, double> stated[] = {{60, 0}, {62, 2340}, {64, 2715}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(stated[i].first);
        EXPECT_EQ(played[i].first, stated[i].first);
        const double after = static_cast<double>(played[i].second - played[0].second) / 1e6;
        EXPECT_NEAR(after, stated[i].second, 1.0);
    }
}

} // namespace
} // namespace tonemoor
