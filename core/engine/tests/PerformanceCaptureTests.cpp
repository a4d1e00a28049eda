/*
 * Checks how live key events become notes with an onset and a release. PerformanceCapture keeps
 * one take: a press appends a note and marks the key held, and the matching release closes that
 * note. LoopPassCapture does the same for each pass of a loop, carries late releases back to the
 * pass of the press, and hands finished passes over in order through finalizePasses. Both share
 * the rule that input they cannot use leaves their state untouched, which the tests check by
 * comparing whole objects or their public fields.
 */
#include "core/engine/assessment/LoopPassCapture.h"
#include "core/engine/assessment/PerformanceCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tonemoor {
namespace {

using ByteList = std::vector<std::uint8_t>;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

MIDIInputEvent event(const ByteList& bytes, MIDIInputOrigin origin = MIDIInputOrigin::hardware,
                     MIDIStream stream = MIDIStream::liveKeys) {
    // The first field stays 0 because the tests give the musical position to record separately.
    return {0, origin, stream, MIDIMessage::fromBytes(bytes)};
}
MIDIInputEvent on(std::uint8_t pitch, std::uint8_t velocity = 100) {
    // In MIDI, 0x90 is note on and 0x80 is note off, both on the first channel. The 64 sent by off
    // is a release velocity and does not appear in the expected notes.
    return event({0x90, pitch, velocity});
}
MIDIInputEvent off(std::uint8_t pitch) {
    return event({0x80, pitch, 64});
}
PlayedNote played(std::uint8_t pitch, double onset, std::optional<double> release,
                  std::uint8_t velocity = 100) {
    return {pitch, onset, release, velocity, MIDIInputOrigin::hardware, MIDIStream::liveKeys};
}

struct Input {
    MIDIInputEvent event;
    double beat;
};

struct CaptureCase {
    std::string name;
    std::vector<Input> inputs;
    std::vector<PlayedNote> notes;
    // Maps a held pitch to the index of its open note in notes, so a release finds its note even
    // when the same pitch was played before.
    std::map<std::uint8_t, std::size_t> held;
};

TEST(PerformanceCapture, PairsPressesWithReleases) {
    // Two kinds of early release differ. One at 0.8 for an onset at 1.0 is not stored but frees
    // the key, so the next press opens a note at index 1. One at -2.5, below the earliest accepted
    // beat of -2, is dropped like any event there, and the key stays held. A repeated note on is
    // ignored while the key is down, which is why the velocity 90 never shows.
    const std::vector<CaptureCase> cases{
        {"press and release, a repeated note on changes nothing",
         {{on(60), 1.0}, {on(60, 90), 1.2}, {off(60), 1.5}},
         {played(60, 1.0, 1.5)},
         {}},
        {"release before the onset leaves the note open and frees the key",
         {{on(60), 1.0}, {off(60), 0.8}, {on(60, 70), 2.0}},
         {played(60, 1.0, std::nullopt), played(60, 2.0, std::nullopt, 70)},
         {{60, 1}}},
        {"release exactly at the onset counts", {{on(60), 1.0}, {off(60), 1.0}}, {played(60, 1.0, 1.0)}, {}},
        {"zero-velocity note on releases the key",
         {{on(60), 0.0}, {event({0x90, 60, 0}), 0.5}},
         {played(60, 0.0, 0.5)},
         {}},
        {"overlapping keys keep note-on order",
         {{on(64), 0.0}, {on(60, 20), 0.5}, {off(64), 1.0}, {off(60), 2.0}},
         {played(64, 0.0, 1.0), played(60, 0.5, 2.0, 20)},
         {}},
        {"two beats early is the earliest onset",
         {{on(60), -2.0}, {on(62), -2.01}, {off(62), 0.0}},
         {played(60, -2.0, std::nullopt)},
         {{60, 0}}},
        {"a release before the earliest beat is ignored and the key stays held",
         {{on(60), -2.0}, {off(60), -2.5}},
         {played(60, -2.0, std::nullopt)},
         {{60, 0}}},
        {"beats that are not finite are ignored",
         {{on(60), nan}, {on(61), inf}, {on(62), -inf}, {on(64), 0.0}, {off(64), nan}, {off(64), inf}},
         {played(64, 0.0, std::nullopt)},
         {{64, 0}}},
        {"other streams and simulated input are ignored",
         {{event({0x91, 60, 100}, MIDIInputOrigin::hardware, MIDIStream::arpeggio), 0.0},
          {event({0x90, 61, 100}, MIDIInputOrigin::simulation, MIDIStream::liveKeys), 0.0},
          {event({0x92, 62, 100}, MIDIInputOrigin::hardware, MIDIStream::recordedKeys), 0.0},
          {on(64), 0.0},
          {event({0x90, 64, 0}, MIDIInputOrigin::simulation, MIDIStream::liveKeys), 1.0}},
         {played(64, 0.0, std::nullopt)},
         {{64, 0}}},
        {"messages that are not notes, or lack a note number or velocity, are ignored",
         {{event({0xB0, 64, 127}), 0.0}, {event({0x90}), 0.0}, {event({0x90, 60}), 0.0}, {off(61), 0.0}},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PerformanceCapture capture;
        for (const auto& input : c.inputs)
            capture.record(input.event, input.beat);
        EXPECT_EQ(capture.notes, c.notes);
        EXPECT_EQ(capture.held, c.held);
    }
}

TEST(PerformanceCapture, ResetStartsTheTakeAfresh) {
    PerformanceCapture capture;
    capture.record(on(60), 0.0);
    capture.record(on(62), 0.5);
    // Reset must clear the held keys too; otherwise the release below would point at a note that
    // no longer exists.
    capture.reset();
    EXPECT_EQ(capture, PerformanceCapture{});
    capture.record(off(60), 1.0);
    EXPECT_TRUE(capture.notes.empty());
}

TEST(LoopPassCapture, CarriesAReleaseIntoThePassWhereTheNoteBegan) {
    LoopPassCapture loop;
    // The arguments after the event are pass number, beat within the pass and loop length. A
    // release is measured from the start of the pass where the note began: one pass later at 0.25
    // gives 4 + 0.25 = 4.25, and two passes later at 1.0 gives 8 + 1 = 9.
    loop.record(on(60), 0, 3.5, 4.0);
    loop.record(on(62), 1, 0.0, 4.0);
    loop.record(off(60), 1, 0.25, 4.0);
    loop.record(off(62), 3, 1.0, 4.0); // held across two loop boundaries
    EXPECT_TRUE(loop.heldPass.empty());
    // With the grace taken off, 8.1 beats cover two whole passes of 4, so passes 0 and 1 are
    // handed over.
    const auto passes = loop.finalizePasses(8.3, 4.0, 0.2);
    EXPECT_EQ(passes,
              (std::vector<LoopCapturedPass>{{0, {played(60, 3.5, 4.25)}}, {1, {played(62, 0.0, 9.0)}}}));
    EXPECT_TRUE(loop.captures.empty());
}

TEST(LoopPassCapture, IgnoresInputItCannotPlace) {
    const auto ignored = [](const MIDIInputEvent& e, std::int64_t pass, double loopLength) {
        LoopPassCapture loop;
        loop.record(e, pass, 0.0, loopLength);
        return loop == LoopPassCapture{};
    };
    EXPECT_TRUE(ignored(on(60), -1, 4.0));
    EXPECT_TRUE(ignored(on(60), 0, 0.0));
    EXPECT_TRUE(ignored(on(60), 0, -4.0));
    EXPECT_TRUE(ignored(on(60), 0, nan));
    EXPECT_TRUE(ignored(event({0x91, 60, 100}, MIDIInputOrigin::hardware, MIDIStream::arpeggio), 0, 4.0));
    EXPECT_TRUE(ignored(event({0x90, 60, 100}, MIDIInputOrigin::simulation, MIDIStream::liveKeys), 0, 4.0));
    EXPECT_TRUE(ignored(event({0xB0, 64, 127}), 0, 4.0));
    EXPECT_TRUE(ignored(event({0x90}), 0, 4.0));
    EXPECT_TRUE(ignored(off(60), 0, 4.0));
    // The control case: an ordinary press does change the state, so the checks above are not met
    // merely because nothing is ever recorded.
    EXPECT_FALSE(ignored(on(60), 0, 4.0));
}

TEST(LoopPassCapture, ANoteOnWithoutVelocityHoldsTheKeyButRecordsNothing) {
    LoopPassCapture loop;
    // The key counts as held from pass 0 although no note is stored, so the full press that
    // follows is ignored until the release. PerformanceCapture ignores the same message
    // completely.
    loop.record(event({0x90, 60}), 0, 1.0, 4.0);
    EXPECT_EQ(loop.heldPass, (std::map<std::uint8_t, std::int64_t>{{60, 0}}));
    loop.record(on(60), 0, 2.0, 4.0); // still held: ignored
    loop.record(off(60), 0, 3.0, 4.0);
    loop.record(on(60), 1, 0.5, 4.0);
    // A refused call must not use up any passes: the next call still delivers both, pass 0 with an
    // empty list.
    const auto passes = loop.finalizePasses(inf, 4.0, 0.0);
    EXPECT_TRUE(passes.empty());
    const auto finished = loop.finalizePasses(8.0, 4.0, 0.0);
    EXPECT_EQ(finished, (std::vector<LoopCapturedPass>{{0, {}}, {1, {played(60, 0.5, std::nullopt)}}}));
}

TEST(LoopPassCapture, HandsEachPassOverExactlyOnce) {
    LoopPassCapture loop;
    loop.record(on(60), 0, 1.0, 4.0);
    loop.record(off(60), 0, 2.0, 4.0);
    loop.record(on(64), 2, 3.9, 4.0);

    // A pass is due once the elapsed beats less the grace reach its end: 4.1 - 0.2 is still short
    // of 4, while 4.3 - 0.2 is past it.
    EXPECT_TRUE(loop.finalizePasses(4.1, 4.0, 0.2).empty());
    EXPECT_EQ(loop.nextToFinalize, 0);
    EXPECT_EQ(loop.finalizePasses(4.3, 4.0, 0.2),
              (std::vector<LoopCapturedPass>{{0, {played(60, 1.0, 2.0)}}}));
    // 12.3 beats cover three passes, and pass 0 is already gone. The silent pass 1 is still
    // reported, so the numbers have no gaps.
    EXPECT_EQ(loop.finalizePasses(12.5, 4.0, 0.2),
              (std::vector<LoopCapturedPass>{{1, {}}, {2, {played(64, 3.9, std::nullopt)}}}));
    EXPECT_EQ(loop.nextToFinalize, 3);
    EXPECT_TRUE(loop.finalizePasses(12.5, 4.0, 0.2).empty());
    // Elapsed time that runs backwards yields nothing and does not move nextToFinalize back, so no
    // pass can be delivered twice.
    EXPECT_TRUE(loop.finalizePasses(1.0, 4.0, 0.2).empty());
    EXPECT_EQ(loop.nextToFinalize, 3);

    // A note still open when its pass was handed over keeps no release, and its key is free.
    loop.record(off(64), 3, 0.5, 4.0);
    EXPECT_TRUE(loop.heldPass.empty());
    EXPECT_TRUE(loop.captures.empty());
    // Passes already handed over take nothing more.
    loop.record(on(65), 2, 1.0, 4.0);
    // Pass 2 lies before nextToFinalize, which is 3, so the press neither reopens the pass nor
    // marks the key as held.
    EXPECT_TRUE(loop.captures.empty());
    EXPECT_TRUE(loop.heldPass.empty());
}

TEST(LoopPassCapture, FinalizingRefusesValuesWithoutAUsablePassCount) {
    struct Case {
        double elapsed, passLength, grace;
    };
    // The last row is 2 to the power 63, the first whole number above the signed 64-bit range; it
    // must be refused before any conversion to an integer.
    const std::vector<Case> cases{
        {nan, 4.0, 0.2},
        {inf, 4.0, 0.2},
        {-inf, 4.0, 0.2},
        {8.0, 0.0, 0.2},
        {8.0, -4.0, 0.2},
        {8.0, nan, 0.2},
        {8.0, inf, 0.2},
        {8.0, 4.0, -0.1},
        {8.0, 4.0, nan},
        {8.0, 4.0, inf},
        {-8.0, 4.0, 0.0},
        {0.1, 4.0, 0.2},      // the first pass has not ended
        {1e300, 1e-300, 0.0}, // the quotient overflows
        {1e19, 1.0, 0.0},     // beyond the 64-bit pass numbers
        {9223372036854775808.0, 1.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elapsed << " " << c.passLength << " " << c.grace);
        LoopPassCapture loop;
        // A note is waiting in pass 0, so a wrongly accepted call would have something to hand
        // over, and the comparison with the earlier copy would show it.
        loop.record(on(60), 0, 1.0, 4.0);
        const LoopPassCapture before = loop;
        EXPECT_TRUE(loop.finalizePasses(c.elapsed, c.passLength, c.grace).empty());
        EXPECT_EQ(loop, before);
    }
}

} // namespace
} // namespace tonemoor
