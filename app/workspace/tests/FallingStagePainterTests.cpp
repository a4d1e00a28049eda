#include "app/testing/Pictures.h"
#include "app/workspace/FallingStagePainter.h"
#include "app/workspace/tests/StagePictures.h"

#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace stagepictures;
using testing::largestDifference;

constexpr double radius = 4;

QImage blank(qreal ratio) {
    QImage image(static_cast<int>(80 * ratio), static_cast<int>(70 * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(0x1c, 0x22, 0x2b));
    return image;
}

// Blocks are painted from kept pictures of their rounded parts; whatever their height, the
// pixels are those of the block drawn as one rounded rectangle with its outline.
TEST(FallingStagePainter, ABlockOfAnyHeightPaintsAsItsRoundedRectangle) {
    struct Case {
        const char* name;
        double height;
    };
    const Case cases[] = {
        {"a sliver", 1.5},
        {"shorter than its corners", 5.25},
        {"as tall as its corners", 8},
        {"just taller", 9.75},
        {"a long note", 42.5},
    };
    for (const qreal ratio : {1.0, 2.0})
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << " at " << ratio);
            StageItem item;
            item.kind = StageItem::Kind::block;
            // On whole quarters of a device pixel, where the pictures are kept.
            item.rect = QRectF(10.25, 7.5, 31.75, c.height);
            item.ink = StageInk::rightHand;
            item.opacity = 0.85;
            item.stroke = StageInk::slate;
            item.strokeOpacity = 0.6;
            item.strokeWidth = 1;
            FallingStagePainter stage;
            const StageTextTable texts;
            const auto paint = [&] {
                QImage image = blank(ratio);
                QPainter painter(&image);
                stage.begin(painter);
                stage.paintItem(painter, item, false, texts);
                painter.end();
                return image;
            };
            // The first paint makes the pictures, the second copies the kept ones.
            const QImage made = paint();
            const QImage kept = paint();
            QImage drawn = blank(ratio);
            QPainter painter(&drawn);
            painter.setRenderHint(QPainter::Antialiasing, true);
            QColor stroke = FallingStagePainter::colour(item.stroke, false);
            stroke.setAlphaF(stroke.alphaF() * static_cast<float>(item.strokeOpacity));
            QPen pen(stroke, item.strokeWidth);
            pen.setCapStyle(Qt::FlatCap);
            QColor fill = FallingStagePainter::colour(item.ink, false);
            fill.setAlphaF(fill.alphaF() * static_cast<float>(item.opacity));
            painter.setPen(pen);
            painter.setBrush(fill);
            painter.drawRoundedRect(item.rect, radius, radius);
            painter.end();
            // Blended as a picture rather than shape by shape, and rasterised in device pixels
            // rather than through the painter's scale: a few steps of a channel apart at most,
            // where a block out of place or of another size differs by far more.
            EXPECT_LE(largestDifference(made, drawn), 8) << differences(made, drawn);
            EXPECT_LE(largestDifference(kept, drawn), 8) << differences(kept, drawn);
        }
}

} // namespace
} // namespace tonemoor
