/*
 * Builds the widgets of a lesson card once, then repaints them in place from the content object
 * the model supplies. Data flows one way: the model emits changed, showContent() reads
 * model_.card() and sets the texts, colours, visibility and enabled states. Presses flow the other
 * way, as calls on the model, and the click handlers alter no widget themselves. Archiving takes a
 * round trip: the model answers the request with a signal, the card opens a dialog, and the choice
 * goes back as a confirm or a cancel.
 */
#include "app/lesson/InstalledLessonCard.h"

#include "app/lesson/LessonScreenModel.h"
#include "app/lesson/LessonTexts.h"
#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/QtText.h"
#include "core/base/PlatformWords.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tonemoor {

namespace T = LessonTexts;

namespace {

QPushButton* bordered(const QString& title, const char* name, QWidget* parent) {
    auto* button = new A50BorderedButton(title, {}, 13, parent);
    button->setObjectName(name);
    button->setAccessibleName(title);
    return button;
}

// The identifier replaces the object name given at creation, so a lookup by name has to use the
// one from the current content. The accessible name is read back from the button, so the text must
// be set first.
void setButton(QPushButton* button, const LessonCardButton& content) {
    button->setText(qText(content.title));
    button->setObjectName(qText(content.identifier));
    button->setAccessibleName(button->text());
    button->setEnabled(content.enabled);
}

} // namespace

