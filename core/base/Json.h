#pragma once

// JSON reading and writing for every stored and exchanged format.
//
// Reading uses nlohmann as parser and DOM only; JsonValue walks it with the key path so
// a failure names exactly where it happened. Writing builds a JsonNode tree that our own
// serialiser turns into bytes in one of three frozen forms.

#include "core/base/Error.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tonemoor {

class DecodingError : public Error {
public:
    enum class Case {
        keyNotFound,  // a required key is missing
        valueIsNull,  // a required key holds null
        typeMismatch, // a value is of the wrong JSON type
        invalidValue, // right type, unusable value (fraction in an integer, unknown enum text)
        malformed,    // the bytes are not JSON, nest too deeply or hold an overflowing number
        tooLarge,     // the bytes exceed the format's limit before parsing
    };

    DecodingError(Case c, std::string path, std::string detail, std::string subject = "data");

    Case errorCase() const { return case_; }
    const std::string& path() const { return path_; }
    const std::string& detail() const { return detail_; }
    const std::string& subject() const { return subject_; }

    // The same failure told about another document ("pack", "backup").
    DecodingError about(const std::string& subject) const { return {case_, path_, detail_, subject}; }

private:
    Case case_;
    std::string path_;
    std::string detail_;
    std::string subject_;
};

template <class T> struct JsonCodec;

// A read-only view of one JSON value and the key path that leads to it.
class JsonValue {
public:
    JsonValue(const nlohmann::json& json, std::string path) : json_(&json), path_(std::move(path)) {}

    const nlohmann::json& raw() const { return *json_; }
    const std::string& path() const { return path_; }

    bool isNull() const { return json_->is_null(); }
    bool isObject() const { return json_->is_object(); }
    bool isArray() const { return json_->is_array(); }

    // Typed reads of this value; a wrong type throws DecodingError naming the path.
    bool asBool() const;
    std::int64_t asInt64() const; // any JSON number with an exact integer value in range
    double asDouble() const;
    const std::string& asString() const;

    // Decodes this value with the type's codec.
    template <class T> T as() const { return JsonCodec<T>::read(*this); }

    // Object access. required: missing or null fails; optional: missing or null is absent.
    bool has(std::string_view key) const; // present and not null
    JsonValue member(std::string_view key) const;
    template <class T> T required(std::string_view key) const { return requiredMember(key).template as<T>(); }
    template <class T> std::optional<T> optional(std::string_view key) const {
        expectObject();
        if (!has(key))
            return std::nullopt;
        return member(key).template as<T>();
    }
    // The value under key, or fallback when it is missing or null.
    template <class T> T valueOr(std::string_view key, T fallback) const {
        auto value = optional<T>(key);
        return value ? std::move(*value) : std::move(fallback);
    }
    JsonValue requiredMember(std::string_view key) const;
    std::vector<std::string> keys() const; // in document order

    // Array access.
    std::size_t size() const;
    JsonValue element(std::size_t index) const;

    void expectObject() const;
    void expectArray() const;

    [[noreturn]] void fail(DecodingError::Case c, std::string detail) const;
    [[noreturn]] void failInvalid(std::string detail) const { fail(DecodingError::Case::invalidValue, std::move(detail)); }

private:
    std::string childPath(std::string_view key) const;

    const nlohmann::json* json_;
    std::string path_;
};

struct JsonParseOptions {
    std::size_t byteLimit = SIZE_MAX; // documents from outside pass their format's limit
    int maxDepth = 128;
};

// Which strings parseJsonWithBinary takes as Base64: a key path of object keys, with "[]"
// for each array element.
using JsonBinaryPaths = std::function<bool(const std::vector<std::string>& path)>;

// Parses bytes into a DOM, checking the byte limit first and then nesting depth and
// number range while parsing.
nlohmann::json parseJson(std::string_view bytes, const JsonParseOptions& options = {});

// Parses and decodes a whole document.
template <class T> T decodeJson(std::string_view bytes, const JsonParseOptions& options = {}) {
    const nlohmann::json document = parseJson(bytes, options);
    return JsonCodec<T>::read(JsonValue(document, ""));
}

// As parseJson, except that strings at the paths `binaryPaths` accepts are decoded from
// Base64 into binary values while the document is parsed, so a large payload is never held
// as text in the DOM. A string that is not valid Base64 stays a string.
nlohmann::json parseJsonWithBinary(std::string_view bytes, const JsonParseOptions& options,
                                   const JsonBinaryPaths& binaryPaths);

// ---------------------------------------------------------------------------------------
// Writing

class JsonNode {
public:
    using Array = std::vector<JsonNode>;
    using Object = std::vector<std::pair<std::string, JsonNode>>; // keys in insertion order

