#pragma once

// The covers of pieces: a diagonal wash of the piece's colour with a simple white motif, for a
// course piece chosen by its colour name and for a curated piece by its artwork name. Shapes
// are computed apart from painting so that their geometry can be checked without a window.

#include "core/libraries/CuratedMusicLibrary.h"

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <string>
#include <vector>

class QPainter;

namespace tonemoor {

namespace PieceCovers {

// The base colour of a colour name; names match exactly, and any other name gets the fourth.
QColor baseColour(const std::string& name);

// One shape of a motif: filled, or stroked at `strokeWidth`, in white at `opacity`.
struct Shape {
    QPainterPath path;
    double opacity = 1;
    double strokeWidth = 0; // 0: filled
};

std::vector<Shape> courseMotif(const std::string& colour, double width, double height);
std::vector<Shape> curatedMotif(const std::string& artwork, double width, double height);

// The whole cover in the rectangle: the wash from `startOpacity` to `endOpacity`, then the
// motif, clipped to the cover's rounded rectangle.
void paint(QPainter& painter, const QRectF& rect, const QColor& base, double startOpacity, double endOpacity,
           const std::vector<Shape>& motif);

} // namespace PieceCovers

// A course piece's cover; its height is fixed by the caller.
class CoursePieceArtwork final : public QWidget {
public:
    CoursePieceArtwork(std::string colour, int height, QWidget* parent = nullptr);
    void setColour(std::string colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string colour_;
};

// A curated piece's cover; its height is fixed by the caller.
class CuratedArtwork final : public QWidget {
public:
    CuratedArtwork(std::string colour, std::string artwork, int height, QWidget* parent = nullptr);
    void setPiece(std::string colour, std::string artwork);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string colour_;
    std::string artwork_;
};

} // namespace tonemoor
