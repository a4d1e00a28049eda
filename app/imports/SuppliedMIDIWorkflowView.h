#pragma once

// The sheet in which a lesson's own MIDI file is prepared and practised on the MIDI practice
// screen before the learner returns to the lesson. However it is closed (its button, Escape,
// the window's close), the return runs once.

#include "app/imports/MIDIImportView.h"

#include <QDialog>

#include <functional>
#include <string>

namespace tonemoor {

class SuppliedMIDIWorkflowView final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetMinimumWidth = 720;
    static constexpr int sheetMinimumHeight = 500;

    // `returnToLesson` runs once when the sheet goes.
    SuppliedMIDIWorkflowView(const std::string& fileID, PracticeSessionController& controller,
                             PracticeEnvironment environment, std::function<void()> returnToLesson,
                             QWidget* window = nullptr);

    MIDIImportView* screen() const { return screen_; }
    // Closes without the return: whoever ended the request has already returned.
    void closeQuietly();

protected:
    void done(int result) override;

private:
    MIDIImportView* screen_;
    std::function<void()> returnToLesson_;
};

} // namespace tonemoor
