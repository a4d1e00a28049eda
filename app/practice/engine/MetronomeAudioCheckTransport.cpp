// What acts on a running take: pause, resume, the count-in to a chosen position, the
// periodic tick and the playhead.

#include "app/practice/engine/AudioTexts.h"
#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/engine/MetronomeAudioCheckInternals.h"
#include "app/practice/engine/PcmBufferOperations.h"
#include "core/base/NumberText.h"
#include "core/engine/assessment/MatchedNotes.h"

#include <cmath>

namespace tonemoor {

using namespace enginetime;

// Keeps the transport, the audio player and the host times of beat zero, score end and end in step
// while a take is paused, resumed or moved. Plan offsets are seconds at speed 1 and are divided by
// the speed to become host time. The tick scores due loop passes, ends a one-shot take, lets a
// panel change step in and then refreshes the live line. A pause or a jump clears
// assessmentProfile_, which ends scoring while feedback goes on. The playhead is read from the
// same transport, with the display offsets leading from the played passage to the full score.
void MetronomeAudioCheck::pause() {
    Publication publication(*this);
    pauseTake();
}

// The work of pause() for callers that already hold a Publication, such as the tick through its
// panel check.
void MetronomeAudioCheck::pauseTake() {
    const HostTime now = clock_.hostTime();
    // No pause during the count-in.
    if (!isRunning_ || isPaused_ || !beatZeroHostTime_ || now < *beatZeroHostTime_ || !transport_)
        return;
    // Before the transport and the profile change below: the drain copies both, and without a
    // profile it would not begin.
    if (isLooping_)
        beginStoppedLoopDrain(now);
    const double nowSeconds = hostSeconds(now);
    const std::optional<double> pausedBeat = transport_->beat(nowSeconds);
    if (!pausedBeat || !transport_->pause(nowSeconds))
        return;
    graph_.pause();
    pausedHostTime_ = now;
    // A paused take is never scored; its live feedback goes on. A one-shot take keeps its keys,
    // so that after the pause the line still knows the notes played or let pass before it, and
    // the take's end can say what counted.
    if (assessmentProfile_) {
        assessmentProfile_.reset();
        pausedAssessedPass_ = true;
        // For a one-shot take, zero makes the closing text count all its notes. After a jump the
        // profile is already gone, so a later pause does not come here and the beat set by the
        // jump stands.
        if (isLooping_)
            capture_.reset();
        else
            unscoredFromBeat_ = 0;
    }
    isPaused_ = true;
    setStatus(pausedAssessedPass_ ? "Paused. Restart this attempt for a scored result." : "Playback paused.");
}

void MetronomeAudioCheck::resume() {
    Publication publication(*this);
    if (pendingPanelAction_ || !isRunning_ || !isPaused_ || !transport_ || !pausedHostTime_)
        return;
    const HostTime now = clock_.hostTime();
    // Tried on a copy: if it cannot play, or an end time would overflow, the take stays paused
    // with nothing changed.
    AppLedTransport transport = *transport_;
    if (!transport.play(hostSeconds(now)))
        return;
    // Beat zero stays: the paused span only moves what lies ahead.
    const HostTime pausedSpan = now >= *pausedHostTime_ ? now - *pausedHostTime_ : 0;
    // Both ends move by the time spent paused: a score end at 20 s with a pause of 5 s becomes 25
    // s. If the clock reads earlier than the pause, the span is zero.
    const std::optional<HostTime> scoreEnd =
        scoreEndHostTime_ ? addTicks(*scoreEndHostTime_, pausedSpan) : std::nullopt;
    const std::optional<HostTime> end = endHostTime_ ? addTicks(*endHostTime_, pausedSpan) : std::nullopt;
    if (!scoreEnd || !end)
        return;
    scoreEndHostTime_ = scoreEnd;
    endHostTime_ = end;
    transport_ = std::move(transport);
    graph_.play();
    isPaused_ = false;
    pausedHostTime_.reset();
    setStatus(pausedAssessedPass_ ? "Playing without scoring; restart to assess."
              : isLooping_        ? AudioTexts::selectionLooping()
                                  : "Playback resumed.");
}

// `beat` counts on the displayed score, so displayStartBeat_ is taken off to reach the played
// track. The jump reuses the prepared audio: the count-in from its beginning, then the music from
// the chosen place.
void MetronomeAudioCheck::startAtPosition(double beat) {
    Publication publication(*this);
    // A track with panel actions restarts through the start, so that its panel checks apply
    // to the new position.
    if (startConfiguration_ && !startConfiguration_->track.panelActions.empty() && std::isfinite(beat) &&
        beat >= 0) {
        const StartConfiguration configuration = *startConfiguration_;
        // Without a profile and without looping, so this way too leads to an unscored one-shot
        // take.
        start(configuration.track, std::nullopt, configuration.includeBacking,
              configuration.previewPlayerNotes, false, configuration.mediaAssets, configuration.speed, beat);
        return;
    }

    const double sampleRate = preparedFile_     ? preparedFile_->sampleRate()
                              : graph_.format() ? graph_.format()->sampleRate
                                                : 0;
    if (!isRunning_ || isLooping_ || !assessmentTrack_ || !playbackPlan_ || !transport_ ||
        (!preparedBuffer_ && !preparedFile_) || !(sampleRate > 0)) {
        setStatus("This position cannot be played.");
        return;
    }
    const MetronomePlan plan = *playbackPlan_;
    const std::optional<double> offset = transport_->timeline().seconds(beat - displayStartBeat_);
    // The negated comparisons also refuse a value that is not a number. The score end itself is
    // refused, as nothing would be left to play.
    if (!offset || !(*offset >= 0) || !(*offset < plan.scoreEndOffsetSeconds - plan.beatZeroOffsetSeconds)) {
        setStatus("This position cannot be played.");
        return;
    }
    const double u = *offset;

    // Frames of the prepared audio: at 48000 frames a second, with beat zero at 2 s and a position
    // 3 s into the score, the count-in is frames 0 to 96000 and the music goes on from frame
    // 240000.
    const std::int64_t head = std::llround(plan.beatZeroOffsetSeconds * sampleRate);
    const std::int64_t seek = std::llround((plan.beatZeroOffsetSeconds + u) * sampleRate);
    const std::int64_t total =
        preparedBuffer_ ? preparedBuffer_->frameLength() : preparedFile_->lengthFrames();
    // Without a count-in there is nothing to lead in with, and a position at or past the last
    // frame leaves no music.
    if (head == 0 || seek >= total) {
        setStatus("This position has no playable audio.");
        return;
    }

    // The take replays its count-in and goes on at the chosen position. The copies are made
    // before the player stops, so a failure leaves the take playing.
    if (preparedBuffer_) {
        std::optional<AudioBuffer> countIn = sliceBuffer(*preparedBuffer_, 0, head);
        std::optional<AudioBuffer> rest = sliceBuffer(*preparedBuffer_, seek, total - seek);
        if (!countIn || !rest) {
            setStatus("Could not prepare the selected position.");
            return;
        }
        graph_.stopPlayer();
        // The order matters: the count-in is scheduled first and the rest follows it.
        graph_.scheduleBuffer(std::make_shared<const AudioBuffer>(std::move(*countIn)), {.interrupts = true});
        graph_.scheduleBuffer(std::make_shared<const AudioBuffer>(std::move(*rest)));
    } else {
        graph_.stopPlayer();
        graph_.scheduleFile(preparedFile_, 0, head);
        graph_.scheduleFile(preparedFile_, seek, total - seek);
    }

    const double speed = playbackSpeed_;
    const HostTime now = clock_.hostTime();
    // Each time builds on the one before, and an overflow anywhere leaves the later ones empty. At
    // half speed, a 2 s count-in puts beat zero 4 s after the start; a 10 s score entered at 3 s
    // then ends (10 - 3) / 0.5 = 14 s later.
    const std::optional<HostTime> startHost = addTicks(now, hostTicks(startLeadSeconds));
    const std::optional<HostTime> beatZeroHost =
        startHost ? addTicks(*startHost, hostTicks(plan.beatZeroOffsetSeconds / speed)) : std::nullopt;
    const std::optional<HostTime> scoreEndHost =
        beatZeroHost
            ? addTicks(*beatZeroHost,
                       hostTicks((plan.scoreEndOffsetSeconds - plan.beatZeroOffsetSeconds - u) / speed))
            : std::nullopt;
    const std::optional<HostTime> endHost =
        scoreEndHost
            ? addTicks(*scoreEndHost, hostTicks((plan.durationSeconds - plan.scoreEndOffsetSeconds) / speed))
            : std::nullopt;
    // Set up apart from the running transport, and moved in together with the new host times once
    // every step has worked.
    AppLedTransport transport(transport_->timeline());
    const double beatZeroSeconds = beatZeroHost ? hostSeconds(*beatZeroHost) : 0;
    // The transport is placed at the chosen beat for the moment of beat zero, not for now, so that
    // it arrives there when the count-in ends. The range of the speed is tested before it is set.
    if (!beatZeroHost || !scoreEndHost || !endHost ||
        !transport.seek(beat - displayStartBeat_, beatZeroSeconds) || !transport.play(beatZeroSeconds) ||
        !std::isfinite(speed) || speed < AppLedTransport::minimumSpeed ||
        speed > AppLedTransport::maximumSpeed || !transport.setSpeed(speed, beatZeroSeconds) ||
        !transport.beat(beatZeroSeconds)) {
        graph_.stopPlayer();
        setStatus("Could not align the selected position.");
        return;
    }

    transport_ = std::move(transport);
    beatZeroHostTime_ = beatZeroHost;
    scoreEndHostTime_ = scoreEndHost;
    endHostTime_ = endHost;
    // The playhead of the count-in leads up to the chosen position instead of to the start of the
    // passage.
    visualOriginSeconds_ = displayStartSeconds_ + u;
    pausedHostTime_.reset();
    isPaused_ = false;
    assessmentProfile_.reset();
    // Clears a result shown from before, which would not belong to this unscored take.
    publishAssessment(std::nullopt);
    capture_.reset();
    // The notes before the chosen beat were played before the jump, or jumped over.
    judgeLiveFeedbackFrom(beat - displayStartBeat_);
    // Set although nothing was paused: it selects the texts that say the take is not being scored.
    pausedAssessedPass_ = true;
    lastKeyBeat_.reset();
    lastKeyPitch_.reset();
    // Comes last, when times and transport are in place. The start time is known to exist here,
    // since beat zero was derived from it.
    graph_.playAt(*startHost);
    setStatus("Count-in to the selected position. Restart for a scored result.");
}

void MetronomeAudioCheck::tick() {
    Publication publication(*this);
    if (!isRunning_ || isPaused_ || !beatZeroHostTime_ || !endHostTime_)
        return;
    const HostTime now = clock_.hostTime();
    // Before the beat is looked at, so passes are scored even on a tick that a panel change takes
    // over.
    if (isLooping_)
        assessDueLoopPasses(now);
    if (!isLooping_ && now >= *endHostTime_) {
        finishOneShotTake();
        return;
    }
    if (now < *beatZeroHostTime_)
        return; // the count-in plays on
    const std::optional<double> beat = transportBeat();
    // When the panel check has acted, its own status must stand, so neither the line nor the usual
    // text is refreshed.
    if (beat && checkPanelChange(*beat, now))
        return;
    if (beat)
        refreshLiveFeedback(*beat);
    else if (const std::optional<double> tail = tailBeat(now))
        // The score has ended but a key held over its end is still heard: the line goes on.
        refreshLiveFeedback(*tail);
    keepStatus(isDemonstrating_      ? AudioTexts::followTheExample()
               : isLooping_          ? AudioTexts::selectionLooping()
               : pausedAssessedPass_ ? "Playing without scoring; restart to assess."
                                     : "Play A50 keys with the clicks.");
}

// Scores before the take is marked as ended. After a pause or a jump there is no profile, so
// nothing is published and the status tells what counted.
void MetronomeAudioCheck::finishOneShotTake() {
    graph_.stopPlayer();
    // The coordinator hears of the result once the tick has finished.
    if (assessmentTrack_ && assessmentProfile_)
        publishAssessment(evaluate(*assessmentTrack_, *assessmentProfile_, capture_.notes, playbackSpeed_));
    releasePreparedAudio();
    isRunning_ = false;
    // Tests whether the beat is set, not its value: the zero left by a pause also selects the
    // unscored text.
    setStatus(isDemonstrating_    ? "Example finished."
              : unscoredFromBeat_ ? unscoredTakeStatus()
                                  : "Timing check finished.");
}

// Evaluates the player notes from unscoredFromBeat_ on with the feedback profile. The outcome goes
// only into the text and is not published as an assessment. If it cannot be had, the plain
// sentence remains.
std::string MetronomeAudioCheck::unscoredTakeStatus() const {
    std::string status = "Timing check finished: a practice take, not scored after a pause or a jump.";
    if (!assessmentTrack_ || !feedbackProfile_ || !unscoredFromBeat_)
        return status;
    const std::optional<PerformanceAssessment> counted =
        evaluate(playerNotesFrom(*assessmentTrack_, *unscoredFromBeat_), *feedbackProfile_, capture_.notes,
                 playbackSpeed_);
    if (!counted)
        return status;
    return status + " " +
           notesMatchedText(matchedNotes(*counted), counted->noteAccuracy,
                            truncatedPercent(counted->noteAccuracy)) +
           ".";
}

// For texts that each tick repeats: an unchanged one does not set the status again.
void MetronomeAudioCheck::keepStatus(const std::string& status) {
    if (status_ != status)
        setStatus(status);
}

// The beat on the played track. While paused it is read at the moment of the pause, so it stands
// still. A one-shot take has none from its score end on; a loop has no such limit.
std::optional<double> MetronomeAudioCheck::transportBeat() const {
    if (!isRunning_ || !transport_ || !scoreEndHostTime_)
        return std::nullopt;
    const HostTime at = isPaused_ && pausedHostTime_ ? *pausedHostTime_ : clock_.hostTime();
    if (!isLooping_ && at >= *scoreEndHostTime_)
        return std::nullopt;
    return transport_->beat(hostSeconds(at));
}

// Covers what transportBeat leaves out: from the score end up to, but not including, the take's
// end. Past the end the tick finishes the take instead.
std::optional<double> MetronomeAudioCheck::tailBeat(HostTime now) const {
    if (!isRunning_ || isPaused_ || isLooping_ || !transport_ || !scoreEndHostTime_ || !endHostTime_ ||
        now < *scoreEndHostTime_ || now >= *endHostTime_)
        return std::nullopt;
    return transport_->beat(hostSeconds(now));
}

std::optional<double> MetronomeAudioCheck::currentBeat() const {
    const std::optional<double> beat = transportBeat();
    if (!beat)
        return std::nullopt;
    return displayStartBeat_ + *beat;
}

std::optional<double> MetronomeAudioCheck::currentScoreSeconds() const {
    if (!isRunning_ || !beatZeroHostTime_ || !transport_)
        return std::nullopt;
    const HostTime now = clock_.hostTime();
    // Before beat zero the playhead counts up to its origin at the playing speed: with an origin
    // of 12 s, half speed and 1 s to go it reads 11.5 s.
    if (now < *beatZeroHostTime_)
        return visualOriginSeconds_ - secondsBetween(now, *beatZeroHostTime_) * playbackSpeed_;
    const std::optional<double> beat = transportBeat();
    // Seconds are taken from the beat through the timeline, not from elapsed time, so the playhead
    // follows the transport through loops and pauses.
    const std::optional<double> seconds = beat ? transport_->timeline().seconds(*beat) : std::nullopt;
    if (!seconds)
        return std::nullopt;
    return displayStartSeconds_ + *seconds;
}

// Real seconds, not scaled by the speed, and negative during the count-in. A host time of zero
// counts as no time at all.
std::optional<double> MetronomeAudioCheck::secondsSinceBeatZero(HostTime hostTime) const {
    if (!isRunning_ || !beatZeroHostTime_ || hostTime == 0)
        return std::nullopt;
    const double seconds = secondsBetween(*beatZeroHostTime_, hostTime);
    if (!std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

std::optional<std::string> MetronomeAudioCheck::currentAudioRouteID() {
    return outputRoute_->currentID();
}

} // namespace tonemoor
