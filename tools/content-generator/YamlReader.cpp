/*
 * Reads YAML nodes into typed values and turns each misfit into a SourceError at the line of the
 * node concerned. A document comes from load; the number, integer and flag readers then go through
 * optionalText, which takes its value through scalar, and the required forms wrap the optional
 * ones. An absent key and an explicit null read alike. The reader holds only the file name and no
 * state from one call to the next.
 */
#include "tools/content-generator/YamlReader.h"

#include "core/base/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace tonemoor::ContentGenerator {

SourceLocation YamlReader::at(const YAML::Node& node) const {
    const auto mark = node.Mark();
    return {file_, mark.line >= 0 ? mark.line + 1 : 0};
}

YAML::Node YamlReader::load(const std::string& text) const {
    try {
        YAML::Node document = YAML::Load(text);
        // An empty document parses to null. An empty map in its place lets callers look up keys
        // and find none.
        if (!document || document.IsNull())
            return YAML::Node(YAML::NodeType::Map);
        return document;
    } catch (const YAML::Exception& error) {
        throw SourceError({file_, error.mark.line + 1}, "not valid YAML: " + error.msg);
    }
}

void YamlReader::fail(const YAML::Node& node, const std::string& problem) const {
    throw SourceError(at(node), problem);
}

void YamlReader::expectMap(const YAML::Node& node, const std::string& what) const {
    if (!node.IsMap())
        fail(node, what + " must be a mapping of keys to values");
}

void YamlReader::expectKeys(const YAML::Node& map, std::initializer_list<std::string_view> allowed,
                            const std::string& what) const {
    expectMap(map, what);
    std::set<std::string> seen;
    // A parsed map keeps both entries of a repeated key while a lookup returns one, so without
    // this walk the other value would be lost silently.
    for (const auto& entry : map) {
        const std::string key = scalar(entry.first, "a key");
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
            fail(entry.first, "unknown key \"" + key + "\" in " + what);
        if (!seen.insert(key).second)
            fail(entry.first, "key \"" + key + "\" is written twice in " + what);
    }
}

std::vector<YAML::Node> YamlReader::list(const YAML::Node& map, const char* key) const {
    const YAML::Node node = map[key];
    // The order of the two tests matters: yaml-cpp throws when IsNull is asked of the undefined
    // node that a missing key gives.
    if (!node || node.IsNull())
        return {};
    if (!node.IsSequence())
        fail(node, std::string("\"") + key + "\" must be a list");
    return {node.begin(), node.end()};
}

std::string YamlReader::scalar(const YAML::Node& node, const std::string& what) const {
    if (!node.IsScalar())
        fail(node, what + " must be a single value");
    return node.Scalar();
}

std::string YamlReader::text(const YAML::Node& map, const char* key) const {
    auto value = optionalText(map, key);
    // The finding points at the map, since a missing key has no node with a line of its own.
    if (!value || value->empty())
        fail(map, std::string("\"") + key + "\" is required");
    return *value;
}

std::optional<std::string> YamlReader::optionalText(const YAML::Node& map, const char* key) const {
    const YAML::Node node = map[key];
    if (!node || node.IsNull())
        return std::nullopt;
    return scalar(node, std::string("\"") + key + "\"");
}

double YamlReader::number(const YAML::Node& map, const char* key) const {
    auto value = optionalNumber(map, key);
    if (!value)
        fail(map, std::string("\"") + key + "\" is required");
    return *value;
}

std::optional<double> YamlReader::optionalNumber(const YAML::Node& map, const char* key) const {
    auto text = optionalText(map, key);
    if (!text)
        return std::nullopt;
    const auto value = parseNumber(*text);
    if (!value)
        fail(map[key], std::string("\"") + key + "\" must be a number");
    return value;
}

std::optional<double> parseNumber(std::string_view text) {
    double value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    // from_chars stops at the first character it cannot use, so "72bpm" reads 72 and is refused
    // because end is not last. It also accepts "inf" and "nan", which isfinite refuses.
    if (text.empty() || error != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> YamlReader::optionalInteger(const YAML::Node& map, const char* key) const {
    auto text = optionalText(map, key);
    if (!text)
        return std::nullopt;
    const auto value = parseInteger(*text);
    if (!value)
        fail(map[key], std::string("\"") + key + "\" must be a whole number");
    return value;
}

std::optional<bool> YamlReader::optionalFlag(const YAML::Node& map, const char* key) const {
    auto text = optionalText(map, key);
    if (!text)
        return std::nullopt;
    // The text is compared exactly, so other YAML spellings such as "yes" or "True" are refused
    // below.
    if (*text == "true")
        return true;
    if (*text == "false")
        return false;
    fail(map[key], std::string("\"") + key + "\" must be true or false");
}

std::vector<std::string> YamlReader::words(const YAML::Node& map, const char* key) const {
    return optionalWords(map, key).value_or(std::vector<std::string>{});
}

std::optional<std::vector<std::string>> YamlReader::optionalWords(const YAML::Node& map,
                                                                  const char* key) const {
    const YAML::Node node = map[key];
    if (!node || node.IsNull())
        return std::nullopt;
    // One text is split, so "a, b" gives two words; the entries of a sequence are kept whole,
    // spaces included.
    if (node.IsScalar())
        return splitWords(node.Scalar());
    if (!node.IsSequence())
        fail(node, std::string("\"") + key + "\" must be a list");
    std::vector<std::string> result;
    for (const auto& element : node)
        result.push_back(scalar(element, std::string("an entry of \"") + key + "\""));
    return result;
}

std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> result;
    std::string current;
    for (const char c : text) {
        if (c == ' ' || c == ',' || c == '\t' || c == '\n') {
            if (!current.empty())
                result.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is emptied before the next word.
            // In "a, b" the space after the comma finds it empty and adds nothing.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        result.push_back(std::move(current));
    return result;
}

} // namespace tonemoor::ContentGenerator
