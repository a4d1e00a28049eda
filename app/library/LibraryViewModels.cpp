/*
 * Turns the host's state into the values the two library views show: each refresh builds a whole
 * new value and hands it to assign, and each constructor refreshes once so that value_ is filled
 * before first use.
 */
#include "app/library/LibraryViewModels.h"

#include "app/library/LibraryHost.h"
#include "app/state/RootState.h"

namespace tonemoor {

ContentLibrarySheetModel::ContentLibrarySheetModel(LibraryHost& host, std::function<bool()> installing,
                                                   QObject* parent)
    : ViewModel(parent), host_(host), installing_(std::move(installing)) {
    connect(&host_, &LibraryHost::changed, this, &ContentLibrarySheetModel::refresh);
    refresh();
    deliverPendingChange();
}

void ContentLibrarySheetModel::refresh() {
    const RootState& state = host_.state();
    ContentLibraryModel value = ContentLibraryModel::build(
        state, state.pendingPack ? host_.pendingPackActivationIssue() : std::nullopt,
        {host_.engineeringTools(), host_.showEngineeringContent()});
    // An empty installing_ must be tested first, since calling an empty std::function throws. The
    // answer is read only during a refresh, so a change in it shows only after the next one.
    if (value.preview && installing_ && installing_())
        value.preview->installEnabled = false;
    assign(value_, std::move(value));
}

BackupPanelViewModel::BackupPanelViewModel(LibraryHost& host, QObject* parent)
    : ViewModel(parent), host_(host) {
    connect(&host_, &LibraryHost::changed, this, &BackupPanelViewModel::refresh);
    refresh();
    deliverPendingChange();
}

void BackupPanelViewModel::refresh() {
    const RootState& state = host_.state();
    // A null pointer stands for no backup awaiting review.
    assign(value_, BackupPanelModel::build(host_.pendingImportQueueIssue(), host_.learningStore() != nullptr,
                                           state.pendingFullBackup ? &*state.pendingFullBackup : nullptr,
                                           state.learningIssue));
}

} // namespace tonemoor
