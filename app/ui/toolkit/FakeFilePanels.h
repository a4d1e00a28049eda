#pragma once

// File panels for tests: every panel a screen asks for is recorded and waits until the test
// answers it as the learner (and the file system) would.

#include "app/ui/toolkit/FilePanels.h"

#include <optional>
#include <vector>

namespace tonemoor {

class FakeFilePanels final : public FilePanels {
public:
    enum class Kind { folder, open, file, save }; // file: an open panel that only names the file

    struct Request {
        Kind kind;
        FilePanelRequest panel;
        std::uint64_t byteLimit = 0; // open panels
        QString nameFilter = {};     // open panels
        std::string bytes = {};      // what a save panel was asked to write
        bool answered = false;
    };

    void chooseFolder(const FilePanelRequest& request, Finished finished) override;
    void openJson(const FilePanelRequest& request, std::uint64_t byteLimit, Finished finished) override;
    void openFile(const FilePanelRequest& request, const QString& nameFilter, std::uint64_t byteLimit,
                  Finished finished) override;
    void chooseFile(const FilePanelRequest& request, const QString& nameFilter, Finished finished) override;
    void saveJson(const FilePanelRequest& request, std::string bytes, Finished finished) override;

    // Every panel asked for, in order.
    const std::vector<Request>& requests() const { return requests_; }
    // The panel still waiting for an answer, if any.
    const Request* waiting() const;

    // Answers the waiting panel: the learner chose `path` (for an open panel, a file holding
    // `contents`; a panel that only names the file takes none: the test writes the file; a save
    // panel's bytes are then in `saved`), cancelled, or the read or write failed with the
    // sentence.
    void choose(const std::filesystem::path& path, const std::string& contents = {});
    void cancel();
    void fail(const std::filesystem::path& path, const std::string& sentence);
    // The same with the failure itself, as the real panels hand it on.
    void fail(const std::filesystem::path& path, std::exception_ptr failure);

    // What save panels wrote, by path, in order.
    std::vector<std::pair<std::filesystem::path, std::string>> saved;

private:
    void ask(Request request, Finished finished);
    void answer(FilePanelOutcome outcome);

    std::vector<Request> requests_;
    std::vector<Finished> callbacks_;
};

} // namespace tonemoor
