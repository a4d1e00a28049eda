/*
 * Keeps preferences in a map behind one mutex and lets a subclass veto each change. A write alters
 * the map first, then passes the whole map to keep while still locked, and undoes the alteration
 * if keep throws. Change notices go out after the lock is released.
 */
#include "core/base/InMemoryPreferenceStore.h"

namespace tonemoor {

std::optional<PreferenceValue> InMemoryPreferenceStore::value(const std::string& key) const {
    const std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

void InMemoryPreferenceStore::set(const std::string& key, PreferenceValue value) {
    {
        const std::lock_guard lock(mutex_);
        const auto found = values_.find(key);
        // Setting an equal value ends here, so it neither reaches keep nor notifies anyone.
        if (found != values_.end() && found->second == value)
            return;
        // Stays empty when the key is new, which tells the rollback to erase the entry instead of
        // restoring it.
        std::optional<PreferenceValue> previous;
        if (found != values_.end())
            previous = std::exchange(found->second, std::move(value));
        else
            values_.emplace(key, std::move(value));
        try {
            keep(values_);
        } catch (...) {
            if (previous)
                values_.insert_or_assign(key, std::move(*previous));
            else
                values_.erase(key);
            throw;
        }
    }
    // Outside the lock because mutex_ is not recursive: a listener that called value() under it
    // would deadlock.
    notifyChanged(key);
}

void InMemoryPreferenceStore::remove(const std::string& key) {
    {
        const std::lock_guard lock(mutex_);
        auto found = values_.find(key);
        if (found == values_.end())
            return;
        PreferenceValue previous = std::move(found->second);
        values_.erase(found);
        try {
            keep(values_);
        } catch (...) {
            values_.emplace(key, std::move(previous));
            throw;
        }
    }
    notifyChanged(key);
}

std::vector<std::string> InMemoryPreferenceStore::keys() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    result.reserve(values_.size());
    for (const auto& [key, value] : values_)
        result.push_back(key);
    return result;
}

void InMemoryPreferenceStore::keep(const PreferenceDictionary&) const {}

} // namespace tonemoor
