/*
 * Checks how taps against a steady beat become a timing offset for one audio route, how it is
 * stored as JSON and how it corrects played beats. Each tap pairs the expected time with the
 * actual one; unusable pairs are dropped, the median gives a first offset, and taps far from it
 * are left out. The correction takes the offset in seconds back along a tempo timeline and gives
 * nothing for another route.
 */
#include "core/engine/assessment/TimingCalibration.h"

#include <gtest/gtest.h>

#include <limits>

namespace tonemoor {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
const Instant when{800'000'000};

// One tap per half second, each answered `offset` late.
std::vector<CalibrationTap> taps(std::size_t count, double offset, std::vector<CalibrationTap> more = {}) {
    // Appended after the taps passed in, so nested calls mix groups with different offsets at the
    // same expected times.
    for (std::size_t i = 0; i < count; ++i)
        more.push_back({2 + 0.5 * static_cast<double>(i), 2 + 0.5 * static_cast<double>(i) + offset});
    return more;
}

TEST(TimingCalibration, ReducesTapsToARobustOffset) {
    // Six taps at 0.0625 and six at 0.1875 have their median halfway, at 0.125, and each lies
    // 0.0625 from it. In the last case one extra tap is 2 s off, two are not finite and one is
    // expected before zero, which leaves the eight good ones.
    const struct {
        std::vector<CalibrationTap> taps;
        double offset;
        double variability;
        std::int64_t count;
    } cases[] = {
        {taps(8, 0.125), 0.125, 0, 8},
        {taps(10, 0.1, taps(2, 0.45)), 0.1, 0, 10}, // the two late outliers fall outside ±0.1 s
        {taps(6, 0.0625, taps(6, 0.1875)), 0.125, 0.0625, 12},
        {taps(8, -1.5, {{0, 2}, {nan, 1}, {1, inf}, {-0.5, 0}}), -1.5, 0, 8}, // 1.5 s off is still usable
    };
    for (const auto& c : cases) {
        const auto calibration = TimingCalibration::make("speakers", c.taps, when);
        ASSERT_TRUE(calibration.has_value()) << c.offset;
        EXPECT_NEAR(calibration->combinedOffsetSeconds(), c.offset, 1e-12);
        EXPECT_NEAR(calibration->tapVariabilitySeconds(), c.variability, 1e-12);
        EXPECT_EQ(calibration->sampleCount(), c.count);
        EXPECT_EQ(calibration->audioRouteID(), "speakers");
        EXPECT_EQ(calibration->recordedAt(), when);
    }
}

TEST(TimingCalibration, TooFewUsableTapsGiveNoCalibration) {
    // The second list has seven usable taps, one fewer than the eight that suffice above: the
    // extras are more than 1.5 s off, expected before zero or NaN. In the third, eight are usable,
    // but the three at 1.0 s fall outside the window around 0.
    const std::vector<CalibrationTap> refused[] = {
        {},
        taps(7, 0.1, {{1, 2.6}, {1, 2.6}, {-1, -0.9}, {nan, 0}, {0, 1.5000001}}),
        taps(5, 0, taps(3, 1.0)), // median 0 and no deviation: only the five on time are accepted
    };
    for (const auto& list : refused)
        EXPECT_FALSE(TimingCalibration::make("speakers", list, when).has_value()) << list.size();
    EXPECT_FALSE(TimingCalibration::make("", taps(12, 0.1), when).has_value());
}

TEST(TimingCalibration, StoredJsonRoundTrips) {
    const auto calibration = TimingCalibration::make("usb:A50", taps(6, 0.0625, taps(6, 0.1875)), when);
    ASSERT_TRUE(calibration.has_value());
    const std::string json = calibration->toJSON();
    EXPECT_EQ(json,
              R"({"audioRouteID":"usb:A50","combinedOffsetSeconds":0.125,"tapVariabilitySeconds":0.0625,)"
              R"("sampleCount":12,"recordedAt":800000000})");
    EXPECT_EQ(TimingCalibration::fromJSON(json), calibration);
}

TEST(TimingCalibration, StoredValuesNoMeasurementCouldGiveAreRefused) {
    const auto stored = [](const std::string& route, const std::string& count) {
        return R"({"audioRouteID":")" + route +
               R"(","combinedOffsetSeconds":0.1,"tapVariabilitySeconds":0,)" + R"("sampleCount":)" + count +
               R"(,"recordedAt":0})";
    };
    // A count of six passes although eight usable taps are needed, as outliers may have been left
    // out. Five does not.
    EXPECT_TRUE(TimingCalibration::fromJSON(stored("r", "6")).has_value());
    EXPECT_FALSE(TimingCalibration::fromJSON(stored("", "8")).has_value());
    EXPECT_FALSE(TimingCalibration::fromJSON(stored("r", "5")).has_value());
    EXPECT_FALSE(TimingCalibration::fromJSON(stored("r", "-9223372036854775808")).has_value());

    // These do not decode and throw, while the well-formed but impossible values above give an
    // empty result. They are a missing date, a number as text, a fractional count, a number too
    // large for a double, a null route and two wrong documents.
    const std::string broken[] = {
        R"({"audioRouteID":"r","combinedOffsetSeconds":0.1,"tapVariabilitySeconds":0,"sampleCount":8})",
        R"({"audioRouteID":"r","combinedOffsetSeconds":"0.1","tapVariabilitySeconds":0,"sampleCount":8,"recordedAt":0})",
        R"({"audioRouteID":"r","combinedOffsetSeconds":0.1,"tapVariabilitySeconds":0,"sampleCount":8.5,"recordedAt":0})",
        R"({"audioRouteID":"r","combinedOffsetSeconds":1e400,"tapVariabilitySeconds":0,"sampleCount":8,"recordedAt":0})",
        R"({"audioRouteID":null,"combinedOffsetSeconds":0.1,"tapVariabilitySeconds":0,"sampleCount":8,"recordedAt":0})",
        "[]",
        "not json",
    };
    for (const auto& json : broken)
        EXPECT_THROW(TimingCalibration::fromJSON(json), DecodingError) << json;
}

