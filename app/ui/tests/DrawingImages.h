#pragma once

// Rendering drawings into images for the tests: screenshots to look at, pixel probes, and the
// few golden images compared with a tolerance, text masked.

#include "app/ui/a50/DisplayList.h"

#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor::testing {

inline QImage renderImage(const QSize& size, const std::function<void(QPainter&)>& paint,
                          QColor background = Qt::transparent) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(background);
    QPainter painter(&image);
    paint(painter);
    painter.end();
    return image;
}

inline QImage grabWidget(QWidget& widget) {
    widget.ensurePolished();
    if (widget.layout())
        widget.layout()->activate();
    return widget.grab().toImage();
}

// Written under the build's test output, never into the repository.
inline std::filesystem::path screenshotPath(const std::string& name) {
    const auto folder = std::filesystem::path(TONEMOOR_TEST_OUTPUT_DIR) / "A50Drawings";
    std::filesystem::create_directories(folder);
    return folder / (name + ".png");
}

inline void saveScreenshot(const QImage& image, const std::string& name) {
    const auto path = screenshotPath(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()))) << path;
}

// Each channel within the tolerance.
inline ::testing::AssertionResult colourNear(const QColor& actual, const QColor& expected,
                                             int tolerance = 2) {
    const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (near(actual.red(), expected.red()) && near(actual.green(), expected.green()) &&
        near(actual.blue(), expected.blue()) && near(actual.alpha(), expected.alpha()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual.name(QColor::HexArgb).toStdString()
                                         << ", expected " << expected.name(QColor::HexArgb).toStdString();
}

// The rectangles that the list's texts may cover, with room for any font's glyphs, in the
// image's pixels for a list drawn at the given scale.
inline std::vector<QRectF> textAreas(const Drawing::DisplayList& list, double scaleX, double scaleY) {
    std::vector<QRectF> areas;
    for (const auto& item : list)
        if (const auto* text = std::get_if<Drawing::TextItem>(&item)) {
            const double width = Drawing::textWidth(text->text, text->size, text->weight) * 1.3 + text->size;
            const double height = text->size * 1.6;
            double top = text->at.y() - height / 2;
            if (text->anchor == Drawing::TextAnchor::top)
                top = text->at.y() - text->size * 0.3;
            else if (text->anchor == Drawing::TextAnchor::bottom)
                top = text->at.y() - height + text->size * 0.3;
            areas.emplace_back((text->at.x() - width / 2) * scaleX, top * scaleY, width * scaleX,
                               height * scaleY);
        }
    return areas;
}

inline std::filesystem::path goldenPath(const std::string& name) {
    const char* source = std::getenv("TONEMOOR_SOURCE_DIR");
    return std::filesystem::path(source ? source : "") / "app/ui/tests/golden" / (name + ".png");
}

// The share of unmasked pixels with a channel off by more than the tolerance, against the
// golden image of this name; none without a golden image of the same size.
inline std::optional<double> goldenDifference(const QImage& rendered, const std::string& name,
                                              const std::vector<QRectF>& masks, int tolerance,
                                              QImage* difference = nullptr) {
    QImage golden(QString::fromStdString(goldenPath(name).string()));
    if (golden.isNull() || golden.size() != rendered.size())
        return std::nullopt;
    golden = golden.convertToFormat(QImage::Format_ARGB32);
    const QImage image = rendered.convertToFormat(QImage::Format_ARGB32);
    if (difference) {
        *difference = QImage(image.size(), QImage::Format_ARGB32);
        difference->fill(Qt::transparent);
    }
    long differing = 0;
    long compared = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            if (std::any_of(masks.begin(), masks.end(),
                            [&](const QRectF& mask) { return mask.contains(centre); }))
                continue;
            ++compared;
            if (!colourNear(QColor::fromRgba(image.pixel(x, y)), QColor::fromRgba(golden.pixel(x, y)),
                            tolerance)) {
                ++differing;
                if (difference)
                    difference->setPixel(x, y, qRgb(255, 0, 0));
            }
        }
    return compared == 0 ? 0.0 : static_cast<double>(differing) / static_cast<double>(compared);
}

inline constexpr int goldenTolerance = 16;
inline constexpr double goldenAllowedShare = 0.003;

// Compares with the golden PNG of this name under app/ui/tests/golden, outside the masked
// areas: a pixel differs when a channel is off by more than the tolerance, and the image
// matches while few enough pixels differ (anti-aliasing moves with the rasteriser). With
// TONEMOOR_UPDATE_GOLDEN=1 the golden image is written instead, on purpose only.
inline void expectMatchesGolden(const QImage& rendered, const std::string& name,
                                const std::vector<QRectF>& masks) {
    if (!std::getenv("TONEMOOR_SOURCE_DIR"))
        GTEST_SKIP() << "TONEMOOR_SOURCE_DIR is not set";
    const auto path = goldenPath(name);
    const char* update = std::getenv("TONEMOOR_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(
            rendered.convertToFormat(QImage::Format_ARGB32).save(QString::fromStdString(path.string())));
        return;
    }
    QImage difference;
    const auto share = goldenDifference(rendered, name, masks, goldenTolerance, &difference);
    ASSERT_TRUE(share) << "no golden image of this size at " << path
                       << " (TONEMOOR_UPDATE_GOLDEN=1 makes it)";
    if (*share > goldenAllowedShare) {
        saveScreenshot(rendered, name + ".actual");
        saveScreenshot(difference, name + ".difference");
    }
    EXPECT_LE(*share, goldenAllowedShare) << "unmasked pixels differing from " << path;
}

} // namespace tonemoor::testing
