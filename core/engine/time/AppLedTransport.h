#pragma once

// Which beat of the score is sounding while the application plays the count-in, clicks and
// backing itself. Every control re-anchors at the moment of the change so that score time
// stays continuous across it.

#include "core/engine/time/TempoTimeline.h"

#include <optional>

namespace tonemoor {

struct TransportLoop {
    double startBeat = 0;
    double endBeat = 0;

    // No value unless 0 ≤ start < end and both are finite.
    static std::optional<TransportLoop> make(double startBeat, double endBeat);

    bool operator==(const TransportLoop&) const = default;
};

// Host times are the caller's monotonic clock in seconds; score time is seconds along the
// track at the written tempo, advancing by elapsed host seconds × speed while playing.
// Queries and controls at a host time before the anchor are refused; a refused control
// returns false and changes nothing. Queries allocate nothing.
class AppLedTransport {
public:
    static constexpr double minimumSpeed = 0.5;
    static constexpr double maximumSpeed = 1.5;

    // Stopped at speed 1 with no loop, anchored at beat 0 and host time 0.
    explicit AppLedTransport(TempoTimeline timeline) : timeline_(std::move(timeline)) {}

    bool isPlaying() const { return isPlaying_; }
    double speed() const { return speed_; }
    const std::optional<TransportLoop>& loop() const { return loop_; }
    const TempoTimeline& timeline() const { return timeline_; }
    double anchorBeat() const { return anchorBeat_; }
    double anchorHostSeconds() const { return anchorHostSeconds_; }

    // The beat sounding at a host time, folded into the loop.
    std::optional<double> beat(double hostSeconds) const;

    bool play(double hostSeconds);
    bool pause(double hostSeconds);
    bool seek(double beat, double hostSeconds);
    bool setSpeed(double speed, double hostSeconds);
    bool setLoop(const std::optional<TransportLoop>& loop, double hostSeconds);

    // The beat at a score time, folded into the loop: a time at or past the loop's end
    // returns into it, a time before the loop's end (even before its start) is unchanged.
    std::optional<double> beatAtScoreSeconds(double scoreSeconds) const;
    std::optional<double> foldIntoLoop(double beat) const;

private:
    static std::optional<double> beatAtScoreSeconds(const TempoTimeline& timeline,
                                                    const std::optional<TransportLoop>& loop,
                                                    double scoreSeconds);

    bool isPlaying_ = false;
    double speed_ = 1.0;
    std::optional<TransportLoop> loop_;
    TempoTimeline timeline_;
    double anchorBeat_ = 0;
    double anchorHostSeconds_ = 0;
};

} // namespace tonemoor
