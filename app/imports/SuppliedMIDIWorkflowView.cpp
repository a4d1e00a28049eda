/*
 * Builds a dialog with a heading and a return button above the MIDI practice screen for one file,
 * and hands control back when the dialog ends. The button's accept and a reject, as from Escape,
 * both arrive at done, which runs the stored callback. closeQuietly ends the dialog without that
 * return.
 */
#include "app/imports/SuppliedMIDIWorkflowView.h"

#include "app/imports/ImportTexts.h"
#include "app/imports/ImportWidgets.h"
#include "app/ui/design/A50Visual.h"
#include "app/workspace/A50WorkspaceSecondaryStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace tonemoor {

SuppliedMIDIWorkflowView::SuppliedMIDIWorkflowView(const std::string& fileID,
                                                   PracticeSessionController& controller,
                                                   PracticeEnvironment environment,
                                                   std::function<void()> returnToLesson, QWidget* window)
    : QDialog(window), returnToLesson_(std::move(returnToLesson)) {
    const QString title = QString::fromUtf8(ImportTexts::sheetTitle);
    ImportWidgets::prepareSheet(this, "supplied-midi-sheet", title);
    setMinimumSize(sheetMinimumWidth, sheetMinimumHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 0);
    auto* heading = new QLabel(title, this);
    heading->setFont(A50Visual::font(17, QFont::DemiBold));
    header->addWidget(heading);
    header->addStretch(1);
    auto* back = new QPushButton(QString::fromUtf8(ImportTexts::returnToLesson), this);
    back->setObjectName("supplied-midi-return");
    back->setAccessibleName(QString::fromUtf8(ImportTexts::returnToLesson));
    A50WorkspaceSecondaryStyle::apply(back);
    connect(back, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(back);
    column->addLayout(header);

    screen_ =
        new MIDIImportView({fileID, std::nullopt, false}, controller, environment, nullptr, nullptr, this);
    column->addWidget(screen_, 1);
}

void SuppliedMIDIWorkflowView::closeQuietly() {
    // Cleared before reject, because reject calls done, which would otherwise run the callback.
    returnToLesson_ = nullptr;
    reject();
}

void SuppliedMIDIWorkflowView::done(int result) {
    QDialog::done(result);
    // The exchange empties the member before the call, so a second or nested done finds null and
    // skips it. The callback runs from a local, after the dialog has closed, and nothing here
    // touches the sheet afterwards.
    if (auto back = std::exchange(returnToLesson_, nullptr))
        back();
}

} // namespace tonemoor
