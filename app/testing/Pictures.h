#pragma once

// Reading screenshots in tests.

#include <QColor>
#include <QImage>

namespace tonemoor::testing {

// How many pixels of the picture are exactly this colour.
inline int count(const QImage& picture, const QColor& colour) {
    int found = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (QColor(picture.pixel(x, y)).rgb() == colour.rgb())
                ++found;
    return found;
}

} // namespace tonemoor::testing
