// The engine's capture of the learner's keys, and the scoring of takes and loop passes.

#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/engine/MetronomeAudioCheckInternals.h"
#include "app/practice/engine/SavedTimingCalibration.h"
#include "core/engine/assessment/PerformanceEvaluator.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tonemoor {

using namespace enginetime;

namespace {

// Turns hardware key events into notes placed at a beat, and scores them. A key goes first to any
// stopped loops still waiting for late events, then to the running take: into capture_ for a
// one-shot take, or into loopCapture_ under its pass number for a loop. Passes that have come due
// are evaluated, appended to a copy of loopPasses_ and published, trimmed to the newest. Stopping
// a loop copies its state into a drain, which is scored after a short wait even if another take
// has begun. Changes are noted during an operation and signalled when its outermost Publication
// ends.
bool isHardwareLiveKey(const MIDIInputEvent& event) {
    return event.origin == MIDIInputOrigin::hardware && event.stream == MIDIStream::liveKeys &&
           event.hostTime != 0;
}

// The same attempt and index give the same ID during the loop and in its drain, which lets
// appendLoopPasses recognise a pass that already has a result.
std::string loopPassID(const Uuid& attemptID, std::int64_t index) {
    return attemptID.text() + "-" + std::to_string(index);
}

// Where a looped key event belongs. A press within the onset tolerance before a pass boundary
// is an early press on the next pass's first beat, as a count-in press is on beat zero; judged
// only in the second half of a pass, so a beat that the transport has not folded yet at the
// very start of a pass is never moved twice.
struct LoopPlace {
    // Counted from zero; the number put into a published result is one higher.
    std::int64_t pass = 0;
    // Negative for an early press: its distance before the boundary.
    double beat = 0;
};

LoopPlace placeInLoop(double passPosition, double beat, double loopEnd, double tolerance) {
    const double whole = std::floor(passPosition);
    // A position below zero counts as the first pass, so no negative index reaches the capture.
    const auto pass = std::max<std::int64_t>(0, static_cast<std::int64_t>(whole));
    // At position 3.001 the beat may still read 7.99. The near-end test alone would send that key
    // to pass 4; its small fraction keeps it in pass 3.
    if (passPosition - whole >= 0.5 && loopEnd - beat <= tolerance)
        return {pass + 1, beat - loopEnd};
    return {pass, beat};
}

} // namespace

// Works on a copy, so the caller's track stays whole. Notes that are not the player's remain
// whatever their beat, and a player note starting exactly on `beat` is kept.
TrackDefinition playerNotesFrom(const TrackDefinition& track, double beat) {
    TrackDefinition from = track;
    std::erase_if(from.notes,
                  [beat](const TrackNote& note) { return note.isPlayer() && note.startBeat < beat; });
    return from;
}

namespace {

// Results are appended at the back, so the front holds the ones added first: with a limit of 3 and
// five results, the first two go. The size test comes first because the unsigned subtraction would
// wrap for a shorter list.
void keepNewestLoopPasses(std::vector<MetronomeAudioCheck::LoopPassResult>& passes) {
    if (passes.size() > MetronomeAudioCheck::maximumLoopPasses)
        passes.erase(passes.begin(),
                     passes.begin() +
                         static_cast<std::ptrdiff_t>(passes.size() - MetronomeAudioCheck::maximumLoopPasses));
}

} // namespace

// Gives the saved calibration when it carries the same route ID as the take. Without preferences,
// a saved calibration or a known take route there is none, and the callers judge the keys without
// one.
std::optional<TimingCalibration> MetronomeAudioCheck::matchingTimingCalibration() const {
    if (!preferences_)
        return std::nullopt;
    // The calibration is read afresh, so a new measurement counts at once; the route is the
    // one the take plays through.
    std::optional<TimingCalibration> calibration = SavedTimingCalibration::load(*preferences_);
    if (!calibration || !takeRouteID_ || *takeRouteID_ != calibration->audioRouteID())
        return std::nullopt;
    return calibration;
}

