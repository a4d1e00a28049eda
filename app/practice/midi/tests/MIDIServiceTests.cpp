/*
 * Drives `MIDIService` through a simulated backend and a manual clock, so that plugging, refusals,
 * retries and elapsed time happen exactly when a test says. A batch passes from `backend.deliver`
 * to the service's input thread, which queues a call for the GUI thread, here the test's own.
 * Nothing is applied until those posted calls are run, and several tests stop between the two
 * stages to change the connection or channel. Sources and settings are normally scripted before
 * `start`, because building the service already looks for a keyboard.
 */
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"

#include <QCoreApplication>
#include <QEvent>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;

// The "MIDI" log lines written while it exists, as "level: text".
class MidiLogCapture {
public:
    MidiLogCapture() {
        // The list outlives each capture, so lines from an earlier test have to be dropped first.
        lines().clear();
        previous_ = qInstallMessageHandler(&record);
    }
    ~MidiLogCapture() { qInstallMessageHandler(previous_); }
    // Qt's message handler is a plain function pointer and cannot carry an object, so the captured
    // lines live in static storage.
    static std::vector<std::string>& lines() {
        static std::vector<std::string> captured;
        return captured;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        // The null check comes first because a `string_view` must not be built from a null
        // pointer.
        if (context.category == nullptr || std::string_view(context.category) != "MIDI")
            return;
        const char* level = type == QtCriticalMsg ? "error" : type == QtInfoMsg ? "info" : "other";
        lines().push_back(std::string(level) + ": " + message.toStdString());
    }
    QtMessageHandler previous_;
};

// Counts the queued calls that reach an object: each is one wake-up of the GUI thread for it.
class WakeUpCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        // Qt delivers a queued call as a `MetaCall` event, so counting these counts queued calls
        // rather than the input events they carry.
        if (event->type() == QEvent::MetaCall)
            ++count;
        // False lets the event go on to the service; true would swallow the call being counted.
        return false;
    }
};

// The last two fields are the maker of the device and the maker given by the source itself. With a
// device present the first of them decides, so the second can stay empty.
MidiSourceInfo keyboard(MidiSourceRef ref, std::string name = "PSS-A50:PSS-A50 MIDI 1") {
    return MidiSourceInfo{ref, name, "PSS-A50 MIDI 1", true, "Yamaha Corporation", std::nullopt};
}

// Has a device by a different maker, so discovery must pass over it even when it is listed first.
MidiSourceInfo otherDevice(MidiSourceRef ref) {
    return MidiSourceInfo{ref, "Synth:Out", "Out", true, "Another Maker", std::nullopt};
}

MIDITimestampedPacket packet(std::uint64_t hostTime, std::vector<std::uint8_t> bytes) {
    return MIDITimestampedPacket{hostTime, std::move(bytes)};
}

class MIDIServiceTest : public ::testing::Test {
protected:
    // Built on request rather than with the fixture, so a test can first script sources, statuses
    // and the stored channel.
    void start() { service = std::make_unique<MIDIService>(settings, backend, clock); }

    // Lets the input thread finish what it was given, then runs the calls it queued.
    void settle() {
        // The wait must come first: running posted events earlier would miss calls that the input
        // thread has yet to queue.
        service->runOnInputThread([] {}).wait();
        QCoreApplication::sendPostedEvents();
    }

    // For tests that want the batch fully applied; those that need it left in the queue call
    // `backend.deliver` themselves. A failed assertion leaves this helper but not the test that
    // called it.
    void deliver(MidiSourceRef source, std::vector<MIDITimestampedPacket> batch) {
        ASSERT_TRUE(backend.deliver(source, std::move(batch)));
        settle();
    }

    // The system announces the change on a thread of its own.
    void announce() {
        // Joining guarantees that the announcement has been made before the calls it queued are
        // run.
        std::thread([this] { backend.notify(); }).join();
        QCoreApplication::sendPostedEvents();
    }

    void unplugAll() {
        backend.setSources({});
        announce();
    }

    // Replaces the whole list, so sources that stay plugged in must be passed again, in the order
    // discovery should see them.
    void plugIn(std::vector<MidiSourceInfo> sources) {
        backend.setSources(std::move(sources));
        announce();
    }

    std::vector<std::string>& log() { return MidiLogCapture::lines(); }

    // Declared first and so destroyed last, which keeps the capture in place while the service
    // shuts down.
    MidiLogCapture capture;
    InMemoryPreferenceStore defaults;
    LocalSettingsStore settings{&defaults};
    SimulatedMidiBackend backend;
    ManualClock clock;
    // Declared last and so destroyed first, while the settings, backend and clock it works with
    // still exist.
    std::unique_ptr<MIDIService> service;
};

// Discovery ----------------------------------------------------------------------------------

struct DiscoveryCase {
    const char* behaviour;
    std::vector<MidiSourceInfo> sources;
    // Zero can mean none because the sources in the cases are numbered from 1.
    MidiSourceRef connected; // 0: none
    std::optional<std::string> sourceName;
};

