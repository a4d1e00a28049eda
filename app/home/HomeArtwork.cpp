/*
 * Paints two small home page widgets, each from one stored value: a colour name for the cover and
 * a fraction for the bar. The setters store a value and request a repaint only if it differs, and
 * the colour name is resolved to a colour at paint time.
 */
#include "app/home/HomeArtwork.h"

#include "app/ui/design/A50Visual.h"
#include "app/ui/design/Symbols.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <map>

namespace tonemoor {

PieceArtwork::PieceArtwork(std::string colourName, QWidget* parent)
    : QWidget(parent), colourName_(std::move(colourName)) {
    setFixedHeight(80);
}

void PieceArtwork::setColourName(std::string colourName) {
    if (colourName_ == colourName)
        return;
    colourName_ = std::move(colourName);
    update();
}

// The table is built on first use and then shared. Names match exactly, so "Teal" gets the accent,
// not the teal.
QColor PieceArtwork::colour(const std::string& name) {
    static const std::map<std::string, std::uint32_t> colours{
        {"amber", 0xE9A23B}, {"blue", 0x1762DC},   {"coral", 0xE8735A},
        {"green", 0x20764F}, {"indigo", 0x4F5BD5}, {"rose", 0xD9607F},
        {"sky", 0x3B9FE0},   {"teal", 0x1E9C94},   {"violet", 0x7C63D8},
    };
    const auto found = colours.find(name);
    return found == colours.end() ? A50Visual::accent() : A50Visual::hexColor(found->second);
}

void PieceArtwork::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = colour(colourName_);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, base.lighter(135));
    gradient.setColorAt(1, base);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    // Five staff lines and a note.
    painter.setPen(QPen(QColor(255, 255, 255, 70), 1));
    // At the fixed height of 80 the lines fall at 24, 32, 40, 48 and 56, so the middle one runs
    // through the centre of the note.
    const double top = height() * 0.3;
    for (int line = 0; line < 5; ++line)
        painter.drawLine(QPointF(12, top + line * 8), QPointF(width() - 12, top + line * 8));
    Symbols::draw(painter, QRectF(width() / 2.0 - 20, height() / 2.0 - 20, 40, 40), "music.note", Qt::white);
}

ProgressLine::ProgressLine(double fraction, QWidget* parent)
    : QWidget(parent), fraction_(std::clamp(fraction, 0.0, 1.0)) {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressLine::setFraction(double fraction) {
    // Clamped before the comparison, so setting 1.2 on a full bar changes nothing and causes no
    // repaint.
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction_ == fraction)
        return;
    fraction_ = fraction;
    update();
}

void ProgressLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(A50Visual::hairline());
    painter.drawRoundedRect(QRectF(rect()), 3, 3);
    // At least 6 pixels, twice the corner radius, keep a small fraction visible and round: 0.01 of
    // 200 pixels would be 2. Zero draws just the track.
    if (fraction_ > 0) {
        painter.setBrush(A50Visual::success());
        painter.drawRoundedRect(QRectF(0, 0, std::max(6.0, width() * fraction_), height()), 3, 3);
    }
}

} // namespace tonemoor
