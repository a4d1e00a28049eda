#pragma once

#include <QColor>
#include <QImage>

#include <algorithm>

namespace tonemoor::testing {

// The toolbar row shows the navigation title over the pages only, and the pages replace the
// status page once the library is ready: dark text at the start of the toolbar row, right of
// the sidebar (220 points wide at these window sizes), means a ready library.
inline bool showsNavigationTitle(const QImage& window) {
    for (int y = 0; y < std::min(44, window.height()); ++y)
        for (int x = 230; x < std::min(340, window.width()); ++x) {
            const QColor colour(window.pixel(x, y));
            if (colour.red() < 0x60 && colour.green() < 0x60 && colour.blue() < 0x60)
                return true;
        }
    return false;
}

} // namespace tonemoor::testing