TEST_F(MIDIServiceTest, DiscoveryConnectsTheFirstSourceOfTheKeyboardsMaker) {
    const std::vector<DiscoveryCase> cases{
        {"the first of two keyboards",
         {otherDevice(1), keyboard(2, "First"), keyboard(3, "Second")},
         2,
         "First"},
        {"the maker in capital letters",
         {MidiSourceInfo{4, "Loud", std::nullopt, true, "YAMAHA CORPORATION", std::nullopt}},
         4,
         "Loud"},
        {"the device's maker decides over the source's",
         {MidiSourceInfo{5, "Mislabelled", std::nullopt, true, "Another Maker", "Yamaha"}},
         0,
         std::nullopt},
        {"a device reporting no maker",
         {MidiSourceInfo{6, "Silent", std::nullopt, true, std::nullopt, "Yamaha"}},
         0,
         std::nullopt},
        {"without a device the source's maker counts",
         {MidiSourceInfo{7, std::nullopt, "Port name", false, std::nullopt, "yamaha"}},
         7,
         "Port name"},
        {"a source without any name",
         {MidiSourceInfo{8, std::nullopt, std::nullopt, false, std::nullopt, "Yamaha"}},
         8,
         "MIDI source"},
        {"no maker at all",
         {MidiSourceInfo{9, "Virtual", "Virtual", false, std::nullopt, std::nullopt}},
         0,
         std::nullopt},
    };
    for (const DiscoveryCase& testCase : cases) {
        SCOPED_TRACE(testCase.behaviour);
        // A fresh backend for each case numbers its first port 1, which is why the expected pair
        // below is port 1 with the chosen source.
        SimulatedMidiBackend caseBackend;
        caseBackend.setSources(testCase.sources);
        const MIDIService caseService(settings, caseBackend, clock);
        EXPECT_EQ(caseService.isConnected(), testCase.connected != 0);
        EXPECT_EQ(caseService.sourceName(), testCase.sourceName);
        std::set<std::pair<MidiPortRef, MidiSourceRef>> expected;
        if (testCase.connected != 0)
            expected.emplace(1, testCase.connected);
        // With no match the expected set is empty, so this also shows that no other source was
        // connected in its place.
        EXPECT_EQ(caseBackend.connections(), expected);
    }
}

TEST_F(MIDIServiceTest, StartsWithTheClientNamedAndConnectsAKeyboardAlreadyPluggedIn) {
    backend.setSources({keyboard(1)});
    start();
    EXPECT_EQ(backend.clientName(), "Tonemoor");
    EXPECT_EQ(backend.portNames(), std::vector<std::string>{"A50 Input"});
    EXPECT_TRUE(service->isConnected());
    EXPECT_EQ(service->sourceName(), "PSS-A50:PSS-A50 MIDI 1");
    EXPECT_EQ(service->connectionGeneration(), 2u);
    EXPECT_EQ(service->lastNoteDescription(), "No notes yet");
    EXPECT_EQ(service->lastRawPacket(), "None");
    EXPECT_EQ(log(), std::vector<std::string>{"info: MIDI source connected: PSS-A50:PSS-A50 MIDI 1"});
}

// Building the service normally opens the client at once; with `whenRefreshed` even the attempt
// waits, as the count of 0 shows.
TEST_F(MIDIServiceTest, AServiceToldToWaitOpensNothingUntilItsFirstRefresh) {
    backend.setSources({keyboard(1)});
    service = std::make_unique<MIDIService>(settings, backend, clock, MIDIService::Start::whenRefreshed);
    EXPECT_EQ(backend.clientCreationAttempts(), 0);
    EXPECT_FALSE(service->isConnected());
    EXPECT_TRUE(log().empty());
    service->refreshSources();
    EXPECT_EQ(backend.clientCreationAttempts(), 1);
    EXPECT_TRUE(service->isConnected());
    EXPECT_EQ(service->sourceName(), "PSS-A50:PSS-A50 MIDI 1");
}

TEST_F(MIDIServiceTest, RefreshingWhileConnectedToTheFirstKeyboardChangesNothing) {
    backend.setSources({keyboard(1)});
    start();
    // Leaves one key held and one message counted, so that a needless reconnection would show up
    // as lost state.
    deliver(1, {packet(10, {0x90, 60, 100})});
    const std::uint64_t generation = service->connectionGeneration();

    service->refreshSources();
    announce();

    EXPECT_EQ(service->connectionGeneration(), generation);
    EXPECT_EQ(service->heldPitches(), std::set<int>{60});
    EXPECT_EQ(service->liveMessageCount(), 1);
    EXPECT_EQ(service->receivedPacketCount(), 1);
    EXPECT_EQ(backend.portNames().size(), 1u);
}

// Connection changes --------------------------------------------------------------------------