// Finished takes, loop passes, drains and the closing text of unscored takes go through here, so
// they share one calibration rule. Track, profile and speed are passed in because a drain's may
// differ from the current take's; calibration and route are read at the moment of the call.
std::optional<PerformanceAssessment> MetronomeAudioCheck::evaluate(const TrackDefinition& track,
                                                                   const AssessmentProfileDefinition& profile,
                                                                   std::span<const PlayedNote> played,
                                                                   double speed) const {
    return PerformanceEvaluator::evaluate(track, profile, played, matchingTimingCalibration(), takeRouteID_,
                                          speed);
}

// An equal snapshot is dropped, so frequent ticks do not signal a change when the line says the
// same. Otherwise the change is only marked; the signal goes out when the caller's Publication
// ends.
void MetronomeAudioCheck::publishLiveFeedback(std::optional<LiveFeedbackSnapshot> snapshot) {
    if (snapshot == liveFeedback_)
        return;
    liveFeedback_ = std::move(snapshot);
    changePending_ = true;
}

void MetronomeAudioCheck::refreshLiveFeedback(double beat) {
    // The live line has a profile of its own because a pause or a jump clears assessmentProfile_
    // to end the scoring, while the line goes on.
    if (!assessmentTrack_ || !feedbackProfile_ || !feedbackTrack_)
        return;
    // A loop judges the keys of the pass that is playing, kept by pass; once its scoring has
    // ended (a pause) it keeps none, so it says nothing rather than call every note passed.
    std::span<const PlayedNote> played = capture_.notes;
    if (isLooping_) {
        const std::optional<std::int64_t> pass = loopPassIndex(clock_.hostTime());
        if (!assessmentProfile_ || !pass) {
            publishLiveFeedback(std::nullopt);
            return;
        }
        // A pass without an entry has had no key yet. It is judged with an empty span, not
        // skipped, so that notes it lets pass can still be told.
        const auto kept = loopCapture_.captures.find(*pass);
        played = kept != loopCapture_.captures.end() ? std::span<const PlayedNote>(kept->second.notes)
                                                     : std::span<const PlayedNote>();
    }
    std::optional<LiveFeedbackSnapshot> snapshot =
        LiveFeedback::snapshot(*feedbackTrack_, *feedbackProfile_, played, matchingTimingCalibration(),
                               takeRouteID_, beat, playbackSpeed_);
    if (isLooping_ && snapshot && snapshot->kind == LiveSentence::waiting)
        tellOfTheEndedPass(*snapshot, beat);
    publishLiveFeedback(std::move(snapshot));
}

// Called for a snapshot that is still waiting. It replaces the words and leaves the snapshot as it
// was when nothing certain is known of the pass before.
void MetronomeAudioCheck::tellOfTheEndedPass(LiveFeedbackSnapshot& snapshot, double beat) const {
    // Until the new pass has something to tell, the line goes on telling of the pass that
    // just ended, judged past its end: a note it let pass at the wrap is still news.
    const std::optional<std::int64_t> pass = loopPassIndex(clock_.hostTime());
    // The first pass has none before it, and the loop's length is needed below.
    if (!pass || *pass < 1 || !transport_ || !transport_->loop())
        return;
    std::span<const PlayedNote> ended;
    // The keys are looked for among the passes still being captured, then in endedPass_, where
    // assessDueLoopPasses keeps the last pass it took out. If neither has them and the pass is
    // already finalized, its keys are unknown, so nothing is said.
    if (const auto kept = loopCapture_.captures.find(*pass - 1); kept != loopCapture_.captures.end())
        ended = kept->second.notes;
    else if (endedPass_.index == *pass - 1)
        ended = endedPass_.notes;
    else if (loopCapture_.nextToFinalize < *pass)
        ended = {}; // the pass is still kept, and had no keys
    else
        return;
    const TransportLoop& loop = *transport_->loop();
    // The new pass's beat is moved on by one loop length, to where it would lie had the ended pass
    // run on. In a loop from 4 to 12, beat 4.5 becomes 12.5, half a beat past the end.
    const std::optional<LiveFeedbackSnapshot> before =
        LiveFeedback::snapshot(*feedbackTrack_, *feedbackProfile_, ended, matchingTimingCalibration(),
                               takeRouteID_, beat + (loop.endBeat - loop.startBeat), playbackSpeed_);
    if (!before || before->kind == LiveSentence::waiting)
        return;
    // Only the words and their kind are taken over; the rest of the snapshot stays that of the new
    // pass.
    snapshot.sentence = before->sentence;
    snapshot.kind = before->kind;
}

