#pragma once

#include "app/learn/LearnWidgets.h"

#include <memory>

namespace tonemoor {

// The Journey page: a thin widget over its model that updates in place and hands every press
// to the host's actions.
class JourneyPageView final : public LearnPageView {
    Q_OBJECT

public:
    JourneyPageView(JourneyPageModel& model, LearnActions actions, QWidget* parent = nullptr);
    ~JourneyPageView() override;

    JourneyPageModel& model() const { return model_; }

protected:
    void showPage() override;

private:
    struct Widgets;

    JourneyPageModel& model_;
    std::unique_ptr<Widgets> w_;
};

} // namespace tonemoor
