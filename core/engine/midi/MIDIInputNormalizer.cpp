/*
 * Feeds each packet's bytes to a decoder that keeps its state between packets, then labels every
 * finished message by how far its channel lies above the keyboard channel. Packets must come in
 * order, because a message may begin in one and end in the next. MIDIChannelMap::create does the
 * range check for both create and setKeyboardChannel.
 */
#include "core/engine/midi/MIDIInputNormalizer.h"

namespace tonemoor {

namespace {
constexpr std::uint8_t channelCount = 16;
}

std::optional<MIDIChannelMap> MIDIChannelMap::create(std::uint8_t keyboardChannel) {
    if (keyboardChannel >= channelCount)
        return std::nullopt;
    return MIDIChannelMap{keyboardChannel};
}

MIDIStream MIDIChannelMap::stream(const MIDIMessage& message) const {
    // A message without a channel, such as a clock tick, is in no stream.
    return message.channel ? stream(*message.channel) : MIDIStream::other;
}

MIDIStream MIDIChannelMap::stream(std::uint8_t channel) const {
    if (channel >= channelCount)
        return MIDIStream::other;
    // The remainder of a negative difference is negative, so 16 is added before the second
    // remainder. With the keyboard on 15, channel 1 gives -14, then 2, which is recordedKeys.
    const int distance = ((int{channel} - int{keyboardChannel}) % channelCount + channelCount) % channelCount;
    switch (distance) {
    case 0:
        return MIDIStream::liveKeys;
    case 1:
        return MIDIStream::arpeggio;
    case 2:
        return MIDIStream::recordedKeys;
    case 3:
        return MIDIStream::recordedArpeggio;
    default:
        return MIDIStream::other;
    }
}

std::optional<MIDIInputNormalizer> MIDIInputNormalizer::create(std::uint8_t keyboardChannel) {
    const auto channelMap = MIDIChannelMap::create(keyboardChannel);
    if (!channelMap)
        return std::nullopt;
    return MIDIInputNormalizer{MIDIByteDecoder{}, *channelMap};
}

void MIDIInputNormalizer::setKeyboardChannel(std::uint8_t channel) {
    const auto newMap = MIDIChannelMap::create(channel);
    if (!newMap)
        return;
    channelMap = *newMap;
    decoder = MIDIByteDecoder{};
}

std::vector<MIDIInputEvent> MIDIInputNormalizer::normalize(const MIDITimestampedPacket& packet,
                                                           MIDIInputOrigin origin) {
    std::vector<MIDIMessage> messages = decoder.decode(packet.bytes);
    std::vector<MIDIInputEvent> events;
    events.reserve(messages.size());
    for (MIDIMessage& message : messages) {
        // Read before the message is moved into the event.
        const MIDIStream stream = channelMap.stream(message);
        events.push_back(MIDIInputEvent{packet.hostTime, origin, stream, std::move(message)});
    }
    return events;
}

} // namespace tonemoor
