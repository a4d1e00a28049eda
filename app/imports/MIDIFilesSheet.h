#pragma once

// The sheet of the learner's own MIDI files: the MIDI practice screen with the list of saved
// files, importing through the file panel and removing. The screen's practice stops when the
// sheet goes; however it is closed, `onClose` runs once.

#include "app/imports/MIDIScreenSheet.h"
#include "app/practice/coordinator/ContentMIDICopy.h"
#include "app/ui/toolkit/FilePanels.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tonemoor {

class MIDIFilesSheet final : public MIDIScreenSheet {
    Q_OBJECT

public:
    // Without `panels` the sheet opens files through file panels over itself. The stored
    // copies named by `contentCopyIDs` belong to curated pieces and lessons, not to the learner.
    MIDIFilesSheet(PracticeSessionController& controller, PracticeEnvironment environment,
                   std::function<void()> onClose, QWidget* window = nullptr,
                   std::unique_ptr<FilePanels> panels = nullptr,
                   std::map<std::string, ContentMIDICopy> contentCopyIDs = {});
    ~MIDIFilesSheet() override;

private:
    std::unique_ptr<FilePanels> panels_;
};

} // namespace tonemoor
