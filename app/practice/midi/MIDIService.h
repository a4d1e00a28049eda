#pragma once

#include "app/platform/LocalSettingsStore.h"
#include "app/practice/midi/MIDIInputProcessor.h"
#include "app/practice/midi/MidiBackend.h"
#include "app/practice/midi/PanelActionConfirmer.h"
#include "core/base/Clock.h"
#include "core/base/SerialExecutor.h"
#include "core/engine/a50/A50PanelMapping.h"
#include "core/model/TrackDefinition.h"

#include <QObject>

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tonemoor {

// The application's one connection to the A50: finds the keyboard among the MIDI sources by
// its maker, keeps one input port connected to it through unplugging and plugging back in,
// and publishes the keys held and the latest input event. Lives on the GUI thread; bytes are
// decoded on its own input thread and reach it as one queued call per batch.
class MIDIService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    // False while the computer's MIDI system refuses Tonemoor a client: no keyboard can be heard
    // then, plugged in or not.
    Q_PROPERTY(bool isMIDISystemAvailable READ isMIDISystemAvailable NOTIFY midiSystemAvailableChanged)
    Q_PROPERTY(int keyboardChannel READ keyboardChannel NOTIFY keyboardChannelChanged)
    Q_PROPERTY(int liveMessageCount READ liveMessageCount NOTIFY liveMessageCountChanged)
    Q_PROPERTY(int arpeggioMessageCount READ arpeggioMessageCount NOTIFY arpeggioMessageCountChanged)
    Q_PROPERTY(int recordedMessageCount READ recordedMessageCount NOTIFY recordedMessageCountChanged)
    Q_PROPERTY(int simulatedMessageCount READ simulatedMessageCount NOTIFY simulatedMessageCountChanged)
    Q_PROPERTY(int receivedPacketCount READ receivedPacketCount NOTIFY receivedPacketCountChanged)

public:
    static constexpr const char* clientName = "Tonemoor";
    static constexpr const char* inputPortName = "A50 Input";
    // How the A50 introduces itself: any source whose maker contains this is taken for it.
    static constexpr const char* keyboardMaker = "Yamaha";
    static constexpr const char* unnamedSource = "MIDI source";
    static constexpr const char* noNotesYet = "No notes yet";
    static constexpr const char* noRawPacket = "None";
    // Automatic client retries between successes, after 1, 2 and 4 seconds.
    static constexpr int maximumClientRetries = 3;

    // When the service first makes its client and looks for the keyboard: at once, or at the
    // owner's first refreshSources() (opening the MIDI system loads its configuration and may
    // ask the sound server, which a window waits for when done before it appears).
    enum class Start { now, whenRefreshed };

    // Connects at once when an A50 is already plugged in, unless told to wait. The backend and
    // the clock must outlive the service.
    MIDIService(LocalSettingsStore settings, MidiBackend& backend, Clock& clock, Start start = Start::now,
                QObject* parent = nullptr);
    ~MIDIService() override;

    bool isConnected() const { return isConnected_; }
    bool isMIDISystemAvailable() const { return midiSystemAvailable_; }
    const std::optional<std::string>& sourceName() const { return sourceName_; }
    const std::set<int>& heldPitches() const { return heldPitches_; }
    const std::string& lastNoteDescription() const { return lastNoteDescription_; }
    const std::optional<MIDIInputEvent>& lastInputEvent() const { return lastInputEvent_; }
    int liveMessageCount() const { return liveMessageCount_; }
    int arpeggioMessageCount() const { return arpeggioMessageCount_; }
    int recordedMessageCount() const { return recordedMessageCount_; }
    int simulatedMessageCount() const { return simulatedMessageCount_; }
    int receivedPacketCount() const { return receivedPacketCount_; }
    const std::string& lastRawPacket() const { return lastRawPacket_; }
    int keyboardChannel() const { return keyboardChannel_; }
    const std::optional<A50PanelMapping>& confirmedPanelMapping() const { return confirmedPanelMapping_; }
    std::uint64_t connectionGeneration() const { return connectionGeneration_; }

    // Makes sure the client exists, then connects the first source made by the keyboard's
    // maker, or disconnects when there is none.
    void refreshSources();
    // Ends the current connection; the client stays.
    void disconnectSource();
    // Creates the client when there is none; false when the system refuses it.
    bool ensureClient();

    // A channel in 1...16; anything else is ignored. Throws as the settings store does when
    // the channel cannot be saved, and then changes nothing.
    void setKeyboardChannel(int channel);
    void setConfirmedPanelMapping(std::optional<A50PanelMapping> mapping);
    void confirmPanelAction(const A50PanelAction& action, PanelActionConfirmer& audio);
    // The mapping once the panel action is done; unchanged when its target is no whole
    // number or leaves the instrument's range.
    static std::optional<A50PanelMapping> mappingAfterAction(const A50PanelAction& action,
                                                             const std::optional<A50PanelMapping>& mapping);
    // One simulated press and release of middle C, whether or not an A50 is connected.
    void simulateKeyTap();

    // Runs `work` on the input thread after everything already given to it.
    std::future<void> runOnInputThread(std::function<void()> work);

signals:
    void isConnectedChanged();
    void midiSystemAvailableChanged();
    void sourceNameChanged();
    void heldPitchesChanged();
    void lastNoteDescriptionChanged();
    // Emitted on every assignment: each is one input event.
    void lastInputEventChanged();
    void liveMessageCountChanged();
    void arpeggioMessageCountChanged();
    void recordedMessageCountChanged();
    void simulatedMessageCountChanged();
    void receivedPacketCountChanged();
    void lastRawPacketChanged();
    void keyboardChannelChanged();
    void confirmedPanelMappingChanged();

private:
    void handleInputBatch(const std::shared_ptr<MIDIInputProcessor>& processor, std::uint64_t generation,
                          const std::vector<MIDITimestampedPacket>& batch);
    void applyInputBatch(std::uint64_t generation, const MIDIInputBatchResult& result);
    void apply(const MIDIInputEvent& event);
    void clearLastInputEvent();
    void scheduleClientRetry();

    template <class T> void assign(T& field, T value, void (MIDIService::*changed)());

    LocalSettingsStore settings_;
    MidiBackend& backend_;
    Clock& clock_;

    bool isConnected_ = false;
    bool midiSystemAvailable_ = true; // until a refusal says otherwise
    std::optional<std::string> sourceName_;
    std::set<int> heldPitches_;
    std::string lastNoteDescription_ = noNotesYet;
    std::optional<MIDIInputEvent> lastInputEvent_;
    int liveMessageCount_ = 0;
    int arpeggioMessageCount_ = 0;
    int recordedMessageCount_ = 0;
    int simulatedMessageCount_ = 0;
    int receivedPacketCount_ = 0;
    std::string lastRawPacket_ = noRawPacket;
    int keyboardChannel_;
    std::optional<A50PanelMapping> confirmedPanelMapping_;

    bool hasClient_ = false;
    MidiPortRef port_ = 0;
    MidiSourceRef source_ = 0;
    std::shared_ptr<MIDIInputProcessor> processor_;
    std::uint64_t connectionGeneration_ = 0;
    int clientRetryCount_ = 0;
    std::optional<int> loggedClientStatus_; // the client refusal last logged
    // Declared last so it stops first, before any state its work reads is gone.
    SerialExecutor inputThread_;
};

} // namespace tonemoor
