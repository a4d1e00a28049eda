#pragma once

// The pictures of the falling stage and of the keyboard under it, each painted into an image
// of its own and then copied to the screen. The keyboard's image is drawn again only when what
// it shows changes, so a frame repaints the stage alone.
//
// Painting happens on one thread of the global thread pool while the caller waits. Qt's
// raster engine spreads every large span batch over that pool unless it already runs on one
// of the pool's threads; a frame of hundreds of small shapes then spends far more on handing
// work between threads than on the pixels, and on a busy machine many times the frame budget.
// On a pool thread the same paint runs straight through.

#include "app/workspace/FallingStagePainter.h"

#include <QColor>
#include <QImage>

#include <functional>

class QPainter;

namespace tonemoor {

// Runs `paint` on a thread of the global thread pool and returns once it has finished; on such
// a thread already, runs it here. A thread is reserved for it, so it never queues behind long
// jobs in the pool.
void paintOnPoolThread(const std::function<void()>& paint);

class FallingStageRenderer {
public:
    static constexpr double cornerRadius = 10;

    // The colour around the rounded corners: what lies behind the picture.
    void setBackground(const QColor& colour);
    const QColor& background() const { return background_; }

    // The stage, the top part of a picture `width` wide whose whole height is `totalHeight`.
    void renderStage(const StageDisplayList& list, const StageTextTable& texts, double totalHeight,
                     qreal ratio);
    // The keyboard under the stage, from `top` to the picture's bottom, drawn by `paintKeys`
    // into the rectangle it is given; drawn again only when `changed`, or when its size or
    // place changed.
    void renderKeyboard(const std::function<void(QPainter&, const QRectF&)>& paintKeys, double width,
                        double top, double height, qreal ratio, bool changed);

    const QImage& stageImage() const { return stage_; }
    const QImage& keyboardImage() const { return keyboard_; }
    int keyboardRenders() const { return keyboardRenders_; }

    // Copies the two pictures to the painter, the stage at the origin and the keyboard below.
    void composite(QPainter& painter, bool stage, bool keyboard) const;

private:
    // Paints the picture's rounded outline and its corners over the part from `top` to
    // `top + height` of a picture `totalHeight` high.
    void frame(QPainter& painter, double width, double top, double height, double totalHeight) const;

    FallingStagePainter painter_;
    QColor background_;
    QImage stage_;
    QImage keyboard_;
    double keyboardTop_ = 0;
    int keyboardRenders_ = 0;
};

} // namespace tonemoor
