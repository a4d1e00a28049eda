/*
 * Turns JSON bytes into a DOM, reads it through views that carry their key path, and writes node
 * trees back as text. Parsing checks the size, scans the bytes for nesting and NUL, then hands
 * them to nlohmann, whose parse errors come out as DecodingError. A JsonValue points into the DOM
 * without owning it, so the document must outlive its views; each step down to a member or element
 * extends the path that a failure reports. Writing walks a JsonNode tree recursively, and all
 * styles share the same number and string routines.
 */
#include "core/base/Json.h"

#include "core/base/Base64.h"
#include "core/base/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tonemoor {

namespace {

// The role of detail depends on the case: the missing key, the expected type, or the end of a
// sentence about the value. Path "notes[2].pitch" with detail "an integer, not a string" gives
// "notes[2].pitch should be an integer, not a string."
std::string describe(DecodingError::Case c, const std::string& path, const std::string& detail) {
    const std::string where = path.empty() ? "the document" : path;
    switch (c) {
    case DecodingError::Case::keyNotFound:
        return where + " is missing \"" + detail + "\".";
    case DecodingError::Case::valueIsNull:
        return where + " is null, but a value is required.";
    case DecodingError::Case::typeMismatch:
        return where + " should be " + detail + ".";
    case DecodingError::Case::invalidValue:
        return where + " " + detail + ".";
    case DecodingError::Case::malformed:
        return detail + ".";
    case DecodingError::Case::tooLarge:
        return "the document is larger than " + detail + " bytes.";
    }
    return detail;
}

const char* typeName(const nlohmann::json& j) {
    switch (j.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return "a boolean";
    case nlohmann::json::value_t::string:
        return "a string";
    case nlohmann::json::value_t::array:
        return "an array";
    case nlohmann::json::value_t::object:
        return "an object";
    default:
        return "a number";
    }
}

} // namespace

// The base class is initialised before the members, so the message is built while path, detail and
// subject still hold their text.
DecodingError::DecodingError(Case c, std::string path, std::string detail, std::string subject)
    : Error("The " + subject + " could not be read: " + describe(c, path, detail)), case_(c),
      path_(std::move(path)), detail_(std::move(detail)), subject_(std::move(subject)) {}

// ---------------------------------------------------------------------------------------
// JsonValue

void JsonValue::fail(DecodingError::Case c, std::string detail) const {
    throw DecodingError(c, path_, std::move(detail));
}

namespace {
// Null gets its own case before types are compared, so asInt64 on null says that a value is
// required.
[[noreturn]] void failType(const JsonValue& v, const char* expected) {
    if (v.raw().is_null())
        v.fail(DecodingError::Case::valueIsNull, "");
    v.fail(DecodingError::Case::typeMismatch, std::string(expected) + ", not " + typeName(v.raw()));
}
} // namespace

bool JsonValue::asBool() const {
    if (!json_->is_boolean())
        failType(*this, "true or false");
    return json_->get<bool>();
}

// A number passes by its value, not its spelling: 3, 3.0 and 3e0 all read as 3, while 3.5 is
// refused.
std::int64_t JsonValue::asInt64() const {
    constexpr auto notWhole = "is not a whole number within the 64-bit range";
    switch (json_->type()) {
    case nlohmann::json::value_t::number_integer:
        return json_->get<std::int64_t>();
    // nlohmann stores non-negative integers as unsigned, so values from 2^63 to 2^64 - 1 reach
    // this branch and must be refused before the cast.
    case nlohmann::json::value_t::number_unsigned: {
        const auto u = json_->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            failInvalid(notWhole);
        return static_cast<std::int64_t>(u);
    }
    // Integers too large for 64 bits also arrive here, because nlohmann falls back to a double for
    // them. The upper test is >= since 2^63 itself does not fit, whereas -2^63 does.
    case nlohmann::json::value_t::number_float: {
        const double d = json_->get<double>();
        // 2^63 is exactly representable; everything below it that is whole converts exactly.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            failInvalid(notWhole);
        return static_cast<std::int64_t>(d);
    }
    default:
        failType(*this, "an integer");
    }
}

double JsonValue::asDouble() const {
    if (!json_->is_number())
        failType(*this, "a number");
    return json_->get<double>();
}

