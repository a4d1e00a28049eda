/*
 * Exercises the step that turns timed packets into tagged input events. The normalizer runs each
 * packet through its own decoder, asks a channel map which stream the message's channel belongs
 * to, and adds the packet's time and origin. Decoder state stays in the normalizer between calls,
 * so packets have to arrive in order. Setting a valid keyboard channel discards that state, while
 * an invalid one leaves everything as it was.
 */
#include "core/engine/midi/MIDIInputNormalizer.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace tonemoor {
namespace {

using ByteList = std::vector<std::uint8_t>;

// A refused channel is recorded as a failure and the test goes on with a default normalizer, so an
// empty optional is never dereferenced. ASSERT_TRUE can't be used here because it returns without
// a value.
MIDIInputNormalizer normalizerOn(std::uint8_t channel) {
    auto normalizer = MIDIInputNormalizer::create(channel);
    EXPECT_TRUE(normalizer.has_value());
    return normalizer.value_or(MIDIInputNormalizer{});
}

// The stream follows from message channel minus keyboard channel, modulo 16: 0 to 3 pick the four
// named streams and the rest are other. Keyboard 14 with channel 1 gives -13, which wraps to 3,
// recordedArpeggio. Channel 16 is other even for keyboard 0, so an out-of-range channel must not
// be wrapped into range first.
TEST(MIDIChannelMap, CountsStreamsUpwardFromTheKeyboardChannelWithWrapAround) {
    using S = MIDIStream;
    // keyboard channel, message channel, stream
    const std::vector<std::tuple<std::uint8_t, std::uint8_t, MIDIStream>> cases{
        {0, 0, S::liveKeys},      {0, 1, S::arpeggio},
        {0, 2, S::recordedKeys},  {0, 3, S::recordedArpeggio},
        {0, 4, S::other},         {0, 15, S::other},
        {15, 15, S::liveKeys},    {15, 0, S::arpeggio},
        {15, 1, S::recordedKeys}, {15, 2, S::recordedArpeggio},
        {15, 3, S::other},        {14, 1, S::recordedArpeggio},
        {5, 4, S::other},         {0, 16, S::other},
        {3, 255, S::other},
    };
    for (const auto& [keyboard, channel, stream] : cases) {
        // The casts to int make the trace print numbers, as a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(testing::Message() << "keyboard " << int{keyboard} << ", channel " << int{channel});
        const auto map = MIDIChannelMap::create(keyboard);
        ASSERT_TRUE(map);
        EXPECT_EQ(map->stream(channel), stream);
    }
}

// The low four bits of 0xF0 are 0, the keyboard channel used here, so taking them for a channel
// would wrongly give liveKeys.
TEST(MIDIChannelMap, MessagesWithoutAChannelAreOther) {
    const MIDIChannelMap map{0};
    EXPECT_EQ(map.stream(MIDIMessage::fromBytes(ByteList{0xF8})), MIDIStream::other);
    EXPECT_EQ(map.stream(MIDIMessage::fromBytes(ByteList{0xF0, 0x01, 0xF7})), MIDIStream::other);
    EXPECT_EQ(map.stream(MIDIMessage::fromBytes(ByteList{0x91, 0x3C, 0x64})), MIDIStream::arpeggio);
}

// Values above 15 give an empty optional; they are neither clamped to 15 nor wrapped to 0.
TEST(MIDIChannelMap, RefusesChannelsAbove15) {
    EXPECT_EQ(MIDIChannelMap::create(15), MIDIChannelMap{15});
    EXPECT_EQ(MIDIChannelMap::create(16), std::nullopt);
    EXPECT_EQ(MIDIInputNormalizer::create(16), std::nullopt);
    EXPECT_EQ(MIDIInputNormalizer::create(255), std::nullopt);
}

// The stream depends on the channel alone: the last message is a note off by its zero velocity and
// still counts as liveKeys. The clock between the notes gets an event of its own in its place in
// the order.
TEST(MIDIInputNormalizer, TagsEveryDecodedMessageWithPacketTimeOriginAndStream) {
    auto normalizer = normalizerOn(0);
    const auto events = normalizer.normalize(
        {1'000, {0x91, 0x3C, 0x64, 0xF8, 0x94, 0x3C, 0x64, 0x90, 0x40, 0x00}}, MIDIInputOrigin::simulation);
    const std::vector<MIDIInputEvent> expected{
        {1'000, MIDIInputOrigin::simulation, MIDIStream::arpeggio,
         MIDIMessage::fromBytes(ByteList{0x91, 0x3C, 0x64})},
        {1'000, MIDIInputOrigin::simulation, MIDIStream::other, MIDIMessage::fromBytes(ByteList{0xF8})},
        {1'000, MIDIInputOrigin::simulation, MIDIStream::other,
         MIDIMessage::fromBytes(ByteList{0x94, 0x3C, 0x64})},
        {1'000, MIDIInputOrigin::simulation, MIDIStream::liveKeys,
         MIDIMessage::fromBytes(ByteList{0x90, 0x40, 0x00})},
    };
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(normalizer.normalize({2'000, {}}, MIDIInputOrigin::hardware).empty());
}

TEST(MIDIInputNormalizer, ASplitMessageCarriesTheCompletingPacketsTime) {
    auto normalizer = normalizerOn(0);
    EXPECT_TRUE(normalizer.normalize({100, {0x90, 0x3C}}, MIDIInputOrigin::hardware).empty());
    const auto events = normalizer.normalize({250, {0x64}}, MIDIInputOrigin::hardware);
    ASSERT_EQ(events.size(), 1u);
    // The time 100 of the packet that began the note is not kept.
    EXPECT_EQ(events[0].hostTime, 250u);
    EXPECT_EQ(events[0].stream, MIDIStream::liveKeys);
    EXPECT_EQ(events[0].message.noteNumber(), 60);
}

TEST(MIDIInputNormalizer, SettingAChannelStartsANewDecoderEvenForTheSameChannel) {
    // Channel 0 is the one already set, so a shortcut that skips an unchanged channel would fail
    // on the first round.
    for (const std::uint8_t channel : {std::uint8_t{0}, std::uint8_t{7}, std::uint8_t{15}}) {
        SCOPED_TRACE(int{channel});
        auto normalizer = normalizerOn(0);
        normalizer.normalize({1, {0x90, 0x3C}}, MIDIInputOrigin::hardware);
        normalizer.setKeyboardChannel(channel);
        EXPECT_EQ(normalizer.channelMap.keyboardChannel, channel);
        // The bytes 0x64, 0x3E, 0x64 below catch either leftover: a kept partial message would be
        // completed by the first 0x64, and a kept status alone would make a note of 0x64, 0x3E.
        EXPECT_EQ(normalizer.decoder, MIDIByteDecoder{});
        // Neither the partial message nor its running status survive.
        EXPECT_TRUE(normalizer.normalize({2, {0x64, 0x3E, 0x64}}, MIDIInputOrigin::hardware).empty());
    }
}

TEST(MIDIInputNormalizer, AnOutOfRangeChannelChangesNothing) {
    auto normalizer = normalizerOn(3);
    normalizer.normalize({1, {0x93, 0x3C}}, MIDIInputOrigin::hardware);
    // This snapshot is taken with half a note pending, so equality also covers the decoder's
    // unfinished bytes.
    const MIDIInputNormalizer before = normalizer;
    normalizer.setKeyboardChannel(16);
    EXPECT_EQ(normalizer, before);
    // The pending 0x93, 0x3C is still completed, and channel 3 still matches the keyboard channel.
    const auto events = normalizer.normalize({2, {0x64}}, MIDIInputOrigin::hardware);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].stream, MIDIStream::liveKeys);
}

} // namespace
} // namespace tonemoor
