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
// own path. TONEMOOR_TEST_HOLD="ending" stops it once its window has gone and its work has
// finished, before it closes its stores, and says "tonemoor: held at ending". Held, the program
// goes on once a byte can be read from the descriptor TONEMOOR_TEST_RELEASE names (or its other
// end is closed); without one it never does: a test does what it must while the program is
// there, then kills it. Outside a test root the variables are ignored.
namespace TestHold {

inline constexpr const char* variable = "TONEMOOR_TEST_HOLD";
inline constexpr const char* releaseVariable = "TONEMOOR_TEST_RELEASE";
inline constexpr const char* ending = "ending";

struct Point {
    // None at the program's end.
    std::optional<FileOperation> operation;
    std::string pathPrefix;
    // The descriptor that lets the held program go on.
    std::optional<int> release;

    bool operator==(const Point&) const = default;
};

// The point the variable names, or none when it is unset, malformed or outside a test root.
std::optional<Point> requested(const RuntimeProfile& profile, const EnvironmentLookup& environment);

// The hold at a file operation, in place for the life of the returned scope.
std::unique_ptr<Files::FaultHookScope> install(const std::filesystem::path& dataRoot, const Point& point);

// Holds here when the point is the program's end.
void atTheEnd(const std::optional<Point>& point);

} // namespace TestHold
} // namespace tonemoor
