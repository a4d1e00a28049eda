#pragma once

#include <set>
#include <string>
#include <vector>

namespace tonemoor {

struct A50FunctionCategory {
    std::string title;
    std::vector<std::string> functionIDs;

    bool operator==(const A50FunctionCategory&) const = default;
};

// The A50 panel functions that the curriculum must teach: a fixed, built-in catalogue.
namespace A50RequiredFunctions {

// The titled categories, in route order.
const std::vector<A50FunctionCategory>& categories();
// Every function ID of every category.
const std::set<std::string>& allFunctionIDs();

} // namespace A50RequiredFunctions

} // namespace tonemoor
