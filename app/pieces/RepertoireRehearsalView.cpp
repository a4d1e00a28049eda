/*
 * Lays the rehearsal sheet out once and fills it from its model. The constructor builds the
 * widgets with empty texts and wires the learner's input to the model; refresh then writes in the
 * model's state, first directly and afterwards on each changed signal. Input doesn't touch the
 * texts itself: a choice goes to the model, and the sheet follows when the model reports a change.
 * The falling view is the one part made and destroyed during the sheet's life, as the prepared
 * track changes.
 */
#include "app/pieces/RepertoireRehearsalView.h"

#include "app/imports/ImportWidgets.h"
#include "app/imports/MIDIImportContent.h"
#include "app/pieces/PiecesWidgets.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/AccessibleText.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/ui/toolkit/SheetFit.h"
#include "app/workspace/FallingPracticeView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace tonemoor {

using ImportWidgets::qText;

// The base is built before model_, so the callback that uses model_ must not run until
// construction is over.
RepertoireRehearsalView::RepertoireRehearsalView(PracticeSessionController& controller,
                                                 PracticeEnvironment environment, QWidget* window)
    // However the learner closes the sheet (its button, Escape, the window's close), the
    // rehearsal ends once; closed quietly, the coordinator has ended it already.
    : CloseOnceSheet([this] { model_.done(); }, window), model_(controller), environment_(environment) {
    ImportWidgets::prepareSheet(this, "repertoire-rehearsal-sheet", "Section rehearsal");
    SheetFit::apply(this, QSize(sheetWidth, sheetHeight), SheetFit::Growth::withTheWindow);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    pieceTitle_ = ImportWidgets::label({}, 22, QFont::Bold, false, this);
    pieceTitle_->setObjectName("rehearsal-piece-title");
    sectionTitle_ = ImportWidgets::label({}, 13, QFont::Normal, true, this);
    sectionTitle_->setObjectName("rehearsal-section-title");
    titles->addWidget(pieceTitle_);
    titles->addWidget(sectionTitle_);
    header->addLayout(titles, 1);
    auto* doneButton = ImportWidgets::borderedButton(RehearsalTexts::done, "rehearsal-done", this);
    connect(doneButton, &QPushButton::clicked, this, [this] { model_.done(); });
    header->addWidget(doneButton, 0, Qt::AlignVCenter);
    column->addLayout(header);

    column->addWidget(
        ImportWidgets::label(QString::fromUtf8(RehearsalTexts::note), 14, QFont::Normal, false, this));

    auto* controls = new QHBoxLayout;
    const auto speedPicker = ImportWidgets::picker(RehearsalTexts::speedTitle, "rehearsal-speed", 260, this);
    speed_ = speedPicker.box;
    controls->addWidget(speedPicker.group);
    const auto handsPicker = ImportWidgets::picker(RehearsalTexts::handsTitle, "rehearsal-hands", 260, this);
    handsGroup_ = handsPicker.group;
    hands_ = handsPicker.box;
    controls->addWidget(handsGroup_);
    controls->addStretch(1);
    column->addLayout(controls);
    // QComboBox sends activated for the user's choice only, not when code sets the index, so
    // filling the picker in refresh does not come back here as a new choice.
    connect(speed_, &QComboBox::activated, this,
            [this](int index) { model_.chooseSpeed(speed_->itemData(index).toDouble()); });
    // The part travels as an int in the item data; this cast must mirror the one in refresh that
    // stored it.
    connect(hands_, &QComboBox::activated, this, [this](int index) {
        model_.choosePart(static_cast<PracticePart>(hands_->itemData(index).toInt()));
    });

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("rehearsal-scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the width left for the content the same, whether or not the
    // falling view makes it taller than the sheet.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* scrolled = new QWidget(scroll);
    scrolled->setAutoFillBackground(false);
    scrollColumn_ = new QVBoxLayout(scrolled);
    scrollColumn_->setContentsMargins(0, 0, 0, 0);
    scrollColumn_->setSpacing(10);
    // The note takes index 0 and the stretch the end; refresh relies on this when it inserts the
    // falling view at index 1.
    scrollColumn_->addWidget(
        ImportWidgets::label(qText(RehearsalTexts::layoutNote()), 12, QFont::Normal, true, scrolled));
    scrollColumn_->addStretch(1);
    scroll->setWidget(scrolled);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto* bottom = new QHBoxLayout;
    status_ = ImportWidgets::label({}, 12, QFont::Normal, true, this);
    status_->setObjectName("rehearsal-engine-status");
    bottom->addWidget(status_, 1);
    primary_ = new A50PrimaryButton({}, this);
    primary_->setObjectName("rehearsal-primary");
    // "Start section" gives way to "Stop": a quick second stroke is no press on it.
    new PressGate(*primary_);
    bottom->addWidget(primary_);
    column->addLayout(bottom);
    connect(primary_, &QPushButton::clicked, this, [this] { model_.primaryAction(); });

    // The signal reports only later changes, so the first fill needs a direct call. It comes last
    // because refresh uses the labels, pickers and button created above without checking them.
    connect(&model_, &ViewModel::changed, this, &RepertoireRehearsalView::refresh);
    refresh();
}

// Runs for every change the model reports, audio status included, so whatever is costly to rebuild
// has to be compared first.
void RepertoireRehearsalView::refresh() {
    pieceTitle_->setText(qText(model_.pieceTitle()));
    sectionTitle_->setText(qText(model_.sectionTitle()));

    std::vector<std::pair<QString, QVariant>> speeds;
    for (const double speed : RehearsalModel::speeds())
        speeds.emplace_back(qText(MIDIImportContent::speedTitle(speed)), speed);
    // Each item carries the speed itself as data, and the model's speed is passed along as the
    // value to show: at 0.75 that is the second of the three.
    ImportWidgets::showItems(speed_, speeds, model_.speed());

    const auto parts = model_.parts();
    // With a single part there is nothing to choose, so the whole group hides, title included. The
    // box is still filled below.
    handsGroup_->setVisible(parts.size() >= 2);
    std::vector<std::pair<QString, QVariant>> hands;
    for (const PracticePart part : parts)
        hands.emplace_back(qText(RehearsalModel::partTitle(part)), static_cast<int>(part));
    ImportWidgets::showItems(hands_, hands, static_cast<int>(model_.part()));

    // The falling view shows one track; a new speed or hand brings a new one.
    const auto track = model_.preparedTrack();
    // Without this comparison each change of audio status would throw the falling view away and
    // build it again. Two empty tracks are equal too, so nothing happens while no track can be
    // prepared.
    if (track != shownTrack_) {
        shownTrack_ = track;
        if (falling_) {
            // deleteLater leaves the old view alive until the event loop runs again. Hiding it
            // frees its place in the layout at once, and the null pointer keeps fallingView() from
            // handing it out when no new track follows.
            falling_->hide();
            falling_->deleteLater();
            falling_ = nullptr;
        }
        if (track) {
            FallingPracticeOptions options;
            options.loops = false;
            options.stageHeight = 150;
            options.showTargets = true;
            options.suppressNoteNames = false;
            options.compactPresentation = true;
            options.compactKeyboardHeight = 64;
            options.minimalChrome = true;
            options.waitsForKeys = false;
            falling_ = new FallingPracticeView(*track, model_.audio(), environment_, options, this);
            falling_->setObjectName("rehearsal-falling-view");
            // Index 1 lies between the layout note and the stretch; an old view still awaiting
            // deletion is pushed further down.
            scrollColumn_->insertWidget(1, falling_);
        }
    }

    status_->setText(qText(model_.engineStatus()));
    // One string serves as both text and accessible name, so a screen reader hears "Stop" at the
    // same moment the button shows it.
    const QString primary = qText(model_.primaryTitle());
    primary_->setText(primary);
    AccessibleText::setName(*primary_, primary);
}

void RepertoireRehearsalView::paintEvent(QPaintEvent*) {
    PiecesWidgets::paintSheet(*this);
}

} // namespace tonemoor