TEST_F(MIDIServiceTest, UnpluggingClearsTheConnectionOnceAndPluggingBackReconnectsAfresh) {
    backend.setSources({keyboard(1)});
    start();
    // A note and a controller give the service a held key, a last event and counts, all of which
    // the disconnection has to clear.
    deliver(1, {packet(10, {0x90, 60, 100, 0xB0, 7, 100})});
    service->setConfirmedPanelMapping(A50PanelMapping{1, 0});
    int connectionSignals = 0;
    QObject::connect(service.get(), &MIDIService::isConnectedChanged, [&] { ++connectionSignals; });

    unplugAll();
    // A second look at the still empty list must not report the disconnection again; the log below
    // holds that line once.
    service->refreshSources();

    EXPECT_FALSE(service->isConnected());
    EXPECT_EQ(service->sourceName(), std::nullopt);
    EXPECT_TRUE(service->heldPitches().empty());
    EXPECT_EQ(service->confirmedPanelMapping(), std::nullopt);
    EXPECT_EQ(service->lastInputEvent(), std::nullopt);
    EXPECT_TRUE(backend.portNames().empty());
    EXPECT_TRUE(backend.connections().empty());
    EXPECT_EQ(std::count(log().begin(), log().end(), "info: MIDI source disconnected; held keys cleared"), 1);

    // Saved because the count of simulated messages, unlike the live counts, carries over to the
    // next connection.
    const int simulated = service->simulatedMessageCount();
    // A tap works while disconnected and adds two messages, a note-on and a note-off. The
    // description it leaves must also be gone after plugging back in.
    service->simulateKeyTap();
    settle();
    plugIn({keyboard(1)});

    EXPECT_TRUE(service->isConnected());
    // One change for the unplugging and one for the return; the refresh in between adds none.
    EXPECT_EQ(connectionSignals, 2);
    EXPECT_EQ(service->liveMessageCount(), 0);
    EXPECT_EQ(service->receivedPacketCount(), 0);
    EXPECT_EQ(service->lastRawPacket(), "None");
    EXPECT_EQ(service->lastNoteDescription(), "No notes yet");
    EXPECT_EQ(service->simulatedMessageCount(), simulated + 2);
    EXPECT_EQ(backend.connections().size(), 1u);
}

TEST_F(MIDIServiceTest, AKeyboardThatBecomesFirstTakesOverTheConnection) {
    backend.setSources({keyboard(2, "Second")});
    start();
    const std::uint64_t generation = service->connectionGeneration();

    plugIn({keyboard(1, "First"), keyboard(2, "Second")});

    EXPECT_EQ(service->sourceName(), "First");
    // One step for ending the old connection, one for the new one.
    EXPECT_EQ(service->connectionGeneration(), generation + 2);
    // The pair reads port 2, source 1. The first port was disposed when its connection ended, and
    // the backend does not hand out number 1 again.
    EXPECT_EQ(backend.connections(), (std::set<std::pair<MidiPortRef, MidiSourceRef>>{{2, 1}}));
    EXPECT_EQ(backend.portNames().size(), 1u);
    EXPECT_EQ(log().back(), "info: MIDI source connected: First");
    EXPECT_EQ(log()[log().size() - 2], "info: MIDI source disconnected; held keys cleared");
}

TEST_F(MIDIServiceTest, AClientRefusedEveryTimeIsRetriedAfterOneTwoAndFourSecondsOnly) {
    backend.setClientStatus(-2);
    start();
    EXPECT_EQ(backend.clientCreationAttempts(), 1);
    // Each wait is approached to one millisecond before it ends and then completed. 999 ms still
    // shows the first attempt and 1 ms more brings the second; the next two waits are 2000 ms and
    // 4000 ms. The last 60 seconds add nothing, so there are four attempts in all: the first and
    // three retries.
    const std::vector<std::pair<std::chrono::milliseconds, int>> expectedAttempts{
        {999ms, 1}, {1ms, 2}, {1999ms, 2}, {1ms, 3}, {3999ms, 3}, {1ms, 4}, {60s, 4}};
    for (const auto& [step, attempts] : expectedAttempts) {
        clock.advance(step);
        EXPECT_EQ(backend.clientCreationAttempts(), attempts);
    }
    EXPECT_EQ(clock.pendingCalls(), 0u);
    // Said in words, once for all four refusals.
    EXPECT_EQ(log(), std::vector<std::string>{"error: Could not create ALSA client: no ALSA sequencer: MIDI input is off"});
    EXPECT_FALSE(service->isConnected());
    // The window can tell a missing MIDI system from an unplugged keyboard.
    EXPECT_FALSE(service->isMIDISystemAvailable());

    // A reconnect action tries once more; a success starts the retry budget afresh.
    QSignalSpy availability(service.get(), &MIDIService::midiSystemAvailableChanged);
    // Still refused: the extra attempt schedules no new retries, and since availability was
    // already false there is no change to signal.
    service->refreshSources();
    EXPECT_EQ(clock.pendingCalls(), 0u);
    EXPECT_EQ(availability.count(), 0);
    backend.setClientStatus(0);
    backend.setSources({keyboard(1)});
    service->refreshSources();
    EXPECT_TRUE(service->isConnected());
    EXPECT_TRUE(service->isMIDISystemAvailable());
    EXPECT_EQ(availability.count(), 1);
}

