#pragma once

#include "app/learn/LearnWidgets.h"

#include <memory>

namespace tonemoor {

class Disclosure;

// The Practice page: a thin widget over its model that updates in place, hands every press to
// the host's actions, and keeps at its foot the "Library and backup" group, whose content the
// host supplies.
class PracticePageView final : public LearnPageView {
    Q_OBJECT

public:
    PracticePageView(PracticePageModel& model, LearnActions actions, QWidget* parent = nullptr);
    ~PracticePageView() override;

    PracticePageModel& model() const { return model_; }
    Disclosure* backupGroup() const;
    // Shows the panel inside the backup group, replacing the one shown before (deleted).
    void setBackupPanel(QWidget* panel);

protected:
    void showPage() override;

private:
    struct Widgets;

    PracticePageModel& model_;
    std::unique_ptr<Widgets> w_;
};

} // namespace tonemoor
