#pragma once

// A window-modal sheet that hosts the MIDI practice screen under a title and one button that
// closes it. However it is closed (its button, Escape, the window's close), `onClose` runs once.

#include "app/imports/MIDIImportView.h"

#include <QDialog>

#include <functional>

namespace tonemoor {

class FilePanels;

class MIDIScreenSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetMinimumWidth = 720;
    static constexpr int sheetMinimumHeight = 500;

    struct Frame {
        QString objectName;
        QString title;
        QString closeTitle;
        QString closeObjectName;
    };

    MIDIScreenSheet(const Frame& frame, std::function<void()> onClose, QWidget* window);

    MIDIImportView* screen() const { return screen_; }
    // Closes without `onClose`: whoever ended the sheet already knows.
    void closeQuietly();

protected:
    // Puts the screen below the header; called once by the sheet's constructor.
    void placeScreen(MIDIImportInputs inputs, PracticeSessionController& controller,
                     PracticeEnvironment environment, FilePanels* panels);
    void done(int result) override;
    void paintEvent(QPaintEvent* event) override;

private:
    MIDIImportView* screen_ = nullptr;
    std::function<void()> onClose_;
};

} // namespace tonemoor
