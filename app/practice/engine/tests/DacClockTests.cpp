#include "app/practice/engine/DacClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {
namespace {

constexpr double rate = 48'000;
constexpr std::int64_t periodFrames = 512;
constexpr std::int64_t bufferFrames = 12 * periodFrames;
constexpr double periodMs = periodFrames * 1000.0 / rate;

// What happens in one period of the stream, in milliseconds.
struct Period {
    // How much later than the stream's first timeline the listener hears this period's frames.
    double heardLaterMs = 0;
    // How far the stream's measurement of them lies from when they are heard.
    double reportOffMs = 0;
    // The writer found a gap before this period (it restarted the stream, or came back once all
    // it had written had been heard).
    bool gap = false;
};

// A sound server's reports jitter by a few tenths of a millisecond even on a quiet machine.
double jitterMs(int period) {
    return ((period * 7) % 5 - 2) * 0.1;
}

double seconds(int period) {
    return period * periodMs / 1000;
}

constexpr int minute = static_cast<int>(60'000 / periodMs);

// As a busy sound server's: later by `msPerSecond` a second, snapping back every 1.5 s.
double creepMs(int period, double msPerSecond) {
    return msPerSecond * std::fmod(seconds(period), 1.5);
}

// Uniform in [-amplitude, amplitude], the same on every run.
double noiseMs(int period, double amplitude) {
    auto x = static_cast<std::uint64_t>(period) + 0x9e3779b97f4a7c15u;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    x ^= x >> 31;
    return amplitude * (static_cast<double>(x >> 11) / 0x1p53 * 2 - 1);
}

struct Run {
    std::vector<double> offMs;   // how far each period's host time lay from when it is heard
    std::vector<bool> steady;    // whether the clock was steady after each period
    std::optional<int> steadyAt; // the first period after which it was
};

Run run(int periods, const std::function<Period(int)>& stream) {
    DacClock clock(rate, bufferFrames);
    Run result;
    for (int i = 0; i < periods; ++i) {
        const auto period = stream(i);
        if (period.gap)
            clock.reset();
        const std::int64_t frame = i * periodFrames;
        const double heard = 1e12 + static_cast<double>(frame) * 1e9 / rate + period.heardLaterMs * 1e6;
        const auto host = clock.hostTimeOf(frame, heard + period.reportOffMs * 1e6);
        result.offMs.push_back((static_cast<double>(host) - heard) / 1e6);
        result.steady.push_back(clock.steady());
        if (clock.steady() && !result.steadyAt)
            result.steadyAt = i;
    }
    return result;
}

// The host times given to the renderer follow what the listener hears: a report's excursions
// move them by no more than a sound card's clock could drift, also over a minute of them, while
// a gap or a shift that holds moves them whole, also where the reports wander around it.
TEST(DacClock, MapsFramesToWhenTheListenerHearsThem) {
    struct Case {
        std::string name;
        int periods;
        std::function<Period(int)> stream;
        int checkFrom; // the first period whose host time must be on time
        double toleranceMs;
    };
    const std::vector<Case> cases{
        {"a lone report 10 ms late", 600,
         [](int i) {
             return Period{0, jitterMs(i) + (i == 300 ? 10 : 0)};
         },
         40, 0.3},
        // As a busy sound server's do: the listener hears them at their earliest.
        {"reports that creep later by 4.5 ms a second and snap back every 1.5 s", minute,
         [](int i) {
             return Period{0, jitterMs(i) + creepMs(i, 4.5)};
         },
         40, 2},
        // Seen through the null sink under load. Followed in part, as drift, but no shift: it
        // never jumps beyond where the reports wandered.
        {"reports that creep 3 ms a second late for 3 s without snapping back, then return", 1'875,
         [](int i) {
             const double t = seconds(i) - 1;
             return Period{0, jitterMs(i) + (t < 0 ? 0 : t < 3 ? 3 * t : std::max(0.0, 9 - 0.6 * (t - 3)))};
         },
         40, 3},
        {"a route change: heard 20 ms later from period 300 on", 700,
         [](int i) {
             return Period{i >= 300 ? 20.0 : 0.0, jitterMs(i)};
         },
         300 + 145, 0.3},
        // The learner changes to headphones with another delay at 3.2 s; the reports wander as
        // before, around the new delay.
        {"a route change 20 ms later among reports that creep 4.5 ms a second", minute,
         [](int i) {
             return Period{i >= 300 ? 20.0 : 0.0, jitterMs(i) + creepMs(i, 4.5)};
         },
         300 + 188, 2},
        {"a route change 20 ms later among reports that creep 1 ms a second", minute,
         [](int i) {
             return Period{i >= 300 ? 20.0 : 0.0, jitterMs(i) + creepMs(i, 1)};
         },
         300 + 188, 2},
        {"a route change 20 ms later among reports scattered by 0.6 ms", minute,
         [](int i) {
             return Period{i >= 300 ? 20.0 : 0.0, noiseMs(i, 0.6)};
         },
         300 + 188, 2},
        {"a route change 20 ms earlier among reports that creep 4.5 ms a second", minute,
         [](int i) {
             return Period{i >= 300 ? -20.0 : 0.0, jitterMs(i) + creepMs(i, 4.5)};
         },
         300 + 188, 2},
        {"a route change to a wireless headset 200 ms later among reports that creep", minute,
         [](int i) {
             return Period{i >= 300 ? 200.0 : 0.0, jitterMs(i) + creepMs(i, 4.5)};
         },
         300 + 188, 2},
        {"a gap after which the stream is heard 50 ms later", 600,
         [](int i) {
             return Period{i >= 300 ? 50.0 : 0.0, jitterMs(i), i == 300};
         },
         40, 0.3},
        {"a sound card whose clock runs 100 ppm slow", 2'000,
         [](int i) {
             return Period{0.1 * seconds(i), jitterMs(i)};
         },
         40, 0.3},
    };
    for (const auto& c : cases) {
        const auto result = run(c.periods, c.stream);
        auto worst = c.checkFrom;
        for (int i = c.checkFrom; i < c.periods; ++i)
            if (std::fabs(result.offMs[static_cast<std::size_t>(i)]) >
                std::fabs(result.offMs[static_cast<std::size_t>(worst)]))
                worst = i;
        EXPECT_NEAR(result.offMs[static_cast<std::size_t>(worst)], 0, c.toleranceMs)
            << c.name << ": period " << worst;
    }
}

// Steady once measurements taken with the buffer full agree, whatever a lone report says; not
// while the sound server reports a delay before it really plays.
TEST(DacClock, IsSteadyOnceTheStreamReallyPlays) {
    struct Case {
        std::string name;
        std::function<Period(int)> stream;
        int steadyFrom; // no earlier
        int steadyBy;
    };
    const std::vector<Case> cases{
        {"reports that agree",
         [](int i) {
             return Period{0, jitterMs(i)};
         },
         19, 24},
        {"a report 2 ms off every fifth period",
         [](int i) {
             return Period{0, jitterMs(i) + (i % 5 == 0 ? 2 : 0)};
         },
         19, 24},
        {"a stream heard 3 ms later than first reported, from just after the buffer filled",
         [](int i) {
             return Period{i >= 14 ? 3.0 : 0.0, jitterMs(i)};
         },
         19, 24},
        {"a server that reports its first buffer as playing and plays it 600 ms later",
         [](int i) {
             return Period{600, jitterMs(i) + (i <= 12 ? -600 : 0)};
         },
         20, 24},
        {"a server that starts a period later three times over",
         [](int i) {
             return Period{0, jitterMs(i) - std::max(0, std::min(3, 15 - i)) * periodMs};
         },
         22, 24},
    };
    for (const auto& c : cases) {
        const auto result = run(100, c.stream);
        if (!result.steadyAt) {
            ADD_FAILURE() << c.name << ": never steady";
            continue;
        }
        EXPECT_GE(*result.steadyAt, c.steadyFrom) << c.name;
        EXPECT_LE(*result.steadyAt, c.steadyBy) << c.name;
        EXPECT_NEAR(result.offMs[static_cast<std::size_t>(*result.steadyAt)], 0, 0.3) << c.name;
    }
}

} // namespace
} // namespace tonemoor
