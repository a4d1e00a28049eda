/*
 * Provides the two clickable cards of the piece library, one for course pieces and one for curated
 * pieces. Each constructor lays out a cover and a column of empty labels once, and setCard then
 * fills them, so one widget can be given another piece without being rebuilt. The card last shown
 * is kept and compared with the new one, which makes repeated calls with unchanged data free of
 * widget updates.
 */
#include "app/pieces/PieceCards.h"

#include "app/pieces/PieceArtwork.h"
#include "app/pieces/PiecesWidgets.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tonemoor {

namespace {

constexpr int cardRadius = 18;
constexpr int captionSize = 12;

using PiecesWidgets::qText;
using PiecesWidgets::setTitle;

// The row of a card's length and the arrow that says it opens.
QHBoxLayout* lengthRow(QLabel* length, QWidget* card) {
    // The label takes all the spare width, which pushes the arrow to the right edge of the card.
    // The arrow is drawn 2 larger than the caption text beside it.
    auto* row = DesignKit::row(6);
    row->addWidget(length, 1);
    row->addWidget(new SymbolView("arrow.up.right", captionSize + 2, A50Visual::secondaryInk(), card), 0,
                   Qt::AlignVCenter);
    return row;
}

} // namespace

CourseCardButton::CourseCardButton(QWidget* parent)
    : CardButton(cardRadius, parent), artwork_(new CoursePieceArtwork({}, 150, this)),
      title_(DesignKit::label({}, 25, QFont::DemiBold, A50Visual::ink(), this)),
      mood_(DesignKit::label({}, 14, QFont::Normal, A50Visual::secondaryInk(), this)),
      hands_(DesignKit::label({}, captionSize, QFont::Normal, A50Visual::ink(), this)),
      duration_(DesignKit::label({}, captionSize, QFont::Normal, A50Visual::secondaryInk(), this)),
      status_(DesignKit::label({}, 13, QFont::Medium, A50Visual::accent(), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(artwork_);
    column->addWidget(title_);
    column->addWidget(mood_);
    column->addWidget(hands_);
    column->addLayout(lengthRow(duration_, this));
    column->addWidget(status_);
    // When a layout makes the card taller than its content needs, this stretch takes the extra
    // height at the bottom, keeping the cover and texts together at the top.
    column->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    finish();
}

void CourseCardButton::setCard(const CourseCard& card) {
    // The comparison decides whether anything is updated, so a field added to the card must take
    // part in its equality, or a change in that field alone would not reach the screen.
    if (card_ == card)
        return;
    card_ = card;
    setObjectName(qText("course-piece-" + card.id));
    // The status belongs to the accessible name, so a change of status has to renew it even when
    // the title stays the same.
    setAccessibleName(qText(card.title + ", " + card.status));
    artwork_->setColour(card.colour);
    PiecesWidgets::setLabel(title_, card.title);
    PiecesWidgets::setLabel(mood_, card.mood);
    PiecesWidgets::setLabel(hands_, card.hands);
    PiecesWidgets::setLabel(duration_, card.duration);
    PiecesWidgets::setLabel(status_, card.status);
}

CuratedLibraryCard::CuratedLibraryCard(QWidget* parent)
    : CardButton(cardRadius, parent), artwork_(new CuratedArtwork({}, {}, 125, this)),
      title_(DesignKit::label({}, 23, QFont::DemiBold, A50Visual::ink(), this)),
      composer_(DesignKit::label({}, 14, QFont::Normal, A50Visual::secondaryInk(), this)),
      subtitle_(DesignKit::label({}, captionSize, QFont::Normal, A50Visual::secondaryInk(), this)),
      level_(DesignKit::label({}, captionSize, QFont::Normal, A50Visual::ink(), this)),
      length_(DesignKit::label({}, captionSize, QFont::Normal, A50Visual::secondaryInk(), this)),
      status_(DesignKit::label({}, 13, QFont::Medium, A50Visual::accent(), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(artwork_);
    column->addWidget(title_);
    column->addWidget(composer_);
    column->addWidget(subtitle_);
    column->addWidget(level_);
    column->addLayout(lengthRow(length_, this));
    column->addWidget(status_);
    column->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    finish();
}

void CuratedLibraryCard::setCard(const CuratedCard& card) {
    if (card_ == card)
        return;
    // Stored before the widgets are updated, so that the next call compares against what is now
    // being shown.
    card_ = card;
    artwork_->setPiece(card.colour, card.artwork);
    // Keeps what follows the first colon of the id: "x:moon" gives "curated-piece-moon". Without a
    // colon, find returns npos, adding 1 wraps it to 0, and the whole id is used.
    setObjectName(qText("curated-piece-" + card.id.substr(card.id.find(':') + 1)));
    setAccessibleName(qText(card.title + ", " + card.status));
    PiecesWidgets::setLabel(title_, card.title);
    PiecesWidgets::setLabel(composer_, card.composer);
    PiecesWidgets::setLabel(subtitle_, card.subtitle);
    PiecesWidgets::setLabel(level_, card.levelAndHands);
    PiecesWidgets::setLabel(length_, card.lengthAndStyle);
    PiecesWidgets::setLabel(status_, card.status);
}

} // namespace tonemoor
