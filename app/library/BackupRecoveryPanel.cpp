/*
 * Builds the backup panel's widgets once and from then on fills, shows or hides them. The buttons
 * call LibraryOperations and change nothing here themselves; what comes of them arrives as a new
 * model through the view model's changed signal, which runs show(). show() compares that model
 * with what the widgets still display, updates them, and then tells the surrounding page and the
 * screen reader what is new. That comparison is the panel's only memory, so it has to come before
 * the updates.
 */
#include "app/library/BackupRecoveryPanel.h"

#include "app/library/LibraryHost.h"
#include "app/library/LibraryOperations.h"
#include "app/library/LibraryTexts.h"
#include "app/library/LibraryViewModels.h"
#include "app/library/LibraryWidgets.h"
#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/Announcer.h"
#include "app/ui/toolkit/PressGate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tonemoor {

using namespace LibraryWidgets;

// The parts that show() or the constructor reaches again after creating them. These are plain
// pointers: the widgets belong to their Qt parents, so nothing here is deleted by hand.
struct BackupRecoveryPanel::Widgets {
    QWidget* recovery = nullptr;
    A50StatusBanner* banner = nullptr;
    QPushButton* exportProgress = nullptr;
    QPushButton* restoreProgress = nullptr;
    QPushButton* exportComplete = nullptr;
    QPushButton* restoreComplete = nullptr;
    QWidget* review = nullptr;
    QLabel* reviewTitle = nullptr;
    QLabel* reviewCounts = nullptr;
    QLabel* reviewCaption = nullptr;
    QPushButton* restoreReviewed = nullptr;
    QPushButton* cancelReview = nullptr;
    QLabel* status = nullptr;
};

// Lays out, from top to bottom, the recovery card, the progress pair, the complete pair, the
// status line and the review. Everything is created whatever the state is; the show() at the end
// decides what can be seen.
BackupRecoveryPanel::BackupRecoveryPanel(LibraryOperations& operations, QWidget* parent)
    : QWidget(parent), operations_(operations), model_(new BackupPanelViewModel(operations.host(), this)),
      w_(std::make_unique<Widgets>()) {
    using namespace LibraryTexts;
    setObjectName("backup-recovery-panel");
    QVBoxLayout* column = DesignKit::column(12, this);
    column->setContentsMargins(0, 8, 0, 8);

    // The row has no parent until addLayout() takes it. The trailing stretch keeps both buttons at
    // the left at their own width.
    const auto pairRow = [this](QPushButton* first, QPushButton* second) {
        QHBoxLayout* row = DesignKit::row(10);
        row->addWidget(first, 0, Qt::AlignVCenter);
        row->addWidget(second, 0, Qt::AlignVCenter);
        row->addStretch(1);
        return row;
    };
    const auto captionText = [this](const char* line) {
        return text(line, caption, QFont::Normal, A50Visual::secondaryInk(), this);
    };

    w_->recovery = new QWidget(this);
    QVBoxLayout* recovery = DesignKit::column(12, w_->recovery);
    // The detail is empty here because show() fills it in whenever there is a recovery issue.
    w_->banner = new A50StatusBanner(recoveryTitle, {}, true, w_->recovery);
    w_->banner->setObjectName("backup-recovery-banner");
    recovery->addWidget(w_->banner);
    recovery->addWidget(
        text(recoveryCaption, caption, QFont::Normal, A50Visual::secondaryInk(), w_->recovery));
    QPushButton* retry =
        button(retrySavingResults, "backup-retry-saving", "arrow.clockwise.circle", w_->recovery);
    connect(retry, &QPushButton::clicked, this, [this] { operations_.retrySavingResults(); });
    QPushButton* reveal = button(showRecoveryFile(), "backup-show-recovery-file", "", w_->recovery);
    connect(reveal, &QPushButton::clicked, this, [this] { operations_.revealRecoveryFile(); });
    recovery->addLayout(pairRow(retry, reveal));
    column->addWidget(w_->recovery);

    w_->exportProgress = button(exportProgress, "backup-export-progress", "", this);
    w_->restoreProgress = button(restoreProgress, "backup-restore-progress", "", this);
    connect(w_->exportProgress, &QPushButton::clicked, this, [this] { operations_.exportProgressBackup(); });
    connect(w_->restoreProgress, &QPushButton::clicked, this,
            [this] { operations_.restoreProgressBackup(); });
    column->addLayout(pairRow(w_->exportProgress, w_->restoreProgress));
    column->addWidget(captionText(progressCaption));

    w_->exportComplete = button(exportComplete, "backup-export-complete", "", this);
    w_->restoreComplete = button(restoreComplete, "backup-restore-complete", "", this);
    connect(w_->exportComplete, &QPushButton::clicked, this, [this] { operations_.exportCompleteBackup(); });
    connect(w_->restoreComplete, &QPushButton::clicked, this,
            [this] { operations_.restoreCompleteBackup(); });
    column->addLayout(pairRow(w_->exportComplete, w_->restoreComplete));
    // Each opens a file panel once its document is ready, by when the button may take keys again:
    // the rest of a quick gesture is no second request.
    for (QPushButton* opener :
         {w_->exportProgress, w_->restoreProgress, w_->exportComplete, w_->restoreComplete})
        new PressGate(*opener);
    column->addWidget(captionText(completeCaption));

    // Under the buttons, so a refused file is told where the learner just chose it.
    w_->status = text("", body, QFont::Medium, A50Visual::warning(), this);
    w_->status->setObjectName("backup-status");
    column->addWidget(w_->status);

    w_->review = new QWidget(this);
    w_->review->setObjectName("backup-review");
    QVBoxLayout* review = DesignKit::column(8, w_->review);
    review->setContentsMargins(0, 8, 0, 8);
    w_->reviewTitle = text(reviewTitle, headline, QFont::DemiBold, A50Visual::ink(), w_->review);
    // Only the counts depend on the backup that was read, so this label starts empty while the
    // title and the caption are set once.
    w_->reviewCounts = text("", body, QFont::Normal, A50Visual::ink(), w_->review);
    w_->reviewCounts->setObjectName("backup-review-counts");
    w_->reviewCaption = text(reviewCaption, caption, QFont::Normal, A50Visual::secondaryInk(), w_->review);
    review->addWidget(w_->reviewTitle);
    review->addWidget(w_->reviewCounts);
    review->addWidget(w_->reviewCaption);
    w_->restoreReviewed = primaryButton(restoreReviewed, "backup-restore-reviewed", w_->review);
    w_->cancelReview = button(cancel, "backup-cancel-review", "", w_->review);
    connect(w_->restoreReviewed, &QPushButton::clicked, this,
            [this] { operations_.restoreReviewedBackup(); });
    connect(w_->cancelReview, &QPushButton::clicked, this, [this] { operations_.cancelReview(); });
    review->addLayout(pairRow(w_->restoreReviewed, w_->cancelReview));
    column->addWidget(w_->review);

    // The model is a child of this panel and the slot is a member of it, so the connection ends
    // with either of them.
    connect(model_, &ViewModel::changed, this, &BackupRecoveryPanel::show);
    // This is the private show(), which hides QWidget::show(): it fills the parts from the current
    // model and does not open the panel. Nobody outside can have connected yet, so signals from
    // this first pass reach no one.
    show();
}

