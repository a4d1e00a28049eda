#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

// One of the A50's 37 keys, numbered from the left.
struct A50PhysicalKey {
    int index = 0;
    int defaultMIDIPitch = 48; // at the default octave and transpose
    std::string name;          // "C3", "C♯3" … "C6"
    bool isBlack = false;

    std::string id() const; // "key_00" … "key_36"

    bool operator==(const A50PhysicalKey&) const = default;
};

namespace A50KeyMap {

// The 37 keys in index order.
const std::vector<A50PhysicalKey>& keys();

// The key that sounds `pitch` under the given octave shift and transpose; none when that
// falls outside the keyboard or the arithmetic leaves the integer range.
std::optional<A50PhysicalKey> key(std::int64_t pitch, std::int64_t octaveShift, std::int64_t transpose);

// Sharp-only pitch name with its octave number (60 is "C4", −1 is "B-2").
std::string noteName(std::int64_t pitch);

} // namespace A50KeyMap

} // namespace tonemoor
