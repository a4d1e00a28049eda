#pragma once

#include "core/base/PreferenceStore.h"

#include <map>
#include <mutex>

namespace tonemoor {

// Preferences held in memory, for tests and as the working copy of stores that also keep
// their values elsewhere. Safe to use from several threads.
class InMemoryPreferenceStore : public PreferenceStore {
public:
    InMemoryPreferenceStore() = default;
    explicit InMemoryPreferenceStore(PreferenceDictionary initial) : values_(std::move(initial)) {}

    std::optional<PreferenceValue> value(const std::string& key) const final;
    void set(const std::string& key, PreferenceValue value) final;
    void remove(const std::string& key) final;
    std::vector<std::string> keys() const final;

protected:
    // Called under the store's lock with the values as they are after a change, before anyone
    // sees it. Throwing refuses the change: the values are put back and the error goes to the
    // caller.
    virtual void keep(const PreferenceDictionary& values) const;

private:
    mutable std::mutex mutex_;
    PreferenceDictionary values_;
};

} // namespace tonemoor
