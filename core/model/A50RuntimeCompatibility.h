#pragma once

#include <set>
#include <string>

namespace tonemoor {

// The two runtime facts every pack is checked against.
namespace A50RuntimeCompatibility {

// The application's own version, fixed when the application is built.
const std::string& appVersion();
// The engine capabilities this build supports.
const std::set<std::string>& supportedCapabilities();

} // namespace A50RuntimeCompatibility

} // namespace tonemoor
