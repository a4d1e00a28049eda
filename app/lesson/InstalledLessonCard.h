#pragma once

// The lesson card of lesson lists: title, length and status, the start, resume, replay and
// previous-version buttons, the saving line and the recovery panel of a run that failed to
// restore. A thin widget over LessonScreenModel; it updates in place.

#include <QWidget>

#include <memory>

class QLabel;
class QMessageBox;
class QPushButton;

namespace tonemoor {

class A50PrimaryButton;
class LessonScreenModel;
class SymbolView;

class InstalledLessonCard final : public QWidget {
    Q_OBJECT

public:
    // The card shares the model with whoever made it; the model must outlive the card.
    explicit InstalledLessonCard(LessonScreenModel& model, QWidget* parent = nullptr);

    LessonScreenModel& model() const { return model_; }
    A50PrimaryButton* mainButton() const { return main_; }
    QPushButton* secondReplayButton() const { return secondReplay_; }
    QPushButton* previousRunButton() const { return previous_; }
    QPushButton* retrySavingButton() const { return retrySaving_; }
    QPushButton* revealButton() const { return reveal_; }
    QPushButton* archiveButton() const { return archive_; }
    QMessageBox* archiveConfirmation() const { return confirmation_; }

    void showContent();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void openArchiveConfirmation();

    LessonScreenModel& model_;
    QLabel* title_;
    QLabel* length_;
    SymbolView* statusSymbol_;
    QLabel* status_;
    QWidget* cleared_;
    QLabel* unlockHint_;
    QLabel* stepLine_;
    QPushButton* previous_;
    A50PrimaryButton* main_;
    QPushButton* secondReplay_;
    QLabel* savingStatus_;
    QWidget* recovery_;
    QPushButton* reveal_;
    QPushButton* archive_;
    QPushButton* retrySaving_;
    QMessageBox* confirmation_ = nullptr;
};

} // namespace tonemoor
