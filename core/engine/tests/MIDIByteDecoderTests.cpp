/*
 * Exercises the path from raw MIDI bytes to JSON text. A byte list is classified into a
 * MIDIMessage, a stateful decoder cuts packet streams into such messages, and messages are encoded
 * to JSON and read back. The decoder tests hand packets in order to one decoder, because its
 * running status, partial message and exclusive flag carry over between calls. Their expected
 * messages come from the same fromBytes classification, so they check where a stream is cut, while
 * the classification table checks what the pieces mean.
 */
#include "core/engine/midi/MIDIByteDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tonemoor {
namespace {

using ByteList = std::vector<std::uint8_t>;

// Takes the bytes as a ByteList so that cases can pass a braced list; message({}) therefore means
// a message of no bytes.
MIDIMessage message(const ByteList& bytes) {
    return MIDIMessage::fromBytes(bytes);
}

// The optionals keep an absent value apart from 0: a note on cut off after its note number has no
// data2, while one with velocity 0 has data2 equal to 0.
struct ClassificationCase {
    std::string name;
    ByteList bytes;
    MIDIMessageKind kind;
    std::optional<std::uint8_t> channel;
    std::optional<std::uint8_t> data1;
    std::optional<std::uint8_t> data2;
};

// For statuses below 0xF0 the channel is the low four bits, so 0x93 gives 3 and 0x8F gives 15. The
// same holds for a first byte that is really data: 0x3C gives channel 12 with kind other. From
// 0xF0 up there is no channel and no data1 or data2, even when bytes follow as in the 0xF2 row. An
// empty list still reports channel 0, not an absent channel.
TEST(MIDIMessage, ClassifiesEveryStatusRange) {
    using K = MIDIMessageKind;
    const std::optional<std::uint8_t> none;
    const std::vector<ClassificationCase> cases{
        {"note on", {0x93, 60, 100}, K::noteOn, 3, 60, 100},
        {"note on without velocity stays note on", {0x95, 0x40}, K::noteOn, 5, 64, none},
        {"note on at velocity 0 is a note off", {0x90, 62, 0}, K::noteOff, 0, 62, 0},
        {"note off", {0x8F, 60, 64}, K::noteOff, 15, 60, 64},
        {"poly pressure", {0xA2, 60, 10}, K::other, 2, 60, 10},
        {"control change", {0xB1, 7, 127}, K::controlChange, 1, 7, 127},
        {"program change", {0xC5, 7}, K::programChange, 5, 7, none},
        {"channel pressure", {0xD4, 50}, K::other, 4, 50, none},
        {"pitch bend", {0xEE, 0x00, 0x40}, K::pitchBend, 14, 0x00, 0x40},
        {"status alone", {0x9A}, K::noteOn, 10, none, none},
        {"first byte is data", {0x3C, 0x40, 0x01}, K::other, 12, 0x40, 0x01},
        {"clock", {0xF8}, K::clock, none, none, none},
        {"start", {0xFA}, K::start, none, none, none},
        {"continue", {0xFB}, K::continuePlayback, none, none, none},
        {"stop", {0xFC}, K::stop, none, none, none},
        {"undefined real time", {0xF9}, K::other, none, none, none},
        {"active sensing", {0xFE}, K::other, none, none, none},
        {"system message keeps no data bytes", {0xF2, 0x10, 0x20}, K::other, none, none, none},
        {"system exclusive", {0xF0, 0x43, 0xF7}, K::other, none, none, none},
        {"empty", {}, K::other, 0, none, none},
    };
    for (const auto& c : cases) {
        // The checks below don't stop at a failure, so the trace is what ties each report to its
        // row.
        SCOPED_TRACE(c.name);
        const MIDIMessage m = message(c.bytes);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.channel, c.channel);
        EXPECT_EQ(m.data1, c.data1);
        EXPECT_EQ(m.data2, c.data2);
        // The raw bytes survive whole even where data1 and data2 stay empty, as for 0xF0, 0x43,
        // 0xF7.
        EXPECT_EQ(m.bytes, c.bytes);
    }
}

// The accessors depend on the kind, not just on data1 and data2 being present. Poly pressure 0xA0,
// 60, 10 carries 60 in data1 but has kind other, so noteNumber is empty. A note off keeps its
// velocity of 0 as a value, whereas a note on without a third byte has none.
TEST(MIDIMessage, NoteNumberAndVelocityOnlyForNoteMessages) {
    EXPECT_EQ(message({0x90, 60, 100}).noteNumber(), 60);
    EXPECT_EQ(message({0x90, 60, 100}).noteVelocity(), 100);
    EXPECT_EQ(message({0x80, 61, 0}).noteNumber(), 61);
    EXPECT_EQ(message({0x80, 61, 0}).noteVelocity(), 0);
    EXPECT_EQ(message({0x90, 61}).noteVelocity(), std::nullopt);
    EXPECT_EQ(message({0xB0, 64, 127}).noteNumber(), std::nullopt);
    EXPECT_EQ(message({0xB0, 64, 127}).noteVelocity(), std::nullopt);
    EXPECT_EQ(message({0xA0, 60, 10}).noteNumber(), std::nullopt);
}

