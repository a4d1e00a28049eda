/*
 * Builds the scrolling MIDI import page and keeps it in step with its MIDIImportModel. The
 * constructor creates the sections once, top to bottom, and connects their controls to model
 * calls; the page changes no choices itself. refresh() then takes one PageContent computed from
 * the model and pushes it into the existing widgets, hiding the sections that do not apply rather
 * than rebuilding them. The middle of the page is either a panel supplied by the caller or a
 * FileReviewView made here. Removing a piece goes through a question first, and the model is asked
 * to remove only on the confirming button.
 */
#include "app/imports/MIDIImportPage.h"

#include "app/imports/FileReviewView.h"
#include "app/imports/ImportTexts.h"
#include "app/imports/ImportWidgets.h"
#include "app/imports/MIDIImportContent.h"
#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/Announcer.h"
#include "app/ui/toolkit/QtText.h"
#include "app/workspace/A50LayoutSelector.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tonemoor {

namespace {

using namespace ImportWidgets;
namespace MC = MIDIImportContent;

using DesignKit::row;

} // namespace

// Builds the widgets in reading order and ends with one refresh(), which dereferences nearly all
// of them, so a widget that refresh() touches must be created before that call. Banners, notes and
// status labels that start with empty text get it there.
MIDIImportPage::MIDIImportPage(MIDIImportModel& model, DisplaySettings& display, QWidget* curatedPanel,
                               QWidget* parent)
    : QScrollArea(parent), model_(model), curatedPanel_(curatedPanel) {
    setObjectName("import-page");
    // The canvas follows the viewport's width, so with the horizontal bar off the text wraps
    // instead of running out of view. Keeping the vertical bar on holds that width steady when
    // cards appear or vanish; otherwise a bar coming and going could rewrap the labels.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* canvas = new QWidget;
    canvas->setObjectName("import-page-canvas");
    // A plain QWidget paints no background of its own by default; auto-fill makes it use the
    // palette's Window colour set below. The scroll area gets the same palette so that its own
    // area matches.
    canvas->setAutoFillBackground(true);
    QPalette palette = canvas->palette();
    palette.setColor(QPalette::Window, A50Visual::canvas());
    canvas->setPalette(palette);
    setPalette(palette);
    // The column is at most so wide and centred in what the window gives it.
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);
    // The column has stretch 1 and the spacers 0, so it takes the width first; once it reaches its
    // maximum, the two spacers share what is left equally.
    centring->addStretch(0);
    column_ = new QWidget(canvas);
    column_->setMaximumWidth(maximumColumnWidth);
    centring->addWidget(column_, 1);
    centring->addStretch(0);
    auto* sections = new QVBoxLayout(column_);
    sections->setContentsMargins(24, 24, 24, 24);
    sections->setSpacing(20);

    auto* headerRow = row(12);
    header_ = new A50PageHeader(QString::fromUtf8(ImportTexts::pageTitle),
                                QString::fromUtf8(ImportTexts::pageSubtitle), column_);
    badge_ = new A50ConnectionBadge(
        false, [this] { model_.toggleConnection(); }, column_);
    badge_->setObjectName("import-connection-badge");
    headerRow->addWidget(header_, 1);
    headerRow->addWidget(badge_, 0, Qt::AlignVCenter);
    sections->addLayout(headerRow);

    issue_ = new A50StatusBanner(QString::fromUtf8(ImportTexts::issueTitle), {}, true, column_);
    issue_->setObjectName("import-issue");
    sections->addWidget(issue_);

    recovery_ = new QWidget(column_);
    auto* recoveryColumn = new QVBoxLayout(recovery_);
    recoveryColumn->setContentsMargins(0, 0, 0, 0);
    recoveryColumn->setSpacing(10);
    recoveryBanner_ = new A50StatusBanner(QString::fromUtf8(ImportTexts::recoveryTitle), {}, true, recovery_);
    recoveryBanner_->setObjectName("import-recovery");
    recoveryColumn->addWidget(recoveryBanner_);
    auto* retry =
        borderedButton(QString::fromUtf8(ImportTexts::retryResults), "import-retry-results", recovery_);
    recoveryColumn->addWidget(retry);
    connect(retry, &QPushButton::clicked, this, [this] { model_.retryResultSaves(); });
    sections->addWidget(recovery_);

    QVBoxLayout* connectionColumn = nullptr;
    connection_ = card("import-connection-card", 10, connectionColumn, column_);
    connectionColumn->addWidget(heading(QString::fromUtf8(ImportTexts::connectTitle), 17, connection_));
    connectionColumn->addWidget(
        label(qText(ImportTexts::connectAdvice()), 14, QFont::Normal, false, connection_));
    auto* rescan = borderedButton(QString::fromUtf8(ImportTexts::rescan), "import-rescan", connection_);
    connectionColumn->addWidget(rescan);
    connect(rescan, &QPushButton::clicked, this, [this] { model_.rescanMIDI(); });
    connectionStatus_ = label({}, 12, QFont::Normal, true, connection_);
    connectionColumn->addWidget(connectionStatus_);
    auto* layoutRow = row(12);
    layout_ = new A50LayoutSelector(connection_);
    confirmLayout_ =
        borderedButton(QString::fromUtf8(ImportTexts::confirmLayout), "import-confirm-layout", connection_);
    layoutRow->addWidget(layout_, 1);
    layoutRow->addWidget(confirmLayout_);
    connectionColumn->addLayout(layoutRow);
    connect(layout_, &A50LayoutSelector::mappingChosen, this,
            [this](const A50PanelMapping& mapping) { model_.setPracticeMapping(mapping); });
    connect(confirmLayout_, &QPushButton::clicked, this, [this] { model_.confirmLayout(); });
    sections->addWidget(connection_);

    QVBoxLayout* libraryColumn = nullptr;
    library_ = card("import-library-card", 10, libraryColumn, column_);
    libraryColumn->addWidget(heading(QString::fromUtf8(ImportTexts::libraryHeading), 17, library_));
    auto* libraryRow = row(10);
    const auto saved =
        picker(QString::fromUtf8(ImportTexts::libraryPicker), "import-saved-files", 420, library_);
    savedFiles_ = saved.box;
    libraryRow->addWidget(saved.group, 1);
    importFile_ = borderedButton(QString::fromUtf8(ImportTexts::importFile), "import-file", library_);
    removePiece_ =
        borderedButton(QString::fromUtf8(ImportTexts::removePiece), "import-remove-piece", library_);
    importing_ = new BusyIndicator(18, library_);
    importing_->setAccessibleName(QString::fromUtf8(ImportTexts::importing));
    libraryRow->addWidget(importing_);
    libraryRow->addWidget(importFile_);
    libraryRow->addWidget(removePiece_);
    libraryColumn->addLayout(libraryRow);
    libraryNote_ = label({}, 13, QFont::Normal, true, library_);
    libraryColumn->addWidget(libraryNote_);
    // QComboBox emits activated only when the user picks an entry, not when code changes the list,
    // so refilling the picker in refresh() cannot open a file. The entry's data is the stored
    // file's ID; its text is only the name.
    connect(savedFiles_, &QComboBox::activated, this, [this](int index) {
        model_.openSavedImport(savedFiles_->itemData(index).toString().toStdString());
    });
    connect(importFile_, &QPushButton::clicked, this, [this] { model_.importMIDIFile(); });
    connect(removePiece_, &QPushButton::clicked, this, &MIDIImportPage::askToRemove);
    sections->addWidget(library_);

    // Reparenting hands the supplied panel to the column, which deletes it along with the page. No
    // review view is made in this case, so code using review_ has to check for the panel or for
    // null first.
    if (curatedPanel_) {
        curatedPanel_->setParent(column_);
        sections->addWidget(curatedPanel_);
    } else {
        review_ = new FileReviewView(model_, display, column_);
        sections->addWidget(review_);
    }
    couldNotOpen_ =
        label(QString::fromUtf8(ImportTexts::couldNotOpenNotice), 14, QFont::Normal, false, column_);
    setWarning(couldNotOpen_, true);
    couldNotOpen_->setObjectName("import-could-not-open");
    sections->addWidget(couldNotOpen_);
    // Takes up spare height, so on a tall window the cards stay at the top at their own size.
    sections->addStretch(1);

    // Must come before refresh(), which may reach the canvas's layout through widget().
    setWidget(canvas);
    refresh();
}