// Defined here because the unique_ptr needs the complete Widgets type to delete it, and the header
// only declares that type.
BackupRecoveryPanel::~BackupRecoveryPanel() = default;

// Brings the widgets in line with the model. The order matters: first work out what is new from
// the widgets' old state, then update them, then report it.
void BackupRecoveryPanel::show() {
    const BackupPanelModel& model = model_->value();
    // isVisibleTo(this) asks whether the part would show if the panel did, so the answer holds
    // even while the panel itself is hidden. After the setVisible() calls below, the old state
    // could no longer be read.
    const bool reviewAppeared = model.review && !w_->review->isVisibleTo(this);
    // A status counts as changed when it was hidden or when its text differs. Going from "Saved"
    // to "Restored" is a change although the label stays visible; a status that goes away is not
    // one, and is covered by the visibility test in `grew`.
    const bool statusChanged =
        model.status && (!w_->status->isVisibleTo(this) || w_->status->text().toStdString() != *model.status);
    // True when a part appears or disappears, and also for a new status text, which may wrap to a
    // different number of lines and so need another height.
    const bool grew = w_->recovery->isVisibleTo(this) != model.recoveryIssue.has_value() ||
                      w_->review->isVisibleTo(this) != model.review.has_value() ||
                      w_->status->isVisibleTo(this) != model.status.has_value() || statusChanged;
    w_->recovery->setVisible(model.recoveryIssue.has_value());
    if (model.recoveryIssue)
        w_->banner->setContent(LibraryTexts::recoveryTitle, QString::fromStdString(*model.recoveryIssue),
                               true);
    for (QPushButton* button :
         {w_->exportProgress, w_->restoreProgress, w_->exportComplete, w_->restoreComplete})
        button->setEnabled(model.backupsEnabled);
    w_->status->setVisible(model.status.has_value());
    setText(w_->status, model.status.value_or(""));
    w_->review->setVisible(model.review.has_value());
    // Without a review the old counts stay in the hidden label; they are overwritten before the
    // review shows again.
    if (model.review)
        setText(w_->reviewCounts, model.review->counts);
    // Sent before outcomeShown, so the page already knows it must lay itself out again when it is
    // asked to bring a part into view.
    if (grew)
        emit contentChanged();
    // Only what appears on screen: an outcome that arrives while the panel is out of sight is
    // read where it stands when the learner comes back. What appears is said wherever the focus
    // is, as a lesson's results are: a label that shows or changes its text is not told to a
    // screen reader.
    if (reviewAppeared && w_->review->isVisible()) {
        // isVisible() also takes the panel's ancestors into account, unlike isVisibleTo(this)
        // above. A review that appears goes before a status that changed in the same pass, so one
        // refresh makes one announcement.
        emit outcomeShown(w_->review);
        LiveStatusAnnouncer::of(*this).announce(w_->reviewTitle->text() + QStringLiteral(". ") +
                                                w_->reviewCounts->text() + QStringLiteral(". ") +
                                                w_->reviewCaption->text());
    } else if (statusChanged && w_->status->isVisible()) {
        emit outcomeShown(w_->status);
        LiveStatusAnnouncer::of(*this).announce(w_->status->text());
    }
}

} // namespace tonemoor
