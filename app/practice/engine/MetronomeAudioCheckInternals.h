#pragma once

// What the engine's source files share: host-time arithmetic and the publication guard.

#include "app/practice/engine/MetronomeAudioCheck.h"

#include <cmath>
#include <limits>
#include <utility>

namespace tonemoor {

namespace enginetime {

// Host ticks are nanoseconds.
inline double hostSeconds(HostTime hostTime) {
    return static_cast<double>(hostTime) / 1e9;
}

// No value for a span that is negative, not finite or beyond the host clock.
inline std::optional<HostTime> hostTicks(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0 || seconds * 1e9 >= 1.8e19)
        return std::nullopt;
    return static_cast<HostTime>(std::llround(seconds * 1e9));
}

inline std::optional<HostTime> addTicks(HostTime start, std::optional<HostTime> span) {
    if (!span || *span > std::numeric_limits<HostTime>::max() - start)
        return std::nullopt;
    return start + *span;
}

// Real seconds from `from` to `to`, negative when `to` comes first; exact to the nanosecond
// for any span a take can have.
inline double secondsBetween(HostTime from, HostTime to) {
    return to >= from ? static_cast<double>(to - from) / 1e9 : -static_cast<double>(from - to) / 1e9;
}

} // namespace enginetime

// The track with its player notes that start before `beat` left out.
TrackDefinition playerNotesFrom(const TrackDefinition& track, double beat);

// Holds back the signals of one public operation, and of any it calls, until it has ended.
class MetronomeAudioCheck::Publication {
public:
    explicit Publication(MetronomeAudioCheck& engine) : engine_(engine) { ++engine_.publicationDepth_; }
    ~Publication() {
        if (--engine_.publicationDepth_ > 0)
            return;
        std::vector<Emission> emissions = std::exchange(engine_.emissions_, {});
        const bool changed = std::exchange(engine_.changePending_, false);
        // A listener may stop or even release the engine; stop as soon as it is gone.
        const QPointer<MetronomeAudioCheck> alive(&engine_);
        if (changed)
            emit engine_.changed();
        for (const Emission& emission : emissions) {
            if (!alive)
                return;
            if (const auto* assessment = std::get_if<std::optional<PerformanceAssessment>>(&emission))
                emit engine_.assessmentPublished(*assessment);
            else
                emit engine_.loopPassesPublished(std::get<std::vector<LoopPassResult>>(emission));
        }
    }
    Publication(const Publication&) = delete;
    Publication& operator=(const Publication&) = delete;

private:
    MetronomeAudioCheck& engine_;
};

} // namespace tonemoor
