#pragma once

// A window-modal sheet whose close action runs once, however the sheet closes (its own button,
// Escape, the window's close), unless whoever ended what it shows closes it quietly.

#include <QDialog>

#include <functional>

namespace tonemoor {

class CloseOnceSheet : public QDialog {
    Q_OBJECT

public:
    CloseOnceSheet(std::function<void()> onClose, QWidget* window);

    // Closes without the close action: whoever ended the sheet already knows.
    void closeQuietly();

protected:
    void done(int result) override;
    // The focus of a control that hides or is disabled goes where the focus keeper says.
    bool focusNextPrevChild(bool next) override;

private:
    std::function<void()> onClose_;
};

} // namespace tonemoor
