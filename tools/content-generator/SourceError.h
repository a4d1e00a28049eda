#pragma once

#include "core/base/Error.h"

#include <string>
#include <vector>

namespace tonemoor::ContentGenerator {

// A place in a course source, for messages an author can jump to.
struct SourceLocation {
    std::string file; // as the author knows it, e.g. "World02.yaml"
    int line = 0;     // 1-based; 0 when unknown

    // "World02.yaml:14", or the file alone when the line is unknown.
    std::string text() const;

    bool operator==(const SourceLocation&) const = default;
};

// A source the generator cannot turn into a pack. Every finding is one line of the form
// "<file>:<line>: <problem>", so an editor can jump to it.
class SourceError : public Error {
public:
    explicit SourceError(std::vector<std::string> findings);
    SourceError(const SourceLocation& where, const std::string& problem);

    const std::vector<std::string>& findings() const { return findings_; }

private:
    std::vector<std::string> findings_;
};

// Collects findings so that one run reports every problem of a source, not just the first.
class Findings {
public:
    void add(const SourceLocation& where, const std::string& problem);
    void add(const SourceError& error);
    void add(const Findings& other);
    bool empty() const { return lines_.empty(); }
    const std::vector<std::string>& lines() const { return lines_; }
    // Throws SourceError with every finding when there is any.
    void throwIfAny() const;

private:
    std::vector<std::string> lines_;
};

} // namespace tonemoor::ContentGenerator
