/*
 * Builds the popover's column once, in the constructor, and from then on changes texts, rows,
 * selections and visibility in place through showContent. That call keeps a copy of the content in
 * shown_, and the pickers' handlers use the copy to turn a row number back into a passage, a part
 * or a speed. The handlers only call the model, so notes and enabled states stay as they are until
 * showContent is called again. Refilling runs with the widgets' signals blocked, which keeps a
 * refresh from coming back to the model as a choice.
 */
#include "app/lesson/LessonPracticeTools.h"

#include "app/lesson/LessonScreenModel.h"
#include "app/lesson/LessonTexts.h"
#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/AccessibleText.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/ui/toolkit/QtText.h"
#include "app/workspace/A50WorkspaceSecondaryStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tonemoor {

namespace T = LessonTexts;

namespace {

// The label becomes the accessible name only. The caption a sighted learner reads is a separate
// widget, added by labelled().
QComboBox* picker(const char* label, const char* name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setAccessibleName(label);
    combo->setFont(A50Visual::font(14));
    return combo;
}

// A picker under its caption.
QWidget* labelled(const char* caption, QComboBox* combo, QWidget* parent) {
    // The picker starts as a child of the tools and ends as a child of this row. Hiding the row
    // therefore hides caption and picker together, which showContent relies on for passage and
    // hands.
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(DesignKit::label(caption, 13, QFont::Medium, A50Visual::secondaryInk(), row));
    column->addWidget(combo);
    combo->setParent(row);
    return row;
}

QString handsTitle(PracticePart part) {
    switch (part) {
    case PracticePart::both:
        return T::bothHands;
    case PracticePart::left:
        return T::leftHand;
    case PracticePart::right:
        return T::rightHand;
    }
    // Reached only by a value outside the three parts, which would show as a blank row.
    return {};
}

// Replaces the items only when they differ, so an open list is left alone.
void setItems(QComboBox* combo, const QStringList& items) {
    QStringList current;
    for (int i = 0; i < combo->count(); ++i)
        current << combo->itemText(i);
    if (current == items)
        return;
    // Clearing drops the current row, and an unchanged list keeps its old one. In both cases the
    // caller has to set the index after this returns.
    combo->clear();
    combo->addItems(items);
}

} // namespace

// Members are built in the order the header declares them, so offer_ has to stay declared before
// its text and button, which take it as their parent. The two row pointers stay null until
// labelled() wraps their pickers further down.
LessonPracticeTools::LessonPracticeTools(LessonScreenModel& model, QWidget* parent)
    : QWidget(parent), model_(model), offer_(new QWidget(this)),
      offerText_(DesignKit::label(T::optionalPracticeOffer, 14, QFont::Normal, A50Visual::ink(), offer_)),
      offerButton_(new QPushButton(offer_)), passageRow_(nullptr), passage_(picker(T::passage, "lesson-passage", this)),
      handsRow_(nullptr), hands_(picker(T::hands, "lesson-hands", this)), speed_(picker(T::speed, "lesson-speed", this)),
      targets_(new QCheckBox(T::showTargetNotes, this)), passageNote_(new QWidget(this)),
      optionalNote_(DesignKit::label(T::optionalPracticeNote, 13, QFont::Normal, A50Visual::secondaryInk(), this)) {
    setObjectName("lesson-practice-tools");
    setAccessibleName(T::practiceTools);
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6); // with the popover's own padding: 20 each side
    column->setSpacing(14);
    column->addWidget(DesignKit::label(T::practiceTools, 17, QFont::DemiBold, A50Visual::ink(), this));

    offer_->setObjectName("lesson-optional-practice-offer");
    auto* offerColumn = new QVBoxLayout(offer_);
    offerColumn->setContentsMargins(0, 0, 0, 0);
    offerColumn->setSpacing(8);
    offerColumn->addWidget(offerText_);
    offerButton_->setObjectName("lesson-optional-practice");
    A50WorkspaceSecondaryStyle::apply(offerButton_);
    offerColumn->addWidget(offerButton_, 0, Qt::AlignLeft);
    column->addWidget(offer_);

    // The fixed width of 300 less the two margins of 6 leaves 288 for the column; this picker
    // stops at 240 of it.
    passage_->setMaximumWidth(240);
    passageRow_ = labelled(T::passage, passage_, this);
    column->addWidget(passageRow_);
    handsRow_ = labelled(T::hands, hands_, this);
    column->addWidget(handsRow_);
    column->addWidget(labelled(T::speed, speed_, this));
    targets_->setObjectName("lesson-show-targets");
    targets_->setAccessibleName(T::showTargetNotes);
    targets_->setFont(A50Visual::font(14));
    // One quick gesture sets a toggle once, not on and back off.
    new PressGate(*targets_);
    column->addWidget(targets_);

    passageNote_->setObjectName("lesson-passage-note");
    auto* noteColumn = new QVBoxLayout(passageNote_);
    noteColumn->setContentsMargins(0, 0, 0, 0);
    noteColumn->setSpacing(8);
    noteColumn->addWidget(DesignKit::label(T::passageNote, 13, QFont::Normal, A50Visual::ink(), passageNote_));
    auto* wholePhrase = new QPushButton(T::useWholePhrase, passageNote_);
    wholePhrase->setObjectName("lesson-use-whole-phrase");
    wholePhrase->setAccessibleName(T::useWholePhrase);
    A50WorkspaceSecondaryStyle::apply(wholePhrase);
    wholePhrase_ = wholePhrase;
    noteColumn->addWidget(wholePhrase, 0, Qt::AlignLeft);
    column->addWidget(passageNote_);
    optionalNote_->setObjectName("lesson-optional-practice-note");
    column->addWidget(optionalNote_);
    freshCountIn_ = DesignKit::label(T::freshCountIn, 13, QFont::Normal, A50Visual::secondaryInk(), this);
    freshCountIn_->setObjectName("lesson-fresh-count-in");
    column->addWidget(freshCountIn_);

    connect(offerButton_, &QPushButton::clicked, this, [this] { model_.startOptionalPractice(); });
    // Row 0 stands for no passage, so the sections are shifted by one: row 2 picks
    // passageSections[1]. A row past the end of the sections is ignored. The signal used is
    // activated, which Qt sends for a user's choice and not for setCurrentIndex.
    connect(passage_, &QComboBox::activated, this, [this](int index) {
        if (index <= 0)
            model_.choosePassage(std::nullopt);
        else if (static_cast<std::size_t>(index) <= shown_.passageSections.size())
            model_.choosePassage(shown_.passageSections[static_cast<std::size_t>(index) - 1]);
    });
    connect(hands_, &QComboBox::activated, this, [this](int index) {
        if (shown_.hands && index >= 0 && static_cast<std::size_t>(index) < shown_.hands->size())
            model_.chooseHands((*shown_.hands)[static_cast<std::size_t>(index)]);
    });
    // Rows are not shifted here: row 2 picks speeds[2]. The labels come from speedRows and the
    // values from speeds, so the two lists must keep the same order.
    connect(speed_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < shown_.speeds.size())
            model_.chooseSpeed(shown_.speeds[static_cast<std::size_t>(index)]);
    });
    // Unlike activated, toggled also fires when code changes the box, so showContent has to block
    // it around setChecked.
    connect(targets_, &QCheckBox::toggled, this, [this](bool on) { model_.setShowTargets(on); });
    connect(wholePhrase, &QPushButton::clicked, this, [this] { model_.useWholePhrase(); });
}

