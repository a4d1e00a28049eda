/*
 * Turns a track, the audio engine's clock and judgement, the keyboard's panel layout and the
 * display settings into what a practice view shows: the falling-note frame, the keyboard diagram,
 * the header, the legend, the feedback and next-note lines, and a still lane. The constructor
 * derives lookup tables and the projection from the track once. After that, setters and signals
 * announce changes, and getters such as header() and keyboard() work out their answers afresh. An
 * engine change merely marks the feedback stale; renderStage() takes it up before drawing. The
 * layout state decides whether notes can be placed on keys at all.
 */
#include "app/workspace/FallingPracticeModel.h"

#include "core/base/NumberText.h"
#include "core/engine/time/MeterTimeline.h"

#include <algorithm>
#include <cmath>

namespace tonemoor {

namespace {

// Notes starting at beat 0 wait just above the hit line while nothing plays.
constexpr double stoppedStageSeconds = -1.5;
// A preview beat sits just below the hit line, so a note starting on it shows as reached.
constexpr double previewOffsetSeconds = 0.01;

} // namespace

FallingPracticeModel::FallingPracticeModel(TrackDefinition track, MetronomeAudioCheck& audio,
                                           MIDIService& midi, FallingPracticeOptions options, QObject* parent)
    : ViewModel(parent), track_(std::move(track)), audio_(&audio), midi_(&midi),
      options_(std::move(options)) {
    // Notes that are not the player's stay in track_ but never reach the lookups, labels or legend
    // built from this copy.
    for (const TrackNote& note : track_.notes)
        if (note.isPlayer())
            playerNotes_.push_back(note);
    projection_ = IndexedFallingNoteProjection::make(track_);
    timeline_ = TempoTimeline::make(track_.tempoMap);
    for (const TrackNote& note : playerNotes_) {
        // Keys sound MIDI pitches; a written pitch outside them lights no key.
        if (note.pitch < 0 || note.pitch > 127)
            continue;
        const int pitch = static_cast<int>(note.pitch);
        // A note with no hand or spelling leaves its slot open, so a later note of the same pitch
        // that has one can still fill it.
        exercisePitches_.insert(pitch);
        if (note.hand)
            handsByPitch_.emplace(pitch, *note.hand); // the first note of a pitch wins
        if (note.spelling)
            spellingsByPitch_.emplace(pitch, *note.spelling);
    }
    // Counts every written pitch, including those outside 0 to 127 that the loop above skips,
    // because the still lane sizes its rows from this number.
    std::set<std::int64_t> pitches;
    for (const TrackNote& note : playerNotes_)
        pitches.insert(note.pitch);
    distinctPitches_ = pitches.size();
    // The notes go in before they are named, since name() labels the entries already in the table.
    notes_.setNotes(playerNotes_);
    notes_.name(display_.spelling, display_.labelOctaves);
    // Takes up a judgement the engine may already hold, as the signal connected below reports
    // later changes only.
    feedbackChanged();

    connect(&midi, &MIDIService::isConnectedChanged, this, &FallingPracticeModel::connectionChanged);
    connect(&midi, &MIDIService::confirmedPanelMappingChanged, this, [this] {
        markChanged();
        emit stageChanged();
    });
    connect(&midi, &MIDIService::heldPitchesChanged, this, [this] {
        // Held keys show only on a known layout.
        if (layoutState() == FallingLayoutState::known)
            emit heldKeysChanged();
    });
    connect(&audio, &MetronomeAudioCheck::changed, this, [this] {
        // Taken up when the stage is next drawn, so a burst of key events costs one look.
        feedbackStale_ = true;
        markChanged();
        emit stageChanged();
    });
}

void FallingPracticeModel::setOptions(FallingPracticeOptions options) {
    if (options == options_)
        return;
    options_ = std::move(options);
    markChanged();
    emit stageChanged();
}

// The spelling and octave settings are compared while display_ still holds the old values.
// Renaming restarts the text table, so other changes, such as monochrome, leave the labels alone.
void FallingPracticeModel::setDisplay(const PracticeDisplayValues& display) {
    if (display == display_)
        return;
    if (display.spelling != display_.spelling || display.labelOctaves != display_.labelOctaves)
        notes_.name(display.spelling, display.labelOctaves);
    display_ = display;
    markChanged();
    emit stageChanged();
}

void FallingPracticeModel::setReduceMotion(bool reduceMotion) {
    if (reduceMotion == reduceMotion_)
        return;
    reduceMotion_ = reduceMotion;
    markChanged();
    emit stageChanged();
}

// No stageChanged here: the selection does not affect the stage until it is confirmed, because
// mappingInUse() reads the confirmed mapping or the default.
void FallingPracticeModel::setSelectedPanelMapping(const A50PanelMapping& mapping) {
    if (mapping == selectedPanelMapping_)
        return;
    selectedPanelMapping_ = mapping;
    markChanged();
}

void FallingPracticeModel::setOfflineIllustration(bool on) {
    if (on == offlineIllustration_)
        return;
    offlineIllustration_ = on;
    markChanged();
    emit stageChanged();
}

// The confirmed mapping is kept in the MIDI service, not here; the views hear of it through
// confirmedPanelMappingChanged.
void FallingPracticeModel::confirmSelectedMapping() {
    if (midi_)
        midi_->setConfirmedPanelMapping(selectedPanelMapping_);
}

// Without a confirmed mapping, layoutState() falls back to illustrating or unconfirmed, depending
// on the connection and the toggle.
void FallingPracticeModel::clearConfirmedMapping() {
    if (midi_)
        midi_->setConfirmedPanelMapping(std::nullopt);
}

void FallingPracticeModel::connectionChanged() {
    // A newly connected A50 starts unconfirmed; a disconnected one falls back to the
    // illustration.
    offlineIllustration_ = true;
    selectedPanelMapping_ = A50PanelMapping::defaultMapping;
    markChanged();
    emit stageChanged();
}

// Brings the note marks and the waiting position in line with the engine. While a take runs the
// marks are the live snapshot alone; once it has stopped, the assessment is laid over the last
// snapshot.
void FallingPracticeModel::feedbackChanged() {
    feedbackStale_ = false;
    if (!audio_)
        return;
    // A take of another track says nothing of these notes, even where its note IDs are theirs.
    const bool ours = (audio_->liveFeedback() || audio_->assessment()) && takeIsOfThisTrack();
    // A foreign take is treated as an empty snapshot rather than skipped, so marks left from an
    // earlier take are cleared.
    static const std::optional<LiveFeedbackSnapshot> none;
    const std::optional<LiveFeedbackSnapshot>& snapshot = ours ? audio_->liveFeedback() : none;
    // Once a take is over, its judgement stands on the stage: the live feedback has let go of
    // the notes that passed long ago, and the result asks the learner to try the highlighted
    // notes again.
    std::optional<PerformanceAssessment> judged;
    if (ours && !audio_->isRunning())
        judged = audio_->assessment();
    // Nothing new to show, so the marks and firstMissedSeconds_ stay as they are. The engine also
    // signals changes that leave the judgement untouched.
    if (snapshot == shownFeedback_ && judged == shownAssessment_)
        return;
    shownFeedback_ = snapshot;
    shownAssessment_ = std::move(judged);
    // Dropped before the new judgement is read; otherwise a fresh take, or one with no missed
    // notes, would leave the stage waiting at the old place.
    firstMissedSeconds_.reset();
    if (!shownAssessment_) {
        notes_.setFeedback(snapshot);
        return;
    }
    // Starts from the live states so that notes the assessment agrees with keep the mark they
    // earned during the take.
    std::map<std::string, LiveTargetState> marks;
    if (snapshot)
        for (const LiveTargetFeedback& target : snapshot->targets)
            marks.emplace(target.targetID, target.state); // the first target of an ID wins
    std::optional<double> firstMissedBeat;
    for (const AssessedNote& note : shownAssessment_->notes) {
        if (note.matched()) {
            // Matched late, after the live feedback had given it up.
            if (const auto mark = marks.find(note.targetID);
                mark != marks.end() && mark->second == LiveTargetState::missed)
                marks.erase(mark);
            continue;
        }
        // Assigns rather than emplaces: the final judgement overrides whatever live state the note
        // had.
        marks[note.targetID] = LiveTargetState::missed;
        // A target without a written player note still gets its mark but cannot set the waiting
        // position. The earliest start beat is searched for, so the order of the assessed notes
        // does not matter: misses at beats 9, 4 and 6 give 4.
        const auto written = std::ranges::find(playerNotes_, note.targetID, &TrackNote::id);
        if (written != playerNotes_.end() && (!firstMissedBeat || written->startBeat < *firstMissedBeat))
            firstMissedBeat = written->startBeat;
    }
    notes_.setFeedback(marks);
    // The timeline may have no time for the beat; the position then stays empty and stageTime()
    // uses the ordinary resting place.
    if (firstMissedBeat && timeline_)
        firstMissedSeconds_ = timeline_->seconds(*firstMissedBeat);
}

bool FallingPracticeModel::takeIsOfThisTrack() const {
    return audio_ && audio_->resultsAreOf(track_, trackFingerprint_);
}

// A confirmed mapping wins even while no keyboard is connected. Illustrating needs a MIDI service
// that is disconnected and the toggle on; every other case, including no service at all, is
// unconfirmed.
FallingLayoutState FallingPracticeModel::layoutState() const {
    if (midi_ && midi_->confirmedPanelMapping())
        return FallingLayoutState::known;
    if (midi_ && !midi_->isConnected() && offlineIllustration_)
        return FallingLayoutState::illustrating;
    return FallingLayoutState::unconfirmed;
}

// Falls back to the default mapping for the illustration and for the keyboard diagram. Having a
// mapping here does not mean it is confirmed; ask layoutState() for that.
A50PanelMapping FallingPracticeModel::mappingInUse() const {
    if (midi_ && midi_->confirmedPanelMapping())
        return *midi_->confirmedPanelMapping();
    return A50PanelMapping::defaultMapping;
}

// Both presentations test the same three cases in the same order: a confirmed layout first, then a
// connected keyboard awaiting confirmation, then the offline illustration. The compact form puts
// its message in the title, the full one in a warning and a caption.
FallingLayoutHeader FallingPracticeModel::header() const {
    using namespace FallingPracticeTexts;
    FallingLayoutHeader header;
    header.compact = options_.compactPresentation;
    const bool known = midi_ && midi_->confirmedPanelMapping();
    const bool connected = midi_ && midi_->isConnected();
    const QString label = QString::fromStdString(mappingInUse().label());
    if (header.compact) {
        if (known) {
            header.title = compactKnownTitle + label;
            header.control = FallingLayoutHeader::Control::changeButton;
            header.controlTitle = compactChanged;
        } else if (connected) {
            header.title = compactConfirmTitle;
            header.control = FallingLayoutHeader::Control::selectorAndConfirm;
            header.controlTitle = compactConfirm;
        } else {
            header.title = compactOfflineTitle;
            header.control = FallingLayoutHeader::Control::illustrationToggle;
            header.controlTitle = compactOfflineToggle;
        }
        return header;
    }
    if (known) {
        header.control = FallingLayoutHeader::Control::changeButton;
        header.controlTitle = settingsChanged;
        header.caption = alignedFor + label + ".";
        header.captionIsAlignment = true;
    } else if (connected) {
        header.warning = layoutWarning;
        header.control = FallingLayoutHeader::Control::selectorAndConfirm;
        header.controlTitle = confirmDisplayed;
    } else {
        header.warning = layoutWarning;
        header.control = FallingLayoutHeader::Control::illustrationToggle;
        header.controlTitle = illustrateToggle;
        header.caption = offlineCaption;
    }
    return header;
}

bool FallingPracticeModel::livePresentation() const {
    return !reduceMotion_ && !display_.staticLane;
}

// The score time at the hit line, from the first source that has one: the fixed preview beat, the
// engine's clock, the first missed note, then the resting place. A preview beat at 2 s gives 1.99;
// a first miss at 8 s gives 6.5, leaving that note 1.5 s above the line. A preview beat the
// timeline cannot place falls through to the clock.
double FallingPracticeModel::stageTime() const {
    if (options_.previewBeat && timeline_)
        if (const std::optional<double> seconds = timeline_->seconds(*options_.previewBeat))
            return *seconds - previewOffsetSeconds;
    if (audio_)
        if (const std::optional<double> seconds = audio_->currentScoreSeconds())
            return *seconds;
    // After a take that missed notes, the first of them waits above the hit line as the first
    // note of the track does before a take, with the notes after it in view.
    if (firstMissedSeconds_)
        return std::max(stoppedStageSeconds, *firstMissedSeconds_ + stoppedStageSeconds);
    return stoppedStageSeconds;
}

// A running engine that has no current beat yet is taken to be counting in.
bool FallingPracticeModel::countingIn() const {
    return audio_ && audio_->isRunning() && !audio_->currentBeat();
}

// Shared by both render paths; the caller supplies the buffers. Returns whether the projection
// gave a frame, but renders either way, so without one `into` still loses its old notes and
// guides.
bool FallingPracticeModel::fillStage(double width, double height, double seconds,
                                     FallingNoteFrameBuffers& buffers, StageDisplayList& into) const {
    const FallingLayoutState state = layoutState();
    bool hasFrame = false;
    if (state != FallingLayoutState::unconfirmed && projection_) {
        const A50PanelMapping mapping = mappingInUse();
        hasFrame = projection_->frame(mapping.octaveShift, mapping.transposeSemitones, options_.loops,
                                      seconds, display_.lookaheadSeconds, buffers);
    } else {
        buffers.clear();
    }
    FallingNoteStage stage;
    // The stage holds spans into `buffers`, not copies, so the buffers must not be refilled until
    // render() has returned.
    if (hasFrame) {
        // Hiding the targets removes the blocks but keeps the beat and bar guides moving.
        if (options_.showTargets)
            stage.blocks = buffers.blocks;
        stage.guides = buffers.guides;
    }
    stage.countingIn = countingIn();
    stage.notes = &notes_;
    stage.showNames = display_.showFallingLabels && !options_.suppressNoteNames;
    stage.monochrome = display_.monochrome;
    stage.render(width, height, into);
    return hasFrame;
}

// Draws a chosen moment into buffers of its own, so that buffers_, from which renderStage() counts
// unmapped notes, is not disturbed. It leaves renderedStageTime_ alone and does not take up stale
// feedback.
void FallingPracticeModel::renderStageAt(double width, double height, double seconds,
                                         StageDisplayList& into) const {
    fillStage(width, height, seconds, aheadBuffers_, into);
}

bool FallingPracticeModel::renderStage(double width, double height, StageDisplayList& into) {
    // Must come before stageTime(), which reads firstMissedSeconds_, and before fillStage(), which
    // draws the marks; both are set by this call.
    if (feedbackStale_)
        feedbackChanged();
    renderedStageTime_ = stageTime();
    const bool hasFrame = fillStage(width, height, renderedStageTime_, buffers_, into);

    // With no frame there is nothing to warn about, so the count drops to zero and the warning
    // goes away.
    const std::size_t unmapped = hasFrame ? buffers_.unmappedNoteIDs.size() : 0;
    // Announced only when the count differs; otherwise every drawn frame would report a change.
    if (unmapped != unmappedCount_) {
        unmappedCount_ = unmapped;
        markChanged();
    }
    return hasFrame;
}

std::optional<QString> FallingPracticeModel::unmappedWarning() const {
    if (unmappedCount_ == 0)
        return std::nullopt;
    return QString::number(static_cast<qulonglong>(unmappedCount_)) + FallingPracticeTexts::unmappedSuffix;
}

// Held keys are passed on only under a confirmed layout. The mapping is given in every state, but
// key names are switched off while the layout is unconfirmed, the targets are hidden or note names
// are suppressed.
A50KeyboardDiagram FallingPracticeModel::keyboard() const {
    const FallingLayoutState state = layoutState();
    A50KeyboardDiagram inputs;
    if (state == FallingLayoutState::known && midi_)
        inputs.heldPitches = midi_->heldPitches();
    inputs.height = options_.compactPresentation ? options_.compactKeyboardHeight : keyboardHeight;
    inputs.mapping = mappingInUse();
    inputs.labelMode =
        options_.showTargets && state != FallingLayoutState::unconfirmed && !options_.suppressNoteNames
            ? display_.labelMode
            : KeyboardLabelMode::off;
    inputs.spelling = display_.spelling;
    inputs.everyOctave = display_.everyOctave;
    if (options_.showTargets) {
        inputs.exercisePitches = exercisePitches_;
        inputs.noteHands = handsByPitch_;
        inputs.authoredSpellings = spellingsByPitch_;
        // The range is checked before the cast, since the options hold 64-bit pitches and the
        // diagram takes int keys.
        for (const std::int64_t pitch : options_.expectedPitches)
            if (pitch >= 0 && pitch <= 127)
                inputs.expectedPitches.insert(static_cast<int>(pitch));
        // A union: a pitch that the options already expect is kept once.
        inputs.expectedPitches.merge(pitchesOnTheLine());
    }
    inputs.monochromeRoles = display_.monochrome;
    return inputs;
}

// The tests run left to right, so the engine and its start configuration are known to exist before
// they are read.
std::set<int> FallingPracticeModel::pitchesOnTheLine() const {
    std::set<int> pitches;
    // Only while the learner plays along the engine's clock: a fixed beat names its keys itself,
    // the computer playing the notes expects nothing, and without a layout no note is on a key.
    if (!projection_ || !audio_ || !audio_->isRunning() || options_.previewBeat ||
        !audio_->startConfiguration() || audio_->startConfiguration()->previewPlayerNotes ||
        layoutState() == FallingLayoutState::unconfirmed)
        return pitches;
    if (const std::optional<double> seconds = audio_->currentScoreSeconds())
        for (const std::int64_t pitch : projection_->soundingPitches(options_.loops, *seconds))
            if (pitch >= 0 && pitch <= 127)
                pitches.insert(static_cast<int>(pitch));
    return pitches;
}

bool FallingPracticeModel::showsLegend() const {
    return livePresentation() && options_.showTargets && !options_.minimalChrome;
}

// Entries follow a fixed order, right, left, then own part, and each appears only if some player
// note calls for it. An empty hand matches the notes written without one, so a track may show all
// three.
std::vector<FallingLegendEntry> FallingPracticeModel::legend() const {
    using namespace FallingPracticeTexts;
    const auto has = [&](std::optional<NoteHand> hand) {
        return std::any_of(playerNotes_.begin(), playerNotes_.end(),
                           [&](const TrackNote& note) { return note.hand == hand; });
    };
    std::vector<FallingLegendEntry> entries;
    if (has(NoteHand::right))
        entries.push_back({FallingLegendEntry::Role::rightHand, rightHand, "r.circle.fill", NoteHand::right});
    if (has(NoteHand::left))
        entries.push_back({FallingLegendEntry::Role::leftHand, leftHand, "l.circle.fill", NoteHand::left});
    if (has(std::nullopt))
        entries.push_back({FallingLegendEntry::Role::ownPart, ownPart, "circle.fill", std::nullopt});
    return entries;
}

bool FallingPracticeModel::hasFeedbackLine() const {
    return !options_.minimalChrome || options_.keepsFeedbackLine;
}

// Reads the engine directly instead of shownFeedback_, so the sentence does not wait for the stage
// to be drawn. It is gone as soon as the take stops.
std::optional<FallingFeedbackLine> FallingPracticeModel::feedbackLine() const {
    if (!audio_ || !hasFeedbackLine() || !audio_->isRunning())
        return std::nullopt;
    const std::optional<LiveFeedbackSnapshot>& snapshot = audio_->liveFeedback();
    if (!snapshot || !takeIsOfThisTrack())
        return std::nullopt;
    // The warning goes with the sentence: a key no note took stays in the judged window for
    // beats after the line has moved on to the keys that followed it.
    return FallingFeedbackLine{QString::fromStdString(snapshot->sentence),
                               LiveFeedback::tellsOfAnUncountedKey(*snapshot) ? "exclamationmark.circle"
                                                                              : "checkmark.circle"};
}

bool FallingPracticeModel::showsNextNotes() const {
    return options_.showTargets && !options_.suppressNoteNames && !options_.minimalChrome;
}

// Lists up to 4 names in the compact presentation and 8 otherwise, starting from the preview beat,
// else the engine's clock, else second 0. Unlike stageTime(), it uses the preview beat's exact
// time, without the small offset.
std::optional<FallingNextNotes> FallingPracticeModel::nextNotes() const {
    if (!showsNextNotes())
        return std::nullopt;
    double time = 0;
    std::optional<double> preview;
    if (options_.previewBeat && timeline_)
        preview = timeline_->seconds(*options_.previewBeat);
    if (preview)
        time = *preview;
    else if (audio_)
        time = audio_->currentScoreSeconds().value_or(0);

    const std::int64_t count = options_.compactPresentation ? 4 : 8;
    std::vector<std::string> ids;
    if (projection_)
        // At a fixed beat the learner stands on that beat: the notes before it were played.
        ids = preview ? projection_->startingNoteIDs(count, options_.loops, time)
                      : projection_->upcomingNoteIDs(count, options_.loops, time);
    QStringList names;
    QStringList spoken;
    // The projection's order is kept. An ID with no player note is skipped, which can leave fewer
    // names than were asked for.
    for (const std::string& id : ids) {
        const auto note = std::find_if(playerNotes_.begin(), playerNotes_.end(),
                                       [&](const TrackNote& candidate) { return candidate.id == id; });
        if (note == playerNotes_.end())
            continue;
        const QString name = QString::fromStdString(
            NoteDisplayFormatter::pitchName(note->pitch, display_.spelling, note->spelling, true));
        names << name;
        spoken << name + QStringLiteral(" at ") +
                      QString::fromStdString(
                          MeterTimeline::placeText(track_.meterMap, note->startBeat, options_.firstBar));
    }
    // A take that waits for the keys and has none left to wait for has no next notes to name.
    if (options_.waitsForKeys && projection_ && names.isEmpty())
        return std::nullopt;
    // Reached with no names too, unless the take waits for keys: the line then holds its heading
    // alone.
    FallingNextNotes line;
    line.text = FallingPracticeTexts::nextNotes + names.join(QStringLiteral(" \u00B7 "));
    // A place already holds a comma ("bar 2, beat 1"): the notes are set apart more strongly.
    line.accessibleValue = spoken.join(QStringLiteral("; "));
    line.maximumLines = options_.compactPresentation ? 1 : 3;
    return line;
}

// The still counterpart of the stage. When the targets are hidden, only the explanatory text is
// filled in and no lane is given.
FallingStaticLane FallingPracticeModel::staticLane(const QLocale& locale) const {
    FallingStaticLane lane;
    if (!options_.showTargets) {
        lane.hiddenText = FallingPracticeTexts::targetsHidden;
        return lane;
    }
    TrackTimingLaneInputs inputs;
    inputs.compact = options_.compactPresentation;
    inputs.showNames = display_.showFallingLabels && !options_.suppressNoteNames;
    inputs.showOctaves = display_.labelOctaves;
    const std::optional<double> currentBeat = audio_ ? audio_->currentBeat() : std::nullopt;
    // A preview beat takes the playhead, while the beat text further down always follows the
    // engine's own beat.
    inputs.playheadBeat = options_.previewBeat ? options_.previewBeat : currentBeat;
    if (audio_) {
        inputs.lastKeyBeat = audio_->lastKeyBeat();
        if (const auto pitch = audio_->lastKeyPitch())
            inputs.lastKeyPitch = *pitch;
    }
    inputs.spelling = display_.spelling;
    inputs.monochrome = display_.monochrome;
    lane.lane = inputs;
    const double rowHeight = options_.compactPresentation ? 26 : 34;
    const double cap = options_.compactPresentation ? 150 : 340;
    // Grows with the number of distinct pitches up to the cap: 5 pitches give 34 × 5 + 110 = 280,
    // and 7 would give 348 but stop at 340. In the compact form one pitch gives 136 and two
    // already reach the cap of 150.
    lane.scrollHeight = std::min(rowHeight * static_cast<double>(distinctPitches_) + 110, cap);
    if (currentBeat)
        lane.currentBeat = FallingPracticeTexts::currentBeat + locale.toString(*currentBeat, 'f', 1);
    return lane;
}

} // namespace tonemoor
