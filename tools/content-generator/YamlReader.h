#pragma once

#include "tools/content-generator/SourceError.h"

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor::ContentGenerator {

// Typed reads of one YAML source. Every failure is a SourceError naming the line, so an
// author sees "World02.yaml:14: ..." rather than a parser's internals.
class YamlReader {
public:
    explicit YamlReader(std::string file) : file_(std::move(file)) {}

    const std::string& file() const { return file_; }
    SourceLocation at(const YAML::Node& node) const;

    // Parses a whole document; an empty one reads as an empty mapping.
    YAML::Node load(const std::string& text) const;

    // Refuses keys outside `allowed` and keys written twice; `what` names the record.
    void expectKeys(const YAML::Node& map, std::initializer_list<std::string_view> allowed,
                    const std::string& what) const;
    void expectMap(const YAML::Node& node, const std::string& what) const;
    // A sequence; an absent key reads as none.
    std::vector<YAML::Node> list(const YAML::Node& map, const char* key) const;

    std::string text(const YAML::Node& map, const char* key) const; // required, non-empty
    std::optional<std::string> optionalText(const YAML::Node& map, const char* key) const;
    std::string scalar(const YAML::Node& node, const std::string& what) const;
    double number(const YAML::Node& map, const char* key) const;
    std::optional<double> optionalNumber(const YAML::Node& map, const char* key) const;
    std::optional<std::int64_t> optionalInteger(const YAML::Node& map, const char* key) const;
    std::optional<bool> optionalFlag(const YAML::Node& map, const char* key) const;
    // A list of texts, written as a YAML sequence or as one text of words separated by
    // spaces or commas; an absent key reads as none.
    std::vector<std::string> words(const YAML::Node& map, const char* key) const;
    std::optional<std::vector<std::string>> optionalWords(const YAML::Node& map, const char* key) const;

    [[noreturn]] void fail(const YAML::Node& node, const std::string& problem) const;

private:
    std::string file_;
};

// A whole decimal number such as "0.5" or "72"; no value for anything else.
std::optional<double> parseNumber(std::string_view text);

// Splits at spaces and commas, dropping empty pieces.
std::vector<std::string> splitWords(std::string_view text);

} // namespace tonemoor::ContentGenerator