// Safe to repeat, as it only sets widget state from the model. The constructor runs it once and
// connects it to no model signal, so later changes show when it is called again.
void MIDIImportPage::refresh() {
    const PageContent content = MC::page(model_);
    badge_->setConnected(content.connected);
    // Texts before visibility, so a banner is measured with what it will show.
    if (content.issue)
        issue_->setContent(QString::fromUtf8(ImportTexts::issueTitle), qText(*content.issue), true);
    if (content.recoveryIssue)
        recoveryBanner_->setContent(QString::fromUtf8(ImportTexts::recoveryTitle),
                                    qText(*content.recoveryIssue), true);
    // Read before the visibility is set below, or the comparison would find no change.
    // isVisibleTo(this) answers for the banner within the page, so it works even while the page
    // itself is hidden, when isVisible() would be false. Going from no issue to one gives false
    // against true, hence a change.
    const bool bannersChange = issue_->isVisibleTo(this) != content.issue.has_value() ||
                               recovery_->isVisibleTo(this) != content.recoveryIssue.has_value();
    issue_->setVisible(content.issue.has_value());
    recovery_->setVisible(content.recoveryIssue.has_value());
    // What an import or a removal met is said wherever the focus is: a banner that shows or
    // changes its text is not told to a screen reader.
    if (content.issue && content.issue != toldIssue_ && isVisible())
        LiveStatusAnnouncer::of(*this).announce(QString::fromUtf8(ImportTexts::issueTitle) +
                                                QStringLiteral(". ") + qText(*content.issue));
    // Remembered even when nothing was announced. An unchanged issue is therefore spoken once over
    // many refreshes, one that arrived while the page was hidden is not spoken later, and one that
    // clears and returns is spoken again.
    toldIssue_ = content.issue;
    connection_->setVisible(content.showsConnectionCard);
    connectionStatus_->setText(qText(content.connectionStatus));
    layout_->setMapping(model_.practiceMapping());
    confirmLayout_->setEnabled(content.confirmLayoutEnabled);

    library_->setVisible(content.showsLibrary);
    if (content.showsLibrary) {
        std::vector<std::pair<QString, QVariant>> files;
        // Pairs the shown name with the ID as item data. selectedFile is an index into savedFiles,
        // turned into that ID for the selection; an invalid QVariant stands for no selection.
        for (const auto& [id, name] : content.savedFiles)
            files.emplace_back(qText(name), qText(id));
        showItems(savedFiles_, files,
                  content.selectedFile ? QVariant(qText(content.savedFiles[*content.selectedFile].first))
                                       : QVariant());
        savedFiles_->setEnabled(content.importEnabled && !files.empty());
        importFile_->setEnabled(content.importEnabled);
        removePiece_->setEnabled(content.removeEnabled);
        importing_->setVisible(content.importing);
        showText(libraryNote_, content.libraryNote);
    }
    if (review_)
        review_->refresh();
    couldNotOpen_->setVisible(content.showsCouldNotOpen);
    // Wrapped banners change the column's height for its width; measure the page again, or the
    // scroll area keeps the old height and squeezes the cards below them.
    if (bannersChange)
        widget()->layout()->invalidate();
}

