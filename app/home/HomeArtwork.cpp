#include "app/home/HomeArtwork.h"

#include "app/ui/design/A50Visual.h"
#include "app/ui/design/Symbols.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <map>

namespace tonemoor {
namespace {

constexpr int whiteKeys = 22; // 37 keys from C to C: three octaves and the top C
constexpr int whiteKeysPerOctave = 7;

// Whether a black key follows the white key at this position (C, D, F, G and A do).
bool hasBlackKeyAfter(int whiteIndex) {
    if (whiteIndex >= whiteKeys - 1)
        return false;
    const int inOctave = whiteIndex % whiteKeysPerOctave;
    return inOctave != 2 && inOctave != 6;
}

void drawKeys(QPainter& painter, const QRectF& keys) {
    const double keyWidth = keys.width() / whiteKeys;
    painter.setPen(QPen(A50Visual::hairline(), std::max(0.6, keyWidth * 0.06)));
    painter.setBrush(Qt::white);
    for (int i = 0; i < whiteKeys; ++i)
        painter.drawRoundedRect(QRectF(keys.left() + i * keyWidth, keys.top(), keyWidth, keys.height()),
                                keyWidth * 0.12, keyWidth * 0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(A50Visual::slate());
    const double blackWidth = keyWidth * 0.6;
    for (int i = 0; i < whiteKeys; ++i)
        if (hasBlackKeyAfter(i))
            painter.drawRoundedRect(QRectF(keys.left() + (i + 1) * keyWidth - blackWidth / 2, keys.top(),
                                           blackWidth, keys.height() * 0.6),
                                    blackWidth * 0.15, blackWidth * 0.15);
}

void drawPanel(QPainter& painter, const QRectF& panel) {
    const double unit = panel.height();
    // Speaker grille on the left.
    painter.setPen(Qt::NoPen);
    painter.setBrush(A50Visual::hairline());
    const QRectF grille(panel.left(), panel.top(), unit * 1.1, unit);
    const double dot = unit * 0.07;
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 8; ++column)
            painter.drawEllipse(QPointF(grille.left() + dot * 1.2 + column * dot * 2.2,
                                        grille.top() + dot * 1.4 + row * dot * 2.6),
                                dot * 0.55, dot * 0.55);
    // The three-digit display.
    const QRectF display(panel.left() + unit * 1.45, panel.top() + unit * 0.12, unit * 0.95, unit * 0.5);
    painter.setBrush(A50Visual::hexColor(0x1F2A3A));
    painter.drawRoundedRect(display, unit * 0.08, unit * 0.08);
    QFont digits = A50Visual::font(std::max(6, static_cast<int>(unit * 0.32)), QFont::Bold);
    digits.setStyleHint(QFont::Monospace);
    painter.setFont(digits);
    painter.setPen(A50Visual::hexColor(0xFF7A59));
    painter.drawText(display, Qt::AlignCenter, QStringLiteral("001"));
    // Buttons and two knobs.
    painter.setPen(Qt::NoPen);
    const double buttonsLeft = display.right() + unit * 0.35;
    const double buttonWidth = unit * 0.42;
    for (int i = 0; i < 8; ++i) {
        const double x = buttonsLeft + i * buttonWidth * 1.35;
        if (x + buttonWidth > panel.right() - unit * 1.4)
            break;
        painter.setBrush(i == 2 ? A50Visual::accent() : A50Visual::hairline());
        painter.drawRoundedRect(QRectF(x, panel.top() + unit * 0.22, buttonWidth, unit * 0.26), unit * 0.06,
                                unit * 0.06);
        painter.setBrush(A50Visual::neutralSoft());
        painter.drawRoundedRect(QRectF(x, panel.top() + unit * 0.6, buttonWidth, unit * 0.2), unit * 0.05,
                                unit * 0.05);
    }
    painter.setPen(QPen(A50Visual::hairline(), std::max(0.8, unit * 0.04)));
    painter.setBrush(A50Visual::surface());
    for (int i = 0; i < 2; ++i)
        painter.drawEllipse(QPointF(panel.right() - unit * (0.35 + i * 0.75), panel.top() + unit * 0.45),
                            unit * 0.27, unit * 0.27);
}

} // namespace

A50PanelSketch::A50PanelSketch(double angleDegrees, QWidget* parent) : QWidget(parent), angle_(angleDegrees) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void A50PanelSketch::setAngle(double angleDegrees) {
    if (angle_ == angleDegrees)
        return;
    angle_ = angleDegrees;
    update();
}

int A50PanelSketch::heightForWidth(int width) const {
    return static_cast<int>(width / aspectRatio);
}

void A50PanelSketch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fit the 2.5 : 1 body, leaving room for the turn.
    const double turnRoom = angle_ == 0 ? 1.0 : 0.9;
    double width = std::min<double>(this->width(), this->height() * aspectRatio) * turnRoom;
    const double height = width / aspectRatio;
    painter.translate(rect().center());
    painter.rotate(angle_);
    const QRectF body(-width / 2, -height / 2, width, height);

    painter.setPen(QPen(A50Visual::hexColor(0xC9D3E1), std::max(1.0, width * 0.004)));
    painter.setBrush(A50Visual::hexColor(0xFDFEFF));
    painter.drawRoundedRect(body, height * 0.1, height * 0.1);

    const double margin = height * 0.08;
    const QRectF panel(body.left() + margin * 1.5, body.top() + margin, body.width() - margin * 3,
                       height * 0.28);
    drawPanel(painter, panel);
    const QRectF keys(body.left() + margin * 1.5, panel.bottom() + margin, body.width() - margin * 3,
                      body.bottom() - panel.bottom() - margin * 2);
    drawKeys(painter, keys);
}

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
    if (fraction_ > 0) {
        painter.setBrush(A50Visual::success());
        painter.drawRoundedRect(QRectF(0, 0, std::max(6.0, width() * fraction_), height()), 3, 3);
    }
}

} // namespace tonemoor
