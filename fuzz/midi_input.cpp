#include "core/engine/midi/MIDIInputNormalizer.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <span>
#include <vector>

namespace {

using namespace tonemoor;
using Bytes = std::vector<std::uint8_t>;

void require(bool condition) {
    if (!condition)
        std::abort();
}

// Deterministic choices drawn from the input, so a finding replays.
struct Choices {
    std::uint32_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// A message the decoder emits is a single real-time byte or one whole channel message.
void checkMessage(const MIDIMessage& message) {
    require(message == MIDIMessage::fromBytes(message.bytes));
    const Bytes& bytes = message.bytes;
    require(!bytes.empty());
    if (bytes.front() >= 0xF8) {
        require(bytes.size() == 1 && !message.channel);
        return;
    }
    const int high = bytes.front() >> 4;
    require(high >= 0x8 && high <= 0xE);
    require(bytes.size() == (high == 0xC || high == 0xD ? 2u : 3u));
    for (std::size_t i = 1; i < bytes.size(); ++i)
        require(bytes[i] < 0x80);
}

// Between packets the decoder is in one of its three states, never a mixture.
void checkState(const MIDIByteDecoder& decoder) {
    if (decoder.runningStatus)
        require(*decoder.runningStatus >= 0x80 && *decoder.runningStatus < 0xF0);
    if (decoder.inSysEx)
        require(!decoder.runningStatus && decoder.pending.empty());
    if (!decoder.pending.empty()) {
        require(decoder.pending.front() == decoder.runningStatus);
        const int high = decoder.pending.front() >> 4;
        require(decoder.pending.size() < (high == 0xC || high == 0xD ? 2u : 3u));
    }
}

MIDIStream expectedStream(const MIDIMessage& message, std::uint8_t keyboardChannel) {
    if (!message.channel)
        return MIDIStream::other;
    switch ((*message.channel + 16 - keyboardChannel) % 16) {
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

// The stream cut into packets of 0 to 16 bytes; a zero seed keeps it whole.
std::vector<Bytes> packets(const Bytes& stream, Choices choices) {
    if (choices.state == 0)
        return {stream};
    std::vector<Bytes> result;
    for (std::size_t at = 0; at <= stream.size();) {
        const std::size_t length = std::min<std::size_t>(choices.next() % 17, stream.size() - at);
        result.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                            stream.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
        if (at == stream.size())
            break;
    }
    return result;
}

} // namespace

// The last bytes of the input pick the keyboard channel and the packet cuts; the rest is the
// byte stream as the keyboard would send it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const auto keyboardChoice = provider.ConsumeIntegral<std::uint8_t>();
    const auto cutSeed = provider.ConsumeIntegral<std::uint32_t>();
    const Bytes stream = provider.ConsumeRemainingBytes<std::uint8_t>();

    MIDIByteDecoder whole;
    const std::vector<MIDIMessage> messages = whole.decode(stream);
    checkState(whole);
    for (const MIDIMessage& message : messages)
        checkMessage(message);

    // However the stream is cut into packets, the same messages come out, each event carrying
    // the time of the packet that completed it.
    auto normalizer = MIDIInputNormalizer::create(keyboardChoice);
    require(normalizer.has_value() == (keyboardChoice < 16));
    const std::uint8_t keyboardChannel = keyboardChoice % 16;
    if (!normalizer)
        normalizer = MIDIInputNormalizer::create(keyboardChannel);
    const std::vector<Bytes> cut = packets(stream, Choices{cutSeed});
    std::size_t next = 0;
    for (std::size_t index = 0; index < cut.size(); ++index) {
        const auto origin = index % 2 ? MIDIInputOrigin::simulation : MIDIInputOrigin::hardware;
        for (const MIDIInputEvent& event : normalizer->normalize({index, cut[index]}, origin)) {
            require(next < messages.size() && event.message == messages[next++]);
            require(event.hostTime == index && event.origin == origin);
            require(event.stream == expectedStream(event.message, keyboardChannel));
        }
        checkState(normalizer->decoder);
    }
    require(next == messages.size() && normalizer->decoder == whole);

    // A channel change between packets starts afresh: what follows decodes as if the stream
    // began there, while a channel above 15 changes nothing.
    Choices choices{cutSeed ^ 0x9E3779B9u};
    auto changing = MIDIInputNormalizer::create(keyboardChannel);
    MIDIByteDecoder reference;
    for (std::size_t index = 0; index < cut.size(); ++index) {
        if (choices.next() % 4 == 0) {
            const auto channel = static_cast<std::uint8_t>(choices.next() % 18);
            const MIDIInputNormalizer before = *changing;
            changing->setKeyboardChannel(channel);
            if (channel < 16) {
                require(changing->decoder == MIDIByteDecoder{} &&
                        changing->channelMap.keyboardChannel == channel);
                reference = MIDIByteDecoder{};
            } else {
                require(*changing == before);
            }
        }
        const std::vector<MIDIMessage> expected = reference.decode(cut[index]);
        const auto events = changing->normalize({index, cut[index]}, MIDIInputOrigin::hardware);
        require(events.size() == expected.size());
        for (std::size_t i = 0; i < events.size(); ++i)
            require(events[i].message == expected[i] &&
                    events[i].stream == expectedStream(expected[i], changing->channelMap.keyboardChannel));
    }
    return 0;
}