// `beat` counts on the played track, not on the displayed score. The beat and the prepared track
// are set together so that the live line and the closing text of an unscored take judge the same
// notes.
void MetronomeAudioCheck::judgeLiveFeedbackFrom(double beat) {
    if (!assessmentTrack_)
        return;
    unscoredFromBeat_ = beat;
    feedbackTrack_ = LiveFeedback::prepare(playerNotesFrom(*assessmentTrack_, beat));
}

void MetronomeAudioCheck::receive(const MIDIInputEvent& event) {
    Publication publication(*this);
    // Comes before the tests on the running take: a key struck before a loop stopped can arrive
    // when nothing is running or when another take has begun.
    recordIntoStoppedLoopDrains(event);

    if (!isRunning_ || isPaused_ || isDemonstrating_ || !isHardwareLiveKey(event) || !beatZeroHostTime_ ||
        !scoreEndHostTime_ || !endHostTime_)
        return;
    // The key is placed by its own time stamp, not by the clock, so a delay in delivery does not
    // make it late.
    const HostTime at = event.hostTime;
    const bool noteOff = event.message.kind == MIDIMessageKind::noteOff;
    // A one-shot take still hears the release of a note held over the score end.
    if (!isLooping_ && (at >= *endHostTime_ || (!noteOff && at >= *scoreEndHostTime_)))
        return;
    if (!transport_)
        return;

    double beat = 0;
    if (at < *beatZeroHostTime_) {
        // A press just before beat zero counts as early, within the profile's tolerance.
        if (!assessmentProfile_ || !assessmentTrack_ || assessmentTrack_->tempoMap.empty())
            return;
        // Seconds before beat zero become beats at the opening tempo and the playing speed. At 120
        // bpm and half speed, a key 0.1 s early is 2 * 0.1 * 0.5 = 0.1 beats early and is placed
        // at beat -0.1.
        const double early = assessmentTrack_->tempoMap.front().bpm / 60 *
                             secondsBetween(at, *beatZeroHostTime_) * playbackSpeed_;
        // Written as a negated comparison so that a value that is not a number is refused too.
        if (!(early <= assessmentProfile_->onsetToleranceBeats))
            return;
        beat = -early;
    } else {
        const std::optional<double> transportBeat = transport_->beat(hostSeconds(at));
        if (!transportBeat)
            return;
        beat = *transportBeat;
    }

    if (isLooping_) {
        const std::optional<std::int64_t> pass = loopPassIndex(at);
        const std::optional<double> length = passSeconds();
        if (!assessmentProfile_ || !pass || !length || !transport_->loop())
            return;
        const double loopEnd = transport_->loop()->endBeat;
        // A count-in key keeps this place: loopPassIndex gives pass 0 before beat zero, and the
        // beat is already negative. Only later keys can be early for a following pass.
        LoopPlace place{*pass, beat};
        if (at >= *beatZeroHostTime_)
            place = placeInLoop(secondsBetween(*beatZeroHostTime_, at) * playbackSpeed_ / *length, beat, loopEnd,
                                assessmentProfile_->onsetToleranceBeats);
        loopCapture_.record(event, place.pass, place.beat, loopEnd);
        // After the recording, so that a key arriving late is in its pass before that pass can
        // come due. The clock is used here, not the key's time, because the wait for late keys is
        // measured up to now.
        assessDueLoopPasses(clock_.hostTime());
    } else {
        // Unscored after a pause or a jump, the keys are still heard for the live line.
        if (feedbackProfile_)
            capture_.record(event, beat);
        refreshLiveFeedback(beat);
    }

    if (event.message.kind == MIDIMessageKind::noteOn && event.message.data1) {
        // Keeps the beat as the transport gave it. A loop key moved to the next pass for scoring
        // at -0.1 is still remembered at 7.9.
        lastKeyBeat_ = beat;
        lastKeyPitch_ = *event.message.data1;
        changePending_ = true;
    }
}