InstalledLessonCard::InstalledLessonCard(LessonScreenModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      title_(DesignKit::label({}, 17, QFont::DemiBold, A50Visual::ink())),
      length_(DesignKit::label({}, 14, QFont::Normal, A50Visual::secondaryInk())),
      statusSymbol_(new SymbolView("circle", 13, A50Visual::secondaryInk())),
      status_(DesignKit::label({}, 12, QFont::Medium, A50Visual::secondaryInk())), cleared_(new QWidget),
      unlockHint_(DesignKit::label(T::unlockHint, 12, QFont::Normal, A50Visual::secondaryInk())),
      stepLine_(DesignKit::label({}, 12, QFont::Normal, A50Visual::secondaryInk())),
      previous_(bordered({}, "lesson-previous", nullptr)), main_(new A50PrimaryButton({})),
      secondReplay_(bordered(T::playAgain, "lesson-replay", nullptr)),
      savingStatus_(DesignKit::label({}, 12, QFont::Normal, A50Visual::secondaryInk())), recovery_(new QWidget),
      reveal_(bordered(QString(T::showCheckpointIn) + qText(std::string(PlatformWords::fileManager)),
                       "lesson-reveal-checkpoint", nullptr)),
      archive_(bordered(T::archiveDamagedRun, "lesson-archive-checkpoint", nullptr)),
      retrySaving_(bordered(T::retrySavingResult, "lesson-retry-saving", nullptr)) {
    setObjectName("lesson-card");
    auto* surface = new A50Surface(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The outer layout has no margins, so the surface fills the card and the padding comes from
    // the inner column alone.
    outer->addWidget(surface);
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(A50Surface::padding, A50Surface::padding, A50Surface::padding, A50Surface::padding);
    column->setSpacing(6);

    // The header row: the texts, then the buttons on the trailing edge.
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_->setObjectName("lesson-card-title");
    texts->addWidget(title_);
    length_->setObjectName("lesson-card-length");
    texts->addWidget(length_);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(4);
    statusRow->addWidget(statusSymbol_);
    status_->setObjectName("lesson-card-status");
    status_->setWordWrap(false);
    statusRow->addWidget(status_);
    statusRow->addStretch(1);
    texts->addLayout(statusRow);
    // The row is installed on cleared_ itself, so showing or hiding that one widget takes the seal
    // and its text together.
    auto* clearedRow = new QHBoxLayout(cleared_);
    clearedRow->setContentsMargins(0, 0, 0, 0);
    clearedRow->setSpacing(4);
    clearedRow->addWidget(new SymbolView("checkmark.seal.fill", 14, A50Visual::success(), cleared_));
    clearedRow->addWidget(DesignKit::label(T::requiredSkillsCleared, 13, QFont::Medium, A50Visual::success(), cleared_));
    clearedRow->addStretch(1);
    cleared_->setObjectName("lesson-card-cleared");
    cleared_->setAccessibleName(T::requiredSkillsCleared);
    texts->addWidget(cleared_);
    unlockHint_->setObjectName("lesson-card-unlock-hint");
    texts->addWidget(unlockHint_);
    stepLine_->setObjectName("lesson-card-step");
    texts->addWidget(stepLine_);
    // The stretch of 1 gives spare width to the texts, and the buttons, with 0, keep to the
    // trailing edge.
    header->addLayout(texts, 1);
    // Adds to the row's own spacing: 16 + 8 = 24 between the texts and the first visible button.
    header->addSpacing(8);
    header->addWidget(previous_, 0, Qt::AlignVCenter);
    header->addWidget(main_, 0, Qt::AlignVCenter);
    header->addWidget(secondReplay_, 0, Qt::AlignVCenter);
    // Attaching the header gives its widgets, created without a parent, to the surface that owns
    // the column.
    column->addLayout(header);

    savingStatus_->setObjectName("lesson-card-saving");
    column->addWidget(savingStatus_);
    auto* recoveryColumn = new QVBoxLayout(recovery_);
    recoveryColumn->setContentsMargins(0, 4, 0, 0);
    recoveryColumn->setSpacing(6);
    recoveryColumn->addWidget(reveal_, 0, Qt::AlignLeft);
    recoveryColumn->addWidget(archive_, 0, Qt::AlignLeft);
    recovery_->setObjectName("lesson-card-recovery");
    column->addWidget(recovery_);
    // Stays outside recovery_ because a separate flag, showsRetrySaving, controls it.
    column->addWidget(retrySaving_, 0, Qt::AlignLeft);

    connect(main_, &QPushButton::clicked, this, [this] { model_.pressMain(); });
    connect(secondReplay_, &QPushButton::clicked, this, [this] { model_.pressSecondReplay(); });
    connect(previous_, &QPushButton::clicked, this, [this] { model_.resumePreviousVersion(); });
    connect(retrySaving_, &QPushButton::clicked, this, [this] { model_.retrySaving(); });
    connect(reveal_, &QPushButton::clicked, this, [this] { model_.revealCheckpoint(); });
    connect(archive_, &QPushButton::clicked, this, [this] { model_.requestArchive(); });
    connect(&model_, &LessonScreenModel::archiveConfirmationRequested, this,
            &InstalledLessonCard::openArchiveConfirmation);
    connect(&model_, &LessonScreenModel::changed, this, &InstalledLessonCard::showContent);
    // The signal covers later changes only, so the first content is painted here. It has to come
    // after the layouts have adopted the widgets: setVisible(true) on a parentless widget would
    // open it as a window of its own.
    showContent();
}

// Optional parts have their visibility set on each pass, both ways, so nothing from an earlier
// state stays on screen. A hidden button keeps its last title and identifier until content for it
// returns.
void InstalledLessonCard::showContent() {
    const LessonCardContent& c = model_.card();
    title_->setText(qText(c.title));
    length_->setText(qText(c.lengthLine));
    const QColor statusColour = c.statusAccented ? A50Visual::accent() : A50Visual::secondaryInk();
    statusSymbol_->setSymbol(c.statusSymbol);
    statusSymbol_->setColour(statusColour);
    status_->setText(qText(c.status));
    status_->setAccessibleName(status_->text());
    DesignKit::setTextColour(status_, statusColour);
    cleared_->setVisible(c.showsCleared);
    unlockHint_->setVisible(c.showsUnlockHint);
    stepLine_->setText(qText(c.stepLine.value_or("")));
    stepLine_->setVisible(c.stepLine.has_value());

    previous_->setVisible(c.previousRun.has_value());
    if (c.previousRun)
        setButton(previous_, *c.previousRun);
    setButton(main_, c.main);
    secondReplay_->setVisible(c.secondReplay.has_value());
    if (c.secondReplay)
        setButton(secondReplay_, *c.secondReplay);

    savingStatus_->setText(qText(c.savingStatus.value_or("")));
    savingStatus_->setVisible(c.savingStatus.has_value());
    recovery_->setVisible(c.showsRecovery);
    retrySaving_->setVisible(c.showsRetrySaving);
    setAccessibleName(title_->text());
}

// Qt sends this each time the card becomes visible, not just the first time, so appear() can be
// called repeatedly on one model.
void InstalledLessonCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.appear();
}

void InstalledLessonCard::openArchiveConfirmation() {
    // A non-null pointer means a dialog is still open, and a further request is ignored rather
    // than stacking a second one.
    if (confirmation_)
        return;
    confirmation_ = new QMessageBox(QMessageBox::Warning, T::archiveTitle, T::archiveMessage, QMessageBox::NoButton,
                                    this);
    confirmation_->setObjectName("lesson-archive-confirmation");
    confirmation_->setWindowModality(Qt::WindowModal);
    QPushButton* archive = confirmation_->addButton(T::archiveAction, QMessageBox::DestructiveRole);
    archive->setObjectName("lesson-archive-original");
    archive->setAccessibleName(T::archiveAction);
    QPushButton* cancel = confirmation_->addButton(QMessageBox::Cancel);
    cancel->setObjectName("lesson-archive-cancel");
    // Enter falls on Cancel, so archiving takes a deliberate press of the other button.
    confirmation_->setDefaultButton(cancel);
    // Closing the dialog with Escape counts as Cancel, so it ends in cancelArchive(). The clicked
    // button is read while the pointer is still set; deletion is deferred because the dialog is
    // still emitting this signal. The pointer is cleared before the model is called, so a new
    // request made during that call can open a fresh dialog.
    connect(confirmation_, &QMessageBox::finished, this, [this, archive] {
        const bool confirmed = confirmation_->clickedButton() == archive;
        confirmation_->deleteLater();
        confirmation_ = nullptr;
        if (confirmed)
            model_.confirmArchive();
        else
            model_.cancelArchive();
    });
    // Returns at once and blocks input to the card's window only; the answer arrives through the
    // handler connected above.
    confirmation_->open();
}

} // namespace tonemoor
