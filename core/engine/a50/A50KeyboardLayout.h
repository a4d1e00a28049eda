#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tonemoor {

// Where one key lies across a keyboard drawing whose full width is 1.
struct A50KeyPlacement {
    int physicalIndex = 0;
    double x = 0;
    double width = 0;
    bool isBlack = false;

    // Every white key before every black one, each colour keeping its order, so drawings
    // that paint in list order put the black keys over the white.
    static void sortWhiteKeysFirst(std::vector<A50KeyPlacement>& placements);

    bool operator==(const A50KeyPlacement&) const = default;
};

// White keys tile the width; black keys sit over the boundary between their neighbours.
namespace A50KeyboardLayout {

// The 37 placements in index order.
const std::vector<A50KeyPlacement>& placements();

// None outside 0 to 36.
std::optional<A50KeyPlacement> placement(std::int64_t physicalIndex);

} // namespace A50KeyboardLayout

} // namespace tonemoor
