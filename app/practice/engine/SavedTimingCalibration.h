#pragma once

// The one measured timing calibration, kept in the profile's preference store, and the
// calibration that applies to the output the computer plays through now.

#include "app/practice/engine/MacOutputRoute.h"
#include "core/base/PreferenceStore.h"
#include "core/engine/assessment/TimingCalibration.h"

#include <optional>

namespace tonemoor::SavedTimingCalibration {

inline constexpr const char* preferenceKey = "timingCalibrationJSON";

// No value for a missing entry, one that is not a text, or text that does not decode.
std::optional<TimingCalibration> load(const PreferenceStore& store);
// Stores nothing when the calibration cannot be encoded.
void save(PreferenceStore& store, const TimingCalibration& calibration);
void clear(PreferenceStore& store);

// The saved calibration when it was measured on the current output route; read afresh on
// every call so a new measurement or another output device counts at once.
std::optional<TimingCalibration> matching(const PreferenceStore& store, const OutputRouteProvider& route);

} // namespace tonemoor::SavedTimingCalibration
