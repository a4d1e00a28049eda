#pragma once

// The lesson player's teaching column: where the step stands (its result, the whole run's, or
// its steps), the supplied music, the sound problem, the wait-mode feedback, the hint, the A50
// control and panel confirmation, and "How this is checked / Details". Updates in place; the
// disclosures keep their state across refreshes.

#include "app/lesson/LessonScreenContent.h"

#include <QWidget>

#include <optional>
#include <string>

#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tonemoor {

class A50PrimaryButton;
class Disclosure;
class LessonResultPanel;
class LessonScreenModel;

class LessonTeachingPanel final : public QWidget {
    Q_OBJECT

public:
    explicit LessonTeachingPanel(LessonScreenModel& model, QWidget* parent = nullptr);

    void showContent(const TeachingPanelContent& content);

    LessonResultPanel* resultPanel() const { return resultPanel_; }
    QWidget* optionalPracticeBanner() const { return optionalBanner_; }
    QWidget* stepRows() const { return rows_; }
    A50PrimaryButton* suppliedMusicButton() const { return suppliedMusic_; }
    QLabel* workflowIssueLabel() const { return workflowIssue_; }
    QLabel* audioProblemLabel() const { return audioProblem_; }
    QLabel* waitFeedbackLabel() const { return waitFeedback_; }
    QPushButton* hintButton() const { return hint_; }
    Disclosure* controlGuide() const { return control_; }
    QPushButton* panelConfirmButton() const { return panelConfirm_; }
    Disclosure* details() const { return details_; }
    // The texts shown, top to bottom, for tests and pictures.
    QStringList visibleTexts() const;

private:
    void showRows(const std::vector<StepRowContent>& rows);
    QScrollArea* scrollArea() const;
    void showFirstLine();
    void revealWaitFeedback();
    void showDetails(const std::vector<std::string>& lines);

    LessonScreenModel& model_;
    QWidget* optionalBanner_;
    LessonResultPanel* resultPanel_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    std::vector<StepRowContent> shownRows_;
    QLabel* stepsSaving_;
    QLabel* keyboardProblem_;
    QWidget* supplied_;
    A50PrimaryButton* suppliedMusic_;
    QLabel* workflowIssue_;
    QLabel* audioProblem_;
    QLabel* waitFeedback_;
    std::optional<std::string> shownWaitFeedback_;
    QWidget* hintRow_;
    QLabel* hintPrompt_;
    QPushButton* hint_;
    Disclosure* control_;
    QLabel* controlAction_;
    QWidget* panel_;
    QLabel* panelAction_;
    QPushButton* panelConfirm_;
    Disclosure* details_;
    QVBoxLayout* detailsLayout_;
    std::vector<QLabel*> detailLines_;
};

} // namespace tonemoor
