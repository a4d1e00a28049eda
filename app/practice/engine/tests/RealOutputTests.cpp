#include "app/practice/engine/AlsaOutput.h"
#include "app/practice/engine/AudioGraph.h"
#include "app/practice/engine/MacAudioCheck.h"
#include "app/practice/engine/MacOutputRoute.h"
#include "app/practice/engine/tests/AudioFixtures.h"
#include "app/testing/ChildProcess.h"
#include "app/testing/NullAudioSink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tonemoor {
namespace {

constexpr double rate = testing::MonitorRecorder::sampleRate;

HostTime monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<HostTime>(now.tv_sec) * 1'000'000'000u + static_cast<HostTime>(now.tv_nsec);
}

// Signals when a scheduled segment has been played.
class Completions {
public:
    SegmentCompletion next() {
        return [this] {
            const std::lock_guard lock(mutex_);
            ++done_;
            changed_.notify_all();
        };
    }
    void waitFor(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int done_ = 0;
};

// First recorded frame from `from` on whose magnitude reaches `level`.
std::optional<std::int64_t> firstAbove(const std::vector<float>& frames, std::int64_t from, float level) {
    for (auto i = from; i < static_cast<std::int64_t>(frames.size()); ++i)
        if (std::fabs(frames[static_cast<std::size_t>(i)]) >= level)
            return i;
    return std::nullopt;
}

// The tone's frequency from its rising zero crossings, interpolated between frames.
double frequency(const std::vector<float>& frames, std::int64_t from, std::int64_t to) {
    std::optional<double> first;
    double last = 0;
    int crossings = 0;
    for (auto i = from + 1; i < to; ++i) {
        const float a = frames[static_cast<std::size_t>(i - 1)];
        const float b = frames[static_cast<std::size_t>(i)];
        if (a < 0 && b >= 0) {
            const double at = static_cast<double>(i - 1) + a / (a - b);
            if (!first)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 2 ? 0 : (crossings - 1) * rate / (last - *first);
}

// The longest run of exact digital silence in frames [from, to). A sound server fills a
// stream that ran dry with exact zeros, while the tone, wherever it is louder than 0.05, moves
// by more than 0.002 from one frame to the next: it never holds two zeros in a row.
std::int64_t longestSilence(const std::vector<float>& frames, std::int64_t from, std::int64_t to) {
    std::int64_t longest = 0;
    std::int64_t run = 0;
    for (auto i = from; i < to; ++i) {
        run = frames[static_cast<std::size_t>(i)] == 0.0f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Two zeros in a row: more than the tone holds, and less than any gap that moves the measured
// frequency by 0.5 Hz (about 11 frames).
constexpr std::int64_t gapFrames = 2;

// Holds the output's writer once, from its next period until the recording shows `released`
// (or has gone on to `limit` frames): the stream runs dry and a gap reaches the null sink, as
// when a busy machine or sound server leaves the output without frames.
class WriterHold {
public:
    std::function<void()> beforePeriod() {
        return [this] {
            std::unique_lock lock(mutex_);
            if (!wanted_)
                return;
            wanted_ = false;
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !held_; });
        };
    }

    template <class Predicate>
    void hold(testing::MonitorRecorder& recorder, Predicate released, std::int64_t limit) {
        std::unique_lock lock(mutex_);
        wanted_ = true;
        changed_.wait(lock, [&] { return held_; });
        lock.unlock();
        (void)recorder.waitUntil(released, limit);
        lock.lock();
        held_ = false;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool wanted_ = false;
    bool held_ = false;
};

// One measurement through the real output (the tone's frequency in hertz, or the clicks'
// spacing in milliseconds), and what made what the null sink received differ from what the
// program played: the output running dry, or silence cutting the recorded tone. Either moves
// a click or cuts the tone and says nothing about when the program meant them to sound. The
// clicks lie in digital silence, so only the output's report shows a gap between them.
struct Measurement {
    double value = 0;
    // What the program meant `value` to be, in `unit`.
    double aimed = 0;
    std::string unit;
    std::int64_t underruns = 0;
    std::int64_t longestSilence = 0;

    bool hasGap() const { return underruns > 0 || longestSilence >= gapFrames; }
    std::string gaps() const {
        std::ostringstream text;
        if (underruns > 0)
            text << "the output ran dry " << (underruns == 1 ? "once" : std::to_string(underruns) + " times");
        if (longestSilence >= gapFrames)
            text << (underruns > 0 ? "; " : "") << "the recording falls silent for "
                 << static_cast<double>(longestSilence) * 1000 / rate << " ms inside the tone";
        return text.str();
    }
    // So that a miss a gap voids is still seen.
    std::string error() const {
        std::ostringstream text;
        text << "it measured " << value << " " << unit << " where " << aimed << " " << unit << " was aimed ("
             << std::showpos << value - aimed << std::noshowpos << " " << unit << ")";
        return text.str();
    }
};

constexpr int measurementsAtMost = 5;

// Takes a measurement again while it has a gap, saying so, at most measurementsAtMost times.
// Failing when every one had a gap: an output that cannot play for a second without running
// dry is at fault itself.
std::vector<Measurement> measureWithoutGaps(const std::string& what,
                                            const std::function<void(int attempt, Measurement&)>& measure) {
    std::vector<Measurement> taken;
    for (int attempt = 1; attempt <= measurementsAtMost; ++attempt) {
        taken.emplace_back();
        measure(attempt, taken.back());
        if (::testing::Test::HasFatalFailure()) {
            taken.pop_back(); // it did not finish
            return taken;
        }
        if (!taken.back().hasGap())
            return taken;
        std::cout << "[ RETAKEN  ] " << what << ", measurement " << attempt << " of at most "
                  << measurementsAtMost << ": " << taken.back().gaps() << "; " << taken.back().error()
                  << "; it is void and taken again" << std::endl;
    }
    ADD_FAILURE() << "Each of " << measurementsAtMost << " measurements of " << what << " had a gap.";
    return taken;
}

// The value of the measurement that counts: the last one, unless it too had a gap or did not
// finish.
std::optional<double> counted(const std::vector<Measurement>& taken) {
    if (taken.empty() || taken.back().hasGap())
        return std::nullopt;
    return taken.back().value;
}

std::unique_ptr<AlsaOutput> defaultOutput(WriterHold* gap) {
    return std::make_unique<AlsaOutput>("default", 512, std::chrono::seconds(3),
                                        gap ? gap->beforePeriod() : std::function<void()>{});
}

// The computer audio check's tone; with `gap`, its writer is held once the tone is heard.
void measureTone(testing::MonitorRecorder& recorder, WriterHold* gap, Measurement& result) {
    auto output = defaultOutput(gap);
    const AlsaOutput& alsa = *output;
    const auto toneFrom = static_cast<std::int64_t>(recorder.frames().size());
    result.aimed = 440;
    result.unit = "Hz";
    MacAudioCheck check(std::move(output));
    ASSERT_EQ(check.errorMessage(), std::nullopt);
    ASSERT_TRUE(check.format());
    check.playTestTone();
    // The output opens off this thread; the tone follows once its start is reported back.
    const QDeadlineTimer opening(10'000);
    while (check.isOpeningOutput() && !opening.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    ASSERT_FALSE(check.isOpeningOutput()) << "the output did not open";
    ASSERT_EQ(check.errorMessage(), std::nullopt);
    const auto underrunsBefore = alsa.underruns();
    const auto heard = [&](const std::vector<float>& frames) {
        return firstAbove(frames, toneFrom, 0.05f).has_value();
    };
    ASSERT_TRUE(recorder.waitUntil(heard, toneFrom + static_cast<std::int64_t>(5 * rate)))
        << "the tone never arrived at the null sink";
    if (gap) {
        // Until the recording has been silent for 20 ms inside the tone: a cut like a busy
        // machine's, which moves the rest of the tone within the frames measured.
        const auto cut = [&](const std::vector<float>& frames) {
            return longestSilence(frames, *firstAbove(frames, toneFrom, 0.05f),
                                  static_cast<std::int64_t>(frames.size())) >= 0.02 * rate;
        };
        gap->hold(recorder, cut, toneFrom + static_cast<std::int64_t>(5 * rate));
    }
    // Until the tone has ended.
    const auto ended = [&](const std::vector<float>& frames) {
        return static_cast<std::int64_t>(frames.size()) > *firstAbove(frames, toneFrom, 0.05f) + 0.45 * rate;
    };
    ASSERT_TRUE(recorder.waitUntil(ended, toneFrom + static_cast<std::int64_t>(6 * rate)))
        << "the tone never ended at the null sink";
    result.underruns = alsa.underruns() - underrunsBefore;
    const auto frames = recorder.frames();
    const auto toneStart = *firstAbove(frames, toneFrom, 0.05f);
    const auto middle = toneStart + static_cast<std::int64_t>(0.05 * rate);
    result.value = frequency(frames, middle, middle + static_cast<std::int64_t>(0.2 * rate));
    auto toneEnd = toneStart;
    for (auto i = toneStart; i < static_cast<std::int64_t>(frames.size()); ++i)
        if (std::fabs(frames[static_cast<std::size_t>(i)]) >= 0.05f)
            toneEnd = i;
    result.longestSilence = longestSilence(frames, toneStart, toneEnd);
}

// Two clicks, each by its own start, the second aimed `apart` after the first in host time;
// with `gap`, the writer is held between them.
void measureClicks(testing::MonitorRecorder& recorder, HostTime apart, WriterHold* gap, Measurement& result) {
    result.aimed = static_cast<double>(apart) / 1e6;
    result.unit = "ms";
    auto output = defaultOutput(gap);
    const AlsaOutput& alsa = *output;
    AudioGraph graph(std::move(output));
    ASSERT_TRUE(graph.format());
    ASSERT_EQ(graph.format()->sampleRate, rate);
    graph.start();
    const auto underrunsBefore = alsa.underruns();
    const auto clicksFrom = static_cast<std::int64_t>(recorder.frames().size());
    Completions completions;
    const HostTime first = monotonicNow() + 400'000'000;
    graph.scheduleBuffer(audiofixtures::shared(audiofixtures::click()), {}, completions.next());
    graph.playAt(first);
    completions.waitFor(1);
    graph.stopPlayer();
    graph.scheduleBuffer(audiofixtures::shared(audiofixtures::click()), {}, completions.next());
    graph.playAt(first + apart);
    if (gap) {
        // For 250 ms of the recording, twice the 128 ms the output keeps queued.
        const auto never = [](const std::vector<float>&) { return false; };
        gap->hold(recorder, never,
                  static_cast<std::int64_t>(recorder.frames().size()) +
                      static_cast<std::int64_t>(0.25 * rate));
    }
    completions.waitFor(2);
    const auto bothHeard = [&](const std::vector<float>& recorded) {
        const auto one = firstAbove(recorded, clicksFrom, 0.2f);
        if (!one)
            return false;
        const auto two = firstAbove(recorded, *one + static_cast<std::int64_t>(0.1 * rate), 0.2f);
        return two && static_cast<std::int64_t>(recorded.size()) > *two + 2'400;
    };
    ASSERT_TRUE(recorder.waitUntil(bothHeard, clicksFrom + static_cast<std::int64_t>(5 * rate)))
        << "the clicks never arrived at the null sink";
    result.underruns = alsa.underruns() - underrunsBefore;
    graph.stop();
    const auto frames = recorder.frames();
    const auto one = *firstAbove(frames, clicksFrom, 0.2f);
    const auto two = *firstAbove(frames, one + static_cast<std::int64_t>(0.1 * rate), 0.2f);
    result.value = static_cast<double>(two - one) * 1000 / rate;
}

// Within half an output period (about 10.7 ms) of 500 ms: a start aimed at a period boundary,
// or not by host time at all, misses by more. How precise the starts are, also under load, is
// bench_audio_scheduling_jitter's figure; a busy machine moves them by a millisecond or two.
::testing::AssertionResult clicksOnTime(double intervalMs) {
    if (std::fabs(intervalMs - 500) <= 4)
        return ::testing::AssertionSuccess() << "the clicks came " << intervalMs << " ms apart";
    return ::testing::AssertionFailure() << "the clicks came " << intervalMs << " ms apart, not 500 ± 4";
}

// Runs pactl on this program's sound server; what it printed.
std::string pactl(const std::string& arguments) {
    const std::string command = "pactl " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string output;
    char chunk[4096];
    while (const auto count = std::fread(chunk, 1, sizeof chunk, pipe))
        output.append(chunk, count);
    pclose(pipe);
    return output;
}

// The sound server's number for the stream a process plays, once it plays one.
std::optional<int> streamOf(pid_t process) {
    const std::string owner = "application.process.id = \"" + std::to_string(process) + "\"";
    std::istringstream lines(pactl("list sink-inputs"));
    std::optional<int> stream;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Sink Input #", 0) == 0)
            stream = std::stoi(line.substr(12));
        else if (line.find(owner) != std::string::npos)
            return stream;
    }
    return std::nullopt;
}

std::optional<int> awaitStreamOf(pid_t process) {
    const QDeadlineTimer hang(30'000);
    auto stream = streamOf(process);
    while (!stream && !hang.hasExpired())
        stream = streamOf(process);
    return stream;
}

// Moves the stream a process plays now to `sink`; what pactl said (nothing when it moved).
std::string moveStream(pid_t process, const std::string& sink) {
    const auto stream = awaitStreamOf(process);
    return stream ? pactl("move-sink-input " + std::to_string(*stream) + " " + sink) : "no stream to move\n";
}

class RealOutput : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto problem = testing::startNullAudioSink())
            GTEST_SKIP() << *problem;
        recorder_ = std::make_unique<testing::MonitorRecorder>();
        // The recording runs before anything plays.
        ASSERT_TRUE(recorder_->waitForFrames(2'400));
    }

    std::unique_ptr<testing::MonitorRecorder> recorder_;
};

TEST_F(RealOutput, PlaysTheToneAndClicksOnTimeThroughTheDefaultOutput) {
    EXPECT_EQ(MacOutputRoute().currentID(), "tonemoor_null");

    const auto tone = measureWithoutGaps(
        "the tone", [&](int, Measurement& result) { measureTone(*recorder_, nullptr, result); });
    ASSERT_FALSE(HasFatalFailure());
    if (const auto hertz = counted(tone)) {
        EXPECT_NEAR(*hertz, 440, 0.5);
    }

    const auto clicks = measureWithoutGaps("the clicks", [&](int, Measurement& result) {
        measureClicks(*recorder_, 500'000'000, nullptr, result);
    });
    if (const auto intervalMs = counted(clicks)) {
        EXPECT_TRUE(clicksOnTime(*intervalMs));
    }
}

// The writer is held in the first measurement of each: the output reports that it ran dry,
// the recording of the tone falls silent, and each is taken again until one counts (what it
// measures is the test above's to judge).
TEST_F(RealOutput, TakesAMeasurementAgainWhenTheOutputRanDryDuringIt) {
    WriterHold gap;
    const auto tone = measureWithoutGaps("the tone", [&](int attempt, Measurement& result) {
        measureTone(*recorder_, attempt == 1 ? &gap : nullptr, result);
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GE(tone.size(), 2u);
    EXPECT_GE(tone[0].underruns, 1);
    EXPECT_GE(tone[0].longestSilence, static_cast<std::int64_t>(0.02 * rate)) << tone[0].gaps();
    EXPECT_TRUE(counted(tone));

    const auto clicks = measureWithoutGaps("the clicks", [&](int attempt, Measurement& result) {
        measureClicks(*recorder_, 500'000'000, attempt == 1 ? &gap : nullptr, result);
    });
    ASSERT_GE(clicks.size(), 2u);
    EXPECT_GE(clicks[0].underruns, 1);
    EXPECT_TRUE(counted(clicks));
}

// Only a gap voids a measurement: a second click aimed 20 ms late is measured, and misses.
TEST_F(RealOutput, CatchesAClickStartedTwentyMillisecondsOffItsTime) {
    const auto clicks = measureWithoutGaps("the clicks", [&](int, Measurement& result) {
        measureClicks(*recorder_, 520'000'000, nullptr, result);
    });
    const auto intervalMs = counted(clicks);
    ASSERT_TRUE(intervalMs);
    EXPECT_FALSE(clicksOnTime(*intervalMs));
}

// The sound server moves the output's stream to another output, or makes another output the
// default: the output's clock starts afresh there, as after a gap. Another program's stream
// moving changes nothing. (Whether the clock then lands on time cannot be shown here: moved
// between two sinks that both reach the recorded one, the stream is heard about 150 ms later
// each time, the old sink's queue played again, and its reports never say so.)
TEST_F(RealOutput, StartsItsClockAfreshWhenTheSoundServerMovesItsStream) {
    const auto module = pactl("load-module module-null-sink sink_name=tonemoor_other");
    ASSERT_NE(module.find_first_of("0123456789"), std::string::npos) << module;
    struct Restored {
        std::string module;
        ~Restored() {
            pactl("set-default-sink tonemoor_null");
            pactl("unload-module " + module);
        }
    } restored{module.substr(0, module.find('\n'))};
    std::map<std::string, std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if (const auto equals = text.find('='); equals != std::string::npos)
            environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    testing::ChildProcess otherProgram("/usr/bin/pacat", {"--raw", "--device=tonemoor_null", "/dev/zero"},
                                       environment, {.captureOutput = false});

    auto output = defaultOutput(nullptr);
    const AlsaOutput& alsa = *output;
    AudioGraph graph(std::move(output));
    graph.start();
    const auto changedTimes = [&](std::int64_t times) {
        const auto limit = static_cast<std::int64_t>(recorder_->frames().size() + 10 * rate);
        return recorder_->waitUntil([&](const std::vector<float>&) { return alsa.routeChanges() >= times; },
                                    limit);
    };

    // A busy server may say where the stream plays only after the start: a move before that
    // would go unseen.
    ASSERT_TRUE(recorder_->waitUntil([&](const std::vector<float>&) { return alsa.knowsRoute(); },
                                     static_cast<std::int64_t>(recorder_->frames().size() + 30 * rate)))
        << "the sound server never said where the output plays";
    // The server answers in order: the other program's move is seen before this one's.
    const auto otherMoved = moveStream(otherProgram.pid(), "tonemoor_other");
    const auto moved = moveStream(::getpid(), "tonemoor_other");
    ASSERT_TRUE(changedTimes(1)) << "the move was not seen; pactl said: " << otherMoved << moved;
    EXPECT_EQ(alsa.routeChanges(), 1) << "another program's move was taken for this one's";
    const auto movedBack = moveStream(::getpid(), "tonemoor_null");
    EXPECT_TRUE(changedTimes(2)) << "the move back was not seen; pactl said: " << movedBack;
    const auto defaultSet = pactl("set-default-sink tonemoor_other");
    EXPECT_TRUE(changedTimes(3)) << "the new default output was not seen; pactl said: " << defaultSet;
    graph.stop();
}

} // namespace
} // namespace tonemoor
