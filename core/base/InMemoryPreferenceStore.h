#pragma once

#include "core/base/PreferenceStore.h"

#include <map>
#include <mutex>

namespace tonemoor {

// Preferences held in memory only, for tests and isolated profiles. Safe to use from
// several threads.
class InMemoryPreferenceStore final : public PreferenceStore {
public:
    InMemoryPreferenceStore() = default;
    explicit InMemoryPreferenceStore(PreferenceDictionary initial) : values_(std::move(initial)) {}

    std::optional<PreferenceValue> value(const std::string& key) const override;
    void set(const std::string& key, PreferenceValue value) override;
    void remove(const std::string& key) override;
    std::vector<std::string> keys() const override;

private:
    mutable std::mutex mutex_;
    PreferenceDictionary values_;
};

} // namespace tonemoor
