/*
 * Checks `AlsaMidiBackend` against the computer it runs on. `sequencerExists` decides which of the
 * two tests runs and which is skipped. With a sequencer, a second ALSA client plays the keyboard:
 * the test waits for its announcement, finds it among the sources, connects a port and compares
 * the bytes of one sent note. Results cross from the callbacks to the test through promises, each
 * awaited for at most five seconds.
 */
#include "app/practice/midi/AlsaMidiBackend.h"
#include "app/practice/midi/MIDIService.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"

#include <alsa/asoundlib.h>

#include <gtest/gtest.h>

#include <future>
#include <utility>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;

TEST(AlsaMidiBackend, WithoutASequencerTheClientIsRefusedAndTheServiceCarriesOn) {
    if (AlsaMidiBackend::sequencerExists())
        GTEST_SKIP() << "this computer has an ALSA sequencer";
    AlsaMidiBackend backend;
    EXPECT_LT(backend.createClient("Tonemoor", [] {}), 0);
    EXPECT_TRUE(backend.sources().empty());

    InMemoryPreferenceStore defaults;
    ManualClock clock;
    const MIDIService service(LocalSettingsStore{&defaults}, backend, clock);
    EXPECT_FALSE(service.isConnected());
    EXPECT_EQ(clock.pendingCalls(), 1u); // the first retry
}

// A user-space client with one readable port, standing in for a keyboard.
class VirtualSource {
public:
    // A failure leaves `seq_` null or `port_` negative and is seen through `ok`, which has to be
    // checked before `client` or `send` is used.
    VirtualSource() {
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
            return;
        snd_seq_set_client_name(seq_, "Tonemoor Test Keys");
        // Both capabilities are needed for another client to read this port by subscribing to it.
        port_ = snd_seq_create_simple_port(seq_, "Keys", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }
    ~VirtualSource() {
        if (seq_ != nullptr)
            snd_seq_close(seq_);
    }
    bool ok() const { return seq_ != nullptr && port_ >= 0; }
    int client() const { return snd_seq_client_id(seq_); }

    // Taken by value because addressing changes the event. It goes to the port's subscribers,
    // bypassing queue and buffer, so a note sent before `connectSource` would reach nobody.
    void send(snd_seq_event_t event) {
        snd_seq_ev_set_source(&event, port_);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        snd_seq_event_output_direct(seq_, &event);
    }

private:
    snd_seq_t* seq_ = nullptr;
    int port_ = -1;
};

TEST(AlsaMidiBackend, ReadsAVirtualSourceThroughTheRealSequencer) {
    if (!AlsaMidiBackend::sequencerExists())
        GTEST_SKIP() << "no ALSA sequencer on this computer (/dev/snd/seq is absent)";
    AlsaMidiBackend backend;
    std::promise<void> announced;
    bool announcedOnce = false;
    ASSERT_EQ(backend.createClient("Tonemoor",
                                   [&] {
                                       // A promise throws when set twice, and one new client may
                                       // be announced more than once.
                                       if (!std::exchange(announcedOnce, true))
                                           announced.set_value();
                                   }),
              0);

    // Opened after the backend's client, so that its appearance is a change to be announced.
    VirtualSource keys;
    ASSERT_TRUE(keys.ok());
    ASSERT_EQ(announced.get_future().wait_for(5s), std::future_status::ready);

    const std::vector<MidiSourceInfo> sources = backend.sources();
    const auto found = std::find_if(sources.begin(), sources.end(), [&](const MidiSourceInfo& source) {
        return source.displayName == "Tonemoor Test Keys:Keys";
    });
    ASSERT_NE(found, sources.end());
    EXPECT_FALSE(found->hasDevice);
    EXPECT_EQ(found->name, "Keys");

    std::promise<std::vector<MIDITimestampedPacket>> received;
    bool receivedOnce = false; // touched by the backend's input thread only
    MidiPortRef port = 0;
    ASSERT_EQ(backend.createInputPort(
                  "A50 Input",
                  [&](std::vector<MIDITimestampedPacket> batch) {
                      if (!std::exchange(receivedOnce, true))
                          received.set_value(batch);
                  },
                  port),
              0);
    ASSERT_EQ(backend.connectSource(port, found->ref), 0);

    snd_seq_event_t note{};
    snd_seq_ev_set_noteon(&note, 0, 60, 100);
    keys.send(note);
    auto arrival = received.get_future();
    ASSERT_EQ(arrival.wait_for(5s), std::future_status::ready);
    const std::vector<MIDITimestampedPacket> batch = arrival.get();
    ASSERT_FALSE(batch.empty());
    // Note-on for channel index 0 is 0x90 + 0, followed by pitch 60 and velocity 100.
    EXPECT_EQ(batch.front().bytes, (std::vector<std::uint8_t>{0x90, 60, 100}));
    EXPECT_NE(batch.front().hostTime, 0u);

    // The port ends while the promise and flag its handler refers to still exist; declared after
    // `backend`, they would otherwise be destroyed before it.
    backend.disconnectSource(port, found->ref);
    backend.disposePort(port);
    backend.disposeClient();
}

} // namespace
} // namespace tonemoor
