#include "app/explorer/CardRowDelegate.h"

#include "app/ui/design/A50Visual.h"
#include "app/ui/design/Symbols.h"

#include <QPainter>

namespace tonemoor {

CardRowDelegate::CardRowDelegate(Look look, QObject* parent) : QStyledItemDelegate(parent), look_(look) {}

QSize CardRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    const QFontMetrics title(A50Visual::font(look_.titleSize, look_.titleWeight));
    const QFontMetrics caption(A50Visual::font(look_.captionSize));
    return {100, look_.padding + title.height() + 4 + caption.height() + look_.padding + look_.gap};
}

void CardRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const int padding = look_.padding;
    QRectF card;
    QRect inner;
    if (look_.outlinedWithChevron) {
        // Half a point in, so the hairline falls on whole pixels.
        card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -look_.gap - 0.5);
        const bool lit = option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus);
        painter->setPen(QPen(lit ? A50Visual::accentSoft() : A50Visual::hairline(), 1));
        painter->setBrush(A50Visual::surface());
        inner = card.toRect().adjusted(padding, padding, -padding - 26, -padding);
    } else {
        card = QRectF(option.rect).adjusted(0, 0, 0, -look_.gap);
        painter->setPen(Qt::NoPen);
        painter->setBrush(A50Visual::accentWash());
        inner = card.toRect().adjusted(padding, padding, -padding, -padding);
    }
    painter->drawRoundedRect(card, look_.cornerRadius, look_.cornerRadius);

    const QFont titleFont = A50Visual::font(look_.titleSize, look_.titleWeight);
    const QFontMetrics titleMetrics(titleFont);
    painter->setFont(titleFont);
    painter->setPen(A50Visual::ink());
    painter->drawText(inner, Qt::AlignLeft | Qt::AlignTop,
                      titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, inner.width()));
    const QFont captionFont = A50Visual::font(look_.captionSize);
    painter->setFont(captionFont);
    painter->setPen(A50Visual::secondaryInk());
    painter->drawText(
        inner.adjusted(0, titleMetrics.height() + 4, 0, 0), Qt::AlignLeft | Qt::AlignTop,
        QFontMetrics(captionFont)
            .elidedText(index.data(look_.captionRole).toString(), Qt::ElideRight, inner.width()));
    if (look_.outlinedWithChevron)
        Symbols::draw(*painter, QRectF(card.right() - padding - 14, card.center().y() - 7, 14, 14),
                      "chevron.right", A50Visual::accent());
    painter->restore();
}

} // namespace tonemoor
