#pragma once

// The "Fluency & recall" sheet: a thin widget over ProgrammeViewModel that redraws its texts
// in place and opens the operating report of a chosen brief.

#include "app/programme/ProgrammeOperationView.h"
#include "app/programme/ProgrammeViewModel.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tonemoor {

class Disclosure;
class LocalLearningStore;

class ProgrammeView final : public QDialog {
    Q_OBJECT

public:
    ProgrammeView(PracticeSessionController& controller, LocalLearningStore* store,
                  ProgrammeViewModel::OpenLesson openLesson, std::function<void()> onSaved,
                  QWidget* parent = nullptr);

    // The header's "Preset reference" button, which opens the A50's preset reference.
    void setPresetReference(std::function<void()> show);
    QPushButton* presetReferenceButton() const { return reference_; }

    // New packs or evidence from the window; nothing is recomputed when both are unchanged.
    void setSnapshot(const std::vector<ContentPack>& packs, const std::vector<LearningEvidence>& evidence);

    ProgrammeViewModel& model() { return model_; }
    ProgrammeOperationView* report() const { return report_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showModel();
    void rebuildBriefs();
    void rebuildCards();
    void presentReport();

    ProgrammeViewModel model_;
    QPushButton* reference_ = nullptr;
    std::function<void()> showReference_;
    PracticeSessionController& controller_;
    LocalLearningStore* store_;
    std::function<void()> onSaved_;

    QWidget* programmeContent_;
    QLabel* unavailable_;
    QLabel* counts_;
    QLabel* summary_;
    QLabel* route_;
    QComboBox* domain_;
    QComboBox* stage_;
    QLineEdit* search_;
    QLabel* message_;
    Disclosure* music_;
    QLabel* heading_;
    QWidget* cards_;
    QVBoxLayout* cardsLayout_;
    std::vector<ProgrammeBriefRow> shownBriefs_;
    std::vector<ProgrammeFunctionCard> shownCards_;
    QPointer<ProgrammeOperationView> report_;
};

} // namespace tonemoor
