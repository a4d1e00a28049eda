/*
 * Checks how rendered audio is cut into pieces and how a track gets its fingerprint. The buffers
 * come from ramp(), whose samples give away their origin: frame i holds i on channel 0 and i + 0.1
 * on channel 1. The first and last samples of a piece therefore show where it was cut and that the
 * channels kept their places. Requests that do not fit give an empty optional, not a shortened
 * piece.
 */
#include "app/practice/engine/PcmBufferOperations.h"
#include "app/practice/engine/tests/AudioFixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tonemoor {
namespace {

using audiofixtures::ramp;

// The head covers the frames before beat zero and the loop those from there to the score end. In
// the first case frames 0 to 1,999 are the head, 2,000 to 5,999 the loop, and the last 1,000
// belong to neither.
TEST(PcmBufferOperations, SplitsALoopAtTheNearestFramesOrRefuses) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double beatZero;
        double scoreEnd;
        std::int64_t frames;                                           // of the rendered buffer, at 1,000 Hz
        std::optional<std::pair<std::int64_t, std::int64_t>> expected; // head and loop frames
    };
    // The 1e300 case has to be turned down while still a double, because converting a value that
    // does not fit into a 64-bit integer is undefined in C++.
    const std::vector<Case> cases{
        {2.0, 6.0, 7'000, {{2'000, 4'000}}},
        {0.0015, 0.0045, 10, {{2, 3}}},      // 1.5 and 4.5 frames round away from zero
        {0.0014, 0.0044, 10, {{1, 3}}},      // 1.4 and 4.4 round down
        {0.000'49, 0.006, 10, std::nullopt}, // the head rounds to 0 frames
        {0.002, 0.002'4, 10, std::nullopt},  // the loop rounds to 0 frames
        {0.002, 0.001, 10, std::nullopt},    // the score ends before beat zero
        {0.002, 0.010, 10, {{2, 8}}},        // the loop reaches the last frame exactly
        {0.002, 0.011, 10, std::nullopt},    // one frame beyond the buffer
        {nan, 0.005, 10, std::nullopt},
        {0.002, 1e300, 10, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto buffer = ramp(c.frames, 0);
        const auto split = splitLoopBuffer(buffer, 1'000, c.beatZero, c.scoreEnd);
        // A mismatch stops the test here, so past the check below both optionals hold a value and
        // can be dereferenced.
        ASSERT_EQ(split.has_value(), c.expected.has_value()) << c.beatZero << " " << c.scoreEnd;
        if (!split)
            continue;
        const auto [head, loop] = *c.expected;
        EXPECT_EQ(split->head.frameLength(), head);
        EXPECT_EQ(split->loop.frameLength(), loop);
        EXPECT_EQ(split->head.channelCount(), 2);
        EXPECT_EQ(split->head.channel(1)[head - 1], static_cast<float>(head - 1) + 0.1f);
        EXPECT_EQ(split->loop.channel(0)[0], static_cast<float>(head));
        EXPECT_EQ(split->loop.channel(1)[loop - 1], static_cast<float>(head + loop - 1) + 0.1f);
    }
}

TEST(PcmBufferOperations, SlicesFramesWithinTheBufferOnly) {
    const auto buffer = ramp(100, 0);
    struct Case {
        std::int64_t first;
        std::int64_t count;
        bool accepted;
    };
    // In the last case first + count would overflow, so the bound has to be checked without
    // forming that sum.
    const std::vector<Case> cases{
        {0, 100, true},  {40, 60, true}, // reaches exactly the last frame
        {40, 61, false},                 // one frame more
        {-1, 10, false}, {100, 1, false},
        {10, 0, false},  {1, std::numeric_limits<std::int64_t>::max(), false},
    };
    for (const auto& c : cases) {
        const auto slice = sliceBuffer(buffer, c.first, c.count);
        ASSERT_EQ(slice.has_value(), c.accepted) << c.first << "+" << c.count;
        if (!slice)
            continue;
        EXPECT_EQ(slice->frameLength(), c.count);
        EXPECT_EQ(slice->channel(0)[0], static_cast<float>(c.first));
        EXPECT_EQ(slice->channel(1)[c.count - 1], static_cast<float>(c.first + c.count - 1) + 0.1f);
    }
    EXPECT_FALSE(sliceBuffer(AudioBuffer(), 0, 1));
}

TEST(TrackFingerprint, IsTheCanonicalDigestOrTheIDOfATrackThatCannotBeWritten) {
    TrackDefinition track;
    track.id = "etude";
    track.tempoMap = {{0, 120}};
    track.meterMap = {{0, 4, 4}};
    TrackNote note;
    note.id = "n1";
    note.pitch = 60;
    note.startBeat = 0;
    note.durationBeats = 1;
    note.part = "player";
    track.notes = {note};

    const auto fingerprint = trackFingerprint(track);
    EXPECT_EQ(fingerprint, track.fingerprint());
    EXPECT_EQ(fingerprint.size(), 64u);

    auto changed = track;
    changed.notes[0].pitch = 61;
    EXPECT_NE(trackFingerprint(changed), fingerprint);

    // An infinite duration cannot be written in the canonical form, so the ID stands in for the
    // digest and says nothing about the notes.
    auto unwritable = track;
    unwritable.notes[0].durationBeats = std::numeric_limits<double>::infinity();
    EXPECT_EQ(trackFingerprint(unwritable), "etude");
}

} // namespace
} // namespace tonemoor
