#include "app/imports/SuppliedMIDIWorkflowView.h"

#include "app/imports/ImportTexts.h"

#include <utility>

namespace tonemoor {

SuppliedMIDIWorkflowView::SuppliedMIDIWorkflowView(const std::string& fileID,
                                                   PracticeSessionController& controller,
                                                   PracticeEnvironment environment,
                                                   std::function<void()> returnToLesson, QWidget* window)
    : MIDIScreenSheet({QStringLiteral("supplied-midi-sheet"), QString::fromUtf8(ImportTexts::sheetTitle),
                       QString::fromUtf8(ImportTexts::returnToLesson), QStringLiteral("supplied-midi-return")},
                      std::move(returnToLesson), window) {
    placeScreen({fileID, std::nullopt, false}, controller, environment, nullptr);
}

} // namespace tonemoor
