#pragma once

#include "app/library/BackupPanelModel.h"
#include "app/library/ContentLibraryModel.h"
#include "app/ui/toolkit/ViewModel.h"

#include <functional>

namespace tonemoor {

class LibraryHost;

// The content library sheet's model over the host: recomputed whenever the host changes, and
// telling its widget once per event-loop turn, only when what it shows changed.
class ContentLibrarySheetModel final : public ViewModel {
    Q_OBJECT

public:
    // `installing`: whether an install of the pending pack is under way, which holds its button.
    ContentLibrarySheetModel(LibraryHost& host, std::function<bool()> installing, QObject* parent = nullptr);

    const ContentLibraryModel& value() const { return value_; }
    void refresh();

private:
    LibraryHost& host_;
    std::function<bool()> installing_;
    ContentLibraryModel value_;
};

// The backup and recovery panel's model over the host, likewise.
class BackupPanelViewModel final : public ViewModel {
    Q_OBJECT

public:
    explicit BackupPanelViewModel(LibraryHost& host, QObject* parent = nullptr);

    const BackupPanelModel& value() const { return value_; }
    void refresh();

private:
    LibraryHost& host_;
    BackupPanelModel value_;
};

} // namespace tonemoor
