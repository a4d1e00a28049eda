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
        if (found != values_.end() && found->second == value)
            return;
        values_.insert_or_assign(key, std::move(value));
    }
    notifyChanged(key);
}

void InMemoryPreferenceStore::remove(const std::string& key) {
    {
        const std::lock_guard lock(mutex_);
        if (values_.erase(key) == 0)
            return;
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

} // namespace tonemoor
