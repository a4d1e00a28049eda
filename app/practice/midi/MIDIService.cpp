/*
 * Carries MIDI bytes from the backend's port to the published state, and keeps that port attached
 * to a matching source. A scan by refreshSources() runs at construction when asked for, after a
 * backend notification, after a delayed retry or on request. Each connection attempt gets a fresh
 * processor and a new generation number. Batches pass through handleInputBatch() on the input
 * thread, then applyInputBatch() on the GUI thread, which drops those with an outdated number.
 * Accepted events and simulated taps both end in apply().
 */
#include "app/practice/midi/MIDIService.h"

#include "app/platform/MidiLog.h"
#include "app/platform/Tasks.h"
#include "core/base/PlatformWords.h"

#include <QPointer>
#include <QString>

#include <cerrno>
#include <charconv>
#include <pthread.h>

namespace tonemoor {

namespace {

std::string sourceDisplayName(const MidiSourceInfo& source) {
    if (source.displayName)
        return *source.displayName;
    if (source.name)
        return *source.name;
    return MIDIService::unnamedSource;
}

// A device speaks for its sources: a source on another maker's device never matches, whatever
// it says of itself.
bool isMadeByKeyboardMaker(const MidiSourceInfo& source) {
    const std::string manufacturer =
        (source.hasDevice ? source.deviceManufacturer : source.sourceManufacturer).value_or("");
    // Matches part of the name in either case, so "Yamaha Corporation" passes. A device that
    // reports no maker gives an empty text here and fails.
    return QString::fromStdString(manufacturer)
        .contains(QLatin1String(MIDIService::keyboardMaker), Qt::CaseInsensitive);
}

// The caller must have checked that data1 is present, as apply() does. Pitch 60 with velocity 80
// gives "MIDI 60 · velocity 80", and a missing velocity reads as 0.
std::string noteDescription(const MIDIMessage& message, bool simulated) {
    std::string text = "MIDI " + std::to_string(*message.data1) + " \u00B7 velocity " +
                       std::to_string(message.data2.value_or(0));
    if (simulated)
        text += " \u00B7 simulated";
    return text;
}

// A whole number with an optional sign, nothing else, within 64 bits.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    // Only one sign was removed, so "+-5" still holds a '-' here and is refused, as are "" and
    // "+". Past this check text is not empty, which the front() below needs.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // from_chars reads a leading '-' but not a '+', so "+12" must become "12" first.
    if (text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone do not guarantee a fit: 9223372036854775808 is one past the 64-bit maximum and
    // ends here.
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

// The initialisers depend on the order of the fields in the class: the settings come before the
// channel read from them, and the channel and clock before the processor. The processor exists
// before any connection, so simulateKeyTap() has one to work with.
MIDIService::MIDIService(LocalSettingsStore settings, MidiBackend& backend, Clock& clock, Start start,
                         QObject* parent)
    : QObject(parent), settings_(settings), backend_(backend), clock_(clock),
      keyboardChannel_(settings_.keyboardTransmitChannel()),
      processor_(std::make_shared<MIDIInputProcessor>(keyboardChannel_, clock_)) {
    // "Tonemoor.MIDIInput", cut to the 15 characters a thread name may have.
    inputThread_.submit([] { pthread_setname_np(pthread_self(), "Tonemoor.MIDIIn"); });
    if (start == Start::now)
        refreshSources();
}

MIDIService::~MIDIService() {
    // Stop the backend's threads before the input thread, and that before the object goes,
    // so no batch is ever handed to a service that no longer exists.
    if (port_ != 0) {
        if (source_ != 0)
            backend_.disconnectSource(port_, source_);
        backend_.disposePort(port_);
    }
    if (hasClient_)
        backend_.disposeClient();
    inputThread_.shutdown();
}

// Stores the value before emitting, so a slot reads the new state, and stays silent when nothing
// changed. Callers can therefore reset fields freely without causing needless updates.
template <class T> void MIDIService::assign(T& field, T value, void (MIDIService::*changed)()) {
    if (field == value)
        return;
    field = std::move(value);
    (this->*changed)();
}

bool MIDIService::ensureClient() {
    if (hasClient_)
        return true;
    const QPointer<MIDIService> self(this);
    const int status = backend_.createClient(clientName, [self] {
        // Whatever changed, scan again, on the GUI thread.
        Tasks::post(self.data(), [self] {
            if (self)
                self->refreshSources();
        });
    });
    if (status == 0) {
        hasClient_ = true;
        clientRetryCount_ = 0;
        // Forgetting the logged status lets a later refusal be reported again, even with the same
        // code.
        loggedClientStatus_.reset();
        assign(midiSystemAvailable_, true, &MIDIService::midiSystemAvailableChanged);
        return true;
    }
    assign(midiSystemAvailable_, false, &MIDIService::midiSystemAvailableChanged);
    // Said once for as long as the refusal stays the same: the retries change nothing for
    // the learner, and a machine without a sequencer refuses every one of them.
    if (loggedClientStatus_ != status) {
        loggedClientStatus_ = status;
        const std::string reason = status == -ENOENT ? "no " + std::string(PlatformWords::midiSystem) +
                                                           " sequencer: MIDI input is off"
                                                     : "error " + std::to_string(status);
        qCCritical(midiLog, "Could not create %s client: %s", PlatformWords::midiSystem.data(),
                   reason.c_str());
    }
    scheduleClientRetry();
    return false;
}

// The count rises with each failed ensureClient(), whoever called it, until the limit is reached;
// only a success resets it. The shift doubles the wait: counts 0, 1 and 2 give 1, 2 and 4 thousand
// million nanoseconds.
void MIDIService::scheduleClientRetry() {
    if (clientRetryCount_ >= maximumClientRetries)
        return;
    const auto delay = std::chrono::nanoseconds(1'000'000'000LL << clientRetryCount_);
    ++clientRetryCount_;
    clock_.callAfter(delay, [self = QPointer<MIDIService>(this)] {
        if (self)
            self->refreshSources();
    });
}

void MIDIService::refreshSources() {
    if (!ensureClient())
        return;
    const std::vector<MidiSourceInfo> sources = backend_.sources();
    const auto candidate = std::find_if(sources.begin(), sources.end(), isMadeByKeyboardMaker);
    if (candidate == sources.end()) {
        disconnectSource();
        return;
    }
    // Leaving an unchanged connection alone matters because notifications arrive for any MIDI
    // change; reconnecting here would clear the held keys and counters while the learner plays.
    if (candidate->ref == source_ && isConnected_)
        return;

    disconnectSource();
    // disconnectSource() has already raised the number once, so a first connection on a new
    // service has generation 2.
    const std::uint64_t generation = ++connectionGeneration_;
    // A new processor starts its counts and decoding afresh. Batches still queued from the
    // previous port hold their own shared pointer to the old one, so they cannot disturb it.
    processor_ = std::make_shared<MIDIInputProcessor>(keyboardChannel_, clock_);

    const std::shared_ptr<MIDIInputProcessor> processor = processor_;
    MidiPortRef port = 0;
    const int portStatus = backend_.createInputPort(
        inputPortName,
        [this, processor, generation](std::vector<MIDITimestampedPacket> batch) {
            // The backend's thread only hands the batch on; decoding happens on the input thread.
            inputThread_.submit([this, processor, generation, batch = std::move(batch)] {
                handleInputBatch(processor, generation, batch);
            });
        },
        port);
    if (portStatus != 0) {
        qCCritical(midiLog, "Could not create MIDI input port: %d", portStatus);
        return;
    }
    port_ = port;
    if (backend_.connectSource(port_, candidate->ref) != 0) {
        qCCritical(midiLog, "Could not connect the selected MIDI source");
        // source_ is still 0 at this point, so only the port needs undoing. The service stays
        // disconnected until another scan.
        backend_.disposePort(port_);
        port_ = 0;
        return;
    }

    // Set only after both backend calls succeeded, so a non-zero source_ means a source really
    // attached to port_. The counters below restart with the connection, but the simulated count
    // does not belong to one and is kept.
    source_ = candidate->ref;
    assign(sourceName_, std::optional(sourceDisplayName(*candidate)), &MIDIService::sourceNameChanged);
    assign(isConnected_, true, &MIDIService::isConnectedChanged);
    assign(liveMessageCount_, 0, &MIDIService::liveMessageCountChanged);
    assign(arpeggioMessageCount_, 0, &MIDIService::arpeggioMessageCountChanged);
    assign(recordedMessageCount_, 0, &MIDIService::recordedMessageCountChanged);
    assign(receivedPacketCount_, 0, &MIDIService::receivedPacketCountChanged);
    assign(lastRawPacket_, std::string(noRawPacket), &MIDIService::lastRawPacketChanged);
    assign(lastNoteDescription_, std::string(noNotesYet), &MIDIService::lastNoteDescriptionChanged);
    clearLastInputEvent();
    qCInfo(midiLog, "MIDI source connected: %s", sourceName_->c_str());
}

// Also runs when nothing is connected, after a failed attempt or an empty scan: the backend calls
// are skipped and assign() emits nothing, but the generation still rises.
void MIDIService::disconnectSource() {
    const bool wasConnected = isConnected_;
    if (source_ != 0 && port_ != 0)
        backend_.disconnectSource(port_, source_);
    if (port_ != 0)
        backend_.disposePort(port_);
    // Both references are cleared before the first signal, so a slot that calls back into this
    // method does not dispose of the port twice.
    port_ = 0;
    source_ = 0;
    assign(sourceName_, std::optional<std::string>(), &MIDIService::sourceNameChanged);
    assign(isConnected_, false, &MIDIService::isConnectedChanged);
    assign(confirmedPanelMapping_, std::optional<A50PanelMapping>(),
           &MIDIService::confirmedPanelMappingChanged);
    // The releases of these keys can no longer arrive, so they would otherwise stay held.
    assign(heldPitches_, std::set<int>(), &MIDIService::heldPitchesChanged);
    clearLastInputEvent();
    ++connectionGeneration_;
    if (wasConnected)
        qCInfo(midiLog, "MIDI source disconnected; held keys cleared");
}

void MIDIService::clearLastInputEvent() {
    if (!lastInputEvent_)
        return;
    lastInputEvent_.reset();
    emit lastInputEventChanged();
}

void MIDIService::handleInputBatch(const std::shared_ptr<MIDIInputProcessor>& processor,
                                   std::uint64_t generation,
                                   const std::vector<MIDITimestampedPacket>& batch) {
    MIDIInputBatchResult result = processor->process(batch);
    if (result.isEmpty())
        return;
    // One wake-up of the GUI thread per batch, with the batch's events kept together.
    Tasks::post(this,
                [this, generation, result = std::move(result)] { applyInputBatch(generation, result); });
}

void MIDIService::applyInputBatch(std::uint64_t generation, const MIDIInputBatchResult& result) {
    // Work queued before a disconnection can arrive after it. A batch stamped 2 is dropped once
    // disconnectSource() has moved the number to 3.
    if (generation != connectionGeneration_ || !isConnected_)
        return;
    if (const auto& diagnostics = result.diagnostics) {
        // Diagnostics carry running totals from the processor, so they replace the published
        // values instead of being added. The live count is kept by apply(), event by event.
        assign(receivedPacketCount_, diagnostics->packetCount, &MIDIService::receivedPacketCountChanged);
        assign(lastRawPacket_, diagnostics->lastRawPacket, &MIDIService::lastRawPacketChanged);
        assign(arpeggioMessageCount_, diagnostics->arpeggioMessageCount,
               &MIDIService::arpeggioMessageCountChanged);
        assign(recordedMessageCount_, diagnostics->recordedMessageCount,
               &MIDIService::recordedMessageCountChanged);
    }
    for (const MIDIInputEvent& event : result.forwardedEvents)
        apply(event);
}

void MIDIService::apply(const MIDIInputEvent& event) {
    const MIDIMessage& message = event.message;
    const bool isNoteOn = message.kind == MIDIMessageKind::noteOn;
    if (event.stream != MIDIStream::liveKeys || !(isNoteOn || message.kind == MIDIMessageKind::noteOff) ||
        !message.data1)
        return;
    const int pitch = *message.data1;
    if (event.origin == MIDIInputOrigin::simulation) {
        assign(simulatedMessageCount_, simulatedMessageCount_ + 1,
               &MIDIService::simulatedMessageCountChanged);
        if (isNoteOn)
            assign(lastNoteDescription_, noteDescription(message, true),
                   &MIDIService::lastNoteDescriptionChanged);
    } else {
        // Events decoded under a channel since changed no longer belong to the keyboard.
        if (!isConnected_ || message.channel != keyboardChannel_ - 1)
            return;
        // Edits a copy so that assign() can compare: a repeated press of a held key emits no
        // heldPitchesChanged(), though it still counts as a message.
        std::set<int> held = heldPitches_;
        if (isNoteOn)
            held.insert(pitch);
        else
            held.erase(pitch);
        assign(heldPitches_, std::move(held), &MIDIService::heldPitchesChanged);
        assign(liveMessageCount_, liveMessageCount_ + 1, &MIDIService::liveMessageCountChanged);
        if (isNoteOn)
            assign(lastNoteDescription_, noteDescription(message, false),
                   &MIDIService::lastNoteDescriptionChanged);
    }
    // Last, so a subscriber already sees the held keys and counters this event produced.
    lastInputEvent_ = event;
    emit lastInputEventChanged();
}

void MIDIService::setKeyboardChannel(int channel) {
    if (channel < 1 || channel > 16 || channel == keyboardChannel_)
        return;
    // Saving comes first because it may throw, and nothing else has changed by then.
    settings_.setKeyboardTransmitChannel(channel);
    assign(keyboardChannel_, channel, &MIDIService::keyboardChannelChanged);
    // Releases sent on the old channel are ignored from now on, so keys held across the change
    // would never be let go.
    assign(heldPitches_, std::set<int>(), &MIDIService::heldPitchesChanged);
    // The processor belongs to the input thread, so the change is queued there. Batches ahead of
    // it are decoded under the old channel, and apply() rejects their notes.
    inputThread_.submit([processor = processor_, channel] { processor->setKeyboardChannel(channel); });
    qCInfo(midiLog, "Keyboard MIDI channel set to %ld", static_cast<long>(channel));
}

void MIDIService::setConfirmedPanelMapping(std::optional<A50PanelMapping> mapping) {
    assign(confirmedPanelMapping_, isConnected_ ? mapping : std::nullopt,
           &MIDIService::confirmedPanelMappingChanged);
}

void MIDIService::confirmPanelAction(const A50PanelAction& action, PanelActionConfirmer& audio) {
    const std::optional<std::string> pending = audio.pendingPanelActionID();
    // A confirmation for an action the engine no longer waits for changes neither the mapping nor
    // the engine.
    if (!pending || *pending != action.id)
        return;
    setConfirmedPanelMapping(mappingAfterAction(action, confirmedPanelMapping_));
    audio.confirmPanelAction(action);
}

// The target is the resulting value, not a step: "octave_up" with "+1" on a mapping of octave 0
// and transposition 3 gives 1 and 3. Other controls keep both values, and without a mapping there
// is nothing to build on.
std::optional<A50PanelMapping>
MIDIService::mappingAfterAction(const A50PanelAction& action, const std::optional<A50PanelMapping>& mapping) {
    if (!mapping)
        return std::nullopt;
    const std::optional<std::int64_t> value = wholeNumber(action.targetValue);
    if (!value)
        return mapping;
    const std::string& control = action.controlID;
    const bool movesOctave = control == "octave_up" || control == "octave_down";
    const bool movesTransposition =
        control == "transpose_plus" || control == "transpose_minus" || control == "transpose_default";
    const std::optional<A50PanelMapping> changed =
        A50PanelMapping::create(movesOctave ? *value : mapping->octaveShift,
                                movesTransposition ? *value : mapping->transposeSemitones);
    return changed ? changed : mapping;
}

// Skips the generation check by posting straight to apply(), which accepts simulated events
// without a connection.
void MIDIService::simulateKeyTap() {
    inputThread_.submit([this, processor = processor_] {
        for (MIDIInputEvent& event : processor->simulatedKeyTap())
            Tasks::post(this, [this, event = std::move(event)] { apply(event); });
    });
}

// When the future is ready, earlier batches have been decoded, but their results may still be
// queued for the GUI thread.
std::future<void> MIDIService::runOnInputThread(std::function<void()> work) {
    return inputThread_.submit(std::move(work));
}

} // namespace tonemoor
