#pragma once

// The operating report sheet: a thin widget over ProgrammeOperationModel. It cannot be closed
// while its report is saving or unsaved.

#include "app/programme/ProgrammeOperationModel.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace tonemoor {

class ProgrammeOperationView final : public QDialog {
    Q_OBJECT

public:
    ProgrammeOperationView(ProgrammeTaskDefinition task, ProgrammeDefinition programme,
                           std::vector<ContentPack> packs, std::vector<LearningEvidence> evidence,
                           LocalLearningStore* store, PracticeSessionController& controller,
                           std::function<void()> onSaved, QWidget* parent = nullptr);

    ProgrammeOperationModel& model() { return model_; }

    void done(int result) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showModel();

    ProgrammeOperationModel model_;
    QPushButton* done_;
    QPushButton* instructionsButton_;
    QLabel* instructions_;
    QLabel* message_;
    QPushButton* primary_;
    QLabel* locked_;
    QPushButton* discard_;
    std::optional<std::string> toldMessage_; // the outcome last said
};

} // namespace tonemoor
