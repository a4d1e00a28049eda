#pragma once

// Small drawings of the home page: a piece's cover and a progress line.

#include <QWidget>

#include <string>

namespace tonemoor {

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