// Both layouts offer this button, but under different object names and in different widgets. With
// a curated panel the result is null if the panel has no child of that name.
QWidget* MIDIImportPage::openPlayerButton() const {
    if (curatedPanel_)
        return curatedPanel_->findChild<QWidget*>(QStringLiteral("curated-open-player"));
    return review_->button(QStringLiteral("import-open-player"));
}

// Does nothing without an open stored piece, or while removal_ still points to an earlier
// question, so repeated clicks do not stack dialogs.
void MIDIImportPage::askToRemove() {
    if (removal_ || !model_.currentSavedID())
        return;
    auto* question = new QMessageBox(this);
    removal_ = question;
    question->setObjectName("import-remove-question");
    question->setWindowModality(Qt::WindowModal);
    question->setIcon(QMessageBox::NoIcon);
    question->setText(QString::fromUtf8(ImportTexts::removeQuestion));
    question->setInformativeText(QString::fromStdString(model_.removalDetail()));
    question->setAccessibleName(QString::fromUtf8(ImportTexts::removeQuestion));
    QPushButton* remove =
        question->addButton(QString::fromUtf8(ImportTexts::removePiece), QMessageBox::DestructiveRole);
    remove->setObjectName("import-remove-confirm");
    QPushButton* cancel = question->addButton(QMessageBox::Cancel);
    cancel->setObjectName("import-remove-cancel");
    // Return picks Cancel by default, so the removal needs a deliberate choice.
    question->setDefaultButton(cancel);
    // open() returns at once, so the answer is handled here. Comparing the clicked button means
    // that Cancel or Escape leaves the piece alone. The dialog is still emitting this signal, so
    // it is deleted later rather than directly.
    connect(question, &QMessageBox::finished, this, [this, question, remove] {
        if (question->clickedButton() == remove)
            model_.removeCurrentPiece();
        question->deleteLater();
    });
    question->open();
}

} // namespace tonemoor
