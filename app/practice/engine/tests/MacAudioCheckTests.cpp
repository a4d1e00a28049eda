/*
 * Checks that a short test tone has the right samples and that playing it copes with a missing,
 * failing, repeated or slow-opening output. A test builds a check around a fake output, presses
 * playTestTone, then pulls frames and compares them with what makeTone returns for the same rate
 * and channels. For slow outputs the start goes through a background runner, and its result comes
 * back as a posted Qt event. Those tests must therefore let the start finish and then flush posted
 * events before they look at the outcome.
 */
#include "app/practice/engine/MacAudioCheck.h"
#include "app/practice/engine/OfflineOutput.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <semaphore>
#include <thread>
#include <vector>

namespace tonemoor {
namespace {

// The check owns the output; the raw pointer only lets a test inspect it and is usable no longer
// than the check keeps that output.
struct Check {
    OfflineOutput* output = nullptr;
    std::unique_ptr<MacAudioCheck> check;

    explicit Check(std::optional<AudioFormat> format = AudioFormat{48'000, 2}) {
        auto offline = std::make_unique<OfflineOutput>(format);
        // Taken before the move, which leaves offline empty.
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
        // Samples rarely hit the exact crest of the sine. At 44,100 Hz the nearest one is at most
        // half a step, about 0.031 radians, away, which costs under 0.0001, well inside the
        // tolerance.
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
    // The frames sit around the bends of the envelope. Frame 480 is 0.01 s, halfway up the 0.02 s
    // fade-in, so the envelope is 0.5; 959 and 960 straddle its end; 8,000 lies on the level part;
    // 13,000 is just after the fade-out begins at 0.27 s (frame 12,960); 16,799 is the last frame.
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
    // One signal when the error appears and one when the second press clears it.
    EXPECT_EQ(changes, 2);
    const auto out = c.output->pull(16'800);
    // Frame 1,000 is past the fade-in and 9.17 cycles into the sine, so a playing tone is clearly
    // non-zero here, about 0.12.
    EXPECT_NE(out.channel(0)[1'000], 0.0f);
}

TEST(MacAudioCheck, PressingAgainRestartsTheToneInsteadOfMixingTwo) {
    Check c;
    const auto tone = *MacAudioCheck::makeTone(48'000, 2);
    c.check->playTestTone();
    // Leaves 11,800 frames of the first tone unplayed; were they mixed into the second, the
    // comparison below would fail.
    const auto first = c.output->pull(5'000);
    EXPECT_EQ(first.channel(1)[4'999], tone.channel(1)[4'999]);
    c.check->playTestTone();
    const auto second = c.output->pull(16'800, 512);
    for (std::int64_t i = 0; i < 16'800; ++i)
        ASSERT_EQ(second.channel(0)[i], tone.channel(0)[i]) << i;
    EXPECT_EQ(c.output->pull(512).channel(0)[0], 0.0f); // and nothing after it
    EXPECT_EQ(c.output->startCount(), 1);               // the output keeps running
}

// A sound device whose start settles slowly: off the main thread it waits until the test lets
// it go; on the main thread it says so and goes on, so a fault fails rather than hangs.
class SlowStartOutput final : public OutputBackend {
public:
    explicit SlowStartOutput(OfflineOutput& inner) : inner_(inner) {}

    std::optional<AudioFormat> format() override { return inner_.format(); }
    void start(OutputRenderer& renderer) override {
        // Compares with the thread that constructed this object, so it has to be built on the
        // test's main thread.
        startedOnMainThread = std::this_thread::get_id() == mainThread_;
        if (!startedOnMainThread) {
            entered.release();
            released.acquire();
        }
        inner_.start(renderer);
    }
    void stop() noexcept override { inner_.stop(); }
    bool isRunning() const override { return inner_.isRunning(); }
    bool callsService() const override { return true; }
    bool startsAtOnce() const override { return false; }

    // Atomic because start may write it on the worker while the test reads it.
    std::atomic<bool> startedOnMainThread = false;
    std::binary_semaphore entered{0};
    std::binary_semaphore released{0};

private:
    OfflineOutput& inner_;
    std::thread::id mainThread_ = std::this_thread::get_id();
};

TEST(MacAudioCheck, TheFirstToneOpensASlowOutputOffTheCallingThreadAndPlaysOnceItIsOpen) {
    // Declared before the check so that it outlives the wrapper, which holds only a reference to
    // it.
    OfflineOutput offline(AudioFormat{48'000, 2});
    auto slow = std::make_unique<SlowStartOutput>(offline);
    SlowStartOutput& output = *slow;
    std::jthread worker;
    MacAudioCheck check(std::move(slow), nullptr,
                        [&worker](std::function<void()> job) { worker = std::jthread(std::move(job)); });

    check.playTestTone(); // returns while the output is still opening
    ASSERT_FALSE(output.startedOnMainThread) << "the output was started on the calling thread";
    // Waits until the worker is inside start, so the expectations below meet an output that is
    // certainly still opening.
    output.entered.acquire();
    EXPECT_TRUE(check.isOpeningOutput());
    check.playTestTone(); // a second press meanwhile starts nothing more
    EXPECT_EQ(offline.startCount(), 0);

    output.released.release();
    // The order matters: the join ensures the start has ended and posted its result, and only then
    // can sendPostedEvents deliver it, since no event loop runs here.
    worker.join();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(check.isOpeningOutput());
    EXPECT_EQ(offline.startCount(), 1);
    EXPECT_EQ(check.errorMessage(), std::nullopt);
    const auto tone = *MacAudioCheck::makeTone(48'000, 2);
    EXPECT_EQ(offline.pull(2'000).channel(0)[1'999], tone.channel(0)[1'999]);
}

// A start handed to the runner and kept until the test runs it on a thread of its own.
struct HeldStart {
    std::function<void()> job;

    // The returned runner captures this, so the HeldStart must stay in place and outlive its use.
    // It keeps one job; another start would replace it.
    AudioOutputStarter::BackgroundRunner runner() {
        return [this](std::function<void()> start) { job = std::move(start); };
    }
    // Runs the start to its end, then lets its report arrive.
    void run() {
        ASSERT_TRUE(job);
        // Joining the temporary thread at once makes the start complete before events are flushed.
        // The job is moved out, so each run needs a new start handed over first.
        std::jthread(std::move(job)).join();
        QCoreApplication::sendPostedEvents();
    }
};

// An output that asks for a background start; with a failure text, its next start fails with that
// message.
std::unique_ptr<OfflineOutput> slowOutput(std::optional<std::string> failure = std::nullopt) {
    auto output = std::make_unique<OfflineOutput>(AudioFormat{48'000, 2});
    output->setStartsAtOnce(false);
    if (failure)
        output->failNextStart(*failure);
    return output;
}

TEST(MacAudioCheck, ASlowOutputThatFailsToOpenIsShownAndACheckGoneMeanwhileIsLeftAlone) {
    {
        HeldStart start;
        MacAudioCheck check(slowOutput("The audio output \"default\" did not settle."), nullptr,
                            start.runner());
        check.playTestTone();
        start.run();
        EXPECT_EQ(check.errorMessage(),
                  "Computer audio could not start: The audio output \"default\" did not settle.");
        EXPECT_FALSE(check.isOpeningOutput());
    }
    // The check goes before its start has begun: the start finds nothing to do.
    HeldStart start;
    {
        MacAudioCheck check(slowOutput(), nullptr, start.runner());
        check.playTestTone();
    }
    // Nothing is expected afterwards: the test passes if a job was stored and it runs to its end
    // without needing the destroyed check.
    start.run();
}

} // namespace
} // namespace tonemoor
