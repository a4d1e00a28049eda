/*
 * Shows either the page or the focused player, both fed by one model. The model's change signal
 * leads to refresh(), which first drops a player made for another passage, then makes one if the
 * model asks for it, and last updates the widget it brings to the front. The page is kept
 * throughout, so leaving the player only raises it again.
 */
#include "app/imports/MIDIImportView.h"

#include "app/imports/FocusedPracticeView.h"
#include "app/imports/MIDIImportPage.h"
#include "app/ui/toolkit/FocusKeeper.h"

#include <QPointer>
#include <QStackedLayout>
#include <QTimer>

namespace tonemoor {

MIDIImportView::MIDIImportView(MIDIImportInputs inputs, PracticeSessionController& controller,
                               PracticeEnvironment environment, FilePanels* panels, QWidget* curatedPanel,
                               QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<MIDIImportModel>(std::move(inputs), controller, environment.midi, panels)),
      environment_(environment) {
    setObjectName("import-screen");
    stack_ = new QStackedLayout(this);
    page_ = new MIDIImportPage(*model_, environment.display, curatedPanel, this);
    stack_->addWidget(page_);
    connect(model_.get(), &ViewModel::changed, this, &MIDIImportView::refresh);
}

MIDIImportView::~MIDIImportView() = default;

void MIDIImportView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    // The start-up task runs once the screen is on its way, not inside the show.
    QTimer::singleShot(0, this, [this] { model_->appear(); });
}

void MIDIImportView::refresh() {
    const bool focusing = model_->showsFocusedPractice();
    const std::int64_t passage = model_->chain().computations().range;
    // The chain's range count stands for the passage: a player made at count 3 is replaced once
    // the chain has cut a passage again and the count reads 4.
    if (focused_ && (!focusing || passage != focusedPassage_)) {
        stack_->removeWidget(focused_);
        // Deletion waits for the event loop, since the change being handled may have started
        // inside the player.
        focused_->deleteLater();
        focused_ = nullptr;
    }
    if (focusing && !focused_) {
        focused_ = new FocusedPracticeView(*model_, environment_, this);
        // Back on the page, the focus is on what opened the player.
        FocusKeeper::declareSuccessor(*focused_, page_->openPlayerButton());
        focusedPassage_ = passage;
        stack_->addWidget(focused_);
    }
    if (focused_) {
        focused_->refresh();
        stack_->setCurrentWidget(focused_);
    } else {
        page_->refresh();
        stack_->setCurrentWidget(page_);
    }
}

} // namespace tonemoor
