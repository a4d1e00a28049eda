#pragma once

#include "app/shell/LocalStoreOpening.h"

#include <QMainWindow>

namespace tonemoor {

// The one main window. Until the root window's destinations exist, it shows what this build
// holds: the test-profile banner and the state of the local stores.
class MainWindow final : public QMainWindow {
public:
    static constexpr QSize defaultSize{1280, 860};
    static constexpr QSize minimumContentSize{760, 468};

    MainWindow(bool isolatedProfile, const LocalStoreIssues& storeIssues, QWidget* parent = nullptr);
};

} // namespace tonemoor
