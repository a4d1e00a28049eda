#pragma once

// The content of the lesson player's "Practice tools" popover: the optional play-along, the
// passage, hands and speed pickers, target visibility and the notes that go with them.
// Updates in place, without re-firing the learner's choices.

#include "app/lesson/LessonScreenContent.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace tonemoor {

class LessonScreenModel;

class LessonPracticeTools final : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 300;

    explicit LessonPracticeTools(LessonScreenModel& model, QWidget* parent = nullptr);

    void showContent(const PracticeToolsContent& content);

    QPushButton* optionalPracticeButton() const { return offerButton_; }
    QComboBox* passagePicker() const { return passage_; }
    QComboBox* handsPicker() const { return hands_; }
    QComboBox* speedPicker() const { return speed_; }
    QCheckBox* targetsToggle() const { return targets_; }
    QPushButton* wholePhraseButton() const { return wholePhrase_; }

private:
    LessonScreenModel& model_;
    PracticeToolsContent shown_;
    QWidget* offer_;
    QLabel* offerText_;
    QPushButton* offerButton_;
    QWidget* passageRow_;
    QComboBox* passage_;
    QWidget* handsRow_;
    QComboBox* hands_;
    QComboBox* speed_;
    QCheckBox* targets_;
    QWidget* passageNote_;
    QPushButton* wholePhrase_ = nullptr;
    QLabel* optionalNote_;
    QLabel* freshCountIn_ = nullptr;
};

} // namespace tonemoor