// The length in plan seconds, that is at speed 1: beat zero at 2 s and a score end at 10 s give 8.
// Callers apply the speed themselves. A result is above zero and finite, so it can be divided by.
std::optional<double> MetronomeAudioCheck::passSeconds() const {
    if (!playbackPlan_)
        return std::nullopt;
    const double seconds = playbackPlan_->scoreEndOffsetSeconds - playbackPlan_->beatZeroOffsetSeconds;
    if (!(seconds > 0) || !std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

// Counts passes from zero. With an 8 s pass at half speed, a time 40 s after beat zero gives 40 *
// 0.5 / 8 = 2.5, so pass 2. The count-in belongs to pass 0.
std::optional<std::int64_t> MetronomeAudioCheck::loopPassIndex(HostTime hostTime) const {
    const std::optional<double> pass = passSeconds();
    if (!beatZeroHostTime_ || !pass)
        return std::nullopt;
    if (hostTime < *beatZeroHostTime_)
        return 0;
    const double index = std::floor(secondsBetween(*beatZeroHostTime_, hostTime) * playbackSpeed_ / *pass);
    // The limit lies just below the largest 64-bit integer; converting a larger double would be
    // undefined.
    if (!std::isfinite(index) || index >= 9.2e18)
        return std::nullopt;
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(index));
}

// Returns whether anything was added, so that callers can avoid publishing an unchanged list. A
// pass the evaluator gives no result for is left out and the next one is tried.
bool MetronomeAudioCheck::appendLoopPasses(const std::vector<LoopCapturedPass>& passes, const Uuid& attemptID,
                                           const TrackDefinition& track,
                                           const AssessmentProfileDefinition& profile, double speed,
                                           bool skipKnown, std::vector<LoopPassResult>& into) const {
    bool appended = false;
    for (const LoopCapturedPass& pass : passes) {
        std::string id = loopPassID(attemptID, pass.index);
        if (skipKnown && std::any_of(into.begin(), into.end(),
                                     [&](const LoopPassResult& known) { return known.id == id; }))
            continue;
        std::optional<PerformanceAssessment> assessment = evaluate(track, profile, pass.notes, speed);
        if (!assessment)
            continue;
        // The ID keeps the zero-based index while the number beside it counts from one: index 2 is
        // published as pass 3.
        into.push_back({std::move(id), attemptID, pass.index + 1, std::move(*assessment)});
        appended = true;
    }
    return appended;
}

void MetronomeAudioCheck::assessDueLoopPasses(HostTime hostTime) {
    const std::optional<double> pass = passSeconds();
    if (!isLooping_ || !beatZeroHostTime_ || *beatZeroHostTime_ > hostTime || !pass || !assessmentTrack_ ||
        !assessmentProfile_)
        return;
    // Elapsed time and pass length are both in real seconds here, hence the division by the speed:
    // an 8 s pass at half speed lasts 16 s. loopDrainSeconds allows late keys to arrive before a
    // pass is closed.
    const std::vector<LoopCapturedPass> due = loopCapture_.finalizePasses(
        secondsBetween(*beatZeroHostTime_, hostTime), *pass / playbackSpeed_, loopDrainSeconds);
    if (due.empty())
        return;
    // Kept before scoring, so the live line can still tell of this pass even if the evaluator
    // gives no result for it.
    endedPass_ = due.back();
    std::vector<LoopPassResult> passes = loopPasses_;
    if (!appendLoopPasses(due, loopRunID_, *assessmentTrack_, *assessmentProfile_, playbackSpeed_, false,
                          passes))
        return;
    keepNewestLoopPasses(passes);
    publishLoopPasses(std::move(passes));
}

// Must run while the profile is set and the transport still plays, since both are copied here;
// pauseTake therefore calls it before changing either. The copies let the drain finish under its
// own track, speed and timing whatever the engine plays next.
void MetronomeAudioCheck::beginStoppedLoopDrain(HostTime hostTime) {
    // Passes already due are scored first, so the capture copied below is left with what is still
    // open.
    assessDueLoopPasses(hostTime);
    const std::optional<double> pass = passSeconds();
    if (!beatZeroHostTime_ || !pass || !assessmentTrack_ || !assessmentProfile_ || !transport_)
        return;
    const Uuid id = Uuid::generate();
    stoppedLoopDrains_.push_back({id, loopRunID_, hostTime, *beatZeroHostTime_, *pass, playbackSpeed_,
                                  *transport_, *assessmentTrack_, *assessmentProfile_, loopCapture_});
    const QPointer<MetronomeAudioCheck> engine(this);
    // The callback holds a guarded pointer because the engine may be gone by then, and an ID
    // instead of a reference because the list of drains can change during the wait.
    clock_.callAfter(std::chrono::nanoseconds(std::llround(loopDrainSeconds * 1e9)), [engine, id] {
        if (engine)
            engine->finishStoppedLoopDrain(id);
    });
}

void MetronomeAudioCheck::recordIntoStoppedLoopDrains(const MIDIInputEvent& event) {
    if (!isHardwareLiveKey(event))
        return;
    const HostTime at = event.hostTime;
    for (StoppedLoopDrain& drain : stoppedLoopDrains_) {
        // A key struck after the stop belongs to no pass of this loop, even if it arrives during
        // the wait.
        if (at < drain.beatZeroHostTime || at > drain.stopHostTime)
            continue;
        // The same measure as for the running loop, but from the drain's own values: 20 s at half
        // speed in an 8 s cycle is position 1.25, a quarter into the second pass.
        const double position = secondsBetween(drain.beatZeroHostTime, at) * drain.speed / drain.cycleSeconds;
        // Asked of the copied transport, which was still playing when copied; the engine's own may
        // since be paused or replaced.
        const std::optional<double> beat = drain.transport.beat(hostSeconds(at));
        if (!std::isfinite(position) || position >= 9.2e18 || !beat || !drain.transport.loop())
            continue;
        const double loopEnd = drain.transport.loop()->endBeat;
        const LoopPlace place = placeInLoop(position, *beat, loopEnd, drain.profile.onsetToleranceBeats);
        drain.capture.record(event, place.pass, place.beat, loopEnd);
    }
}

void MetronomeAudioCheck::finishStoppedLoopDrain(const Uuid& drainID) {
    // This runs from a timer, so it needs its own guard to send out what it publishes.
    Publication publication(*this);
    const auto found = std::find_if(stoppedLoopDrains_.begin(), stoppedLoopDrains_.end(),
                                    [&](const StoppedLoopDrain& drain) { return drain.id == drainID; });
    if (found == stoppedLoopDrains_.end())
        return;
    // Taken out of the list before it is scored, so no later key can be recorded into it.
    StoppedLoopDrain drain = std::move(*found);
    stoppedLoopDrains_.erase(found);

    std::vector<LoopPassResult> passes = loopPasses_;
    bool appended = false;
    if (drain.stopHostTime >= drain.beatZeroHostTime) {
        // Only passes that ended by the stop: one cut short is never scored.
        const std::vector<LoopCapturedPass> ended = drain.capture.finalizePasses(
            secondsBetween(drain.beatZeroHostTime, drain.stopHostTime), drain.cycleSeconds / drain.speed, 0);
        // The wait is over, so the passes were closed without a further one. Known IDs are
        // skipped, so a pass scored while the loop ran does not appear twice.
        appended =
            appendLoopPasses(ended, drain.attemptID, drain.track, drain.profile, drain.speed, true, passes);
    }
    // A list over the limit is published even when nothing was added, because trimming it changes
    // it.
    if (!appended && passes.size() <= maximumLoopPasses)
        return;
    keepNewestLoopPasses(passes);
    publishLoopPasses(std::move(passes));
}

} // namespace tonemoor
