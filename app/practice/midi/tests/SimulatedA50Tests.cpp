// The stand-in A50 that end-to-end tests give the real program.

#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedA50.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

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
    const auto events = SimulatedA50::parseScript("# a chord\n0 90 3C 64\r\n\n  15\t90 40 64  \n1000 b0 07 7f\n");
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
    QObject::connect(&service, &MIDIService::lastNoteDescriptionChanged, [&] {
        heard.push_back(service.lastNoteDescription());
    });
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

} // namespace
} // namespace tonemoor
