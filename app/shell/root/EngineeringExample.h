#pragma once

#include <string_view>

// The pack.json of the engineering example, compiled into the program from the file the
// content generator writes (app/shell/resources/EngineeringExample).
namespace tonemoor::resources {
std::string_view engineeringExampleJson();
} // namespace tonemoor::resources
