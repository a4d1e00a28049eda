/*
 * Pins how a timing calibration is kept in a preference store: a single entry that each save
 * replaces, and that counts only while its audio route is the current output route. The tests
 * build calibrations with measured(), save them to a fresh in-memory store and compare what load
 * or matching gives back.
 */
#include "app/practice/engine/SavedTimingCalibration.h"

#include "core/base/InMemoryPreferenceStore.h"

#include <gtest/gtest.h>

#include <vector>

namespace tonemoor {
namespace {

// Ten taps spaced 0.5 apart, late by lateBy and the odd ones by 0.001 more: with the default, tap
// 3 pairs 1.5 with 1.531. The result is dereferenced directly, so the taps must stay ones that
// make accepts.
TimingCalibration measured(const std::string& route, double lateBy = 0.03) {
    std::vector<CalibrationTap> taps;
    for (int i = 0; i < 10; ++i)
        taps.push_back({i * 0.5, i * 0.5 + lateBy + (i % 2) * 0.001});
    return *TimingCalibration::make(route, taps, Instant{800'000'000});
}

TEST(SavedTimingCalibration, SavesLoadsAndClearsTheOneCalibration) {
    InMemoryPreferenceStore store;
    EXPECT_FALSE(SavedTimingCalibration::load(store));
    const auto calibration = measured("alsa_output.usb-speakers");
    SavedTimingCalibration::save(store, calibration);
    EXPECT_EQ(store.text("timingCalibrationJSON"), calibration.toJSON());
    EXPECT_EQ(SavedTimingCalibration::load(store), calibration);

    const auto newer = measured("alsa_output.usb-speakers", 0.05);
    SavedTimingCalibration::save(store, newer);
    EXPECT_EQ(SavedTimingCalibration::load(store), newer);

    SavedTimingCalibration::clear(store);
    EXPECT_FALSE(store.has("timingCalibrationJSON"));
    EXPECT_FALSE(SavedTimingCalibration::load(store));
}

TEST(SavedTimingCalibration, AnUnreadableEntryLoadsAsNone) {
    const std::vector<PreferenceValue> entries{
        {std::string("{not json")},
        {std::string(R"({"audioRouteID":"a"})")},
        {std::int64_t{3}},
        {std::string()},
    };
    // A new store for each entry keeps one case from deciding the next.
    for (const auto& entry : entries) {
        InMemoryPreferenceStore store;
        store.set("timingCalibrationJSON", entry);
        EXPECT_FALSE(SavedTimingCalibration::load(store));
    }
}

TEST(SavedTimingCalibration, AppliesOnlyWhileTheSameOutputRouteIsTheDefault) {
    InMemoryPreferenceStore store;
    FixedOutputRoute route("route-a");
    EXPECT_FALSE(SavedTimingCalibration::matching(store, route));

    const auto calibration = measured("route-a");
    SavedTimingCalibration::save(store, calibration);
    EXPECT_EQ(SavedTimingCalibration::matching(store, route), calibration);
    route.set("route-b");
    EXPECT_FALSE(SavedTimingCalibration::matching(store, route));
    route.set(std::nullopt);
    EXPECT_FALSE(SavedTimingCalibration::matching(store, route));
    // A mismatch only hides the entry: back on route-a it applies again without another save.
    route.set("route-a");
    EXPECT_EQ(SavedTimingCalibration::matching(store, route), calibration);

    // A new measurement counts at once.
    SavedTimingCalibration::save(store, measured("route-b"));
    // The output is still route-a, but the one entry now belongs to route-b.
    EXPECT_FALSE(SavedTimingCalibration::matching(store, route));
}

} // namespace
} // namespace tonemoor
