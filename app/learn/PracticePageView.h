#pragma once

#include "app/learn/LearnPageModels.h"

#include <QWidget>

#include <memory>

namespace tonemoor {

class Disclosure;
class LearnPageFrame;

// The Practice page: a thin widget over its model that updates in place, hands every press to
// the host's actions, and keeps at its foot the "Library and backup" group, whose content the
// host supplies.
class PracticePageView final : public QWidget {
    Q_OBJECT

public:
    PracticePageView(PracticePageModel& model, LearnActions actions, QWidget* parent = nullptr);
    ~PracticePageView() override;

    PracticePageModel& model() const { return model_; }
    LearnPageFrame* frame() const { return frame_; }
    Disclosure* backupGroup() const;
    // Shows the panel inside the backup group, replacing the one shown before (deleted).
    void setBackupPanel(QWidget* panel);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Widgets;

    void showPage();
    void perform(const LearnActionValue& action) const;

    PracticePageModel& model_;
    LearnActions actions_;
    LearnPageFrame* frame_;
    std::unique_ptr<Widgets> w_;
};

} // namespace tonemoor
