/*
 * Keeps one timing calibration as JSON under a single preference key, and hands it out for use
 * only if its audio route is the current one.
 */
#include "app/practice/engine/SavedTimingCalibration.h"

#include "core/base/Error.h"

namespace tonemoor::SavedTimingCalibration {

std::optional<TimingCalibration> load(const PreferenceStore& store) {
    const auto text = store.text(preferenceKey);
    if (!text)
        return std::nullopt;
    try {
        return TimingCalibration::fromJSON(*text);
    } catch (const Error&) {
        return std::nullopt;
    }
}

void save(PreferenceStore& store, const TimingCalibration& calibration) {
    std::string json;
    try {
        // Encoded before the store is touched, so a failure leaves the earlier entry in place.
        json = calibration.toJSON();
    } catch (const Error&) {
        return;
    }
    store.setText(preferenceKey, std::move(json));
}

void clear(PreferenceStore& store) {
    store.remove(preferenceKey);
}

std::optional<TimingCalibration> matching(const PreferenceStore& store, const OutputRouteProvider& route) {
    auto calibration = load(store);
    if (!calibration)
        return std::nullopt;
    // An unknown current route matches nothing, so the caller gets no calibration rather than one
    // measured elsewhere.
    const auto current = route.currentID();
    if (!current || *current != calibration->audioRouteID())
        return std::nullopt;
    return calibration;
}

} // namespace tonemoor::SavedTimingCalibration
