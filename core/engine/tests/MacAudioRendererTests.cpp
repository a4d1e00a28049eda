/*
 * Exercises the offline mix of metronome clicks, synthesized notes and audio media, in memory and
 * as a CAF file. Most tests work out the expected samples with their own formulas and compare them
 * without tolerance, so even regrouping the arithmetic can change the last bit and fail a test.
 * renderChunk draws a window of a longer playback and renderFile joins such windows, which makes
 * equality with one uninterrupted render the main rule. Unusable input yields an empty optional,
 * an exception or, for files, an empty folder.
 */
#include "core/engine/playback/MacAudioRenderer.h"

#include "core/media/tests/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace tonemoor {
namespace {

using testing::TemporaryFolder;

constexpr double sr = 48'000;
constexpr double twoPi = 2 * std::numbers::pi;
const AudioFormat mono{sr, 1};
const AudioFormat stereo{sr, 2};

// Dereferences without a check, so the levels must lie from 0 to 1.
MacAudioMix mix(double metronome, double accompaniment, double previewGuide) {
    return *MacAudioMix::make(metronome, accompaniment, previewGuide);
}

// An empty chunk length with start 0 renders up to the end of the playback, here one second or
// 48000 frames unless a duration is given.
std::optional<AudioBuffer> renderWhole(const std::vector<MetronomeClick>& clicks,
                                       const std::vector<SynthBackingNote>& notes,
                                       const std::vector<ScheduledAudioCue>& cues = {},
                                       const AudioMediaMap& media = {}, const AudioFormat& format = mono,
                                       double duration = 1, const MacAudioMix& m = MacAudioMix::standard()) {
    return MacAudioRenderer::renderChunk(clicks, notes, cues, media, format, std::nullopt, duration, m, 0);
}

// Sample k of a click, counted from the click's own first frame, so it starts at sine phase 0. The
// decay has brought the level down to about 1.6 percent when the click is cut at 0.055 s, since
// exp(-75 * 0.055) is about 0.016. The arithmetic stays in double and is narrowed once at the end.
float clickSample(bool accented, double level, int k) {
    const double t = k / sr;
    return static_cast<float>(std::sin(twoPi * (accented ? 1150 : 820) * t) *
                              (level * (accented ? 0.2 : 0.13) * std::exp(-75 * t)));
}

TEST(MacAudioMix, AcceptsLevelsFromZeroToOne) {
    EXPECT_TRUE(MacAudioMix::make(0, 1, 0.5).has_value());
    const auto negativeZero = MacAudioMix::make(-0.0, 0, 0);
    ASSERT_TRUE(negativeZero.has_value());
    // -0.0 compares equal to 0, so only the sign bit shows whether the level was normalized.
    EXPECT_FALSE(std::signbit(negativeZero->metronome()));
    // NaN fails every ordered comparison, so a range test that only looks for values below 0 or
    // above 1 would let it through.
    for (const double bad :
         {1.01, -0.01, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(MacAudioMix::make(bad, 1, 1).has_value()) << bad;
        EXPECT_FALSE(MacAudioMix::make(1, bad, 1).has_value()) << bad;
        EXPECT_FALSE(MacAudioMix::make(1, 1, bad).has_value()) << bad;
    }
    EXPECT_EQ(MacAudioMix::standard(), mix(1, 1, 1));
}

TEST(MacAudioRenderer, DrawsClicksFrameExactlyWithoutClipping) {
    // Twenty unaccented clicks on the same frame add up past the clip level: clicks are not limited.
    std::vector<MetronomeClick> clicks = {{0.01, std::nullopt, true}};
    for (int i = 0; i < 20; ++i)
        clicks.push_back({0.5, 1.0, false});
    const auto buffer = renderWhole(clicks, {}, {}, {}, stereo, 1, mix(0.5, 1, 1));
    ASSERT_TRUE(buffer.has_value());
    ASSERT_EQ(buffer->frameLength(), 48'000);
    const float* left = buffer->channel(0);
    // The click at 0.01 s starts at frame 480, so the frame before it must be silent.
    EXPECT_EQ(left[479], 0.0f);
    for (int k = 0; k < 2640; ++k)
        ASSERT_EQ(left[480 + k], clickSample(true, 0.5, k)) << k;
    EXPECT_EQ(left[480 + 2640], 0.0f); // 0.055 s at 48 kHz is 2640 frames
    float peak = 0;
    for (int k = 0; k < 2640; ++k)
        peak = std::max(peak, std::abs(left[24'000 + k]));
    // Twenty clicks of 0.13 at level 0.5 sum to 1.3 before the decay, well above the 0.8 at which
    // notes and media are limited.
    EXPECT_GT(peak, 0.8f);
    // Frame 600 lies inside the first click, which covers frames 480 to 3119, so this compares
    // sound and not silence.
    EXPECT_EQ(buffer->channel(1)[600], left[600]);
}

TEST(MacAudioRenderer, ChunksJoinIntoTheWholeRender) {
    // A click 0.02 s before the boundary and a note across it continue seamlessly.
    const std::vector<MetronomeClick> clicks = {{0.98, 1.0, true}};
    const std::vector<SynthBackingNote> notes = {{"n", 69, 0.9, 0.5, false}};
    const auto whole =
        MacAudioRenderer::renderChunk(clicks, notes, {}, {}, mono, 2.0, 2, MacAudioMix::standard(), 0);
    ASSERT_TRUE(whole.has_value());
    // A boundary at 1.0 cuts through both sounds: 960 of the click's 2640 frames come before it
    // and 1680 after. At 0.5 both lie wholly in the second chunk, which checks that positions are
    // taken relative to the chunk's start.
    for (const double boundary : {1.0, 0.5}) {
        const auto first = MacAudioRenderer::renderChunk(clicks, notes, {}, {}, mono, boundary, 2,
                                                         MacAudioMix::standard(), 0);
        const auto second = MacAudioRenderer::renderChunk(clicks, notes, {}, {}, mono, 2 - boundary, 2,
                                                          MacAudioMix::standard(), boundary);
        ASSERT_TRUE(first && second);
        const auto split = static_cast<std::int64_t>(boundary * sr);
        ASSERT_EQ(first->frameLength() + second->frameLength(), whole->frameLength());
        // Exact equality means that phase and envelope are computed from the start of each sound;
        // restarting them at the chunk's first frame would show here at once.
        for (std::int64_t i = 0; i < whole->frameLength(); ++i)
            ASSERT_EQ(i < split ? first->channel(0)[i] : second->channel(0)[i - split], whole->channel(0)[i])
                << boundary << " " << i;
    }
}

// The two notes don't overlap, as they cover 0.1 to 0.3 s and 0.5 to 0.7 s, so each can be
// compared with its formula alone.
TEST(MacAudioRenderer, SynthesizesNotesWithTheirEnvelopeAndLevel) {
    const std::vector<SynthBackingNote> notes = {{"b", 57, 0.1, 0.2, false}, {"p", 81, 0.5, 0.2, true}};
    const auto buffer = renderWhole({}, notes, {}, {}, mono, 1, mix(1, 0.5, 1));
    ASSERT_TRUE(buffer.has_value());
    const float* out = buffer->channel(0);
    const int n = 9600; // 0.2 s
    for (const auto& note : notes) {
        const auto start = static_cast<int>(note.startSeconds * sr);
        // Pitch 69 is 440 Hz and twelve steps double the frequency, so 57 gives 220 Hz and 81
        // gives 880 Hz.
        const double f = 440 * std::pow(2.0, (note.pitch - 69) / 12.0);
        // The backing note is scaled by the accompaniment level of 0.5, to 0.0065. The preview
        // note ignores that level and stays at 0.065.
        const double amplitude = note.isPreview ? 0.065 : 0.5 * 0.013;
        float peak = 0;
        for (int k = 0; k < n; ++k) {
            const double t = k / sr;
            // The attack a reaches 1 after 0.015 s, or 720 frames, and the release r drops below 1
            // in the last 0.06 s, or 2880 frames. The envelope takes the smaller of the two and at
            // most 1. The last frame still has r = 1/2880, so silence begins only at frame n.
            const double a = t / 0.015, r = (n - k) / sr / 0.06;
            const double envelope = a < 1 ? std::min(r, a) : std::min(r, 1.0);
            const double expected =
                (std::sin(twoPi * f * t) + 0.25 * std::sin(2 * twoPi * f * t)) * amplitude * envelope;
            ASSERT_EQ(out[start + k], static_cast<float>(0.0f + expected)) << note.id << " " << k;
            peak = std::max(peak, std::abs(out[start + k]));
        }
        // The overtone adds at most a quarter of the amplitude, which gives the bound of 1.25. It
        // also lifts the peak above the amplitude itself, so the check below fails if the overtone
        // is lost.
        EXPECT_LE(peak, amplitude * 1.25);
        EXPECT_GT(peak, amplitude);
        EXPECT_EQ(out[start - 1], 0.0f);
        EXPECT_EQ(out[start + n], 0.0f);
    }
}

TEST(MacAudioRenderer, ClipsNotesAndMediaAtEightTenths) {
    TemporaryFolder folder;
    testing::writeAudio(folder.path() / "loud.wav", 48'000, 1, std::vector<float>(48'000, 0.7f));
    std::vector<SynthBackingNote> notes;
    // Forty identical notes add up in phase to far more than 0.8, and they fill the first half
    // second, where no media plays.
    for (int i = 0; i < 40; ++i)
        notes.push_back({"n" + std::to_string(i), 69, 0, 0.5, true});
    // One cue at 0.7 would stay below the limit, so it takes two on the same frames to reach it.
    const std::vector<ScheduledAudioCue> cues = {{"c1", "loud", 0.5, 0.4, 0, 1},
                                                 {"c2", "loud", 0.5, 0.4, 0, 1}};
    const auto buffer = renderWhole({}, notes, cues, {{"loud", folder.path() / "loud.wav"}}, mono, 1,
                                    MacAudioMix::standard());
    ASSERT_TRUE(buffer.has_value());
    float peak = 0;
    for (std::int64_t i = 0; i < buffer->frameLength(); ++i)
        peak = std::max(peak, std::abs(buffer->channel(0)[i]));
    EXPECT_EQ(peak, 0.8f);
    EXPECT_EQ(buffer->channel(0)[30'000], 0.8f); // 0.7 + 0.7 limited
}

TEST(MacAudioRenderer, PlacesMediaFromItsSourceOffsetAndResamples) {
    TemporaryFolder folder;
    std::vector<float> ramp;
    // Dividing by a power of two keeps each value exact in a float. Neighbouring values differ, so
    // a shift by a single frame fails, and the largest is about 0.37, clear of the 0.8 limit.
    for (int i = 0; i < 24'000; ++i)
        ramp.push_back(static_cast<float>(i) / 65'536);
    testing::writeAudio(folder.path() / "same.wav", 48'000, 1, ramp);
    testing::writeAudio(folder.path() / "half.wav", 24'000, 1, ramp);
    std::vector<float> stereoRamp; // left the ramp, right silence
    for (const float v : ramp) {
        stereoRamp.push_back(v);
        stereoRamp.push_back(0);
    }
    testing::writeAudio(folder.path() / "stereo.wav", 48'000, 2, stereoRamp);
    const AudioMediaMap media = {{"same", folder.path() / "same.wav"},
                                 {"half", folder.path() / "half.wav"},
                                 {"stereo", folder.path() / "stereo.wav"}};

    // At the same rate: frame j of the cue is source frame offset + j, times the levels.
    const auto same =
        renderWhole({}, {}, {{"c", "same", 0.25, 0.1, 0.125, 0.5}}, media, stereo, 1, mix(1, 0.5, 1));
    ASSERT_TRUE(same.has_value());
    // The cue starts at 0.25 s, frame 12000, and reads from 0.125 s into the source, frame 6000.
    // The factor 0.25 is the cue's level 0.5 times the accompaniment level 0.5.
    for (int j = 0; j < 4800; ++j)
        for (int c = 0; c < 2; ++c) // the mono file feeds both channels
            ASSERT_EQ(same->channel(c)[12'000 + j], static_cast<float>(ramp[6000 + j] * 0.25)) << j;
    EXPECT_EQ(same->channel(0)[12'000 + 4800], 0.0f);
    EXPECT_EQ(same->channel(0)[11'999], 0.0f);

    // From 24 kHz to 48 kHz every other frame lies halfway between two source frames.
    const auto half = renderWhole({}, {}, {{"c", "half", 0, 0.1, 0, 1}}, media, mono, 1);
    ASSERT_TRUE(half.has_value());
    for (int j = 0; j < 4800; ++j) {
        // Output frame 3, for example, falls at source position 1.5 and is the mean of ramp[1] and
        // ramp[2]; even frames have w = 0 and take a source frame unchanged.
        const double p = j / 2.0;
        const int i = j / 2;
        const double w = p - i;
        ASSERT_EQ(half->channel(0)[j], static_cast<float>(ramp[i] * (1 - w) + ramp[i + 1] * w)) << j;
    }

    // A stereo file into a mono output takes its first channel.
    const auto fromStereo = renderWhole({}, {}, {{"c", "stereo", 0, 0.1, 0, 1}}, media, mono, 1);
    ASSERT_TRUE(fromStereo.has_value());
    // The right channel is silent, so averaging both channels would give half of this value.
    EXPECT_EQ(fromStereo->channel(0)[100], ramp[100]);
}

TEST(MacAudioRenderer, GivesNoBufferForMissingOrShortMediaAndImpossibleLengths) {
    TemporaryFolder folder;
    testing::writeAudio(folder.path() / "short.wav", 48'000, 1, std::vector<float>(4800, 0.1f)); // 0.1 s
    const AudioMediaMap media = {{"short", folder.path() / "short.wav"}};
    EXPECT_FALSE(renderWhole({}, {}, {{"c", "absent", 0, 0.1, 0, 1}}, media).has_value());
    EXPECT_FALSE(renderWhole({}, {}, {{"c", "short", 0, 0.1, 0, 1}}, {}).has_value());
    EXPECT_FALSE(renderWhole({}, {}, {{"c", "short", 0, 0.2, 0, 1}}, media).has_value()); // too short
    // A cue that uses its file up to the very last frame is still accepted.
    EXPECT_TRUE(renderWhole({}, {}, {{"c", "short", 0, 0.1, 0, 1}}, media).has_value());
    // A cue outside the chunk never opens its media.
    EXPECT_TRUE(renderWhole({}, {}, {{"c", "absent", 2, 0.1, 0, 1}}, media).has_value());

    // An id missing from the map gives no buffer, but a mapped path that can't be opened throws,
    // so callers have two kinds of failure to handle.
    const AudioMediaMap broken = {{"short", folder.path() / "nothing.wav"}};
    EXPECT_THROW(renderWhole({}, {}, {{"c", "short", 0, 0.1, 0, 1}}, broken), AudioFileError);

    // Of the lengths below, 1e6 s is 4.8e10 frames, beyond 2^32. A stereo hour is only 172.8
    // million frames, but as floats in two channels it would take about 1.4 GB, so the frame count
    // alone isn't enough of a bound.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero, negative, non-finite, over 2^32 frames, and a stereo hour that no one should hold at once.
    for (const double length : {0.0, -1.0, nan, 1e6, 3600.0})
        EXPECT_FALSE(
            MacAudioRenderer::renderChunk({}, {}, {}, {}, stereo, length, 1, MacAudioMix::standard(), 0))
            << length;
    // Positions far beyond any frame number are refused rather than converted.
    EXPECT_FALSE(renderWhole({}, {{"n", 60, 0.5, 1e300, false}}).has_value());
    // Here the length is valid and the chunk's start is not a number.
    EXPECT_FALSE(MacAudioRenderer::renderChunk({}, {}, {}, {}, mono, 1.0, 1, MacAudioMix::standard(), nan));
}

// The arguments would otherwise give a valid one-second buffer, so the exception can come only
// from the stop token.
TEST(MacAudioRenderer, ACancelledRenderThrowsBeforeAnyWork) {
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(MacAudioRenderer::renderChunk({}, {}, {}, {}, mono, 1.0, 1, MacAudioMix::standard(), 0,
                                               source.get_token()),
                 RenderCancelledError);
}

// renderFile takes no output path and returns the one it chose. Pointing TMPDIR at a fresh folder
// makes its files land where the tests can list everything left behind. The variable belongs to
// the whole process, so these tests must not share it with others running at the same time.
class RenderFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied into a string because a later setenv may invalidate the pointer that
        // getenv returned.
        if (const char* previous = std::getenv("TMPDIR"))
            previousTemporaryFolder = previous;
        ::setenv("TMPDIR", folder.path().c_str(), 1);
    }
    void TearDown() override {
        // An unset variable is removed again, since leaving it set to an empty string would be a
        // different state for later tests.
        if (previousTemporaryFolder)
            ::setenv("TMPDIR", previousTemporaryFolder->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TemporaryFolder folder;
    std::optional<std::string> previousTemporaryFolder;
};

TEST_F(RenderFile, WritesTheWholePlaybackInTwoSecondChunksToAFloatCaf) {
    // The sounds are placed on the seams: the click at 1.98 s and the first note run across 2 s,
    // the preview note runs across 4 s, and the last click is cut off by the end at 5 s.
    const std::vector<MetronomeClick> clicks = {
        {0, std::nullopt, true}, {1.98, 0.0, false}, {4.99, 6.0, true}};
    const std::vector<SynthBackingNote> notes = {{"n", 60, 1.5, 1.0, false}, {"p", 72, 3.9, 0.3, true}};
    const auto path = MacAudioRenderer::renderFile(clicks, notes, {}, {}, stereo, 5, MacAudioMix::standard());
    EXPECT_EQ(path.parent_path(), folder.path());
    const auto name = path.filename().string();
    EXPECT_EQ(name.rfind("a50-playback-", 0), 0u);
    // There are 36 characters between the prefix and the four of the extension.
    EXPECT_EQ(name.size(), std::string("a50-playback-").size() + 36 + 4);
    EXPECT_EQ(path.extension(), ".caf");

    const auto written = testing::readAudio(path);
    EXPECT_EQ(written.info.format, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
    EXPECT_EQ(written.info.samplerate, 48'000);
    EXPECT_EQ(written.info.channels, 2);
    ASSERT_EQ(written.info.frames, 5 * 48'000); // 2 + 2 + 1 s
    // The reference is one uninterrupted render, so a click or note restarted at a chunk seam in
    // the file would differ from it.
    const auto whole = MacAudioRenderer::renderChunk(clicks, notes, {}, {}, stereo, std::nullopt, 5,
                                                     MacAudioMix::standard(), 0);
    ASSERT_TRUE(whole.has_value());
    for (std::int64_t i = 0; i < whole->frameLength(); ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(written.interleaved[static_cast<std::size_t>(2 * i + c)], whole->channel(c)[i]) << i;
}

// A duration of 0 is valid for a file, although renderChunk gives no buffer for a length of 0.
TEST_F(RenderFile, AnEmptyPlaybackGivesAFileWithoutAudio) {
    const auto path = MacAudioRenderer::renderFile({}, {}, {}, {}, mono, 0, MacAudioMix::standard());
    EXPECT_EQ(testing::readAudio(path).info.frames, 0);
}

TEST_F(RenderFile, FailuresAndCancellationLeaveNoFile) {
    // The cue begins at 3 s, in the second two-second chunk, so the failure comes after the first
    // chunk has rendered and the unfinished file has to be removed.
    const std::vector<ScheduledAudioCue> cues = {{"c", "absent", 3, 0.5, 0, 1}};
    try {
        MacAudioRenderer::renderFile({}, {}, cues, {}, mono, 4, MacAudioMix::standard());
        ADD_FAILURE() << "rendered";
    } catch (const AudioFileError& error) {
        // The empty result that missing media gives for a chunk becomes an exception here, as
        // renderFile has no empty value to return.
        EXPECT_EQ(error.errorCase(), AudioFileError::Case::fileWriteUnknown);
    }
    EXPECT_TRUE(folder.entries().empty());

    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(MacAudioRenderer::renderFile({{0, std::nullopt, true}}, {}, {}, {}, mono, 4,
                                              MacAudioMix::standard(), source.get_token()),
                 RenderCancelledError);
    EXPECT_TRUE(folder.entries().empty());

    // A duration that never ends is refused instead of filling the disk, and so is no number.
    for (const double duration :
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(MacAudioRenderer::renderFile({}, {}, {}, {}, mono, duration, MacAudioMix::standard()),
                     AudioFileError);
        // Checked inside the loop, so a file left by one duration isn't blamed on the other.
        EXPECT_TRUE(folder.entries().empty());
    }
}

} // namespace
} // namespace tonemoor