// The reference points into the DOM and must not be used after the document is gone.
const std::string& JsonValue::asString() const {
    if (!json_->is_string())
        failType(*this, "a string");
    return json_->get_ref<const std::string&>();
}

void JsonValue::expectObject() const {
    if (!json_->is_object())
        failType(*this, "an object");
}

void JsonValue::expectArray() const {
    if (!json_->is_array())
        failType(*this, "an array");
}

// Directly under the root the key stands alone; deeper down a dot joins it, so "name" below
// "tracks[0]" gives "tracks[0].name".
std::string JsonValue::childPath(std::string_view key) const {
    std::string result = path_;
    if (!result.empty())
        result += '.';
    result += key;
    return result;
}

// A value that is not an object answers false instead of throwing, so a caller that needs an
// object has to call expectObject first, as optional does.
bool JsonValue::has(std::string_view key) const {
    if (!json_->is_object())
        return false;
    const auto it = json_->find(key);
    return it != json_->end() && !it->is_null();
}

JsonValue JsonValue::member(std::string_view key) const {
    // Comes first because find on a non-object returns end(), which would be reported as a missing
    // key instead of a wrong type.
    expectObject();
    const auto it = json_->find(key);
    if (it == json_->end())
        fail(DecodingError::Case::keyNotFound, std::string(key));
    return JsonValue(*it, childPath(key));
}

// A missing key is reported by member under this object's path, a null one under the child's path.
JsonValue JsonValue::requiredMember(std::string_view key) const {
    JsonValue child = member(key);
    if (child.isNull())
        child.fail(DecodingError::Case::valueIsNull, "");
    return child;
}

std::vector<std::string> JsonValue::keys() const {
    expectObject();
    std::vector<std::string> result;
    result.reserve(json_->size());
    for (auto it = json_->begin(); it != json_->end(); ++it)
        result.push_back(it.key());
    return result;
}

std::size_t JsonValue::size() const {
    expectArray();
    return json_->size();
}

// The index must be below size(): nlohmann's const operator[] does not throw for one past the end.
JsonValue JsonValue::element(std::size_t index) const {
    expectArray();
    return JsonValue((*json_)[index], path_ + "[" + std::to_string(index) + "]");
}

// The 64-bit read settles type and fraction first, so the range test sees a whole number. With a
// 32-bit int, 2147483648 is refused here.
int JsonCodec<int>::read(const JsonValue& v) {
    const std::int64_t i = v.asInt64();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        v.failInvalid("is out of range");
    return static_cast<int>(i);
}

// ---------------------------------------------------------------------------------------
// Parsing

namespace {

// Builds the DOM as nlohmann's own builder does, turning chosen strings into binary values.
class Base64DomBuilder {
public:
    using Json = nlohmann::json;

    Base64DomBuilder(Json& root, const JsonBinaryPaths& binaryPaths)
        : dom_(root, true), binaryPaths_(binaryPaths) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t& text) {
        return dom_.number_float(value, text);
    }
    bool string(Json::string_t& value) {
        if (binaryPaths_(path_)) {
            // Taken over so the text is freed as soon as its bytes exist.
            const Json::string_t text = std::move(value);
            if (auto bytes = base64Decode(text)) {
                Json::binary_t binary(std::move(*bytes));
                return dom_.binary(binary);
            }
            // dom_.string takes a mutable reference and text is const, hence the copy.
            Json::string_t kept = text;
            return dom_.string(kept);
        }
        return dom_.string(value);
    }
    bool binary(Json::binary_t& value) { return dom_.binary(value); }
    // Opens a slot for the object's current key, which key() overwrites for each member and
    // end_object drops. In {"a":[{"b":"x"}]} the path at "x" is "a", "[]", "b".
    bool start_object(std::size_t size) {
        path_.emplace_back();
        return dom_.start_object(size);
    }
    bool key(Json::string_t& value) {
        // The last entry is this object's own slot, because a nested container has popped its
        // entry by the time the next key comes.
        path_.back() = value;
        return dom_.key(value);
    }
    bool end_object() {
        path_.pop_back();
        return dom_.end_object();
    }
    bool start_array(std::size_t size) {
        path_.emplace_back("[]");
        return dom_.start_array(size);
    }
    bool end_array() {
        path_.pop_back();
        return dom_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
        return dom_.parse_error(position, token, ex);
    }

private:
    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    // Held by reference, so the predicate must outlive the builder.
    const JsonBinaryPaths& binaryPaths_;
    std::vector<std::string> path_;
};

} // namespace

