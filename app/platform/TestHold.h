#pragma once

#include "app/platform/AppRuntimeProfile.h"
#include "core/base/Files.h"

#include <memory>
#include <optional>
#include <string>

namespace tonemoor {

// For tests of the whole program only: under a test root, TONEMOOR_TEST_HOLD="<operation>
// <path>" (an operation of the file layer, such as "write" or "rename", and a path relative to
// the data root) stops the program at the first call of that operation on an item whose path
// starts so. It says "tonemoor: held at <operation> <path>" on standard error, with the item's
// own path, and that call never returns: a test does what it must while the program is there,
// then kills it. Outside a test root the variable is ignored.
namespace TestHold {

inline constexpr const char* variable = "TONEMOOR_TEST_HOLD";

struct Point {
    FileOperation operation;
    std::string pathPrefix;

    bool operator==(const Point&) const = default;
};

// The point the variable names, or none when it is unset, malformed or outside a test root.
std::optional<Point> requested(const RuntimeProfile& profile, const EnvironmentLookup& environment);

// The hold, in place for the life of the returned scope.
std::unique_ptr<Files::FaultHookScope> install(const std::filesystem::path& dataRoot, const Point& point);

} // namespace TestHold
} // namespace tonemoor
