#pragma once

// The two pages' models as their widgets hold them: each rebuilds its page from the window's
// current values when told they changed, when its page comes on screen and once a minute while
// it is shown (suggestions and refreshes depend on the time), and its widget hears one
// changed() per event-loop turn, only when the page differs.

#include "app/learn/JourneyModel.h"
#include "app/learn/LessonCheckpointCache.h"
#include "app/learn/PracticeModel.h"
#include "app/ui/toolkit/ViewModel.h"
#include "core/base/Clock.h"

#include <functional>
#include <optional>

namespace tonemoor {

class LearnPageModel : public ViewModel {
    Q_OBJECT

public:
    static constexpr std::chrono::minutes refreshInterval{1};

    // Without a clock the page is not rebuilt by the minute.
    explicit LearnPageModel(Clock* clock, QObject* parent = nullptr);
    ~LearnPageModel() override;

    // The window's values changed: rebuilt now while shown, else when next shown.
    void inputsChanged();
    // The page came on screen or left it.
    void setShown(bool shown);
    bool isShown() const { return shown_; }
    // Rebuilds now, shown or not.
    void refresh();

protected:
    virtual void rebuild() = 0;

private:
    void armMinute();
    void disarmMinute();

    Clock* clock_;
    std::optional<Clock::CallID> minuteCall_;
    bool shown_ = false;
};

class JourneyPageModel final : public LearnPageModel {
    Q_OBJECT

public:
    // `sources` may refer into the window's state: it is read only while the page is built.
    // `inputs` gives everything but the checkpoints, which the cache gathers.
    JourneyPageModel(std::function<LearnSources()> sources, std::function<JourneyInputs()> inputs,
                     LessonCheckpointCache::Probes probes, Clock* clock, QObject* parent = nullptr);

    const JourneyPage& page() const { return page_; }
    // The installed versions or the saved runs changed: other versions are asked again.
    void checkpointsChanged();

protected:
    void rebuild() override;

private:
    std::function<LearnSources()> sources_;
    std::function<JourneyInputs()> inputs_;
    LessonCheckpointCache checkpoints_;
    JourneyPage page_;
};

class PracticePageModel final : public LearnPageModel {
    Q_OBJECT

public:
    PracticePageModel(std::function<LearnSources()> sources, std::function<PracticeInputs()> inputs,
                      Clock* clock, QObject* parent = nullptr);

    const PracticePage& page() const { return page_; }

protected:
    void rebuild() override;

private:
    std::function<LearnSources()> sources_;
    std::function<PracticeInputs()> inputs_;
    PracticePage page_;
};

} // namespace tonemoor
