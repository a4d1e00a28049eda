#pragma once

#include <QWidget>

namespace tonemoor {

class HomeDashboardView;
class RootController;

// The home destination as the detail column hosts it: the dashboard drawn from the root
// state's snapshot, redrawn whenever the state or the A50's connection changes, with every
// button handed to the root controller's actions.
class HomePage final : public QWidget {
    Q_OBJECT

public:
    explicit HomePage(RootController& root, QWidget* parent = nullptr);

    HomeDashboardView* view() const { return view_; }

private:
    void showState();

    RootController& root_;
    HomeDashboardView* view_;
};

} // namespace tonemoor