TEST_F(MIDIServiceTest, ARetryThatSucceedsConnectsTheKeyboard) {
    backend.setClientStatus(-11);
    backend.setSources({keyboard(1)});
    start();
    // Lifted before the first retry is due at one second, so that retry succeeds and must leave no
    // further one scheduled.
    backend.setClientStatus(0);
    clock.advance(1s);
    EXPECT_TRUE(service->isConnected());
    EXPECT_EQ(clock.pendingCalls(), 0u);
}

TEST_F(MIDIServiceTest, PortAndConnectionFailuresAreLoggedAndLeaveTheServiceDisconnected) {
    backend.setSources({keyboard(1)});
    start();
    backend.setPortStatus(-12);
    // A different source forces a new port. The old connection has ended by the time creating the
    // port fails, so the service is left with neither.
    plugIn({keyboard(2, "Replacement")});
    EXPECT_FALSE(service->isConnected());
    EXPECT_EQ(log().back(), "error: Could not create MIDI input port: -12");
    EXPECT_TRUE(backend.portNames().empty());

    backend.setPortStatus(0);
    // Now the port can be created but not connected. The service has to dispose of it again, or
    // the list of port names would not be empty.
    backend.setConnectStatus(-16);
    service->refreshSources();
    EXPECT_FALSE(service->isConnected());
    EXPECT_EQ(log().back(), "error: Could not connect the selected MIDI source");
    EXPECT_TRUE(backend.portNames().empty());

    backend.setConnectStatus(0);
    // Both failures must leave the service able to connect on a plain refresh, without a new
    // announcement.
    service->refreshSources();
    EXPECT_TRUE(service->isConnected());
    EXPECT_EQ(log().back(), "info: MIDI source connected: Replacement");
}

// The input path ------------------------------------------------------------------------------

