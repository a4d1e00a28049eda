#include "tools/content-generator/SourceError.h"

namespace tonemoor::ContentGenerator {

namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text;
}

} // namespace

std::string SourceLocation::text() const {
    return line > 0 ? file + ":" + std::to_string(line) : file;
}

// The base class is initialised before findings_, so joined reads the list before it is moved
// away.
SourceError::SourceError(std::vector<std::string> findings)
    : Error(joined(findings)), findings_(std::move(findings)) {}

SourceError::SourceError(const SourceLocation& where, const std::string& problem)
    : SourceError(std::vector<std::string>{where.text() + ": " + problem}) {}

void Findings::add(const SourceLocation& where, const std::string& problem) {
    lines_.push_back(where.text() + ": " + problem);
}

void Findings::add(const SourceError& error) {
    lines_.insert(lines_.end(), error.findings().begin(), error.findings().end());
}

void Findings::add(const Findings& other) {
    lines_.insert(lines_.end(), other.lines_.begin(), other.lines_.end());
}

void Findings::throwIfAny() const {
    if (!lines_.empty())
        throw SourceError(lines_);
}

} // namespace tonemoor::ContentGenerator
