#include "app/workspace/FallingStagePainter.h"

#include "app/shell/design/A50Visual.h"

#include <QPainter>
#include <QPainterPath>

namespace tonemoor {

namespace {

constexpr qreal cornerRadius = 4;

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

void FallingStagePainter::paint(QPainter& painter, const StageDisplayList& list,
                                const StageTextTable& texts) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen;
    pen.setCapStyle(Qt::FlatCap);
    for (const StageItem& item : list.items) {
        switch (item.kind) {
        case StageItem::Kind::fill:
            painter.fillRect(item.rect, withOpacity(colour(item.ink, list.monochrome), item.opacity));
            break;
        case StageItem::Kind::line:
            pen.setColor(withOpacity(colour(item.stroke, list.monochrome), item.strokeOpacity));
            pen.setWidthF(item.strokeWidth);
            painter.setPen(pen);
            painter.drawLine(item.line);
            break;
        case StageItem::Kind::block:
            pen.setColor(withOpacity(colour(item.stroke, list.monochrome), item.strokeOpacity));
            pen.setWidthF(item.strokeWidth);
            painter.setPen(pen);
            painter.setBrush(withOpacity(colour(item.ink, list.monochrome), item.opacity));
            painter.drawRoundedRect(item.rect, cornerRadius, cornerRadius);
            break;
        case StageItem::Kind::pill:
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(colour(item.ink, list.monochrome), item.opacity));
            painter.drawRoundedRect(item.rect, cornerRadius, cornerRadius);
            break;
        case StageItem::Kind::badge:
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(colour(item.ink, list.monochrome), item.opacity));
            painter.drawEllipse(item.rect);
            break;
        case StageItem::Kind::text: {
            const QStaticText& laid = text(texts, item.text, item.font);
            const QSizeF size = laid.size();
            painter.setFont(fonts_[static_cast<std::size_t>(item.font)]);
            painter.setPen(withOpacity(colour(item.ink, list.monochrome), item.opacity));
            painter.drawStaticText(
                QPointF(item.centre.x() - size.width() / 2, item.centre.y() - size.height() / 2), laid);
            break;
        }
        }
    }
    painter.restore();
}

} // namespace tonemoor
