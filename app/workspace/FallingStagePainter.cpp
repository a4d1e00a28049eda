#include "app/workspace/FallingStagePainter.h"

#include "app/ui/design/A50Visual.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tonemoor {

namespace {

constexpr qreal cornerRadius = 4;
constexpr std::size_t keyLaneCount = 37;

QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

} // namespace

FallingStagePainter::FallingStagePainter() {
    fonts_[static_cast<std::size_t>(StageFont::label)] = A50Visual::font(12, QFont::Bold);
    fonts_[static_cast<std::size_t>(StageFont::mark)] = A50Visual::font(12, QFont::Black);
    fonts_[static_cast<std::size_t>(StageFont::badge)] = A50Visual::font(10, QFont::Bold);
}

QColor FallingStagePainter::standardGreen() {
    return QColor(0x34, 0xC7, 0x59);
}

QColor FallingStagePainter::standardRed() {
    return QColor(0xFF, 0x3B, 0x30);
}

QColor FallingStagePainter::colour(StageInk ink, bool monochrome) {
    switch (ink) {
    case StageInk::stageFill:
        return A50Visual::stageFill();
    case StageInk::slate:
        return A50Visual::slate();
    case StageInk::warning:
        return A50Visual::warning();
    case StageInk::green:
        return standardGreen();
    case StageInk::red:
        return standardRed();
    case StageInk::black:
        return Qt::black;
    case StageInk::white:
        return Qt::white;
    case StageInk::rightHand:
        return NoteRolePalette::rightHand(monochrome);
    case StageInk::leftHand:
        return NoteRolePalette::leftHand(monochrome);
    case StageInk::unknownHand:
        return NoteRolePalette::unknownHand(monochrome);
    }
    return Qt::black;
}

const QStaticText& FallingStagePainter::text(const StageTextTable& texts, int index, StageFont font) {
    if (texts.generation() != generation_) {
        for (std::size_t f = 0; f < fonts_.size(); ++f) {
            laidOut_[f].clear();
            ready_[f].clear();
        }
        generation_ = texts.generation();
    }
    const auto f = static_cast<std::size_t>(font);
    const auto i = static_cast<std::size_t>(index);
    if (laidOut_[f].size() <= i) {
        laidOut_[f].resize(texts.size());
        ready_[f].resize(texts.size(), false);
    }
    if (!ready_[f][i]) {
        QStaticText& made = laidOut_[f][i];
        made.setText(QString::fromStdString(texts.text(index)));
        made.setTextFormat(Qt::PlainText);
        made.setPerformanceHint(QStaticText::AggressiveCaching);
        made.prepare(QTransform(), fonts_[f]);
        ready_[f][i] = true;
    }
    return laidOut_[f][i];
}

void FallingStagePainter::paintItem(QPainter& painter, const StageItem& item, bool monochrome,
                                    const StageTextTable& texts) {
    switch (item.kind) {
    case StageItem::Kind::fill:
        painter.fillRect(item.rect, withOpacity(colour(item.ink, monochrome), item.opacity));
        break;
    case StageItem::Kind::line:
        pen_.setColor(withOpacity(colour(item.stroke, monochrome), item.strokeOpacity));
        pen_.setWidthF(item.strokeWidth);
        painter.setPen(pen_);
        painter.drawLine(item.line);
        break;
    case StageItem::Kind::block:
        pen_.setColor(withOpacity(colour(item.stroke, monochrome), item.strokeOpacity));
        pen_.setWidthF(item.strokeWidth);
        painter.setPen(pen_);
        painter.setBrush(withOpacity(colour(item.ink, monochrome), item.opacity));
        painter.drawRoundedRect(item.rect, cornerRadius, cornerRadius);
        break;
    case StageItem::Kind::pill:
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(colour(item.ink, monochrome), item.opacity));
        painter.drawRoundedRect(item.rect, cornerRadius, cornerRadius);
        break;
    case StageItem::Kind::badge:
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(colour(item.ink, monochrome), item.opacity));
        painter.drawEllipse(item.rect);
        break;
    case StageItem::Kind::text: {
        const QStaticText& laid = text(texts, item.text, item.font);
        const QSizeF size = laid.size();
        painter.setFont(fonts_[static_cast<std::size_t>(item.font)]);
        painter.setPen(withOpacity(colour(item.ink, monochrome), item.opacity));
        painter.drawStaticText(
            QPointF(item.centre.x() - size.width() / 2, item.centre.y() - size.height() / 2), laid);
        break;
    }
    }
}

const QImage& FallingStagePainter::underlay(const StageDisplayList& list, qreal ratio,
                                            const StageTextTable& texts) {
    const QSize pixels(static_cast<int>(std::ceil(list.width * ratio)),
                       static_cast<int>(std::ceil(list.height * ratio)));
    if (underlay_.size() == pixels && underlay_.devicePixelRatio() == ratio)
        return underlay_;
    underlay_ = QImage(pixels, QImage::Format_RGB32);
    underlay_.setDevicePixelRatio(ratio);
    QPainter painter(&underlay_);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::size_t lanesStart = 1 + list.guideCount;
    paintItem(painter, list.items[0], list.monochrome, texts);
    for (std::size_t i = lanesStart; i < lanesStart + keyLaneCount && i < list.items.size(); ++i)
        paintItem(painter, list.items[i], list.monochrome, texts);
    return underlay_;
}

void FallingStagePainter::paint(QPainter& painter, const StageDisplayList& list,
                                const StageTextTable& texts) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    pen_.setCapStyle(Qt::FlatCap);
    const std::size_t lanesEnd = 1 + list.guideCount + keyLaneCount;
    if (list.items.size() < lanesEnd) {
        for (const StageItem& item : list.items)
            paintItem(painter, item, list.monochrome, texts);
        painter.restore();
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawImage(QPointF(0, 0), underlay(list, ratio, texts));
    for (std::size_t i = 1; i < 1 + list.guideCount; ++i)
        paintItem(painter, list.items[i], list.monochrome, texts);
    for (std::size_t i = lanesEnd; i < list.items.size(); ++i)
        paintItem(painter, list.items[i], list.monochrome, texts);
    painter.restore();
}

} // namespace tonemoor
