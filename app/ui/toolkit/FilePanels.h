#pragma once

// The file panels the screens open: choose a folder, open or choose a file, save a JSON file.
// Each returns at once and calls back once on the GUI thread when the learner has chosen and the
// file has been read or written (never on the GUI thread itself: a file may be large). Screens
// take a FilePanels; the application gives them QtFilePanels, tests a FakeFilePanels.

#include <QString>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

namespace tonemoor {

struct FilePanelRequest {
    QString title;
    // The panel's object name, by which tests and assistive technology find it.
    QString identifier;
    // Save panels: the file name offered ("A50 progress.json").
    QString suggestedName = {};
};

// How a panel ended: the choice made and used, the learner's cancel, or a failure.
struct FilePanelOutcome {
    enum class Kind { done, cancelled, failed };
    Kind kind = Kind::cancelled;
    std::filesystem::path path; // the folder or file chosen (done and failed)
    std::string bytes;          // the file's contents, after opening (not after choosing)
    std::string error;          // the failure's sentence, for the learner
    std::exception_ptr failure; // the failure itself, for callers that tell failures apart
};

class FilePanels {
public:
    using Finished = std::function<void(const FilePanelOutcome&)>;

    virtual ~FilePanels() = default;

    virtual void chooseFolder(const FilePanelRequest& request, Finished finished) = 0;
    // Reads the chosen file, failing when it is not a regular file, is a symbolic link or
    // holds more than `byteLimit` bytes.
    virtual void openJson(const FilePanelRequest& request, std::uint64_t byteLimit, Finished finished) = 0;
    // The same for a file of the kinds `nameFilter` offers ("MIDI files (*.mid *.midi)").
    virtual void openFile(const FilePanelRequest& request, const QString& nameFilter, std::uint64_t byteLimit,
                          Finished finished) = 0;
    // Names the chosen file without reading it, for a caller that reads it as it goes (a file
    // too large to hold whole beside what is made of it).
    virtual void chooseFile(const FilePanelRequest& request, const QString& nameFilter,
                            Finished finished) = 0;
    // Writes the bytes unchanged to the chosen file, replacing it in one step; ".json" is added
    // to a name without it. A failure leaves any previous file as it was.
    virtual void saveJson(const FilePanelRequest& request, std::string bytes, Finished finished) = 0;

    // The name filter of the JSON panels.
    static QString jsonFilter() { return QStringLiteral("JSON (*.json)"); }
    static QString midiFilter() { return QStringLiteral("MIDI files (*.mid *.midi *.smf)"); }
};

} // namespace tonemoor
