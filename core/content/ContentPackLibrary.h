#pragma once

#include <string_view>

namespace tonemoor {

class ContentPackLibrary {
public:
    // Whether an included pack's version a should replace the active version b. Reads both
    // leniently: empty pieces and pieces that are not integers are dropped, any number of
    // pieces is kept, so "1.1" is newer than "1.0.9" and "1.0.0" newer than "1.0".
    static bool isNewerVersion(std::string_view a, std::string_view b);
};

} // namespace tonemoor
