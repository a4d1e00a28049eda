/*
 * Works out where each key lies in a drawing of width 1, from the order and colours in
 * A50KeyMap::keys(). One pass counts the white keys to fix their width, then a second places each
 * key by the number of white keys to its left. The table is built once and stays in index order,
 * which lets placement() use the index as a position.
 */
#include "core/engine/a50/A50KeyboardLayout.h"

#include "core/engine/a50/A50KeyMap.h"

#include <algorithm>

namespace tonemoor {

namespace {
constexpr double blackKeyWidthRatio = 0.62;
}

void A50KeyPlacement::sortWhiteKeysFirst(std::vector<A50KeyPlacement>& placements) {
    std::stable_partition(placements.begin(), placements.end(),
                          [](const A50KeyPlacement& placement) { return !placement.isBlack; });
}

const std::vector<A50KeyPlacement>& A50KeyboardLayout::placements() {
    static const std::vector<A50KeyPlacement> table = [] {
        const auto& keys = A50KeyMap::keys();
        int whiteCount = 0;
        for (const auto& key : keys)
            whiteCount += key.isBlack ? 0 : 1;
        const double whiteWidth = 1.0 / whiteCount;

        std::vector<A50KeyPlacement> result;
        result.reserve(keys.size());
        int whitesBefore = 0;
        for (const auto& key : keys) {
            const double boundary = whiteWidth * whitesBefore;
            if (key.isBlack) {
                const double width = blackKeyWidthRatio * whiteWidth;
                // Centred on the boundary, half its width to each side. With 22 white keys, the
                // first black key is 0.62 / 22 ≈ 0.028 wide and starts at about 0.045 − 0.014 =
                // 0.031.
                result.push_back({key.index, boundary - 0.5 * width, width, true});
            } else {
                result.push_back({key.index, boundary, whiteWidth, false});
                ++whitesBefore;
            }
        }
        return result;
    }();
    return table;
}

std::optional<A50KeyPlacement> A50KeyboardLayout::placement(std::int64_t physicalIndex) {
    const auto& all = placements();
    if (physicalIndex < 0 || physicalIndex >= static_cast<std::int64_t>(all.size()))
        return std::nullopt;
    return all[static_cast<std::size_t>(physicalIndex)];
}

} // namespace tonemoor