// The empty predicate selects nlohmann's own DOM parse, while the size, NUL and depth checks stay
// shared.
nlohmann::json parseJson(std::string_view bytes, const JsonParseOptions& options) {
    return parseJsonWithBinary(bytes, options, {});
}

nlohmann::json parseJsonWithBinary(std::string_view bytes, const JsonParseOptions& options,
                                   const JsonBinaryPaths& binaryPaths) {
    // A document of exactly byteLimit bytes is accepted. Testing this first spares an oversized
    // input the scan.
    if (bytes.size() > options.byteLimit)
        throw DecodingError(DecodingError::Case::tooLarge, "", std::to_string(options.byteLimit));

    // nlohmann's parser is iterative, so the nesting cap is a cheap scan of the bytes
    // beforehand rather than a per-event callback, which costs several times the parse.
    int depth = 0;
    // Brackets inside strings do not nest, so the scan follows the quotes: in ["[["] the depth
    // only reaches 1.
    bool inString = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // nlohmann's reader takes a NUL byte for the end of the input and would accept
        // whatever follows it; no JSON text holds one, in a string or outside.
        if (c == '\0')
            throw DecodingError(DecodingError::Case::malformed, "",
                                "the text is not valid JSON (at byte " + std::to_string(i + 1) + ")");
        if (inString) {
            // The byte after a backslash is skipped, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Counted before the test, so a maxDepth of 128 lets 128 levels pass and throws at the
            // 129th.
            if (++depth > options.maxDepth)
                throw DecodingError(DecodingError::Case::malformed, "",
                                    "the document nests deeper than " + std::to_string(options.maxDepth) +
                                        " levels");
        } else if (c == ']' || c == '}') {
            // Mismatched brackets are not caught here; the parser rejects them.
            --depth;
        }
    }
    try {
        if (!binaryPaths)
            return nlohmann::json::parse(bytes.begin(), bytes.end());
        nlohmann::json document;
        Base64DomBuilder builder(document, binaryPaths);
        // The returned flag can be ignored because the builder's DOM parser was created with
        // exceptions on, so an error throws.
        nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &builder);
        return document;
    } catch (const nlohmann::json::parse_error& error) {
        throw DecodingError(DecodingError::Case::malformed, "",
                            "the text is not valid JSON (at byte " + std::to_string(error.byte) + ")");
    } catch (const nlohmann::json::out_of_range&) {
        // A literal such as 1e999 is well-formed JSON, so nlohmann reports it apart from syntax
        // errors.
        throw DecodingError(DecodingError::Case::malformed, "",
                            "the document holds a number beyond the range of a double");
    }
}

// ---------------------------------------------------------------------------------------
// Writing

JsonNode& JsonNode::setNode(std::string key, JsonNode node) {
    // Needs a node made as an object: a default JsonNode holds null, and std::get then throws
    // std::bad_variant_access. The key is not looked up, so setting it twice writes it twice.
    std::get<Object>(value_).emplace_back(std::move(key), std::move(node));
    return *this;
}

JsonNode& JsonNode::append(JsonNode node) {
    // Likewise needs a node that already holds an array.
    std::get<Array>(value_).push_back(std::move(node));
    return *this;
}

