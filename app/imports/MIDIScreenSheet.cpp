/*
 * Builds a dialog with a title row and the practice screen below it. The constructor lays out only
 * the header; placeScreen() then adds the screen to the same column, so it has to run after it.
 * The close button goes through the dialog's accept(), and closing also deletes the sheet together
 * with the screen it parents.
 */
#include "app/imports/MIDIScreenSheet.h"

#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/SheetFit.h"
#include "app/workspace/A50WorkspaceSecondaryStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace tonemoor {

MIDIScreenSheet::MIDIScreenSheet(const Frame& frame, std::function<void()> onClose, QWidget* window)
    : CloseOnceSheet(std::move(onClose), window) {
    setObjectName(frame.objectName);
    setWindowTitle(frame.title);
    setAccessibleName(frame.title);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    // As much of the window as it leaves, so the page reads as it does on its own.
    SheetFit::apply(this, QSize(sheetMinimumWidth, sheetMinimumHeight), SheetFit::Growth::withTheWindow);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, A50Visual::canvas());
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 0);
    auto* heading = new QLabel(frame.title, this);
    heading->setFont(A50Visual::font(17, QFont::DemiBold));
    header->addWidget(heading);
    header->addStretch(1);
    auto* back = new QPushButton(frame.closeTitle, this);
    back->setObjectName(frame.closeObjectName);
    back->setAccessibleName(frame.closeTitle);
    A50WorkspaceSecondaryStyle::apply(back);
    connect(back, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(back);
    column->addLayout(header);
}

void MIDIScreenSheet::placeScreen(MIDIImportInputs inputs, PracticeSessionController& controller,
                                  PracticeEnvironment environment, FilePanels* panels) {
    screen_ = new MIDIImportView(std::move(inputs), controller, environment, panels, nullptr, this);
    layout()->addWidget(screen_);
    // The cast holds because the constructor installs a QVBoxLayout. The stretch gives spare
    // height to the screen, not to the header row.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(screen_, 1);
}

void MIDIScreenSheet::paintEvent(QPaintEvent*) {
    // A hairline edge, so the sheet stands apart from the page behind it even where no window
    // manager frames it.
    QPainter painter(this);
    painter.fillRect(rect(), A50Visual::canvas());
    painter.setPen(A50Visual::hairline());
    // A one-pixel outline of a rectangle 100 wide falls on x 0 and x 100, one past the last pixel;
    // shrinking by one keeps the right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace tonemoor
