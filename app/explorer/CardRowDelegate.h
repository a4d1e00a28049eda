#pragma once

// Paints a list's rows as cards, a title over a caption, with a gap below each card. A caption
// is elided to one line, or wrapped to at most two lines of the list's width; with one line every
// card has the same height, so a list measures one row, not every row, each time its rows change.

#include <QFont>
#include <QStyledItemDelegate>

namespace tonemoor {

class CardRowDelegate : public QStyledItemDelegate {
public:
    struct Look {
        int padding;
        int gap; // below each card
        int titleSize;
        QFont::Weight titleWeight;
        int captionSize;
        int captionRole; // the item data role of the caption
        double cornerRadius;
        // A white card with a hairline edge, lit in the accent under the pointer or the
        // keyboard, with a chevron at its end; otherwise the card is the accent wash alone.
        bool outlinedWithChevron;
        // Two lines of caption, broken between words, where one is not wide enough.
        bool wrapsCaption = false;
    };

    // The parent is the list the delegate paints, whose width wraps the captions.
    CardRowDelegate(Look look, QObject* parent);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QStringList captionLines(const QString& caption, int rowWidth) const;
    int textWidth(int rowWidth) const;

    Look look_;
};

} // namespace tonemoor
