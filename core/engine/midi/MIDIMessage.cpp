/*
 * Sorts the bytes of one message into a kind, a channel and up to two data bytes, and converts the
 * result to and from JSON. fromBytes splits on the status byte: system messages go to systemKind
 * and have no channel, channel messages go to channelKind. The raw bytes are kept beside the
 * parsed fields and are stored with them.
 */
#include "core/engine/midi/MIDIMessage.h"

namespace tonemoor {

namespace {

bool isNoteKind(MIDIMessageKind kind) {
    return kind == MIDIMessageKind::noteOn || kind == MIDIMessageKind::noteOff;
}

// System Exclusive and active sensing, among others, fall through to `other`.
MIDIMessageKind systemKind(std::uint8_t status) {
    switch (status) {
    case 0xF8:
        return MIDIMessageKind::clock;
    case 0xFA:
        return MIDIMessageKind::start;
    case 0xFB:
        return MIDIMessageKind::continuePlayback;
    case 0xFC:
        return MIDIMessageKind::stop;
    default:
        return MIDIMessageKind::other;
    }
}

// The high four bits of the status choose the kind. An absent data2 does not equal zero, so a
// note-on cut short stays a note-on. Both pressure messages, 0xA and 0xD, end up as `other`.
MIDIMessageKind channelKind(std::uint8_t status, const std::optional<std::uint8_t>& data2) {
    switch (status >> 4) {
    case 0x8:
        return MIDIMessageKind::noteOff;
    case 0x9:
        // Running-status senders end notes with a zero-velocity note-on.
        return data2 == std::uint8_t{0} ? MIDIMessageKind::noteOff : MIDIMessageKind::noteOn;
    case 0xB:
        return MIDIMessageKind::controlChange;
    case 0xC:
        return MIDIMessageKind::programChange;
    case 0xE:
        return MIDIMessageKind::pitchBend;
    default:
        return MIDIMessageKind::other;
    }
}

std::uint8_t readByte(const JsonValue& v) {
    const std::int64_t value = v.asInt64();
    // Checked before the cast, which would turn 256 into 0.
    if (value < 0 || value > 255)
        v.failInvalid("is not a byte from 0 to 255");
    return static_cast<std::uint8_t>(value);
}

// A missing key gives no value, but a key that is present must hold a byte.
std::optional<std::uint8_t> optionalByte(const JsonValue& v, std::string_view key) {
    v.expectObject();
    if (!v.has(key))
        return std::nullopt;
    return readByte(v.member(key));
}

} // namespace

MIDIMessage MIDIMessage::fromBytes(std::span<const std::uint8_t> bytes) {
    MIDIMessage message;
    message.bytes.assign(bytes.begin(), bytes.end());
    if (bytes.empty()) {
        // Empty input gets channel 0, while a system message gets none; the kind stays `other`.
        message.channel = 0;
        return message;
    }
    const std::uint8_t status = bytes[0];
    // The low four bits of a system status are part of the message type, so they must not be read
    // as a channel.
    if (status >= 0xF0) {
        message.kind = systemKind(status);
        return message;
    }
    message.channel = static_cast<std::uint8_t>(status & 0x0F);
    if (bytes.size() >= 2)
        message.data1 = bytes[1];
    if (bytes.size() >= 3)
        message.data2 = bytes[2];
    // Needs data2 to be set already. For 0x93 0x3C 0x00 the channel is 3, data1 is 60 and the zero
    // velocity makes it a noteOff.
    message.kind = channelKind(status, message.data2);
    return message;
}

std::optional<std::uint8_t> MIDIMessage::noteNumber() const {
    return isNoteKind(kind) ? data1 : std::nullopt;
}

std::optional<std::uint8_t> MIDIMessage::noteVelocity() const {
    return isNoteKind(kind) ? data2 : std::nullopt;
}

// The kind and data fields are taken as stored and are not worked out again from the bytes.
MIDIMessage JsonCodec<MIDIMessage>::read(const JsonValue& v) {
    MIDIMessage message;
    message.kind = v.required<MIDIMessageKind>("kind");
    message.channel = optionalByte(v, "channel");
    message.data1 = optionalByte(v, "data1");
    message.data2 = optionalByte(v, "data2");
    const JsonValue bytes = v.requiredMember("bytes");
    bytes.expectArray();
    const std::size_t count = bytes.size();
    message.bytes.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        message.bytes.push_back(readByte(bytes.element(i)));
    return message;
}

JsonNode JsonCodec<MIDIMessage>::write(const MIDIMessage& message) {
    JsonNode node = JsonNode::object();
    node.set("kind", message.kind);
    // Absent fields are left out, which read turns back into no value.
    for (const auto& [key, value] : {std::pair{"channel", message.channel}, std::pair{"data1", message.data1},
                                     std::pair{"data2", message.data2}})
        if (value)
            node.set(key, int{*value});
    JsonNode bytes = JsonNode::array();
    for (const std::uint8_t byte : message.bytes)
        bytes.append(JsonNode(int{byte}));
    node.setNode("bytes", std::move(bytes));
    return node;
}

} // namespace tonemoor
