#pragma once

#include "core/base/Clock.h"
#include "core/engine/midi/MIDIInputNormalizer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

// The connection's totals, handed to the GUI thread at most twice a second.
struct MIDIInputDiagnostics {
    int packetCount = 0;
    std::string lastRawPacket;
    int arpeggioMessageCount = 0;
    int recordedMessageCount = 0;

    bool operator==(const MIDIInputDiagnostics&) const = default;
};

struct MIDIInputBatchResult {
    std::vector<MIDIInputEvent> forwardedEvents; // live-key notes, in arrival order
    std::optional<MIDIInputDiagnostics> diagnostics;

    bool isEmpty() const { return forwardedEvents.empty() && !diagnostics; }
};

// The input thread's state for one connection: decoding, counting and the choice of what
// reaches the GUI thread. Used by one thread only after construction.
class MIDIInputProcessor final {
public:
    static constexpr std::uint64_t diagnosticIntervalNanoseconds = 500'000'000;

    // `keyboardChannel` is 1...16; the settings admit nothing else.
    MIDIInputProcessor(int keyboardChannel, const Clock& clock);

    MIDIInputBatchResult process(const std::vector<MIDITimestampedPacket>& batch);

    // Takes effect for the next bytes; both decoders start afresh.
    void setKeyboardChannel(int keyboardChannel);

    // The press and release of middle C with velocity 80, as simulated input.
    std::vector<MIDIInputEvent> simulatedKeyTap();

    std::uint8_t keyboardChannelZeroBased() const { return keyboardChannelZeroBased_; }
    const std::string& lastRawPacket() const { return lastRawPacket_; }

    // Up to twelve bytes as upper-case hexadecimal pairs separated by spaces.
    static std::string rawPacketText(const std::vector<std::uint8_t>& bytes);

private:
    const Clock& clock_;
    MIDIInputNormalizer normalizer_;
    MIDIInputNormalizer simulationNormalizer_;
    int packetCount_ = 0;
    int arpeggioMessageCount_ = 0;
    int recordedMessageCount_ = 0;
    std::string lastRawPacket_ = "None";
    std::optional<HostTime> lastDiagnosticTime_;
    std::uint8_t keyboardChannelZeroBased_;
};

} // namespace tonemoor
