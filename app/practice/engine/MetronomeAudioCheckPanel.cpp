// Panel actions on the A50 that a track asks for during playback, and their confirmation.

#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/engine/MetronomeAudioCheckInternals.h"
#include "core/engine/time/MeterTimeline.h"

#include <algorithm>
#include <cmath>

namespace tonemoor {

namespace {

// The bar of `beat` on the track's meter; bar 1 when the meter cannot say.
std::int64_t barNumber(const std::optional<MeterTimeline>& meter, double beat) {
    const std::optional<MeterPosition> position = meter ? meter->position(beat) : std::nullopt;
    return position ? position->barNumber : 1;
}

} // namespace

// Returns true when a panel action has taken over this tick, so that the caller leaves feedback
// and status alone. In perform mode the music goes on until the action's beat and then stops;
// otherwise the take pauses as soon as the action is due. It runs on every tick, so repeating it
// during the same rest must change nothing.
bool MetronomeAudioCheck::checkPanelChange(double beat, HostTime hostTime) {
    if (!assessmentTrack_)
        return false;
    const auto& actions = assessmentTrack_->panelActions;
    // An action is due from its beat less its lead: beat 16 with lead 4 is due from 12, and beat 2
    // with lead 4 from 0. One without a beat is never due here. If several are due, the first in
    // the track's list is taken.
    const auto due = std::find_if(actions.begin(), actions.end(), [&](const A50PanelAction& action) {
        return action.beat && !confirmedPanelActionIDs_.contains(action.id) &&
               beat >= std::max(*action.beat - action.leadBeats, 0.0);
    });
    if (due == actions.end())
        return false;
    // A copy, so it does not depend on the track staying in place while playback is stopped.
    const A50PanelAction action = *due;
    if (pendingPanelAction_ != action) {
        pendingPanelAction_ = action;
        changePending_ = true;
    }

    if (assessmentProfile_ && assessmentProfile_->mode == AssessmentMode::perform) {
        // An independent result allows no pause: the change must happen in the rest.
        if (beat < *action.beat) {
            keepStatus("A50 panel change during this rest. Confirm before the next notes.");
            return true;
        }
        stopPlayback(hostTime, false);
        // Set again after the stop, so the missed action remains the pending one.
        pendingPanelAction_ = action;
        setStatus("Panel change missed. Restart for an independent result.");
        return true;
    }
    // Also ends the scoring. resume() refuses while an action is pending, so the way on is through
    // confirmPanelAction.
    pauseTake();
    pendingPanelAction_ = action;
    setStatus("Check the A50, then confirm for an assisted count-in from this rest.");
    return true;
}

std::optional<std::string> MetronomeAudioCheck::pendingPanelActionID() const {
    return pendingPanelAction_ ? std::optional(pendingPanelAction_->id) : std::nullopt;
}

// Handles three cases: setup before a start inside the piece, a setting without a beat, and a
// change during playback. The ID must match the pending action, so a repeated or outdated
// confirmation does nothing.
void MetronomeAudioCheck::confirmPanelAction(const A50PanelAction& action) {
    Publication publication(*this);
    if (!pendingPanelAction_ || pendingPanelAction_->id != action.id)
        return;

    // Setup before a mid-piece start.
    if (pendingPanelSetupBeat_) {
        confirmedPanelActionIDs_.insert(action.id);
        std::erase_if(pendingPanelSetupActions_,
                      [&](const A50PanelAction& waiting) { return waiting.id == action.id; });
        changePending_ = true;
        // The settings are confirmed one by one in list order; the start waits until none is left.
        if (!pendingPanelSetupActions_.empty()) {
            pendingPanelAction_ = pendingPanelSetupActions_.front();
            setStatus("Check the next A50 setting before starting here.");
            return;
        }
        if (!startConfiguration_)
            return;
        const double startBeat = *pendingPanelSetupBeat_;
        pendingPanelAction_.reset();
        pendingPanelSetupBeat_.reset();
        panelReadyForStart_ = true;
        // The attempt keeps its identity across its setup.
        const Uuid attempt = currentAttemptID_;
        // A copy, so the arguments of start() do not refer into the member while the start is
        // running.
        const StartConfiguration configuration = *startConfiguration_;
        start(configuration.track, configuration.profile, configuration.includeBacking,
              configuration.previewPlayerNotes, configuration.loop, configuration.mediaAssets,
              configuration.speed, startBeat);
        currentAttemptID_ = attempt;
        // The loop run takes the same identity, as the IDs of loop passes are built from it.
        loopRunID_ = attempt;
        return;
    }

    // During playback.
    if (action.beat && !isRunning_)
        return;
    confirmedPanelActionIDs_.insert(action.id);
    pendingPanelAction_.reset();
    changePending_ = true;
    if (!action.beat) {
        panelReadyForStart_ = true;
        setStatus("Panel action confirmed. Start when ready.");
        return;
    }
    // Not paused means the player confirmed within the rest, so the take simply goes on with its
    // scoring intact.
    if (!isPaused_ || !startConfiguration_) {
        setStatus("Panel change confirmed. Keep playing.");
        return;
    }

    // The assisted continuation from the panel change. The confirmed action comes from the
    // played track, which counts from the take's start; the continuation starts on the full
    // track, so its beat is brought there.
    const double startBeat = displayStartBeat_ + *action.beat;
    panelReadyForStart_ = true;
    panelContinuationStartBeat_ = startBeat;
    // A continuation of a continuation still points to the first attempt, not to the one in
    // between.
    const auto continued = continuationScopes_.find(currentAttemptID_);
    const Uuid original =
        continued != continuationScopes_.end() ? continued->second.originalAttemptID : currentAttemptID_;
    const StartConfiguration configuration = *startConfiguration_;
    const std::optional<MeterTimeline> meter = MeterTimeline::make(configuration.track);
    double lastNoteEnd = startBeat;
    bool anyNote = false;
    for (const TrackNote& note : configuration.track.notes) {
        const double end = note.startBeat + note.durationBeats;
        lastNoteEnd = anyNote ? std::max(lastNoteEnd, end) : end;
        anyNote = true;
    }
    const std::int64_t startBar = barNumber(meter, startBeat);
    // The small step back keeps a note that ends on a bar line in its own bar: with four-beat
    // bars, an end at 16 becomes 15.9999, which is bar 4 and not 5. The end is never placed before
    // the start.
    const std::int64_t endBar = barNumber(meter, std::max(lastNoteEnd - 0.0001, startBeat));

    start(configuration.track, configuration.profile, configuration.includeBacking,
          configuration.previewPlayerNotes, configuration.loop, configuration.mediaAssets,
          configuration.speed, startBeat);
    // Entered after the start, under the attempt that is current then.
    continuationScopes_[currentAttemptID_] = {original, startBeat, startBar, endBar};
    panelContinuationStartBeat_ = startBeat;
    changePending_ = true;
    // If no take came of the start, the status already there is kept.
    if (isRunning_ || isPreparing_)
        setStatus("Count-in from the panel change. This is assisted passage practice.");
}

} // namespace tonemoor
