#pragma once

// The sheet in which one section of a course piece is rehearsed without a score: its notes fall
// onto the A50's keys while the computer plays the section at the chosen speed. It lives as long
// as the coordinator's rehearsal; however the learner closes it, the rehearsal closes once.

#include "app/pieces/RehearsalModel.h"
#include "app/ui/toolkit/CloseOnceSheet.h"
#include "app/workspace/PracticeEnvironment.h"

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tonemoor {

class FallingPracticeView;

class RepertoireRehearsalView final : public CloseOnceSheet {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 700;
    static constexpr int sheetHeight = 520;

    RepertoireRehearsalView(PracticeSessionController& controller, PracticeEnvironment environment,
                            QWidget* window = nullptr);

    RehearsalModel& model() { return model_; }
    FallingPracticeView* fallingView() const { return falling_; }
    QComboBox* speedPicker() const { return speed_; }
    QComboBox* handsPicker() const { return hands_; }
    QPushButton* primaryButton() const { return primary_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    RehearsalModel model_;
    PracticeEnvironment environment_;
    QLabel* pieceTitle_;
    QLabel* sectionTitle_;
    QComboBox* speed_;
    QWidget* handsGroup_;
    QComboBox* hands_;
    QVBoxLayout* scrollColumn_;
    FallingPracticeView* falling_ = nullptr;
    // The track the falling view was made for.
    std::optional<TrackDefinition> shownTrack_;
    QLabel* status_;
    QPushButton* primary_;
};

} // namespace tonemoor
