#pragma once

// The grid's cards: a course piece's and a curated piece's, each a plain button whose face is
// the card. Their texts are updated in place.

#include "app/pieces/PiecesViewModel.h"
#include "app/ui/design/CardButton.h"

class QLabel;

namespace tonemoor {

class CoursePieceArtwork;
class CuratedArtwork;

class CourseCardButton final : public CardButton {
    Q_OBJECT

public:
    explicit CourseCardButton(QWidget* parent = nullptr);
    void setCard(const CourseCard& card);
    const CourseCard& card() const { return card_; }

private:
    CourseCard card_;
    CoursePieceArtwork* artwork_;
    QLabel* title_;
    QLabel* mood_;
    QLabel* hands_;
    QLabel* duration_;
    QLabel* status_;
};

class CuratedLibraryCard final : public CardButton {
    Q_OBJECT

public:
    explicit CuratedLibraryCard(QWidget* parent = nullptr);
    void setCard(const CuratedCard& card);
    const CuratedCard& card() const { return card_; }

private:
    CuratedCard card_;
    CuratedArtwork* artwork_;
    QLabel* title_;
    QLabel* composer_;
    QLabel* subtitle_;
    QLabel* level_;
    QLabel* length_;
    QLabel* status_;
};

} // namespace tonemoor
