/*
 * Decides when the Learn pages are rebuilt and how each gets its content. LearnPageModel holds the
 * timing, and its subclasses build a page and hand it to assign(). With a clock, a refresh() while
 * shown replaces the pending call, so the minute counts from the latest rebuild.
 */
#include "app/learn/LearnPageModels.h"

namespace tonemoor {

LearnPageModel::LearnPageModel(Clock* clock, QObject* parent) : ViewModel(parent), clock_(clock) {}

// The pending call captures this, so it must not outlive the model.
LearnPageModel::~LearnPageModel() {
    disarmMinute();
}

void LearnPageModel::inputsChanged() {
    if (shown_)
        refresh();
}

void LearnPageModel::setShown(bool shown) {
    if (shown_ == shown)
        return;
    shown_ = shown;
    if (!shown) {
        disarmMinute();
        return;
    }
    // "Now" has moved on while the page was away, whatever else changed.
    refresh();
}

void LearnPageModel::refresh() {
    rebuild();
    disarmMinute();
    if (shown_)
        armMinute();
}

void LearnPageModel::armMinute() {
    if (!clock_)
        return;
    minuteCall_ = clock_->callAfter(refreshInterval, [this] {
        // This call has already fired; dropping its ID keeps disarmMinute() inside refresh() from
        // cancelling it.
        minuteCall_.reset();
        refresh();
    });
}

void LearnPageModel::disarmMinute() {
    if (minuteCall_ && clock_)
        clock_->cancel(*minuteCall_);
    minuteCall_.reset();
}

JourneyPageModel::JourneyPageModel(std::function<LearnSources()> sources,
                                   std::function<JourneyInputs()> inputs,
                                   LessonCheckpointCache::Probes probes, Clock* clock, QObject* parent)
    : LearnPageModel(clock, parent), sources_(std::move(sources)), inputs_(std::move(inputs)),
      checkpoints_(std::move(probes)) {}

void JourneyPageModel::checkpointsChanged() {
    // Done even while hidden, so the rebuild on the next showing gathers anew.
    checkpoints_.invalidate();
    inputsChanged();
}

void JourneyPageModel::rebuild() {
    const LearnSources sources = sources_();
    JourneyInputs inputs = inputs_();
    // Replaces any checkpoints inputs_() returned, asking only about the lessons shown for the
    // selected world.
    inputs.checkpoints = checkpoints_.gather(JourneyModel::shownLessons(sources, inputs.selectedWorldKey));
    assign(page_, JourneyModel::build(sources, inputs));
}

PracticePageModel::PracticePageModel(std::function<LearnSources()> sources,
                                     std::function<PracticeInputs()> inputs, Clock* clock, QObject* parent)
    : LearnPageModel(clock, parent), sources_(std::move(sources)), inputs_(std::move(inputs)) {}

void PracticePageModel::rebuild() {
    assign(page_, PracticeModel::build(sources_(), inputs_()));
}

} // namespace tonemoor
