#pragma once

// Reading screenshots in tests.

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstdlib>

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

// The largest difference of a channel between two pictures of one size.
inline int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

} // namespace tonemoor::testing