void appendJsonNumber(std::string& out, double value) {
    // Tested before anything is appended, so out is unchanged when this throws.
    if (!std::isfinite(value))
        throw Error("A number that is not finite cannot be written as JSON.");
    // Whole values the double holds exactly are written as integers: the layout below gives
    // the same digits, and most numbers of tracks (pitches, beats on the grid) are such.
    constexpr double exactLimit = 9007199254740992.0; // 2^53
    // Negative zero passes this test too and comes out as 0, since the integer cast drops its
    // sign.
    if (value == std::trunc(value) && std::abs(value) < exactLimit) {
        char buffer[24];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
        out.append(buffer, r.ptr);
        return;
    }

    // Shortest round-trip digits and the decimal exponent, then laid out by the
    // ECMAScript Number-to-String rule.
    char buffer[64];
    // 1234.5 becomes 1.2345e+03 here. Dropping the point leaves the digits 12345 with k = 5, and
    // exponent 3 gives n = 4, so the point returns after the fourth digit.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const auto e = text.find('e');
    char digitBuffer[32];
    int k = 0;
    for (char c : text.substr(0, e))
        if (c != '.')
            digitBuffer[k++] = c;
    const std::string_view digits(digitBuffer, static_cast<std::size_t>(k));
    int exponent = 0;
    // from_chars accepts a minus but not a plus, so a plus is stepped over.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    const int n = exponent + 1; // position of the decimal point relative to the digits

    // No fraction is left, so zeros fill up to the point: 1e20 has k = 1 and n = 21, and twenty
    // zeros follow the 1.
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<std::size_t>(n));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        // 0.00012 has the digits 12 and n = -3, so three zeros go between the point and the
        // digits.
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        // Exponent form takes the rest: 1e21 has n = 22 and becomes 1e+21, while 1.5e-7 has n = -6
        // and stays 1.5e-7, without the padding zero to_chars writes.
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += (n - 1 >= 0) ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
}

std::string jsonNumberText(double value) {
    std::string out;
    appendJsonNumber(out, value);
    return out;
}

namespace {

void writeString(std::string& out, std::string_view s, bool escapeSolidus = false) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : s) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and be taken
        // for control characters.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\' || (c == '/' && escapeSolidus)) {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += ch;
        }
    }
    out += '"';
}

void newline(std::string& out, int depth) {
    out += '\n';
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// depth is the level of the node itself: pretty style indents its children by depth + 1 and brings
// the closing bracket back to depth.
void writeNode(std::string& out, const JsonNode& node, JsonStyle style, int depth) {
    const bool pretty = style == JsonStyle::prettySorted;
    const bool escapeSolidus = style == JsonStyle::canonical;
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::nullptr_t>) {
                out += "null";
            } else if constexpr (std::is_same_v<V, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                char buffer[24];
                const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
                out.append(buffer, r.ptr);
            } else if constexpr (std::is_same_v<V, double>) {
                appendJsonNumber(out, v);
            } else if constexpr (std::is_same_v<V, std::string>) {
                writeString(out, v, escapeSolidus);
            } else if constexpr (std::is_same_v<V, JsonNode::Array>) {
                out += '[';
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (i > 0)
                        out += ',';
                    if (pretty)
                        newline(out, depth + 1);
                    writeNode(out, v[i], style, depth + 1);
                }
                // An empty array skips this and stays [] on one line.
                if (pretty && !v.empty())
                    newline(out, depth);
                out += ']';
            } else {
                // Pointers are sorted in place of the fields, because the tree is const and
                // copying whole subtrees would be wasteful.
                std::vector<const std::pair<std::string, JsonNode>*> fields;
                fields.reserve(v.size());
                for (const auto& field : v)
                    fields.push_back(&field);
                // The sort is stable, so equal keys keep their insertion order and the same tree
                // gives the same bytes.
                if (style != JsonStyle::compact)
                    // std::string compares char_traits<char>, which orders as unsigned bytes.
                    std::stable_sort(fields.begin(), fields.end(),
                                     [](const auto* a, const auto* b) { return a->first < b->first; });
                out += '{';
                for (std::size_t i = 0; i < fields.size(); ++i) {
                    if (i > 0)
                        out += ',';
                    if (pretty)
                        newline(out, depth + 1);
                    writeString(out, fields[i]->first, escapeSolidus);
                    out += pretty ? " : " : ":";
                    writeNode(out, fields[i]->second, style, depth + 1);
                }
                if (pretty && !fields.empty())
                    newline(out, depth);
                out += '}';
            }
        },
        node.value());
}

} // namespace

void appendJsonString(std::string& out, std::string_view text) {
    writeString(out, text);
}

void appendCanonicalJsonString(std::string& out, std::string_view text) {
    writeString(out, text, true);
}

std::string serializeJson(const JsonNode& node, JsonStyle style) {
    std::string out;
    writeNode(out, node, style, 0);
    return out;
}

} // namespace tonemoor
