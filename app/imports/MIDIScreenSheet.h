#pragma once

// A window-modal sheet that hosts the MIDI practice screen under a title and one button that
// closes it. However it is closed (its button, Escape, the window's close), `onClose` runs once.

#include "app/imports/MIDIImportView.h"
#include "app/ui/toolkit/CloseOnceSheet.h"

#include <functional>

namespace tonemoor {

class FilePanels;

class MIDIScreenSheet : public CloseOnceSheet {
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

protected:
    // Puts the screen below the header; called once by the sheet's constructor.
    void placeScreen(MIDIImportInputs inputs, PracticeSessionController& controller,
                     PracticeEnvironment environment, FilePanels* panels);
    void paintEvent(QPaintEvent* event) override;

private:
    MIDIImportView* screen_ = nullptr;
};

} // namespace tonemoor
