#pragma once

// Comparing two pictures of the stage or its keyboard.

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>
#include <string>

namespace tonemoor::stagepictures {

// Where two pictures differ, for the failure message.
inline std::string differences(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format())
        return "sizes or formats differ";
    QRect where;
    int count = 0;
    std::string first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                if (count++ == 0)
                    first = " first (" + std::to_string(x) + ", " + std::to_string(y) +
                            "): " + QColor::fromRgba(a.pixel(x, y)).name(QColor::HexArgb).toStdString() +
                            " against " + QColor::fromRgba(b.pixel(x, y)).name(QColor::HexArgb).toStdString();
                where |= QRect(x, y, 1, 1);
            }
    return std::to_string(count) + " pixels differ within (" + std::to_string(where.x()) + ", " +
           std::to_string(where.y()) + ", " + std::to_string(where.width()) + " x " +
           std::to_string(where.height()) + ");" + first;
}

// The same picture: a few pixels may differ by one step of a channel, where the raster engine
// blends a picture's edge through another routine under a clip; no more.
inline bool alike(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (p == q)
                continue;
            ++differing;
            if (std::abs(qRed(p) - qRed(q)) > 1 || std::abs(qGreen(p) - qGreen(q)) > 1 ||
                std::abs(qBlue(p) - qBlue(q)) > 1 || qAlpha(p) != qAlpha(q))
                return false;
        }
    return differing <= 16;
}

} // namespace tonemoor::stagepictures
