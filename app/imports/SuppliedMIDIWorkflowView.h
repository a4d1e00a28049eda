#pragma once

// The sheet in which a lesson's own MIDI file is prepared and practised on the MIDI practice
// screen before the learner returns to the lesson. However it is closed (its button, Escape,
// the window's close), the return runs once.

#include "app/imports/MIDIScreenSheet.h"

#include <functional>
#include <string>

namespace tonemoor {

class SuppliedMIDIWorkflowView final : public MIDIScreenSheet {
    Q_OBJECT

public:
    // `returnToLesson` runs once when the sheet goes.
    SuppliedMIDIWorkflowView(const std::string& fileID, PracticeSessionController& controller,
                             PracticeEnvironment environment, std::function<void()> returnToLesson,
                             QWidget* window = nullptr);
};

} // namespace tonemoor
