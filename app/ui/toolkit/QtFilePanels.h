#pragma once

#include "app/ui/toolkit/FilePanels.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace tonemoor {

// The file panels as window-modal dialogs over a window; the file is read or written on a
// worker thread. Callbacks of panels still open when this object goes away are never called.
class QtFilePanels final : public QObject, public FilePanels {
    Q_OBJECT

public:
    // Over `window`; without one, or once it has gone, over the front window at each opening.
    explicit QtFilePanels(QWidget* window, QObject* parent = nullptr);

    // The window in front: the modal window on top, else the active window, else the
    // application's main window. A panel over no window would stand alone: a request to close
    // the program would close the window behind it and leave the panel, and the program,
    // running until it is answered.
    static QWidget* frontWindow();

    void chooseFolder(const FilePanelRequest& request, Finished finished) override;
    void openJson(const FilePanelRequest& request, std::uint64_t byteLimit, Finished finished) override;
    void openFile(const FilePanelRequest& request, const QString& nameFilter, std::uint64_t byteLimit,
                  Finished finished) override;
    void chooseFile(const FilePanelRequest& request, const QString& nameFilter, Finished finished) override;
    void saveJson(const FilePanelRequest& request, std::string bytes, Finished finished) override;

private:
    // Runs `work` on a worker with the chosen path, then `finished` here with its outcome.
    void finishOnWorker(std::filesystem::path path, std::function<void(FilePanelOutcome&)> work, Finished finished);
    // Shows an open panel; `chosen` gets the file chosen, or an empty path when none was.
    void askForFile(const FilePanelRequest& request, const QString& nameFilter,
                    std::function<void(const std::filesystem::path&)> chosen);

    QPointer<QWidget> window_;
};

} // namespace tonemoor