    JsonNode() : value_(nullptr) {}
    JsonNode(std::nullptr_t) : value_(nullptr) {}
    JsonNode(bool b) : value_(b) {}
    JsonNode(std::int64_t i) : value_(i) {}
    JsonNode(int i) : value_(std::int64_t{i}) {}
    JsonNode(double d) : value_(d) {}
    JsonNode(std::string s) : value_(std::move(s)) {}
    JsonNode(const char* s) : value_(std::string(s)) {}
    JsonNode(Array a) : value_(std::move(a)) {}
    JsonNode(Object o) : value_(std::move(o)) {}

    static JsonNode object() { return JsonNode(Object{}); }
    static JsonNode array() { return JsonNode(Array{}); }

    // Appends a field to an object node. Writes the value through its codec.
    template <class T> JsonNode& set(std::string key, const T& value);
    // Appends the field only when the optional holds a value: absent fields are left out.
    template <class T> JsonNode& setOptional(std::string key, const std::optional<T>& value) {
        if (value)
            set(std::move(key), *value);
        return *this;
    }
    JsonNode& set(std::string key, const char* text) { return setNode(std::move(key), JsonNode(text)); }
    JsonNode& setNode(std::string key, JsonNode node);
    JsonNode& append(JsonNode node);

    using Value = std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object>;
    const Value& value() const { return value_; }

private:
    Value value_;
};

enum class JsonStyle {
    compact,       // keys in the order they were set, no whitespace
    sortedCompact, // keys sorted by UTF-8 bytes at every level, no whitespace
    prettySorted,  // keys sorted, two-space indent
    canonical,     // as sortedCompact, with the solidus written "\/": the bytes of track fingerprints
};

// Serialises a node. Throws Error for a non-finite number: such values are never stored.
std::string serializeJson(const JsonNode& node, JsonStyle style = JsonStyle::compact);

template <class T> JsonNode toJson(const T& value) { return JsonCodec<T>::write(value); }
template <class T> std::string encodeJson(const T& value, JsonStyle style = JsonStyle::compact) {
    return serializeJson(toJson(value), style);
}

// Appends the quoted, escaped JSON form of a text, as every writer style writes it.
void appendJsonString(std::string& out, std::string_view text);
// The same with the solidus written "\/", as the canonical style writes every text.
void appendCanonicalJsonString(std::string& out, std::string_view text);

// The JSON text of one number (ECMAScript form: shortest round trip, whole values without
// a fraction, exponent only below 1e-6 or from 1e21). Throws Error for non-finite values.
std::string jsonNumberText(double value);
// The same text appended to `out`.
void appendJsonNumber(std::string& out, double value);

// ---------------------------------------------------------------------------------------
// Codecs for the basic types

template <> struct JsonCodec<bool> {
    static bool read(const JsonValue& v) { return v.asBool(); }
    static JsonNode write(bool b) { return JsonNode(b); }
};
template <> struct JsonCodec<std::int64_t> {
    static std::int64_t read(const JsonValue& v) { return v.asInt64(); }
    static JsonNode write(std::int64_t i) { return JsonNode(i); }
};
template <> struct JsonCodec<int> {
    static int read(const JsonValue& v);
    static JsonNode write(int i) { return JsonNode(i); }
};
template <> struct JsonCodec<double> {
    static double read(const JsonValue& v) { return v.asDouble(); }
    static JsonNode write(double d) { return JsonNode(d); }
};
template <> struct JsonCodec<std::string> {
    static std::string read(const JsonValue& v) { return v.asString(); }
    static JsonNode write(const std::string& s) { return JsonNode(s); }
};
template <class T> struct JsonCodec<std::vector<T>> {
    static std::vector<T> read(const JsonValue& v) {
        v.expectArray();
        std::vector<T> result;
        const std::size_t n = v.size();
        result.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            result.push_back(v.element(i).template as<T>());
        return result;
    }
    static JsonNode write(const std::vector<T>& values) {
        JsonNode::Array array;
        array.reserve(values.size());
        for (const auto& value : values)
            array.push_back(toJson(value));
        return JsonNode(std::move(array));
    }
};
// A JSON object with free keys.
template <class T> struct JsonCodec<std::map<std::string, T>> {
    static std::map<std::string, T> read(const JsonValue& v) {
        v.expectObject();
        std::map<std::string, T> result;
        for (const auto& key : v.keys())
            result.insert_or_assign(key, v.requiredMember(key).template as<T>());
        return result;
    }
    static JsonNode write(const std::map<std::string, T>& values) {
        JsonNode node = JsonNode::object();
        for (const auto& [key, value] : values)
            node.set(key, value);
        return node;
    }
};

template <class T> JsonNode& JsonNode::set(std::string key, const T& value) {
    return setNode(std::move(key), toJson(value));
}

} // namespace tonemoor
