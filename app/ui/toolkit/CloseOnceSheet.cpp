/*
 * Runs the close action from done(), which reject() also reaches, after the dialog itself has
 * closed.
 */
#include "app/ui/toolkit/CloseOnceSheet.h"

#include "app/ui/toolkit/FocusKeeper.h"

#include <utility>

namespace tonemoor {

CloseOnceSheet::CloseOnceSheet(std::function<void()> onClose, QWidget* window)
    : QDialog(window), onClose_(std::move(onClose)) {}

void CloseOnceSheet::closeQuietly() {
    // Cleared before reject(), which would otherwise run the action through done().
    onClose_ = nullptr;
    reject();
}

bool CloseOnceSheet::focusNextPrevChild(bool next) {
    return FocusKeeper::handOver(*this) || QDialog::focusNextPrevChild(next);
}

void CloseOnceSheet::done(int result) {
    QDialog::done(result);
    // Emptied before the call, so an action that closes the sheet again finds nothing to run.
    if (auto close = std::exchange(onClose_, nullptr))
        close();
}

} // namespace tonemoor