void LessonPracticeTools::showContent(const PracticeToolsContent& c) {
    // The copy is replaced before any list is refilled, so a later choice is looked up in the same
    // content the rows were made from.
    shown_ = c;
    freshCountIn_->setVisible(c.countsIn);
    offer_->setVisible(c.optionalPractice.has_value());
    if (c.optionalPractice) {
        offerButton_->setText(qText(c.optionalPractice->title));
        AccessibleText::setName(*offerButton_, offerButton_->text());
        offerButton_->setEnabled(c.optionalPractice->enabled);
    }

    passageRow_->setVisible(c.passageRows.has_value());
    // An absent list hides its row and leaves the old items in the hidden picker; they are
    // compared and replaced when a list next arrives.
    if (c.passageRows) {
        QStringList rows;
        for (const PickerRow& row : *c.passageRows)
            rows << qText(row.label);
        const QSignalBlocker blocker(passage_);
        setItems(passage_, rows);
        passage_->setCurrentIndex(static_cast<int>(c.passageSelection));
        passage_->setEnabled(c.passageEnabled);
    }
    handsRow_->setVisible(c.hands.has_value());
    if (c.hands) {
        QStringList rows;
        // If the selected part is not among those offered, the first row is shown as current.
        int selected = 0;
        for (std::size_t i = 0; i < c.hands->size(); ++i) {
            rows << handsTitle((*c.hands)[i]);
            if ((*c.hands)[i] == c.selectedPart)
                selected = static_cast<int>(i);
        }
        const QSignalBlocker blocker(hands_);
        setItems(hands_, rows);
        hands_->setCurrentIndex(selected);
    }
    {
        QStringList rows;
        for (const PickerRow& row : c.speedRows)
            rows << qText(row.label);
        const QSignalBlocker blocker(speed_);
        setItems(speed_, rows);
        // With no selection the index is -1 and the picker shows no current row, rather than
        // naming a speed that is not in use.
        speed_->setCurrentIndex(c.speedSelection ? static_cast<int>(*c.speedSelection) : -1);
        speed_->setEnabled(c.speedEnabled);
    }
    {
        const QSignalBlocker blocker(targets_);
        targets_->setChecked(c.showTargets);
    }
    // The note is a single value, so at most one of these two texts shows at a time.
    passageNote_->setVisible(c.note == PracticeToolsContent::Note::passage);
    optionalNote_->setVisible(c.note == PracticeToolsContent::Note::optionalPractice);
}

} // namespace tonemoor
