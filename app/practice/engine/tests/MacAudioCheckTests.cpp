#include "app/practice/engine/MacAudioCheck.h"
#include "app/practice/engine/OfflineOutput.h"

#include <gtest/gtest.h>

#include <vector>

namespace tonemoor {
namespace {

struct Check {
    OfflineOutput* output = nullptr;
    std::unique_ptr<MacAudioCheck> check;

    explicit Check(std::optional<AudioFormat> format = AudioFormat{48'000, 2}) {
        auto offline = std::make_unique<OfflineOutput>(format);
        output = offline.get();
        check = std::make_unique<MacAudioCheck>(std::move(offline));
    }
};

TEST(MacAudioCheck, TheToneLastsAThirdOfASecondInWholeFrames) {
    struct Case {
        double rate;
        std::int64_t channels;
        std::int64_t frames;
    };
    // 44,100 × 0.35 lies just below 15,435 in double precision.
    const std::vector<Case> cases{{48'000, 2, 16'800}, {44'100, 1, 15'434}, {96'000, 2, 33'600}};
    for (const auto& c : cases) {
        const auto tone = MacAudioCheck::makeTone(c.rate, c.channels);
        ASSERT_TRUE(tone) << c.rate;
        EXPECT_EQ(tone->frameLength(), c.frames);
        EXPECT_EQ(tone->channelCount(), c.channels);
        EXPECT_EQ(tone->channel(0)[0], 0.0f); // the fade-in starts from silence
        float peak = 0;
        for (std::int64_t i = 0; i < tone->frameLength(); ++i) {
            peak = std::max(peak, std::fabs(tone->channel(0)[i]));
            ASSERT_EQ(tone->channel(c.channels - 1)[i], tone->channel(0)[i]);
        }
        EXPECT_NEAR(peak, 0.14, 0.001);
        // The last frame is still just inside the fade-out.
        EXPECT_GT(std::fabs(tone->channel(0)[c.frames - 1]) + std::fabs(tone->channel(0)[c.frames - 2]),
                  0.0f);
    }
    EXPECT_FALSE(MacAudioCheck::makeTone(0, 2));
    EXPECT_FALSE(MacAudioCheck::makeTone(48'000, 0));
    EXPECT_FALSE(MacAudioCheck::makeTone(std::numeric_limits<double>::infinity(), 2));
}

TEST(MacAudioCheck, FollowsTheFadeAndTheSineOfTheTone) {
    const auto tone = *MacAudioCheck::makeTone(48'000, 1);
    for (const std::int64_t i : {1, 480, 959, 960, 8'000, 13'000, 16'799}) {
        const double t = i / 48'000.0;
        const double envelope = std::max(0.0, std::min(t / 0.02, 1.0) * std::min((0.35 - t) / 0.08, 1.0));
        EXPECT_FLOAT_EQ(tone.channel(0)[i],
                        static_cast<float>(std::sin(t * 2 * M_PI * 440) * envelope * 0.14))
            << i;
    }
}

TEST(MacAudioCheck, WithoutAnOutputItSaysSoAndNeverStarts) {
    Check c(std::nullopt);
    EXPECT_EQ(c.check->errorMessage(), "No computer audio output is available.");
    c.check->playTestTone();
    EXPECT_EQ(c.output->startCount(), 0);
    EXPECT_EQ(c.check->errorMessage(), "No computer audio output is available.");
}

TEST(MacAudioCheck, AFailedStartIsShownAndTheNextPressTriesAgain) {
    Check c;
    EXPECT_EQ(c.check->errorMessage(), std::nullopt);
    int changes = 0;
    QObject::connect(c.check.get(), &MacAudioCheck::errorMessageChanged, [&] { ++changes; });
    c.output->failNextStart("The audio output \"default\" could not be opened (Device or resource busy).");
    c.check->playTestTone();
    EXPECT_EQ(c.check->errorMessage(),
              "Computer audio could not start: The audio output \"default\" could not be "
              "opened (Device or resource busy).");
    EXPECT_EQ(c.output->startCount(), 0);

    c.check->playTestTone();
    EXPECT_EQ(c.check->errorMessage(), std::nullopt);
    EXPECT_EQ(c.output->startCount(), 1);
    EXPECT_EQ(changes, 2);
    const auto out = c.output->pull(16'800);
    EXPECT_NE(out.channel(0)[1'000], 0.0f);
}

TEST(MacAudioCheck, PressingAgainRestartsTheToneInsteadOfMixingTwo) {
    Check c;
    const auto tone = *MacAudioCheck::makeTone(48'000, 2);
    c.check->playTestTone();
    const auto first = c.output->pull(5'000);
    EXPECT_EQ(first.channel(1)[4'999], tone.channel(1)[4'999]);
    c.check->playTestTone();
    const auto second = c.output->pull(16'800, 512);
    for (std::int64_t i = 0; i < 16'800; ++i)
        ASSERT_EQ(second.channel(0)[i], tone.channel(0)[i]) << i;
    EXPECT_EQ(c.output->pull(512).channel(0)[0], 0.0f); // and nothing after it
    EXPECT_EQ(c.output->startCount(), 1);               // the output keeps running
}

} // namespace
} // namespace tonemoor