TEST_F(MIDIServiceTest, LiveKeysAreHeldCountedDescribedAndPublishedWithTheirStamp) {
    backend.setSources({keyboard(1)});
    start();
    std::vector<MIDIInputEvent> published;
    QObject::connect(service.get(), &MIDIService::lastInputEventChanged, [&] {
        ASSERT_TRUE(service->lastInputEvent());
        published.push_back(*service->lastInputEvent());
        // Subscribers see the held keys of the event already.
        EXPECT_EQ(service->heldPitches().contains(*published.back().message.data1),
                  published.back().message.kind == MIDIMessageKind::noteOn);
    });

    // The second packet starts without a status byte, so 64 and 90 continue the note-on 0x90 of
    // the packet before. Then 0x80 releases 60, which makes three events and leaves 64 held.
    deliver(1, {packet(1'000, {0x90, 60, 100}), packet(2'000, {64, 90, 0x80, 60, 0})});

    ASSERT_EQ(published.size(), 3u);
    EXPECT_EQ(published[0].hostTime, 1'000u);
    EXPECT_EQ(published[1].hostTime, 2'000u);
    EXPECT_EQ(published[1].message.kind, MIDIMessageKind::noteOn); // running status
    EXPECT_EQ(published[2].message.kind, MIDIMessageKind::noteOff);
    EXPECT_EQ(published[0].origin, MIDIInputOrigin::hardware);
    EXPECT_EQ(service->heldPitches(), std::set<int>{64});
    EXPECT_EQ(service->liveMessageCount(), 3);
    // The last event was a note-off, yet the description stays with the last note-on.
    EXPECT_EQ(service->lastNoteDescription(), "MIDI 64 \u00B7 velocity 90");
    EXPECT_EQ(service->receivedPacketCount(), 2);
    // Shows the latest packet alone, byte by byte in hexadecimal: 64, 90, 0x80, 60 and 0 become 40
    // 5A 80 3C 00.
    EXPECT_EQ(service->lastRawPacket(), "40 5A 80 3C 00");
}

// One batch on a fresh service, with the packet count, raw text and per-part counts expected after
// it.
struct InputCase {
    const char* behaviour;
    std::vector<std::vector<std::uint8_t>> packets;
    int received;
    std::string rawText;
    int arpeggio;
    int recorded;
};

// The store holds no channel, so the keyboard is on channel 1, whose status bytes end in 0. Bytes
// ending in 1 are then the arpeggio, those ending in 2 or 3 the recorded parts, and 0x99 is none
// of these. The empty packet in the first case still counts as received.
TEST_F(MIDIServiceTest, OnlyLiveKeyNotesArePublishedAndTheRestIsOnlyCounted) {
    const std::vector<InputCase> cases{
        {"three packets, one empty", {{0xB0, 1, 2}, {}, {0xB0, 7, 1, 0xC0, 5}}, 3, "B0 07 01 C0 05", 0, 0},
        {"a long system-exclusive packet shows twelve bytes",
         {{0xF0, 0x43, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xF7}},
         1,
         "F0 43 01 02 03 04 05 06 07 08 09 0A",
         0,
         0},
        {"a note on the channel above is an arpeggio note",
         {{0x91, 60, 100, 0x81, 60, 0}},
         1,
         "91 3C 64 81 3C 00",
         2,
         0},
        {"notes two and three channels above are recorded parts",
         {{0x92, 60, 1}, {0x93, 61, 1}},
         2,
         "93 3D 01",
         0,
         2},
        {"a controller, clock and bend on the keyboard channel",
         {{0xB0, 64, 127, 0xF8, 0xE0, 0, 64}},
         1,
         "B0 40 7F F8 E0 00 40",
         0,
         0},
        {"a note far from the keyboard channel", {{0x99, 36, 100}}, 1, "99 24 64", 0, 0},
    };
    for (const InputCase& testCase : cases) {
        SCOPED_TRACE(testCase.behaviour);
        SimulatedMidiBackend caseBackend;
        caseBackend.setSources({keyboard(1)});
        MIDIService caseService(settings, caseBackend, clock);
        int publications = 0;
        QObject::connect(&caseService, &MIDIService::lastInputEventChanged, [&] { ++publications; });
        std::vector<MIDITimestampedPacket> batch;
        for (const auto& bytes : testCase.packets)
            batch.push_back(packet(5, bytes));
        // All packets go in one batch because the first batch is certain to report its counts; a
        // second one at the same clock time would be held back.
        caseBackend.deliver(1, batch);
        caseService.runOnInputThread([] {}).wait();
        QCoreApplication::sendPostedEvents();

        EXPECT_EQ(publications, 0);
        EXPECT_EQ(caseService.receivedPacketCount(), testCase.received);
        EXPECT_EQ(caseService.lastRawPacket(), testCase.rawText);
        EXPECT_EQ(caseService.arpeggioMessageCount(), testCase.arpeggio);
        EXPECT_EQ(caseService.recordedMessageCount(), testCase.recorded);
        EXPECT_EQ(caseService.liveMessageCount(), 0);
        EXPECT_EQ(caseService.lastNoteDescription(), "No notes yet");
    }
}

TEST_F(MIDIServiceTest, EachBatchWakesTheGuiThreadOnceWithItsEventsInOrder) {
    backend.setSources({keyboard(1)});
    start();
    WakeUpCounter wakeUps;
    // Installed after the start, so the calls counted are those that follow the connection.
    service->installEventFilter(&wakeUps);
    std::vector<int> pitches;
    QObject::connect(service.get(), &MIDIService::lastInputEventChanged,
                     [&] { pitches.push_back(*service->lastInputEvent()->message.data1); });

    std::vector<std::uint8_t> chord;
    // Ten complete note-ons in a single packet: ten published events must still arrive through one
    // queued call.
    for (std::uint8_t pitch = 60; pitch < 70; ++pitch)
        chord.insert(chord.end(), {0x90, pitch, 100});
    deliver(1, {packet(1, chord)});

    EXPECT_EQ(wakeUps.count, 1);
    EXPECT_EQ(pitches, (std::vector<int>{60, 61, 62, 63, 64, 65, 66, 67, 68, 69}));
    EXPECT_EQ(service->heldPitches().size(), 10u);
}

TEST_F(MIDIServiceTest, DiagnosticsReachTheGuiThreadAtMostTwiceASecond) {
    backend.setSources({keyboard(1)});
    start();
    WakeUpCounter wakeUps;
    service->installEventFilter(&wakeUps);
    const std::vector<std::uint8_t> controller{0xB0, 1, 64};

    deliver(1, {packet(1, controller)}); // the first batch always reports
    EXPECT_EQ(service->receivedPacketCount(), 1);
    clock.advance(499ms);
    deliver(1, {packet(2, controller)});
    // Two packets have arrived, but 499 ms after the first report the count shown is still 1.
    EXPECT_EQ(service->receivedPacketCount(), 1);
    EXPECT_EQ(wakeUps.count, 1); // nothing to tell: no wake-up at all
    clock.advance(1ms);
    // At exactly 500 ms a report is due again, and it includes the packet held back before: 1 + 2
    // = 3.
    deliver(1, {packet(3, controller)});
    EXPECT_EQ(service->receivedPacketCount(), 3);
    EXPECT_EQ(wakeUps.count, 2);

    // Notes still flow between reports; only the counts wait.
    clock.advance(100ms);
    deliver(1, {packet(4, {0x90, 60, 1})});
    EXPECT_EQ(service->liveMessageCount(), 1);
    // Four packets have arrived by now. The note's own wake-up does not carry the new count along,
    // since the last report is just 100 ms old.
    EXPECT_EQ(service->receivedPacketCount(), 3);
}

TEST_F(MIDIServiceTest, BatchesFromAnEarlierConnectionAreDroppedWhole) {
    backend.setSources({keyboard(1)});
    start();
    backend.deliver(1, {packet(1, {0x90, 60, 100})});
    service->runOnInputThread([] {}).wait(); // queued for the GUI thread, not yet applied

    // The new connection is made before the old batch is applied, and to the same source number.
    // The batch therefore has to be recognised by its connection, as the source alone would match.
    service->disconnectSource();
    service->refreshSources();
    QCoreApplication::sendPostedEvents();

    EXPECT_TRUE(service->isConnected());
    EXPECT_TRUE(service->heldPitches().empty());
    EXPECT_EQ(service->liveMessageCount(), 0);
    EXPECT_EQ(service->receivedPacketCount(), 0); // diagnostics dropped too
    EXPECT_EQ(service->lastInputEvent(), std::nullopt);
}

TEST_F(MIDIServiceTest, AKeyboardUnpluggedAndBackDuringATakeKeepsItsConnectionsApart) {
    backend.setSources({keyboard(1)});
    start();
    std::vector<std::pair<MIDIMessageKind, int>> published;
    QObject::connect(service.get(), &MIDIService::lastInputEventChanged, [&] {
        // The last event is empty after an unplugging, so it is checked before being read.
        if (const auto& event = service->lastInputEvent())
            published.emplace_back(event->message.kind, *event->message.data1);
    });

    deliver(1, {packet(1, {0x90, 60, 100})});
    // A key that arrived just before the unplugging is applied in arrival order, before the
    // unplugging is noticed; the message cut off after it never completes.
    backend.deliver(1, {packet(2, {0x90, 64, 100})});
    // A note-on cut short after its pitch; the velocity is missing when the keyboard goes.
    backend.deliver(1, {packet(3, {0x90, 62})});
    service->runOnInputThread([] {}).wait();
    unplugAll();
    EXPECT_TRUE(service->heldPitches().empty());
    plugIn({keyboard(1)});
    // The new connection decodes afresh: the rest of the cut-off message makes no note.
    deliver(1, {packet(4, {90, 0x90, 65, 100}), packet(5, {0x80, 65, 0})});

    EXPECT_EQ(published, (std::vector<std::pair<MIDIMessageKind, int>>{{MIDIMessageKind::noteOn, 60},
                                                                       {MIDIMessageKind::noteOn, 64},
                                                                       {MIDIMessageKind::noteOn, 65},
                                                                       {MIDIMessageKind::noteOff, 65}}));
    EXPECT_TRUE(service->heldPitches().empty());
    // Counted from the new connection on: the press and release of 65, in two packets. The notes
    // 60 and 64 belonged to the one before.
    EXPECT_EQ(service->liveMessageCount(), 2);
    EXPECT_EQ(service->receivedPacketCount(), 2);
}

// Channel, panel mapping and the simulated key -------------------------------------------------

TEST_F(MIDIServiceTest, ChangingTheChannelClearsHeldKeysStoresItAndFiltersEventsQueuedBefore) {
    backend.setSources({keyboard(1)});
    start();
    // Applied before the change, so 60 is held and the live count is 1.
    deliver(1, {packet(1, {0x90, 60, 100})});
    backend.deliver(1, {packet(2, {0x80, 60, 0, 0x90, 61, 100})});
    service->runOnInputThread([] {}).wait(); // decoded under channel 1, not yet applied

    service->setKeyboardChannel(2);
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(service->keyboardChannel(), 2);
    EXPECT_EQ(settings.keyboardTransmitChannel(), 2);
    EXPECT_TRUE(service->heldPitches().empty());
    // The queued release of 60 and press of 61 would have made this 3. They were read for the old
    // channel, so they are dropped when their call runs.
    EXPECT_EQ(service->liveMessageCount(), 1);
    EXPECT_EQ(log().back(), "info: Keyboard MIDI channel set to 2");

    // On channel 2 the keyboard's status bytes end in 1, so 62 is held. 63 is now on the channel
    // below, which counts neither as the keyboard nor as a recorded part.
    deliver(1, {packet(3, {0x91, 62, 100, 0x90, 63, 100})});
    EXPECT_EQ(service->heldPitches(), std::set<int>{62});
    EXPECT_EQ(service->recordedMessageCount(), 0);

    const std::size_t lines = log().size();
    // Three values outside 1 to 16 and the channel already in use: all are passed over without an
    // exception or a log line.
    for (const int ignored : {0, 17, -1, 2})
        service->setKeyboardChannel(ignored);
    EXPECT_EQ(service->keyboardChannel(), 2);
    EXPECT_EQ(log().size(), lines);
}

TEST_F(MIDIServiceTest, ChangingTheChannelDropsAMessageHalfReceivedBefore) {
    backend.setSources({keyboard(1)});
    start();
    // Half a note-on for channel 2, sent while the keyboard is still on channel 1.
    deliver(1, {packet(1, {0x91, 60})});
    service->setKeyboardChannel(2);
    // Would complete pitch 60 with velocity 100 on the channel now in use, had the change not
    // cleared the decoder.
    deliver(1, {packet(2, {100})});
    EXPECT_TRUE(service->heldPitches().empty());
    EXPECT_EQ(service->liveMessageCount(), 0);
}

TEST_F(MIDIServiceTest, InputStillInFlightWhenTheServiceEndsIsNeverApplied) {
    backend.setSources({keyboard(1)});
    start();
    // Enough batches that some may still be with the input thread and others already queued for
    // the GUI thread when the service is destroyed.
    for (int i = 0; i < 100; ++i)
        backend.deliver(1, {packet(1, {0x90, 60, 100})});
    service->simulateKeyTap();
    service.reset();
    // Runs whatever is still posted after the service has gone; a call left behind would touch a
    // destroyed object here.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(backend.portNames().empty());
    EXPECT_FALSE(backend.hasClient());
    // False because no port is connected any more, so no handler of the ended service can be
    // reached.
    EXPECT_FALSE(backend.deliver(1, {packet(2, {0x90, 61, 100})}));
}

// Preferences that cannot be saved, as on a full disk.
class UnwritablePreferences : public PreferenceStore {
public:
    // No stored value is found, so the service starts on its default channel, 1.
    std::optional<PreferenceValue> value(const std::string&) const override { return std::nullopt; }
    void set(const std::string&, PreferenceValue) override { throw std::runtime_error("disk full"); }
    void remove(const std::string&) override {}
    std::vector<std::string> keys() const override { return {}; }
};

TEST_F(MIDIServiceTest, AChannelThatCannotBeSavedChangesNothing) {
    UnwritablePreferences unwritable;
    backend.setSources({keyboard(1)});
    MIDIService unsaved(LocalSettingsStore{&unwritable}, backend, clock);
    // Leaves 60 held, so that clearing the keys before the failed save would be noticed.
    backend.deliver(1, {packet(1, {0x90, 60, 100})});
    unsaved.runOnInputThread([] {}).wait();
    QCoreApplication::sendPostedEvents();

    // The exception reaches the caller. Saving therefore has to come before the channel or the
    // held keys change, or the service would be left half switched.
    EXPECT_THROW(unsaved.setKeyboardChannel(2), std::runtime_error);
    EXPECT_EQ(unsaved.keyboardChannel(), 1);
    EXPECT_EQ(unsaved.heldPitches(), std::set<int>{60});
    backend.deliver(1, {packet(2, {0x80, 60, 0})});
    unsaved.runOnInputThread([] {}).wait();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(unsaved.heldPitches().empty()); // still reading channel 1
}

TEST_F(MIDIServiceTest, TheChannelComesFromTheSettingsStore) {
    defaults.setInteger("keyboardTransmitChannel", 16);
    backend.setSources({keyboard(1)});
    start();
    EXPECT_EQ(service->keyboardChannel(), 16);
    // Channel 16 has status bytes ending in F, so 0x9F is the keyboard. Channels wrap round: the
    // one after 16 is 1, whose note-on is 0x90.
    deliver(1, {packet(1, {0x9F, 60, 100, 0x90, 61, 100})});
    EXPECT_EQ(service->heldPitches(), std::set<int>{60});
    EXPECT_EQ(service->arpeggioMessageCount(), 1); // channel 1 is the one above 16
}

TEST_F(MIDIServiceTest, ASimulatedTapNeedsNoConnectionAndNeverHoldsAKey) {
    defaults.setInteger("keyboardTransmitChannel", 5);
    start();
    std::vector<MIDIInputEvent> published;
    QObject::connect(service.get(), &MIDIService::lastInputEventChanged,
                     [&] { published.push_back(*service->lastInputEvent()); });

    // Moves the clock off its starting value, so that the stamp expected below has to be the time
    // of the tap.
    clock.advance(3s);
    service->simulateKeyTap();
    settle();

    ASSERT_EQ(published.size(), 2u);
    // The tap plays on the keyboard's channel: 0x90 plus channel index 4 is 0x94 for channel 5.
    EXPECT_EQ(published[0].message.bytes, (std::vector<std::uint8_t>{0x94, 60, 80}));
    EXPECT_EQ(published[1].message.kind, MIDIMessageKind::noteOff);
    for (const MIDIInputEvent& event : published) {
        EXPECT_EQ(event.origin, MIDIInputOrigin::simulation);
        EXPECT_EQ(event.hostTime, clock.hostTime());
    }
    EXPECT_EQ(service->lastNoteDescription(), "MIDI 60 \u00B7 velocity 80 \u00B7 simulated");
    EXPECT_TRUE(service->heldPitches().empty());
    EXPECT_EQ(service->simulatedMessageCount(), 2);
    EXPECT_EQ(service->liveMessageCount(), 0);
}

TEST_F(MIDIServiceTest, ASimulatedTapLeavesARealMessageInProgressWhole) {
    backend.setSources({keyboard(1)});
    start();
    // A note-on that still lacks its velocity when the tap comes.
    deliver(1, {packet(1, {0x90, 60})});
    service->simulateKeyTap();
    deliver(1, {packet(2, {100})});
    // The tap's bytes start with a status byte, which would cut off the waiting message if both
    // went through the same decoder. The velocity 100 must still complete the real note, and the
    // tap's release of the same pitch must not let it go.
    EXPECT_EQ(service->heldPitches(), std::set<int>{60});
    EXPECT_EQ(service->simulatedMessageCount(), 2);
}

// Stands in for the engine: `pending` is what a test says it is waiting for, and `confirmed` keeps
// the ids it was given, in order. Confirming does not clear `pending`, so one setting serves
// several confirmations.
class RecordingConfirmer : public PanelActionConfirmer {
public:
    std::optional<std::string> pending;
    std::vector<std::string> confirmed;
    std::optional<std::string> pendingPanelActionID() const override { return pending; }
    void confirmPanelAction(const A50PanelAction& action) override { confirmed.push_back(action.id); }
};

A50PanelAction panelAction(std::string controlID, std::string targetValue) {
    A50PanelAction action;
    // The same id for every action, so a test chooses between match and mismatch through the
    // confirmer's `pending`.
    action.id = "action-1";
    action.controlID = std::move(controlID);
    action.targetValue = std::move(targetValue);
    return action;
}

TEST(MIDIServiceMapping, APanelActionMovesTheMappingOnlyToAWholeNumberInRange) {
    struct Case {
        const char* controlID;
        const char* target;
        std::optional<A50PanelMapping> before;
        std::optional<A50PanelMapping> after;
    };
    const A50PanelMapping start{0, 0};
    // The target is the new value, not a step, and replaces just the half of the mapping its
    // control belongs to: from {2, 5}, a transpose of 0 gives {2, 0}. An octave of -4 and a
    // transpose of 12 are accepted, while 5 and -13 are out of range. One leading plus is allowed;
    // spaces, line ends, fractions and numbers too large for an integer are refused. A refusal
    // returns the mapping unchanged, and an unknown mapping stays unknown.
    const std::vector<Case> cases{
        {"octave_up", "+1", start, A50PanelMapping{1, 0}},
        {"octave_down", "-4", start, A50PanelMapping{-4, 0}},
        {"octave_up", "5", start, start},
        {"transpose_plus", "12", start, A50PanelMapping{0, 12}},
        {"transpose_minus", "-13", start, start},
        {"transpose_default", "0", A50PanelMapping{2, 5}, A50PanelMapping{2, 0}},
        {"octave_up", "1.0", start, start},
        {"octave_up", "", start, start},
        {"octave_up", "+", start, start},
        {"octave_up", "+-1", start, start},
        {"octave_up", " 1", start, start},
        {"octave_up", "1\n", start, start},
        {"octave_up", "99999999999999999999", start, start},
        {"voice_select", "3", A50PanelMapping{1, 1}, A50PanelMapping{1, 1}},
        {"octave_up", "+1", std::nullopt, std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.controlID) + " " + testCase.target);
        EXPECT_EQ(MIDIService::mappingAfterAction(panelAction(testCase.controlID, testCase.target),
                                                  testCase.before),
                  testCase.after);
    }
}

TEST_F(MIDIServiceTest, ConfirmingAPanelActionNeedsTheEnginesPendingActionAndAConnection) {
    start();
    RecordingConfirmer audio;
    const A50PanelAction octaveUp = panelAction("octave_up", "+1");

    service->setConfirmedPanelMapping(A50PanelMapping{0, 0});
    EXPECT_EQ(service->confirmedPanelMapping(), std::nullopt); // not connected

    backend.setSources({keyboard(1)});
    // The new source has not been announced, so it is this refresh that finds and connects it.
    service->refreshSources();
    service->setConfirmedPanelMapping(A50PanelMapping{0, 0});
    service->confirmPanelAction(octaveUp, audio);
    EXPECT_TRUE(audio.confirmed.empty()); // the engine waits for nothing

    // Waiting for some other action is treated like waiting for none: nothing is confirmed.
    audio.pending = "another";
    service->confirmPanelAction(octaveUp, audio);
    EXPECT_TRUE(audio.confirmed.empty());

    audio.pending = "action-1";
    service->confirmPanelAction(octaveUp, audio);
    EXPECT_EQ(service->confirmedPanelMapping(), (A50PanelMapping{1, 0}));
    // Out of range for the mapping but carrying the awaited id, so the engine is still told. The
    // mapping stays at {1, 0}, which keeps the two effects separate.
    service->confirmPanelAction(panelAction("octave_up", "5"), audio);
    EXPECT_EQ(service->confirmedPanelMapping(), (A50PanelMapping{1, 0}));
    EXPECT_EQ(audio.confirmed.size(), 2u);

    service->disconnectSource();
    // Without a connection there is no mapping left to move, yet the engine gets its confirmation,
    // the third.
    service->confirmPanelAction(octaveUp, audio);
    EXPECT_EQ(service->confirmedPanelMapping(), std::nullopt);
    EXPECT_EQ(audio.confirmed.size(), 3u);
}

} // namespace
} // namespace tonemoor