// The messages are one flat list over all packets, so a case states what comes out and in which
// order, but not which packet released it.
struct DecodingCase {
    std::string name;
    std::vector<ByteList> packets;
    std::vector<ByteList> messages; // the bytes of each message emitted, in order
};

// Running status puts the remembered status back into each message: after 0x90, 0x3C, 0x64 the
// bytes 0x3E, 0x00 come out as 0x90, 0x3E, 0x00. Real-time bytes leave at once, so 0xF8 inside a
// note on precedes that note. System exclusive and system common bytes give no message and clear
// the running status, which leaves the data bytes after them without an owner.
TEST(MIDIByteDecoder, DecodesStreamsAcrossPackets) {
    const std::vector<DecodingCase> cases{
        {"running status, then a zero-velocity note on",
         {{0x90, 0x3C, 0x64, 0x3E, 0x00}},
         {{0x90, 0x3C, 0x64}, {0x90, 0x3E, 0x00}}},
        {"message split over packets", {{0x90, 0x3C}, {0x64}}, {{0x90, 0x3C, 0x64}}},
        {"running status carries into the next packet",
         {{0x90, 0x3C, 0x64}, {0x3E, 0x50}},
         {{0x90, 0x3C, 0x64}, {0x90, 0x3E, 0x50}}},
        {"real time inside a channel message", {{0x90, 0x3C, 0xF8, 0x64}}, {{0xF8}, {0x90, 0x3C, 0x64}}},
        {"real time between running-status messages keeps the status",
         {{0x90, 0x3C, 0x64, 0xFE, 0x3E, 0x40}},
         {{0x90, 0x3C, 0x64}, {0xFE}, {0x90, 0x3E, 0x40}}},
        {"system exclusive swallows statuses and clears running status",
         {{0x90, 0x3C, 0x64, 0xF0, 0x43, 0x90, 0x3C, 0x64, 0xF7, 0x3C, 0x64}},
         {{0x90, 0x3C, 0x64}}},
        {"system exclusive swallows system common bytes", {{0xF0, 0x43, 0xF2, 0xF1, 0x10, 0xF7, 0x10}}, {}},
        {"real time inside system exclusive",
         {{0xF0, 0x43, 0xF8, 0x12}, {0xFA, 0xF7, 0x91, 0x3C, 0x64}},
         {{0xF8}, {0xFA}, {0x91, 0x3C, 0x64}}},
        {"unterminated system exclusive swallows later packets",
         {{0xF0, 0x43}, {0x90, 0x3C, 0x64}, {0xB0, 0x07, 0x64}},
         {}},
        {"a second system exclusive start restarts the skip",
         {{0xF0, 0x01, 0xF0, 0x02, 0xF7, 0xC0, 0x05}},
         {{0xC0, 0x05}}},
        {"status completes a message after system exclusive ends",
         {{0xF0, 0x7E, 0xF7, 0xB2, 0x40, 0x7F}},
         {{0xB2, 0x40, 0x7F}}},
        {"program change under running status", {{0xC5, 0x07, 0x08}}, {{0xC5, 0x07}, {0xC5, 0x08}}},
        {"channel pressure takes one data byte", {{0xD0, 0x40, 0x41}}, {{0xD0, 0x40}, {0xD0, 0x41}}},
        {"poly pressure takes two data bytes", {{0xA0, 0x3C, 0x40}}, {{0xA0, 0x3C, 0x40}}},
        {"pitch bend", {{0xE0, 0x00, 0x40}}, {{0xE0, 0x00, 0x40}}},
        {"new status drops a partial message", {{0x90, 0x3C, 0xB0, 0x07, 0x64}}, {{0xB0, 0x07, 0x64}}},
        {"system common and its data give nothing", {{0xF2, 0x10, 0x20}}, {}},
        {"system common clears running status", {{0x90, 0x3C, 0x64, 0xF6, 0x3E, 0x40}}, {{0x90, 0x3C, 0x64}}},
        {"stray end of exclusive clears running status",
         {{0x90, 0x3C, 0x64, 0xF7, 0x3E, 0x00}},
         {{0x90, 0x3C, 0x64}}},
        {"lone data byte is an orphan", {{0x40}}, {}},
        {"undefined real-time bytes pass through", {{0xF9, 0xFD, 0xFF}}, {{0xF9}, {0xFD}, {0xFF}}},
        {"empty packets", {{}, {}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a decoder of its own, or an unterminated exclusive in one row would
        // swallow the next row's bytes.
        MIDIByteDecoder decoder;
        std::vector<MIDIMessage> decoded;
        for (const auto& packet : c.packets)
            for (auto& m : decoder.decode(packet))
                decoded.push_back(std::move(m));
        std::vector<MIDIMessage> expected;
        for (const auto& bytes : c.messages)
            expected.push_back(message(bytes));
        // Comparing whole vectors also checks the count, so a row with no expected messages fails
        // if anything at all is emitted.
        EXPECT_EQ(decoded, expected);
    }
}

// Compares the decoder's state itself; the braces hold the running status, the bytes gathered so
// far and whether a system exclusive is being skipped.
TEST(MIDIByteDecoder, EmitsAMessageOnlyWhenThePacketCompletesIt) {
    MIDIByteDecoder decoder;
    EXPECT_TRUE(decoder.decode(ByteList{0x90, 0x3C}).empty());
    // The gathered bytes include the status, so a finished message needs nothing put in front of
    // it.
    EXPECT_EQ(decoder, (MIDIByteDecoder{0x90, {0x90, 0x3C}, false}));
    const auto completed = decoder.decode(ByteList{0x64});
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0].kind, MIDIMessageKind::noteOn);
    // Completing a message empties the gathered bytes but keeps 0x90, which is what lets the next
    // data byte start another note.
    EXPECT_EQ(decoder, (MIDIByteDecoder{0x90, {}, false}));

    EXPECT_TRUE(decoder.decode(ByteList{0xF0, 0x43}).empty());
    // 0xF0 dropped the 0x90 left from above, and 0x43 was skipped without being gathered.
    EXPECT_EQ(decoder, (MIDIByteDecoder{std::nullopt, {}, true}));
}

