/*
 * Sets up the sheet for the learner's own files: names and a closing action go to the base class,
 * then the file panels are settled and the screen is placed. The closing action ends this screen's
 * practice before it runs the caller's own.
 */
#include "app/imports/MIDIFilesSheet.h"

#include "app/imports/ImportTexts.h"
#include "app/ui/toolkit/QtFilePanels.h"

#include <QPointer>

#include <utility>

namespace tonemoor {

namespace {

// A take of this screen has nowhere to show its result once the sheet is gone.
std::function<void()> stoppingPractice(PracticeSessionController& controller, std::function<void()> onClose) {
    // A guarded pointer, because the closing action may run after the controller is gone.
    QPointer<PracticeSessionController> practice(&controller);
    return [practice, onClose = std::move(onClose)] {
        // Practice under another key is left running.
        if (practice && practice->activeKey() == PracticeSessionController::importKey)
            practice->stopPractice();
        if (onClose)
            onClose();
    };
}

} // namespace

MIDIFilesSheet::MIDIFilesSheet(PracticeSessionController& controller, PracticeEnvironment environment,
                               std::function<void()> onClose, QWidget* window,
                               std::unique_ptr<FilePanels> panels,
                               std::map<std::string, ContentMIDICopy> contentCopyIDs)
    : MIDIScreenSheet({QStringLiteral("midi-files-sheet"), QString::fromUtf8(ImportTexts::libraryHeading),
                       QString::fromUtf8(ImportTexts::done), QStringLiteral("midi-files-done")},
                      stoppingPractice(controller, std::move(onClose)), window),
      panels_(std::move(panels)) {
    // The default panels need the finished base as their parent. The sheet keeps ownership; the
    // screen gets only a raw pointer.
    if (!panels_)
        panels_ = std::make_unique<QtFilePanels>(this);
    placeScreen({std::nullopt, std::nullopt, true, std::move(contentCopyIDs)}, controller, environment,
                panels_.get());
}

MIDIFilesSheet::~MIDIFilesSheet() = default;

} // namespace tonemoor