TEST(TimingCalibration, AdjustsBeatsOnItsOwnRouteOnly) {
    const auto calibration = TimingCalibration::make("speakers", taps(8, 0.125), when);
    const auto timeline = TempoTimeline::make({{0, 120}, {8, 60}});
    ASSERT_TRUE(calibration && timeline);
    // At 120 bpm 0.125 s is 0.25 beats, so 4 becomes 3.75; at double speed it spans 0.5 beats,
    // giving 3.5. Beat 9 lies in the 60 bpm part, where the same delay is only 0.125 beats. Route
    // names are compared with case.
    const struct {
        std::string route;
        double beat;
        double speed;
        std::optional<double> expected;
    } cases[] = {
        {"speakers", 4, 1, 3.75},
        {"speakers", 4, 2, 3.5},
        {"speakers", 9, 1, 8.875}, // across the tempo change
        // Taken back before beat zero, and from before it, at the first tempo: a key struck
        // early for the first note stays early.
        {"speakers", 0.125, 1, -0.125},
        {"speakers", -1, 1, -1.25},
        {"speakers", 0.125, 2, -0.375},
        {"Speakers", 4, 1, std::nullopt},
        {"speakers", 4, 0, std::nullopt},
        {"speakers", 4, -1, std::nullopt},
        {"speakers", 4, inf, std::nullopt},
        {"speakers", 4, nan, std::nullopt},
        {"speakers", -inf, 1, std::nullopt},
        {"speakers", 1e308, 1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calibration->adjustedBeat(*timeline, c.route, c.beat, c.speed), c.expected)
            << c.route << " " << c.beat << " " << c.speed;
}

} // namespace
} // namespace tonemoor
