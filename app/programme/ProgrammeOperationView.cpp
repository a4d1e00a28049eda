/*
 * Builds the operating report sheet once and then keeps it in step with its model. The constructor
 * creates the widgets and ends by filling them through showModel(), which runs again on the
 * model's changed signal. Button clicks go to the model, which signals back, so texts, enabled
 * states and visibility are written in one place. Closing goes through done(), which asks the
 * model first, so the sheet stays open while a report is saving or pending.
 */
#include "app/programme/ProgrammeOperationView.h"

#include "app/programme/SheetLook.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/toolkit/Announcer.h"
#include "app/ui/toolkit/SheetFit.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tonemoor {

ProgrammeOperationView::ProgrammeOperationView(ProgrammeTaskDefinition task, ProgrammeDefinition programme,
                                               std::vector<ContentPack> packs,
                                               std::vector<LearningEvidence> evidence, LocalLearningStore* store,
                                               PracticeSessionController& controller,
                                               std::function<void()> onSaved, QWidget* parent)
    : QDialog(parent), model_(std::move(task), std::move(programme), std::move(packs), std::move(evidence), store,
                              controller, std::move(onSaved)) {
    setObjectName("operating-report");
    // The task parameter has been moved into model_ by now, so the title and the brief are read
    // back through model_.task().
    setAccessibleName(QString::fromStdString(model_.task().title));
    setWindowTitle(QString::fromStdString(model_.task().title));
    setWindowModality(Qt::WindowModal);
    SheetFit::apply(this, QSize(620, 440), SheetFit::Growth::preferred);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* title = SheetLook::label(this, 22, QFont::Bold);
    title->setText(QString::fromStdString(model_.task().title));
    header->addWidget(title, 1);
    done_ = new A50BorderedButton("Done", "", 13, this);
    done_->setObjectName("operating-report-done");
    // accept() ends in the overridden done(), so this button meets the same check as Escape.
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done_, 0, Qt::AlignTop);
    layout->addLayout(header);

    auto* heading = SheetLook::label(this, 15, QFont::DemiBold);
    heading->setText(ProgrammeOperationModel::heading);
    layout->addWidget(heading);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("operating-report-scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the text width fixed, so the labels do not wrap anew when
    // the instructions or a message lengthen the body.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* body = new QWidget(scroll);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 8, 0);
    bodyLayout->setSpacing(16);
    auto* brief = SheetLook::label(body, 17);
    brief->setText(QString::fromStdString(model_.task().brief));
    bodyLayout->addWidget(brief);
    auto* advice = SheetLook::label(body, 14);
    advice->setText(ProgrammeOperationModel::advice);
    bodyLayout->addWidget(advice);
    instructionsButton_ = new A50BorderedButton(ProgrammeOperationModel::instructionsButton, "", 13, body);
    instructionsButton_->setObjectName("operating-report-instructions");
    connect(instructionsButton_, &QPushButton::clicked, this, [this] { model_.showInstructions(); });
    bodyLayout->addWidget(instructionsButton_, 0, Qt::AlignLeft);
    instructions_ = SheetLook::label(body, 14);
    instructions_->setObjectName("operating-report-guide");
    bodyLayout->addWidget(instructions_);
    message_ = SheetLook::label(body, 14, QFont::Normal, true);
    message_->setObjectName("operating-report-message");
    bodyLayout->addWidget(message_);
    bodyLayout->addStretch(1);
    scroll->setWidget(body);
    SheetLook::whiteScroll(scroll->viewport(), body);
    layout->addWidget(scroll, 1);

    // The label depends on the model's state, so it stays empty here and is set in showModel().
    primary_ = new A50PrimaryButton("", this);
    primary_->setObjectName("operating-report-confirm");
    connect(primary_, &QPushButton::clicked, this, [this] { model_.save(); });
    layout->addWidget(primary_, 0, Qt::AlignLeft);
    locked_ = SheetLook::label(this, 12, QFont::Normal, true);
    locked_->setText(ProgrammeOperationModel::lockedText);
    layout->addWidget(locked_);
    discard_ = new A50BorderedButton(ProgrammeOperationModel::discardButton, "", 13, this);
    discard_->setObjectName("operating-report-discard");
    connect(discard_, &QPushButton::clicked, this, [this] { model_.discardPending(); });
    layout->addWidget(discard_, 0, Qt::AlignLeft);

    connect(&model_, &ViewModel::changed, this, &ProgrammeOperationView::showModel);
    // No signal has come yet, so the first state is drawn by hand; without this the primary button
    // would have no text.
    showModel();
}

void ProgrammeOperationView::showModel() {
    done_->setEnabled(model_.canDismiss());
    instructionsButton_->setEnabled(model_.instructionsEnabled());
    QStringList lines;
    for (const std::string& line : model_.instructions())
        lines << QString::fromStdString(line);
    // The lines are parted by a blank line. An empty list hides the label, so it takes no room in
    // the layout.
    instructions_->setText(lines.join("\n\n"));
    instructions_->setVisible(!lines.isEmpty());
    message_->setText(QString::fromStdString(model_.message().value_or("")));
    message_->setVisible(model_.message().has_value());
    // A save's outcome is said wherever the focus is: a label that shows or changes its text is
    // not told to a screen reader.
    if (model_.message() && model_.message() != toldMessage_ && isVisible())
        LiveStatusAnnouncer::of(*this).announce(message_->text());
    // Stored on each pass, a cleared message included. A redraw with the same text stays silent,
    // while a failure that is cleared and then returns with the same words is announced again. A
    // message set before the sheet is visible counts as told.
    toldMessage_ = model_.message();
    const QString label = QString::fromStdString(model_.primaryLabel());
    primary_->setText(label);
    // The spoken name has to follow the label, which changes with the state of the report.
    primary_->setAccessibleName(label);
    primary_->setEnabled(model_.primaryEnabled());
    locked_->setVisible(model_.showsLockedText());
    discard_->setVisible(model_.showsDiscard());
}

// Returning without the base call leaves the dialog visible and finished unsent, so ProgrammeView
// keeps the task chosen and the widget alive.
void ProgrammeOperationView::done(int result) {
    // Escape and the window's close button end here too: an unsaved report stays on screen.
    if (!model_.canDismiss())
        return;
    QDialog::done(result);
}

void ProgrammeOperationView::paintEvent(QPaintEvent*) { SheetLook::paintSheet(this); }

} // namespace tonemoor
