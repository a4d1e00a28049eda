/*
 * Pairs a case tag with a variant payload and a ready-made text. Callers obtain an error from one
 * of the static factories, check errorCase(), then read the accessor that matches it.
 */
#pragma once

#include "core/base/Error.h"

#include <string>
#include <variant>
#include <vector>

namespace tonemoor {

// One finding of a content check.
struct ContentDiagnostic {
    std::string file;
    std::string entity;
    std::string problem;

    // For example, file "a.json", entity "x" and problem "missing" give "a.json: x: missing".
    std::string description() const { return file + ": " + entity + ": " + problem; }
    bool operator==(const ContentDiagnostic&) const = default;
};

// The error that loading a pack throws; its description is shown to the learner unchanged.
class ContentPackLoadError : public Error {
public:
    enum class Case { invalid, incompatibleApp, unsupportedCapabilities, assetsRequireDirectory };

    struct IncompatibleApp {
        std::string required;
        std::string current;
        bool operator==(const IncompatibleApp&) const = default;
    };
    using Payload = std::variant<std::vector<ContentDiagnostic>, IncompatibleApp, std::vector<std::string>,
                                 std::monostate>;

    static ContentPackLoadError invalid(std::vector<ContentDiagnostic> diagnostics);
    static ContentPackLoadError incompatibleApp(std::string required, std::string current);
    static ContentPackLoadError unsupportedCapabilities(std::vector<std::string> capabilities);
    static ContentPackLoadError assetsRequireDirectory();

    Case errorCase() const { return case_; }
    // invalid: the diagnostics; unsupportedCapabilities: the IDs; incompatibleApp: both versions.
    const std::vector<ContentDiagnostic>& diagnostics() const;
    const std::vector<std::string>& capabilities() const;
    const IncompatibleApp& versions() const;

    // Leaves out the description, which the factories derive entirely from the case and payload.
    // Diagnostics and capabilities compare in order.
    bool operator==(const ContentPackLoadError& other) const {
        return case_ == other.case_ && payload_ == other.payload_;
    }

private:
    // Private, so the factories alone decide which payload goes with which case. A new case needs
    // a factory that keeps the two in step, because the accessors consult only the payload.
    ContentPackLoadError(Case c, Payload payload, std::string description)
        : Error(std::move(description)), case_(c), payload_(std::move(payload)) {}

    Case case_;
    Payload payload_;
};

} // namespace tonemoor
