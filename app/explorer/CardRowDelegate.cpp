/*
 * Measures and draws list rows as rounded cards with a title over a caption. Both sizeHint() and
 * paint() take the caption from captionLines(), which gets its room from textWidth(), so the
 * measured line count agrees with the drawn one as long as a row is as wide as the list's
 * viewport. Spacing used in both, such as the 4 pixels between title and caption, has to change in
 * both.
 */
#include "app/explorer/CardRowDelegate.h"

#include "app/ui/design/A50Visual.h"
#include "app/ui/design/FocusRing.h"
#include "app/ui/design/Symbols.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QPainter>
#include <QStringList>

namespace tonemoor {

namespace {
// Width kept free of text at the card's end: the 14 pixel chevron drawn in paint() and 12 pixels
// between it and the text.
constexpr int chevronRoom = 26;
} // namespace

CardRowDelegate::CardRowDelegate(Look look, QObject* parent) : QStyledItemDelegate(parent), look_(look) {}

// Must take off at least what paint() takes off for its inner rectangle. With padding 12, a 300
// pixel row leaves 300 - 24 - 28 = 248 for an outlined card, where the 2 makes room for the
// outline's inset, and 276 for a plain one. The result can be negative in a very narrow row.
int CardRowDelegate::textWidth(int rowWidth) const {
    return rowWidth - 2 * look_.padding - (look_.outlinedWithChevron ? 2 + chevronRoom : 0);
}

// A caption in at most two lines of the width, broken between words; what does not fit ends the
// last line with an ellipsis.
QStringList CardRowDelegate::captionLines(const QString& caption, int rowWidth) const {
    const QFontMetrics metrics(A50Visual::font(look_.captionSize));
    const int width = textWidth(rowWidth);
    if (!look_.wrapsCaption || width <= 0 || metrics.horizontalAdvance(caption) <= width)
        return {metrics.elidedText(caption, Qt::ElideRight, std::max(width, 0))};
    const QStringList words = caption.split(' ');
    QString first;
    int used = 0;
    // The first word is taken even when it is too wide, so the loop moves on and the word is
    // elided below. If "aa bb" fits and "aa bb cc" does not, the loop stops with used at 2 and
    // "cc" is left for the second line.
    for (; used < words.size(); ++used) {
        const QString longer = first.isEmpty() ? words[used] : first + ' ' + words[used];
        if (!first.isEmpty() && metrics.horizontalAdvance(longer) > width)
            break;
        first = longer;
    }
    const QString rest = words.mid(used).join(' ');
    // A single word wider than the row leaves no rest and gives one line, not an empty second one.
    if (rest.isEmpty())
        return {metrics.elidedText(first, Qt::ElideRight, width)};
    return {metrics.elidedText(first, Qt::ElideRight, width),
            metrics.elidedText(rest, Qt::ElideRight, width)};
}

QSize CardRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const QFontMetrics title(A50Visual::font(look_.titleSize, look_.titleWeight));
    const QFontMetrics caption(A50Visual::font(look_.captionSize));
    int lines = 1;
    // The row's rectangle is not settled while it is being measured, so the width comes from the
    // viewport. If the parent is not an item view, the height stays that of one line.
    if (look_.wrapsCaption)
        if (const auto* view = qobject_cast<const QAbstractItemView*>(parent()))
            lines = static_cast<int>(
                captionLines(index.data(look_.captionRole).toString(), view->viewport()->width()).size());
    return {100, look_.padding + title.height() + 4 + lines * caption.height() + look_.padding + look_.gap};
}

void CardRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const int padding = look_.padding;
    QRectF card;
    QRect inner;
    if (look_.outlinedWithChevron) {
        // The pointer's row is outlined softly; the card lies half a pen in, so its outline
        // falls on whole pixels.
        const QPen pen(
            option.state & QStyle::State_MouseOver ? A50Visual::accentSoft() : A50Visual::hairline(), 1);
        // Half of the 1 pixel pen, 0.5, on each side. The gap comes off the bottom only, so the
        // cards of neighbouring rows stay apart.
        const double in = pen.widthF() / 2;
        card = QRectF(option.rect).adjusted(in, in, -in, -look_.gap - in);
        painter->setPen(pen);
        painter->setBrush(A50Visual::surface());
        inner = card.toRect().adjusted(padding, padding, -padding - chevronRoom, -padding);
    } else {
        card = QRectF(option.rect).adjusted(0, 0, 0, -look_.gap);
        painter->setPen(Qt::NoPen);
        painter->setBrush(A50Visual::accentWash());
        inner = card.toRect().adjusted(padding, padding, -padding, -padding);
    }
    painter->drawRoundedRect(card, look_.cornerRadius, look_.cornerRadius);
    if (option.state & QStyle::State_HasFocus)
        FocusRing::paint(*painter, card, look_.cornerRadius);

    const QFont titleFont = A50Visual::font(look_.titleSize, look_.titleWeight);
    const QFontMetrics titleMetrics(titleFont);
    painter->setFont(titleFont);
    painter->setPen(A50Visual::ink());
    // The card's outline leaves the texts a pixel or two less than their line boxes: let
    // descenders show rather than clip them.
    painter->drawText(inner, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                      titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, inner.width()));
    painter->setFont(A50Visual::font(look_.captionSize));
    painter->setPen(A50Visual::secondaryInk());
    // captionLines() takes the full row width and subtracts the padding itself; passing
    // inner.width() would subtract it twice.
    painter->drawText(inner.adjusted(0, titleMetrics.height() + 4, 0, 0),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                      captionLines(index.data(look_.captionRole).toString(), option.rect.width()).join('\n'));
    if (look_.outlinedWithChevron)
        Symbols::draw(*painter, QRectF(card.right() - padding - 14, card.center().y() - 7, 14, 14),
                      "chevron.right", A50Visual::accent());
    painter->restore();
}

} // namespace tonemoor
