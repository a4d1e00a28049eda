/*
 * Stores a note's track and channel as a two-key JSON object, checking on read that the channel
 * fits its eight-bit member.
 */
#include "core/model/MIDITrackChannel.h"

#include <limits>

namespace tonemoor {

MIDITrackChannel JsonCodec<MIDITrackChannel>::read(const JsonValue& v) {
    const int trackIndex = v.required<int>("trackIndex");
    const JsonValue channel = v.requiredMember("channel");
    const std::int64_t number = channel.asInt64();
    // Checked at full width, before narrowing: 300 cast to eight bits would become 44.
    if (number < 0 || number > std::numeric_limits<std::uint8_t>::max())
        channel.failInvalid("is out of range");
    return {trackIndex, static_cast<std::uint8_t>(number)};
}

JsonNode JsonCodec<MIDITrackChannel>::write(const MIDITrackChannel& source) {
    JsonNode node = JsonNode::object();
    node.set("trackIndex", source.trackIndex).set("channel", static_cast<int>(source.channel));
    return node;
}

} // namespace tonemoor
