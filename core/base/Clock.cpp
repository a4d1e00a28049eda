/*
 * Keeps delayed calls in a map sorted by due time and then by ID, with a second index from ID to
 * due time so that a call can be found for cancelling. Both containers hold the same calls, so
 * each method that changes one changes the other.
 */
#include "core/base/Clock.h"

#include <limits>

namespace tonemoor {

Clock::CallID ScheduledCalls::add(HostTime due, std::function<void()> call) {
    const Clock::CallID id = nextID_++;
    calls_.emplace(std::pair(due, id), std::move(call));
    dueByID_.emplace(id, due);
    return id;
}

bool ScheduledCalls::cancel(Clock::CallID id) {
    const auto found = dueByID_.find(id);
    if (found == dueByID_.end())
        return false;
    calls_.erase(std::pair(found->second, id));
    dueByID_.erase(found);
    return true;
}

std::optional<HostTime> ScheduledCalls::nextDue() const {
    if (calls_.empty())
        return std::nullopt;
    return calls_.begin()->first.first;
}

std::optional<std::function<void()>> ScheduledCalls::takeDue(HostTime time) {
    if (calls_.empty() || calls_.begin()->first.first > time)
        return std::nullopt;
    auto node = calls_.extract(calls_.begin());
    dueByID_.erase(node.key().second);
    return std::move(node.mapped());
}

void ScheduledCalls::clear() {
    calls_.clear();
    dueByID_.clear();
}

HostTime hostTimeAfter(HostTime start, std::chrono::nanoseconds delay) {
    if (delay.count() <= 0)
        return start;
    const auto step = static_cast<HostTime>(delay.count());
    // Tested by subtraction, because start + step could wrap around: with start 10 below the
    // maximum, a step of 10 is added and a step of 11 gives the maximum.
    return step > std::numeric_limits<HostTime>::max() - start ? std::numeric_limits<HostTime>::max()
                                                               : start + step;
}

} // namespace tonemoor
