#include "core/model/Version.h"

#include <algorithm>

namespace tonemoor {

std::vector<std::string_view> versionPieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t stop = text.find('.', start);
        if (stop == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
}

bool versionPrecedes(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace tonemoor
