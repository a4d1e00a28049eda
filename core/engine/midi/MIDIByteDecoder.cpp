#include "core/engine/midi/MIDIByteDecoder.h"

namespace tonemoor {

namespace {

constexpr std::uint8_t sysExStart = 0xF0;
constexpr std::uint8_t sysExEnd = 0xF7;
constexpr std::uint8_t firstRealTime = 0xF8;
constexpr std::uint8_t firstSystem = 0xF0;

// Program change and channel pressure carry one data byte; every other channel message two.
std::size_t messageLength(std::uint8_t status) {
    const int high = status >> 4;
    return high == 0xC || high == 0xD ? 2 : 3;
}

} // namespace

std::vector<MIDIMessage> MIDIByteDecoder::decode(std::span<const std::uint8_t> bytes) {
    std::vector<MIDIMessage> messages;
    for (const std::uint8_t b : bytes) {
        if (b >= firstRealTime) {
            // Real-time bytes may interleave with any message without disturbing it.
            messages.push_back(MIDIMessage::fromBytes(std::span(&b, 1)));
        } else if (b == sysExStart) {
            inSysEx = true;
            runningStatus.reset();
            pending.clear();
        } else if (inSysEx) {
            if (b == sysExEnd)
                inSysEx = false;
        } else if (b >= 0x80 && b < firstSystem) {
            pending.assign(1, b);
            runningStatus = b;
        } else if (b >= firstSystem) {
            // System common is never emitted; its data bytes then arrive as orphans.
            runningStatus.reset();
            pending.clear();
        } else {
            if (pending.empty() && runningStatus)
                pending.push_back(*runningStatus);
            if (pending.empty())
                continue;
            pending.push_back(b);
            if (pending.size() == messageLength(pending.front())) {
                messages.push_back(MIDIMessage::fromBytes(pending));
                pending.clear();
            }
        }
    }
    return messages;
}

} // namespace tonemoor
