#pragma once

#include <QWidget>

#include <memory>

namespace tonemoor {

class BackupPanelViewModel;
class LibraryOperations;

// The backup and recovery panel inside the Practice page's "Library and backup" group: the
// recovery card of an imported result that could not be saved, the progress backup's and the
// complete backup's buttons, and the review of a complete backup read from a file. It keeps
// no state of its own; every outcome is the window's learning status text.
class BackupRecoveryPanel final : public QWidget {
    Q_OBJECT

public:
    explicit BackupRecoveryPanel(LibraryOperations& operations, QWidget* parent = nullptr);
    ~BackupRecoveryPanel() override;

    BackupPanelViewModel& model() const { return *model_; }

signals:
    // What the panel shows grew or shrank: the page around it lays itself out again.
    void contentChanged();
    // A review or an outcome appeared in `shown`: the page around it brings it into view once
    // laid out, wherever the learner had scrolled.
    void outcomeShown(QWidget* shown);

private:
    struct Widgets;

    void show();

    LibraryOperations& operations_;
    BackupPanelViewModel* model_;
    std::unique_ptr<Widgets> w_;
};

} // namespace tonemoor