// The comparison is on the exact text, so key order and the lack of spaces count too. Absent
// optionals lose their key and aren't written as null, while the empty message keeps channel 0
// because that value is present.
TEST(MIDIMessageJson, WritesFieldsInOrderAndLeavesOutAbsentOnes) {
    EXPECT_EQ(encodeJson(message({0x90, 60, 100})),
              R"({"kind":"noteOn","channel":0,"data1":60,"data2":100,"bytes":[144,60,100]})");
    EXPECT_EQ(encodeJson(message({0xC5, 7})),
              R"({"kind":"programChange","channel":5,"data1":7,"bytes":[197,7]})");
    EXPECT_EQ(encodeJson(message({0xFB})), R"({"kind":"continuePlayback","bytes":[251]})");
    EXPECT_EQ(encodeJson(message({})), R"({"kind":"other","channel":0,"bytes":[]})");
}

// The samples include absent fields and an empty byte list, so what encoding leaves out must come
// back as absent.
TEST(MIDIMessageJson, RoundTrips) {
    for (const ByteList& bytes : {ByteList{0x90, 60, 100}, ByteList{0x95, 0x40}, ByteList{0xF8}, ByteList{},
                                  ByteList{0xE0, 0x00, 0x7F}})
        EXPECT_EQ(decodeJson<MIDIMessage>(encodeJson(message(bytes))), message(bytes));
}

// A number counts as whole by its value, not its spelling: 1.0 reads as 1 and 255e0 as 255. The
// limit is that of a byte, so data1 may be 255 although MIDI data bytes end at 127. A null channel
// reads the same as a missing one.
TEST(MIDIMessageJson, ReadsWholeNumbersAndIgnoresUnknownKeys) {
    const auto m =
        decodeJson<MIDIMessage>(R"({"kind":"noteOff","channel":1.0,"data1":255,"bytes":[129,255e0],"x":1})");
    EXPECT_EQ(m, (MIDIMessage{MIDIMessageKind::noteOff, 1, 255, std::nullopt, {129, 255}}));
    EXPECT_EQ(decodeJson<MIDIMessage>(R"({"kind":"clock","channel":null,"bytes":[248]})").channel,
              std::nullopt);
}

// Each expected text is only a fragment of the description. Rows with a full sentence fix the
// wording, while short ones such as bytes[0] fix just the place of the error. Kind names are
// case-sensitive, and null is refused for the required bytes.
TEST(MIDIMessageJson, RefusesValuesThatAreNotBytes) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"({"kind":"noteOn","bytes":[144,256]})", "bytes[1] is not a byte from 0 to 255."},
        {R"({"kind":"noteOn","bytes":[-1]})", "bytes[0] is not a byte from 0 to 255."},
        {R"({"kind":"noteOn","bytes":[1.5]})", "bytes[0]"},
        {R"({"kind":"noteOn","bytes":["1"]})", "bytes[0]"},
        {R"({"kind":"noteOn","bytes":{}})", "bytes"},
        {R"({"kind":"noteOn","channel":300,"bytes":[]})", "channel is not a byte from 0 to 255."},
        {R"({"kind":"noteOn","data2":-3,"bytes":[]})", "data2 is not a byte from 0 to 255."},
        {R"({"kind":"noteon","bytes":[]})", "kind has an unknown value \"noteon\"."},
        {R"({"bytes":[]})", "is missing \"kind\"."},
        {R"({"kind":"clock"})", "is missing \"bytes\"."},
        {R"({"kind":"clock","bytes":null})", "bytes is null"},
        {R"([])", "should be"},
    };
    for (const auto& [json, expected] : cases) {
        SCOPED_TRACE(json);
        try {
            decodeJson<MIDIMessage>(json);
            // Without this an accepted value would pass silently, since the check on the text runs
            // only in the handler.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_NE(error.description().find(expected), std::string::npos) << error.description();
        }
    }
}

} // namespace
} // namespace tonemoor
