/*
 * Sorts the notes in incoming packets by stream: live keys are forwarded, while arpeggio and
 * recorded notes are only counted. Totals build up across batches and go out with a batch's result
 * at a limited rate. Simulated taps pass through a second normalizer, which has to follow the same
 * keyboard channel as the first.
 */
#include "app/practice/midi/MIDIInputProcessor.h"

#include <cassert>

namespace tonemoor {

namespace {

// Channels are 1 to 16 for the caller but 0 to 15 in a status byte, so channel 1 becomes 0. The
// caller must keep to that range; the assertion checks it only in builds that have assertions on.
std::uint8_t zeroBased(int keyboardChannel) {
    assert(keyboardChannel >= 1 && keyboardChannel <= 16);
    return static_cast<std::uint8_t>(keyboardChannel - 1);
}

bool isNote(const MIDIMessage& message) {
    return message.kind == MIDIMessageKind::noteOn || message.kind == MIDIMessageKind::noteOff;
}

} // namespace

// The second normalizer is a copy of the first, which must therefore be declared before it in the
// class.
MIDIInputProcessor::MIDIInputProcessor(int keyboardChannel, const Clock& clock)
    : clock_(clock), normalizer_(*MIDIInputNormalizer::create(zeroBased(keyboardChannel))),
      simulationNormalizer_(normalizer_), keyboardChannelZeroBased_(zeroBased(keyboardChannel)) {}

// Bytes 0x90, 0x3C, 0x40 give "90 3C 40". Text stops after twelve bytes, so a long system message
// stays short.
std::string MIDIInputProcessor::rawPacketText(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    constexpr std::size_t shownBytes = 12;
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < shownBytes; ++i) {
        if (i > 0)
            text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

MIDIInputBatchResult MIDIInputProcessor::process(const std::vector<MIDITimestampedPacket>& batch) {
    MIDIInputBatchResult result;
    for (const MIDITimestampedPacket& packet : batch) {
        ++packetCount_;
        lastRawPacket_ = rawPacketText(packet.bytes);
        for (MIDIInputEvent& event : normalizer_.normalize(packet, MIDIInputOrigin::hardware)) {
            // Other messages go no further, though their packet has already been counted and shown
            // as the last one.
            if (!isNote(event.message))
                continue;
            switch (event.stream) {
            case MIDIStream::liveKeys:
                result.forwardedEvents.push_back(std::move(event));
                break;
            case MIDIStream::arpeggio:
                ++arpeggioMessageCount_;
                break;
            case MIDIStream::recordedKeys:
            case MIDIStream::recordedArpeggio:
                ++recordedMessageCount_;
                break;
            case MIDIStream::other:
                break;
            }
        }
    }
    // The first batch of a connection always reports, then at most one report per interval,
    // so clock and controller floods never reach the GUI thread more than twice a second.
    const HostTime now = clock_.hostTime();
    if (!lastDiagnosticTime_ || now - *lastDiagnosticTime_ >= diagnosticIntervalNanoseconds) {
        lastDiagnosticTime_ = now;
        // The counts are running totals, so a batch that sends no report loses nothing: the next
        // report includes it.
        result.diagnostics =
            MIDIInputDiagnostics{packetCount_, lastRawPacket_, arpeggioMessageCount_, recordedMessageCount_};
    }
    return result;
}

// All three must change together, because a simulated tap builds its status byte from the stored
// channel and is then read by a normalizer set to the same one.
void MIDIInputProcessor::setKeyboardChannel(int keyboardChannel) {
    keyboardChannelZeroBased_ = zeroBased(keyboardChannel);
    normalizer_.setKeyboardChannel(keyboardChannelZeroBased_);
    simulationNormalizer_.setKeyboardChannel(keyboardChannelZeroBased_);
}

std::vector<MIDIInputEvent> MIDIInputProcessor::simulatedKeyTap() {
    const HostTime now = clock_.hostTime();
    // Note-on with the channel in the low four bits: keyboard channel 3 is stored as 2 and gives
    // 0x92.
    const auto status = static_cast<std::uint8_t>(0x90 | keyboardChannelZeroBased_);
    std::vector<MIDIInputEvent> events;
    // In MIDI a note-on with velocity 0 is a release, so these two packets press and release
    // middle C, both with the same time.
    for (const std::uint8_t velocity : {std::uint8_t{80}, std::uint8_t{0}}) {
        auto tap = simulationNormalizer_.normalize(MIDITimestampedPacket{now, {status, 60, velocity}},
                                                   MIDIInputOrigin::simulation);
        events.insert(events.end(), tap.begin(), tap.end());
    }
    return events;
}

} // namespace tonemoor
