#pragma once

#include "app/learn/LearnPageModels.h"

#include <QWidget>

#include <memory>

namespace tonemoor {

class LearnPageFrame;

// The Journey page: a thin widget over its model that updates in place when the model changes,
// comes on screen or leaves it, and hands every press to the host's actions.
class JourneyPageView final : public QWidget {
    Q_OBJECT

public:
    JourneyPageView(JourneyPageModel& model, LearnActions actions, QWidget* parent = nullptr);
    ~JourneyPageView() override;

    JourneyPageModel& model() const { return model_; }
    LearnPageFrame* frame() const { return frame_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Widgets;

    void showPage();
    void perform(const LearnActionValue& action) const;

    JourneyPageModel& model_;
    LearnActions actions_;
    LearnPageFrame* frame_;
    std::unique_ptr<Widgets> w_;
};

} // namespace tonemoor
