#pragma once

// The sheet in which a curated piece is practised: its title and "Return to Pieces" over the
// MIDI practice screen opened on the piece's stored copy, whose piece area shows the curated
// panel. However the sheet closes, the coordinator's close runs once.

#include "app/imports/MIDIImportView.h"
#include "app/pieces/CuratedPanelModel.h"
#include "app/ui/toolkit/CloseOnceSheet.h"

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tonemoor {

class Disclosure;

// The curated panel's widgets over its model, updated in place.
class CuratedPanelView final : public QWidget {
    Q_OBJECT

public:
    CuratedPanelView(MIDIImportModel& screen, CuratedMusicPiece piece, QWidget* parent = nullptr);
    CuratedPanelModel& model() { return model_; }
    QComboBox* passagePicker() const { return passage_; }
    QComboBox* modePicker() const { return mode_; }
    QPushButton* openPlayerButton() const { return openPlayer_; }

private:
    void refresh();

    CuratedPanelModel model_;
    QPushButton* listen_;
    QComboBox* passage_;
    QWidget* barRange_;
    QComboBox* from_;
    QComboBox* through_;
    QComboBox* speed_;
    QComboBox* hands_;
    QWidget* handsGroup_;
    QComboBox* mode_;
    QPushButton* openPlayer_;
    QLabel* partialCaption_;
    QLabel* heldNote_;
    Disclosure* history_;
    QLabel* historyRows_;
};

class CuratedPracticeSheet final : public CloseOnceSheet {
    Q_OBJECT

public:
    static constexpr int sheetMinimumWidth = 720;
    static constexpr int sheetMinimumHeight = 560;

    // `close` runs once, when the sheet goes.
    CuratedPracticeSheet(const CuratedPracticeRequest& request, PracticeSessionController& controller,
                         PracticeEnvironment environment, std::function<void()> close,
                         QWidget* window = nullptr);

    MIDIImportView* screen() const { return screen_; }
    CuratedPanelView* panel() const { return panel_; }
    QPushButton* returnButton() const { return return_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MIDIImportView* screen_;
    CuratedPanelView* panel_;
    QPushButton* return_;
};

} // namespace tonemoor
