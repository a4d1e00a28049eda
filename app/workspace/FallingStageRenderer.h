#pragma once

// The falling stage and the keyboard under it, in one rounded outline. The stage's guides and
// notes come from strips painted ahead (FallingStageTiles) and are copied straight to the
// screen; the keyboard is a picture of its own, drawn again only where what it shows changes,
// so a frame with the keyboard as it was copies it once. All of it is painted on the caller's
// thread.

#include "app/workspace/FallingStagePainter.h"
#include "app/workspace/FallingStageTiles.h"

#include <QColor>
#include <QImage>
#include <QRectF>

#include <functional>
#include <vector>

class QPainter;

namespace tonemoor {

class FallingStageRenderer {
public:
    static constexpr double cornerRadius = 10;

    FallingStageRenderer();

    // The colour around the rounded corners: what lies behind the picture.
    void setBackground(const QColor& colour);
    const QColor& background() const { return background_; }

    // The stage of `list`, made at `motion.seconds`, into the painter at its origin: the top
    // part of a picture whose whole height is `totalHeight`. `listAt` gives the list at other
    // moments for the strips painted ahead; without it the list is painted whole.
    void paintStage(QPainter& painter, const StageDisplayList& list, const StageTextTable& texts,
                    const StageMotion& motion, double totalHeight, const StageListAt& listAt);
    // Draws the keys into the rectangle `frame`, needing only what reaches into `within`.
    using KeyPainter = std::function<void(QPainter&, const QRectF& frame, const QRectF& within)>;
    // The keyboard under the stage, from `top` to the picture's bottom, drawn by `paintKeys`.
    // Only the areas `changed` (points, from the keyboard's top left) are drawn again, each
    // under its own clip, or all of it when its size or place changed: a key pressed costs
    // its own few shapes, not the whole keyboard's.
    void renderKeyboard(const KeyPainter& paintKeys, double width, double top, double height, qreal ratio,
                        const std::vector<QRectF>& changed);

    const QImage& keyboardImage() const { return keyboard_; }
    int keyboardRenders() const { return keyboardRenders_; }
    const FallingStageTiles& tiles() const { return tiles_; }

    // Copies the keyboard's picture to the painter, below the stage.
    void paintKeyboard(QPainter& painter) const;

private:
    // Paints the picture's rounded outline and its corners over the part from `top` to
    // `top + height` of a picture `totalHeight` high.
    void frame(QPainter& painter, double width, double top, double height, double totalHeight) const;

    // The stage's part of the outline and corners, kept as a picture whose middle is clear;
    // a frame copies only its edges.
    void paintFrame(QPainter& painter, double width, double height, double totalHeight, qreal ratio);

    // The keyboard's part of the outline and corners, kept as a picture whose middle is clear,
    // laid over each area of the keyboard drawn again.
    void paintKeyboardFrame(double width, double height, qreal ratio);

    FallingStagePainter painter_;
    FallingStageTiles tiles_;
    QColor background_;
    QImage frame_;
    double frameTotalHeight_ = 0;
    QColor frameBackground_;
    QImage keyboard_;
    double keyboardTop_ = 0;
    QImage keyboardFrame_;
    QImage scratch_; // as large as the keyboard: an area painted with a margin, then copied
    double keyboardFrameTop_ = 0;
    QColor keyboardFrameBackground_;
    int keyboardRenders_ = 0;
};

} // namespace tonemoor
