#pragma once

// Small drawings of the home page: the A50 seen from above, a piece's cover, and a progress line.

#include <QWidget>

#include <string>

namespace tonemoor {

// The keyboard's panel and its 37 keys, fitted at an aspect ratio of 2.5 and turned by an angle
// about its centre. Decoration only.
class A50PanelSketch final : public QWidget {
public:
    static constexpr double aspectRatio = 2.5;

    explicit A50PanelSketch(double angleDegrees = 0, QWidget* parent = nullptr);
    void setAngle(double angleDegrees);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double angle_;
};

// A piece's cover: a soft gradient in the piece's colour with a note on it.
class PieceArtwork final : public QWidget {
public:
    explicit PieceArtwork(std::string colourName, QWidget* parent = nullptr);
    void setColourName(std::string colourName);

    // The cover colour for a colour name; an unknown name gets the accent.
    static QColor colour(const std::string& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string colourName_;
};

// A thin rounded bar filled to a fraction in the success colour.
class ProgressLine final : public QWidget {
public:
    ProgressLine(double fraction, QWidget* parent = nullptr);
    void setFraction(double fraction);
    double fraction() const { return fraction_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_;
};

} // namespace tonemoor
