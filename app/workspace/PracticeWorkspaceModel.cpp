/*
 * Turns the caller's inputs and the state of the audio check into the texts, slider values and
 * stage options that a practice screen shows. Most values are worked out anew on each call; the
 * meter and the content's end are computed once from the track. A seek has two stages: dragSeek
 * only holds the beat, and commitSeek then moves the audio and the selected start. New inputs, a
 * change in the audio check and both stages of a seek call markChanged, after which the getters
 * may give other values.
 */
#include "app/workspace/PracticeWorkspaceModel.h"

#include "app/workspace/EnginePanelConfirmer.h"
#include "app/workspace/TrackTimingLaneModel.h"
#include "core/engine/assessment/MatchedNotes.h"
#include "core/base/NumberText.h"

#include <algorithm>
#include <cmath>

namespace tonemoor {

PracticeWorkspaceModel::PracticeWorkspaceModel(PracticeWorkspaceInputs inputs, MetronomeAudioCheck& audio,
                                               MIDIService& midi, QObject* parent)
    : ViewModel(parent), inputs_(std::move(inputs)), audio_(&audio), midi_(&midi) {
    // The track is read from the member because the parameter has already been moved from.
    meter_ = MeterTimeline::make(inputs_.track.meterMap);
    contentEndBeat_ = tonemoor::contentEndBeat(inputs_.track, false);
    connect(&audio, &MetronomeAudioCheck::changed, this, &PracticeWorkspaceModel::markChanged);
}

// Replaces everything except the track, since meter_ and contentEndBeat_ were computed from the
// one given at construction; a track in the new inputs is dropped. It has to be moved across
// before inputs_ is overwritten, or it would be lost.
void PracticeWorkspaceModel::setInputs(PracticeWorkspaceInputs inputs) {
    inputs.track = std::move(inputs_.track);
    inputs_ = std::move(inputs);
    markChanged();
}

QString PracticeWorkspaceModel::statusLine() const {
    using namespace PracticeWorkspaceTexts;
    // While the exercise waits for keys, its prompt takes the place of the audio check's status.
    if (inputs_.waitsForKeys)
        return inputs_.waitCompleted ? allFound : yourTurn;
    return audio_ ? QString::fromStdString(audio_->status()) : QString();
}

// The audio check may hold results of a different track, which must not be shown here. Callers
// test audio_ first, as this method does not.
bool PracticeWorkspaceModel::takeIsOfThisTrack() const {
    return audio_->resultsAreOf(inputs_.track, trackFingerprint_);
}

std::optional<PracticeWorkspaceResult> PracticeWorkspaceModel::result() const {
    using namespace PracticeWorkspaceTexts;
    if (!audio_ || !audio_->assessment() || !takeIsOfThisTrack())
        return std::nullopt;
    const PerformanceAssessment& assessment = *audio_->assessment();
    PracticeWorkspaceResult result;
    result.title = assessment.passed ? phraseFinished : tryAgain;
    result.summary = QString::fromStdString(assessment.feedback);
    result.passed = assessment.passed;
    result.details = QString::fromStdString(notesMatchedText(matchedNotes(assessment), assessment.noteAccuracy,
                                                             truncatedPercent(assessment.noteAccuracy))) +
                     notesMatchedEnd;
    return result;
}

std::optional<QString> PracticeWorkspaceModel::latestLoopPass() const {
    if (!audio_ || audio_->loopPasses().empty() || !takeIsOfThisTrack())
        return std::nullopt;
    const auto& passes = audio_->loopPasses();
    // Searches from the end of the list, so the last entry of the current attempt is found and
    // passes of other attempts are skipped.
    const auto found =
        std::find_if(passes.rbegin(), passes.rend(), [&](const MetronomeAudioCheck::LoopPassResult& pass) {
            return pass.attemptID == audio_->currentAttemptID();
        });
    if (found == passes.rend())
        return std::nullopt;
    return PracticeWorkspaceTexts::pass + QString::number(found->passNumber) + QStringLiteral(": ") +
           QString::fromStdString(found->assessment.feedback);
}

std::optional<PracticeWorkspacePanelAction> PracticeWorkspaceModel::pendingPanelAction() const {
    if (!audio_ || !audio_->pendingPanelAction())
        return std::nullopt;
    const A50PanelAction& action = *audio_->pendingPanelAction();
    return PracticeWorkspacePanelAction{QStringLiteral("A50: ") + QString::fromStdString(action.controlID) +
                                            QStringLiteral(" \u2192 ") +
                                            QString::fromStdString(action.targetValue),
                                        action};
}

void PracticeWorkspaceModel::confirmPanelAction() {
    if (!audio_ || !midi_)
        return;
    // The action is copied first, so the one handed on does not depend on what happens to the
    // pending action in audio_ meanwhile.
    if (const std::optional<A50PanelAction> action = audio_->pendingPanelAction())
        EnginePanelConfirmer::confirm(*midi_, *audio_, *action);
}

// The first source that has a beat wins: the drag in progress, then the audio check's current
// beat, then the selected start, and otherwise 0. A held drag therefore keeps the slider under the
// learner's hand while the audio moves on.
double PracticeWorkspaceModel::seekBeat() const {
    if (pendingSeekBeat_)
        return *pendingSeekBeat_;
    if (audio_)
        if (const std::optional<double> beat = audio_->currentBeat())
            return *beat;
    if (inputs_.selectedStartBeat)
        if (const std::optional<double> start = inputs_.selectedStartBeat())
            return *start;
    return 0;
}

std::int64_t PracticeWorkspaceModel::displayedBar() const {
    if (meter_)
        if (const std::optional<MeterPosition> position = meter_->position(seekBeat()))
            return position->barNumber;
    return 1;
}

QString PracticeWorkspaceModel::barText() const {
    // Both numbers count from 1, hence the minus 1: the third bar of an excerpt that starts at bar
    // 9 of its source reads as bar 11.
    return PracticeWorkspaceTexts::bar + QString::number(displayedBar() + inputs_.sourceStartBar - 1);
}

double PracticeWorkspaceModel::sliderValue() const {
    const double beat = seekBeat();
    return std::isfinite(beat) ? std::clamp(beat, 0.0, contentEndBeat_) : 0.0;
}

bool PracticeWorkspaceModel::sliderEnabled() const {
    // Seeking is off while the audio is being prepared, in a loop and while the exercise waits for
    // keys.
    return !(audio_ && audio_->isPreparing()) && !inputs_.loops && !inputs_.waitsForKeys;
}

std::int64_t PracticeWorkspaceModel::barAt(double beat) const {
    if (!meter_ || !std::isfinite(beat))
        return 1;
    // The content's very end is the end of its last bar, not the start of the next.
    const std::optional<MeterPosition> position =
        meter_->position(std::clamp(beat, 0.0, contentEndBeat_ - 0.001));
    return position ? position->barNumber : 1;
}

std::int64_t PracticeWorkspaceModel::lastBar() const {
    // With four bars of four beats the content ends at beat 16, which barAt holds at 15.999,
    // giving bar 4.
    return barAt(contentEndBeat_);
}

double PracticeWorkspaceModel::barStartBeat(std::int64_t bar) const {
    if (!meter_)
        return 0;
    // Bars outside the content are held at the first or last one, then counted from 0 as the
    // segments count them.
    const std::int64_t index = std::clamp<std::int64_t>(bar, 1, lastBar()) - 1;
    const auto& segments = meter_->segments();
    // The last meter that starts at or before the bar.
    const auto segment =
        std::find_if(segments.rbegin(), segments.rend(),
                     [index](const MeterTimeline::Segment& s) { return s.startBarIndex <= index; });
    if (segment == segments.rend())
        return 0;
    // Whole bars are counted from the segment's own start. If a meter of 3 beats starts at bar
    // index 4 on beat 16, bar 6 has index 5 and starts at 16 + 1 * 3 = 19.
    return segment->startBeat + static_cast<double>(index - segment->startBarIndex) * segment->beatsPerBar;
}

void PracticeWorkspaceModel::dragSeek(double beat) {
    if (!std::isfinite(beat))
        return;
    pendingSeekBeat_ = beat;
    markChanged();
}

// Does nothing without a held beat, so a second call in a row has no effect.
void PracticeWorkspaceModel::commitSeek() {
    if (!pendingSeekBeat_)
        return;
    double target = *pendingSeekBeat_;
    // With four beats to the bar, a drag to 9.5 becomes 8. If the meter gives no position, the
    // beat is used as it was dragged.
    if (meter_)
        if (const std::optional<MeterPosition> position =
                meter_->position(std::min(std::max(target, 0.0), contentEndBeat_ - 0.001)))
            target = position->barStartBeat; // the seek snaps to the start of the bar
    // Only running audio is started again at the new place; when stopped, just the selected start
    // changes.
    if (audio_ && audio_->isRunning())
        audio_->startAtPosition(target);
    if (inputs_.setSelectedStartBeat)
        inputs_.setSelectedStartBeat(target);
    // Cleared last, so that seekBeat still gives the dragged beat if it is read during the calls
    // above.
    pendingSeekBeat_.reset();
    markChanged();
}

FallingPracticeOptions PracticeWorkspaceModel::stageOptions(double stageHeight, bool compact) const {
    FallingPracticeOptions options;
    options.loops = inputs_.loops;
    options.stageHeight = stageHeight;
    options.showTargets = inputs_.showTargets;
    // Set whatever the frame's size; the compact argument decides only the keyboard height and the
    // chrome.
    options.compactPresentation = true;
    options.compactKeyboardHeight = compact ? 68 : 90;
    options.minimalChrome = compact;
    options.waitsForKeys = inputs_.waitsForKeys;
    options.expectedPitches = inputs_.expectedPitches;
    options.suppressNoteNames = inputs_.suppressNoteNames;
    options.firstBar = inputs_.sourceStartBar;
    // A preview beat from the caller comes first, even while audio runs. If none of the cases
    // applies, as in a running take, previewBeat keeps its default.
    if (inputs_.previewBeat)
        options.previewBeat = inputs_.previewBeat;
    else if (inputs_.waitsForKeys && inputs_.waitCompleted)
        // Every key found: the stage rests a beat past the last note's end, with nothing left to
        // reach (a note ending on the beat shown still touches the hit line).
        options.previewBeat = contentEndBeat_ + 1;
    else if (!(audio_ && audio_->isRunning()) && inputs_.selectedStartBeat)
        options.previewBeat = inputs_.selectedStartBeat(); // a stopped workspace shows its start
    return options;
}

// The audio is stopped before the caller's close function runs, and nothing here reads the model
// after that call.
void PracticeWorkspaceModel::close() {
    if (audio_)
        audio_->stop(false);
    if (inputs_.close)
        inputs_.close();
}

} // namespace tonemoor
