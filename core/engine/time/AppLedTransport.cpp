/*
 * Finds the beat sounding at a host time from a single anchor: a beat and the host time it belongs
 * to. While playing, the host seconds since the anchor, times the speed, are added to the anchor's
 * score time, and the result is folded into the loop. Controls that change the motion first work
 * out the current beat under the old state, then store it as the new anchor, so their checks must
 * come before their writes. No count of loop passes is kept.
 */
#include "core/engine/time/AppLedTransport.h"

#include <algorithm>
#include <cmath>

namespace tonemoor {

std::optional<TransportLoop> TransportLoop::make(double startBeat, double endBeat) {
    if (!std::isfinite(startBeat) || !(startBeat >= 0) || !std::isfinite(endBeat) || !(startBeat < endBeat))
        return std::nullopt;
    return TransportLoop{startBeat, endBeat};
}

std::optional<double> AppLedTransport::beatAtScoreSeconds(const TempoTimeline& timeline,
                                                          const std::optional<TransportLoop>& loop,
                                                          double scoreSeconds) {
    if (!loop)
        return timeline.beat(scoreSeconds);
    const auto loopStart = timeline.seconds(loop->startBeat);
    const auto loopEnd = timeline.seconds(loop->endBeat);
    // Also guarantees a positive length, which the fmod below divides by.
    if (!loopStart || !loopEnd || !(*loopStart < *loopEnd))
        return std::nullopt;
    const double length = *loopEnd - *loopStart;
    // A time within this of the loop's end counts as the end, so rounding in host-time
    // arithmetic never shows the last instant of a pass instead of the loop's start.
    const double tolerance = std::min(length * 1e-6, 1e-9);
    if (scoreSeconds < *loopEnd - tolerance)
        return timeline.beat(scoreSeconds);
    // With a loop from 2 s to 6 s, score time 15 s gives fmod(13, 4) = 1, so the beat at 3 s.
    double intoLoop = std::fmod(scoreSeconds - *loopStart, length);
    if (length - intoLoop <= tolerance)
        intoLoop = 0;
    return timeline.beat(*loopStart + intoLoop);
}

std::optional<double> AppLedTransport::beatAtScoreSeconds(double scoreSeconds) const {
    return beatAtScoreSeconds(timeline_, loop_, scoreSeconds);
}

// The timeline refuses negative and non-finite beats and gives only finite seconds, so its
// answer is also the validity check on a beat.
std::optional<double> AppLedTransport::foldIntoLoop(double beat) const {
    const auto seconds = timeline_.seconds(beat);
    if (!seconds)
        return std::nullopt;
    return beatAtScoreSeconds(*seconds);
}

std::optional<double> AppLedTransport::beat(double hostSeconds) const {
    if (!std::isfinite(hostSeconds) || hostSeconds < anchorHostSeconds_)
        return std::nullopt;
    auto seconds = timeline_.seconds(anchorBeat_);
    if (!seconds)
        return std::nullopt;
    // An anchor at score second 10 with speed 0.5 reads 12 after 4 host seconds. When stopped, the
    // anchor's beat is the answer for every later host time.
    if (isPlaying_)
        *seconds += (hostSeconds - anchorHostSeconds_) * speed_;
    return beatAtScoreSeconds(*seconds);
}

bool AppLedTransport::play(double hostSeconds) {
    if (!std::isfinite(hostSeconds) || hostSeconds < anchorHostSeconds_)
        return false;
    const auto folded = foldIntoLoop(anchorBeat_);
    if (!folded)
        return false;
    // Already playing: the anchor stays put, since moving only its host time would jump the music
    // back.
    if (isPlaying_)
        return true;
    anchorBeat_ = *folded;
    anchorHostSeconds_ = hostSeconds;
    isPlaying_ = true;
    return true;
}

bool AppLedTransport::pause(double hostSeconds) {
    const auto now = beat(hostSeconds);
    if (!now)
        return false;
    anchorBeat_ = *now;
    anchorHostSeconds_ = hostSeconds;
    isPlaying_ = false;
    return true;
}

bool AppLedTransport::seek(double beat, double hostSeconds) {
    // The parameter hides the method, hence this->. The current beat is discarded; the call only
    // refuses host times before the anchor.
    if (!timeline_.seconds(beat) || !this->beat(hostSeconds))
        return false;
    const auto folded = foldIntoLoop(beat);
    if (!folded)
        return false;
    anchorBeat_ = *folded;
    anchorHostSeconds_ = hostSeconds;
    return true;
}

bool AppLedTransport::setSpeed(double speed, double hostSeconds) {
    if (!std::isfinite(speed) || speed < minimumSpeed || speed > maximumSpeed)
        return false;
    const auto now = beat(hostSeconds);
    if (!now)
        return false;
    // Without a new anchor, the time already played would be rescaled: 10 s at speed 1 would
    // become 5 s at 0.5.
    anchorBeat_ = *now;
    anchorHostSeconds_ = hostSeconds;
    speed_ = speed;
    return true;
}

bool AppLedTransport::setLoop(const std::optional<TransportLoop>& loop, double hostSeconds) {
    const auto now = beat(hostSeconds);
    if (!now)
        return false;
    const auto seconds = timeline_.seconds(*now);
    if (!seconds)
        return false;
    // Folds with the new loop while loop_ still holds the old one, so a refusal leaves both loop
    // and anchor as they were.
    const auto folded = beatAtScoreSeconds(timeline_, loop, *seconds);
    if (!folded)
        return false;
    anchorBeat_ = *folded;
    anchorHostSeconds_ = hostSeconds;
    loop_ = loop;
    return true;
}

} // namespace tonemoor
