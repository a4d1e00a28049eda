#pragma once

#include "core/base/Base64.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tonemoor {

struct PreferenceValue;
using PreferenceArray = std::vector<PreferenceValue>;
using PreferenceDictionary = std::map<std::string, PreferenceValue>;

// One stored preference. The kinds stay distinct: a Boolean is never read as a number, nor
// an integer as a Boolean.
struct PreferenceValue {
    std::variant<bool, std::int64_t, double, std::string, Bytes, PreferenceArray, PreferenceDictionary> value;

    bool operator==(const PreferenceValue&) const = default;
};

// The user's preferences: typed values under text keys. Implementations: the application's
// settings file, and InMemoryPreferenceStore for tests.
class PreferenceStore {
public:
    // Called with the key after its value was set to something different or removed.
    using ChangeCallback = std::function<void(const std::string& key)>;
    using ObserverID = std::uint64_t;

    virtual ~PreferenceStore() = default;

    virtual std::optional<PreferenceValue> value(const std::string& key) const = 0;
    virtual void set(const std::string& key, PreferenceValue value) = 0;
    virtual void remove(const std::string& key) = 0;
    // Every key that holds a value, in byte order.
    virtual std::vector<std::string> keys() const = 0;

    bool has(const std::string& key) const { return value(key).has_value(); }

    // Typed reads: no value when the key is missing or holds another kind. `number` also
    // reads integers, which some writers use for whole numbers.
    std::optional<bool> boolean(const std::string& key) const { return as<bool>(key); }
    std::optional<std::int64_t> integer(const std::string& key) const { return as<std::int64_t>(key); }
    std::optional<double> number(const std::string& key) const;
    std::optional<std::string> text(const std::string& key) const { return as<std::string>(key); }
    std::optional<Bytes> data(const std::string& key) const { return as<Bytes>(key); }
    std::optional<PreferenceArray> array(const std::string& key) const { return as<PreferenceArray>(key); }
    std::optional<PreferenceDictionary> dictionary(const std::string& key) const {
        return as<PreferenceDictionary>(key);
    }

    void setBoolean(const std::string& key, bool value) { set(key, {value}); }
    void setInteger(const std::string& key, std::int64_t value) { set(key, {value}); }
    void setNumber(const std::string& key, double value) { set(key, {value}); }
    void setText(const std::string& key, std::string value) { set(key, {std::move(value)}); }
    void setData(const std::string& key, Bytes value) { set(key, {std::move(value)}); }

    ObserverID addObserver(ChangeCallback callback);
    void removeObserver(ObserverID id);

protected:
    // Implementations call this after a change, outside their own locks, so a callback may
    // read or write the store.
    void notifyChanged(const std::string& key) const;

private:
    template <class T> std::optional<T> as(const std::string& key) const {
        auto stored = value(key);
        if (!stored)
            return std::nullopt;
        if (auto* found = std::get_if<T>(&stored->value))
            return std::move(*found);
        return std::nullopt;
    }

    mutable std::mutex observerMutex_;
    ObserverID nextObserverID_ = 1;
    std::map<ObserverID, ChangeCallback> observers_;
};

} // namespace tonemoor
