/*
 * Holds the reading and notifying that store implementations share. Observers live in a map under
 * their own mutex, apart from whatever guards the values.
 */
#include "core/base/PreferenceStore.h"

namespace tonemoor {

std::optional<double> PreferenceStore::number(const std::string& key) const {
    const auto stored = value(key);
    if (!stored)
        return std::nullopt;
    if (const auto* real = std::get_if<double>(&stored->value))
        return *real;
    // Integers beyond 2^53 in size may lose their last digits in a double.
    if (const auto* whole = std::get_if<std::int64_t>(&stored->value))
        return static_cast<double>(*whole);
    return std::nullopt;
}

PreferenceStore::ObserverID PreferenceStore::addObserver(ChangeCallback callback) {
    const std::lock_guard lock(observerMutex_);
    const ObserverID id = nextObserverID_++;
    observers_.emplace(id, std::move(callback));
    return id;
}

void PreferenceStore::removeObserver(ObserverID id) {
    const std::lock_guard lock(observerMutex_);
    observers_.erase(id);
}

// The callbacks are copied under the lock and called after it is released, so a callback may add
// or remove observers without deadlock. An observer removed meanwhile can therefore still get this
// one call.
void PreferenceStore::notifyChanged(const std::string& key) const {
    std::vector<ChangeCallback> callbacks;
    {
        const std::lock_guard lock(observerMutex_);
        for (const auto& [id, callback] : observers_)
            callbacks.push_back(callback);
    }
    for (const auto& callback : callbacks)
        callback(key);
}

} // namespace tonemoor
