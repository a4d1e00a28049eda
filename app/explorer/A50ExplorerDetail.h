#pragma once

// The sheet of one control topic: its header with "Done", the display or connection page when
// the topic has one, the picker of its controls and the focused guide of the chosen control.

#include "app/explorer/A50ExplorerDetailModel.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tonemoor {

class A50FocusedGuide;
class MacAudioCheck;
class MIDIService;

class A50ExplorerDetail final : public QDialog {
    Q_OBJECT

public:
    // `audioCheck` gives the computer's audio check, made when `make` is true and there is none
    // yet; it may give none.
    A50ExplorerDetail(A50ExplorerTopic topic, const std::string& controlID, MIDIService& midi,
                      std::function<MacAudioCheck*(bool make)> audioCheck, QWidget* parent = nullptr);

    const A50ExplorerDetailModel& model() const { return model_; }
    QComboBox* picker() const { return picker_; }
    A50FocusedGuide* focusedGuide() const { return guide_; }
    QLabel* connectionTitle() const { return connectionTitle_; }
    QLabel* audioError() const { return audioError_; }

    // The picker's choice: a fresh guide card for the control.
    void chooseControl(const std::string& controlID);

    QSize sizeHint() const override { return {610, 630}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* displayPage(QWidget* parent);
    QWidget* connectionPage(QWidget* parent);
    void showGuide();
    void showConnection();
    void observe(MacAudioCheck* check);
    void showAudioError();
    void playTone();

    A50ExplorerDetailModel model_;
    MIDIService& midi_;
    std::function<MacAudioCheck*(bool make)> audioCheck_;
    MacAudioCheck* observedCheck_ = nullptr;
    QVBoxLayout* content_ = nullptr;
    QComboBox* picker_ = nullptr;
    A50FocusedGuide* guide_ = nullptr;
    QLabel* connectionTitle_ = nullptr;
    QLabel* midiSystemOff_ = nullptr;
    QLabel* audioError_ = nullptr;
};

} // namespace tonemoor
