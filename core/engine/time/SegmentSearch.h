#pragma once

#include <cstddef>
#include <vector>

namespace tonemoor {

// Index of the last segment whose key is at most the value, by binary search over keys
// that strictly increase. A value below the first key, or NaN, gives 0.
template <class Segment, class Key>
std::size_t lastSegmentAtOrBefore(const std::vector<Segment>& segments, Key Segment::*key, Key value) {
    if (segments.size() < 2)
        return 0;
    std::size_t lo = 0;
    std::size_t hi = segments.size();
    while (lo + 1 < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (segments[mid].*key <= value)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

} // namespace tonemoor
