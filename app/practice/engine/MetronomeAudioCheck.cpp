/*
 * Turns a track into a timed take and plays it through the audio graph against host time. `start`
 * stops the old take, checks panel actions, position and speed, builds the plans and, once the
 * output is open, hands them to `playPlannedTake`. Short takes are rendered into a buffer on the
 * spot, longer ones into a file in the background. Both then pass `anchorTake`, which fixes the
 * host times, and `beginPlaying`. `generation_` ties the stages together: each stop raises it, and
 * work that arrives for an older value is dropped.
 */
#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/engine/AudioTexts.h"
#include "app/practice/engine/MetronomeAudioCheckInternals.h"

#include "app/platform/Tasks.h"
#include "app/practice/engine/PcmBufferOperations.h"
#include "core/engine/time/MeterTimeline.h"
#include "core/engine/time/PracticeExcerpt.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>

namespace tonemoor {

using namespace enginetime;

namespace {

// Far longer than a render is written or waits to be opened, even on a machine that is busy.
constexpr std::chrono::hours renderInUseSpan{1};

// One reference for the whole process, through which a starting engine finds and stops another
// one. A `QPointer` turns null by itself when its engine is destroyed.
QPointer<MetronomeAudioCheck>& playingEngineReference() {
    static QPointer<MetronomeAudioCheck> engine;
    return engine;
}

} // namespace

MetronomeAudioCheck::MetronomeAudioCheck(Clock& clock, std::unique_ptr<OutputBackend> output,
                                         const PreferenceStore* preferences, QObject* parent,
                                         BackgroundRunner runInBackground,
                                         std::shared_ptr<const OutputRouteProvider> outputRoute)
    : QObject(parent), clock_(clock), preferences_(preferences), outputRoute_(std::move(outputRoute)),
      graph_(std::move(output)), runInBackground_(std::move(runInBackground)),
      starter_(graph_, runInBackground_) {
    if (!outputRoute_)
        outputRoute_ = std::make_shared<MacOutputRoute>();
    // Filled in once here, so later code can call the runner and ask the route without checking
    // for an empty one.
    if (!runInBackground_)
        runInBackground_ = Tasks::startOnPool;
    if (!graph_.format())
        status_ = AudioTexts::noOutput();
}

// A render that still runs is only asked to stop, not waited for. Its delivery finds the
// `QPointer` empty and deletes the file itself.
MetronomeAudioCheck::~MetronomeAudioCheck() {
    // Waits for an output start that is running; one that has not begun finds no graph.
    starter_.detach();
    if (playingEngineReference() == this)
        playingEngineReference() = nullptr;
    if (renderTask_)
        renderTask_->request_stop();
    graph_.stop();
    releasePreparedAudio();
}

MetronomeAudioCheck* MetronomeAudioCheck::playingEngine() {
    return playingEngineReference().data();
}

// Deletes renders left behind in `folder` and returns how many went. A file that cannot be
// examined or removed is passed over and not counted.
std::size_t MetronomeAudioCheck::removeStaleRenders(const std::filesystem::path& folder) {
    std::size_t removed = 0;
    std::error_code error;
    // A folder that cannot be read sets `error` at once and a failed step sets it later; both end
    // the sweep without throwing.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("a50-playback-") || !name.ends_with(".caf"))
            continue;
        // Only plain files: a link or folder of that name is not ours to remove.
        std::error_code statusError;
        // `is_regular_file` follows links, so a link to a plain file passes the first test and
        // needs the second.
        if (!it->is_regular_file(statusError) || it->is_symlink(statusError))
            continue;
        // A recent one may be another running copy's (one on other data shares this folder),
        // still being written or on its way to its player; once the player has it open, its
        // name can go without touching the sound.
        const std::filesystem::file_time_type written = it->last_write_time(statusError);
        // A render written 59 minutes ago stays and one written 61 minutes ago goes. A time in the
        // future gives a negative age and stays as well.
        if (statusError || std::filesystem::file_time_type::clock::now() - written < renderInUseSpan)
            continue;
        std::error_code removeError;
        if (std::filesystem::remove(it->path(), removeError))
            ++removed;
    }
    return removed;
}

// Accepts a number stored as a double or as an integer, so a stored 1 reads as 1.0. A missing
// preference or one of another type gives 1.0. The range is not checked here; that is left to
// `MacAudioMix::make`.
double MetronomeAudioCheck::mixLevel(const std::string& key) const {
    if (!preferences_)
        return 1.0;
    const std::optional<PreferenceValue> value = preferences_->value(key);
    if (!value)
        return 1.0;
    if (const auto* number = std::get_if<double>(&value->value))
        return *number;
    if (const auto* integer = std::get_if<std::int64_t>(&value->value))
        return static_cast<double>(*integer);
    return 1.0;
}

// Only records the change and emits nothing itself. Public entry points hold a `Publication`
// around such calls.
void MetronomeAudioCheck::setStatus(std::string status) {
    status_ = std::move(status);
    changePending_ = true;
}

void MetronomeAudioCheck::publishAssessment(std::optional<PerformanceAssessment> assessment) {
    assessment_ = std::move(assessment);
    // Built from the member, since the argument has been moved from by now. The queue keeps the
    // order in which results were published.
    emissions_.emplace_back(assessment_);
    changePending_ = true;
}

void MetronomeAudioCheck::publishLoopPasses(std::vector<LoopPassResult> passes) {
    loopPasses_ = std::move(passes);
    emissions_.emplace_back(loopPasses_);
    changePending_ = true;
}

// `fingerprint` is the caller's cache: it is filled on first need, so several questions about one
// track compute it once. It must be empty or belong to this same `track`.
bool MetronomeAudioCheck::resultsAreOf(const TrackDefinition& track,
                                       std::optional<std::string>& fingerprint) const {
    if (!takeTrackFingerprint_)
        return false;
    if (!fingerprint)
        fingerprint = trackFingerprint(track);
    return *fingerprint == *takeTrackFingerprint_;
}

// Each early return leaves playback stopped with a status that says why. The old take is gone by
// then, even when the new one is refused.
void MetronomeAudioCheck::start(const TrackDefinition& track,
                                const std::optional<AssessmentProfileDefinition>& profile,
                                bool includeBacking, bool previewPlayerNotes, bool loop,
                                const AudioMediaMap& mediaAssets, double speed, double startBeat) {
    Publication publication(*this);
    changePending_ = true;

    const std::string fingerprint = trackFingerprint(track);
    // Read before anything below resets these fields. A continuation counts only at exactly the
    // beat it was prepared for; any other start needs the same track fingerprint.
    const bool continuationMatches =
        panelReadyForStart_ && panelContinuationStartBeat_ && *panelContinuationStartBeat_ == startBeat;
    const bool panelReady =
        panelReadyForStart_ && (continuationMatches || panelReadyTrackFingerprint_ == fingerprint);

    // Comes before this take's own fields are set, because it resets the display start and raises
    // `generation_`, which the new take then uses.
    stopPlayback(clock_.hostTime(), true);

    // Stored before the checks, so the request is kept even when this start ends at a pending
    // panel action.
    startConfiguration_ =
        StartConfiguration{track, profile, includeBacking, previewPlayerNotes, loop, mediaAssets, speed};
    takeTrackFingerprint_ = fingerprint;
    pendingPanelSetupActions_.clear();
    pendingPanelSetupBeat_.reset();
    if (!panelReady)
        panelContinuationStartBeat_.reset();
    currentAttemptID_ = Uuid::generate();

    if (startBeat > 0 && !panelReady) {
        // Starting midway needs the settings made up to that point. For a start at beat 8, actions
        // at beats 4 and 8 and those without a beat are gathered, and one at beat 12 is not.
        std::vector<A50PanelAction> setup;
        for (const A50PanelAction& action : track.panelActions)
            if (!action.beat || *action.beat <= startBeat)
                setup.push_back(action);
        if (!setup.empty()) {
            panelReadyTrackFingerprint_ = fingerprint;
            confirmedPanelActionIDs_.clear();
            pendingPanelAction_ = setup.front();
            pendingPanelSetupActions_ = std::move(setup);
            pendingPanelSetupBeat_ = startBeat;
            setStatus("Check the A50 settings needed at this starting position.");
            return;
        }
    }

    const std::optional<TempoTimeline> fullTimeline = TempoTimeline::make(track);
    // The finite and non-negative tests come first, so the timeline is not asked about a bad beat.
    // A NaN start skips the setup block above, as it compares false with 0, and is refused here.
    const std::optional<double> startSeconds = std::isfinite(startBeat) && startBeat >= 0 && fullTimeline
                                                   ? fullTimeline->seconds(startBeat)
                                                   : std::nullopt;
    if (!startSeconds) {
        setStatus("This starting position is unavailable.");
        return;
    }

    TrackDefinition playedTrack = track;
    if (startBeat > 0) {
        // The largest end is searched for, so the sections need not be in order.
        double trackEnd = 0;
        for (const TrackSection& section : track.sections)
            trackEnd = std::max(trackEnd, section.endBeat);
        const std::optional<MeterTimeline> meter = MeterTimeline::make(track);
        const std::optional<MeterPosition> position = meter ? meter->position(startBeat) : std::nullopt;
        std::optional<TrackDefinition> excerpt =
            position ? PracticeExcerpt::excerpt(track, position->barNumber, continuationMatches, startBeat,
                                                trackEnd, 1.0)
                     : std::nullopt;
        // An unknown meter, a beat with no bar position and a refused excerpt all end here, since
        // each leaves `excerpt` empty.
        if (!excerpt) {
            setStatus("Choose a bar with complete notes to start a scored passage.");
            return;
        }
        playedTrack = std::move(*excerpt);
    }

    // The played track may be an excerpt with its own beat zero, so the place in the full track is
    // kept apart for display.
    displayStartBeat_ = startBeat;
    displayStartSeconds_ = *startSeconds;
    if (!panelReady)
        confirmedPanelActionIDs_.clear();
    // Readiness serves one start only; the next one has to earn it again.
    panelReadyForStart_ = false;
    panelReadyTrackFingerprint_ = fingerprint;

    // Only actions without a beat hold up the start, one at a time, until their IDs are among the
    // confirmed ones.
    for (const A50PanelAction& action : playedTrack.panelActions) {
        if (!action.beat && !confirmedPanelActionIDs_.contains(action.id)) {
            pendingPanelAction_ = action;
            setStatus("Check the A50 panel action before starting.");
            return;
        }
    }
    pendingPanelAction_.reset();

    // The negated form refuses NaN along with speeds outside 0.5 to 1.25.
    if (!(speed >= 0.5 && speed <= 1.25)) {
        setStatus("Choose a speed from 50% to 125%.");
        return;
    }

    const std::optional<MetronomePlan> plan = MetronomePlan::make(playedTrack);
    const std::optional<TempoTimeline> timeline = TempoTimeline::make(playedTrack);
    // Notes and cues are laid out with the metronome plan's beat zero and duration, so all three
    // share one time axis. Without a plan both stay empty, and the check below covers them all.
    const std::optional<SynthBackingPlan> synth =
        plan ? SynthBackingPlan::make(playedTrack, previewPlayerNotes, plan->beatZeroOffsetSeconds,
                                      plan->durationSeconds)
             : std::nullopt;
    const std::optional<BackingAudioPlan> cues =
        plan ? BackingAudioPlan::make(playedTrack, plan->beatZeroOffsetSeconds, plan->durationSeconds)
             : std::nullopt;
    if (!plan || !timeline || !synth || !cues) {
        setStatus("This track has no playable timing plan.");
        return;
    }

    // The other engine keeps its results: only its playback ends. This engine registers itself
    // afterwards, as its own stop above cleared the reference.
    if (MetronomeAudioCheck* other = playingEngine(); other && other != this)
        other->stopPlayback(clock_.hostTime(), false);
    playingEngineReference() = this;

    // Filled after the plans were made, because the track is moved in here. Notes are kept only
    // when they will be heard, and cues only when there are media to play them from.
    PlannedTake take{std::move(playedTrack),
                     profile,
                     *plan,
                     *timeline,
                     includeBacking || previewPlayerNotes ? synth->notes : std::vector<SynthBackingNote>{},
                     mediaAssets.empty() ? std::vector<ScheduledAudioCue>{} : cues->cues,
                     mediaAssets,
                     previewPlayerNotes,
                     loop,
                     speed};
    if (!graph_.isRunning()) {
        // An output that may block is opened elsewhere, and the take waits for it. Otherwise the
        // graph starts here, and an error ends the start with its description.
        if (graph_.format() && !graph_.startsAtOnce()) {
            openOutputThenPlay(std::move(take));
            return;
        }
        try {
            graph_.start();
        } catch (const AudioOutputError& error) {
            setStatus(AudioTexts::couldNotStart(error.what()));
            return;
        }
    }
    playPlannedTake(std::move(take));
}

void MetronomeAudioCheck::openOutputThenPlay(PlannedTake take) {
    isPreparing_ = true;
    setStatus(AudioTexts::preparingPlayback());
    // Replaces a take that was already waiting. If the learner starts twice while the output
    // opens, the one callback finds only the second take.
    takeAwaitingOutput_.emplace(generation_, std::move(take));
    if (starter_.isStarting())
        return; // the start under way serves the latest take
    starter_.start(this, [this](std::optional<std::string> failure) { outputOpened(std::move(failure)); });
}

void MetronomeAudioCheck::outputOpened(std::optional<std::string> failure) {
    Publication publication(*this);
    // Emptied whatever follows, so a take can be played from here once at most.
    auto awaiting = std::exchange(takeAwaitingOutput_, std::nullopt);
    // A stop since then has ended that start; the output stays open for the next.
    if (!awaiting || awaiting->first != generation_)
        return;
    if (failure) {
        isPreparing_ = false;
        setStatus(AudioTexts::couldNotStart(*failure));
        return;
    }
    playPlannedTake(std::move(awaiting->second));
}

// Needs a graph with a format, which is read without a check. The render uses that format, so it
// matches the output that is open now.
void MetronomeAudioCheck::playPlannedTake(PlannedTake take) {
    isPreparing_ = false;
    changePending_ = true;
    const AudioFormat format = *graph_.format();
    // Levels that `make` does not accept fall back together to the standard mix, not one by one.
    const MacAudioMix mix = MacAudioMix::make(mixLevel("metronomeGain"), mixLevel("accompanimentGain"),
                                              mixLevel("previewGuideGain"))
                                .value_or(MacAudioMix::standard());

    // Past this length the whole take is not held in memory but streamed from a file. The take's
    // parts are moved out, so nothing may use them after this call.
    if (take.plan.durationSeconds > inMemoryPlanSeconds) {
        prepareInBackground(std::move(take.playedTrack), take.profile, take.plan, take.timeline,
                            take.previewPlayerNotes, take.loop, take.speed, std::move(take.notes),
                            std::move(take.cues), std::move(take.mediaAssets), format, mix);
        return;
    }
    std::optional<AudioBuffer> buffer;
    try {
        // Runs on the calling thread. A thrown error and a missing buffer both become a status,
        // and nothing has been scheduled yet.
        buffer = MacAudioRenderer::renderChunk(take.plan.clicks, take.notes, take.cues, take.mediaAssets,
                                               format, std::nullopt, take.plan.durationSeconds, mix, 0);
    } catch (const std::exception& error) {
        setStatus(AudioTexts::couldNotStart(error.what()));
        return;
    }
    if (!buffer) {
        setStatus(AudioTexts::couldNotPrepare());
        return;
    }
    scheduleBuffer(take.playedTrack, take.profile, take.plan, take.timeline, take.previewPlayerNotes,
                   take.loop, take.speed, std::make_shared<const AudioBuffer>(std::move(*buffer)));
}

// Renders to a file through `runInBackground_` and returns at once. The outcome is posted back to
// the application's thread, where it is either scheduled, shown as a failure or thrown away.
void MetronomeAudioCheck::prepareInBackground(TrackDefinition playedTrack,
                                              std::optional<AssessmentProfileDefinition> profile,
                                              MetronomePlan plan, TempoTimeline timeline,
                                              bool previewPlayerNotes, bool loop, double speed,
                                              std::vector<SynthBackingNote> notes,
                                              std::vector<ScheduledAudioCue> cues, AudioMediaMap media,
                                              AudioFormat format, MacAudioMix mix) {
    const std::uint64_t generation = generation_;
    isPreparing_ = true;
    setStatus(AudioTexts::preparingPlayback());
    std::stop_source stop;
    // Copies of a stop source share one state, so a request made through `renderTask_` reaches the
    // token the job holds.
    renderTask_ = stop;

    // Everything the render and the scheduling need, owned by the job and then by the delivery.
    struct Take {
        TrackDefinition playedTrack;
        std::optional<AssessmentProfileDefinition> profile;
        MetronomePlan plan;
        TempoTimeline timeline;
        bool previewPlayerNotes;
        bool loop;
        double speed;
    };
    // Shared, so the job and its delivery use the same take without copying the track and plans.
    auto take = std::make_shared<Take>(Take{std::move(playedTrack), std::move(profile), std::move(plan),
                                            std::move(timeline), previewPlayerNotes, loop, speed});
    const QPointer<MetronomeAudioCheck> engine(this);
    // Notes, cues and media go to the job alone, as nothing needs them after the render. The job
    // only carries `engine` along; it is looked at in the posted delivery.
    runInBackground_([engine, generation, take, notes = std::move(notes), cues = std::move(cues),
                      media = std::move(media), format, mix, token = stop.get_token()] {
        std::optional<std::filesystem::path> path;
        std::string failure;
        try {
            path = MacAudioRenderer::renderFile(take->plan.clicks, notes, cues, media, format,
                                                take->plan.durationSeconds, mix, token);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        // Posted to the application, not the engine, so that a render finished after the
        // engine was released still has its file deleted.
        Tasks::post(QCoreApplication::instance(), [engine, generation, take, path, failure] {
            // A stop or a newer start has raised the generation, or the engine is gone. Its state
            // then belongs to something else, so only the unused file is cleaned up.
            if (!engine || engine->generation_ != generation) {
                if (path) {
                    std::error_code ignored;
                    std::filesystem::remove(*path, ignored);
                }
                return;
            }
            Publication publication(*engine);
            engine->renderTask_.reset();
            if (!path) {
                engine->isPreparing_ = false;
                engine->setStatus(AudioTexts::couldNotPrepareBecause(failure));
                return;
            }
            std::shared_ptr<AudioFileReader> file;
            try {
                file = AudioFileReader::open(*path);
            } catch (const std::exception&) {
                std::error_code ignored;
                std::filesystem::remove(*path, ignored);
                engine->isPreparing_ = false;
                engine->setStatus("Could not open the prepared audio.");
                return;
            }
            // From here the engine owns the file, and `releasePreparedAudio` deletes it at the
            // next stop or on destruction, also when scheduling fails below.
            engine->preparedURL_ = *path;
            engine->preparedFile_ = file;
            engine->schedulePreparedFile(take->playedTrack, take->profile, take->plan, take->timeline,
                                         take->previewPlayerNotes, take->loop, take->speed, std::move(file));
        });
    });
}

// Works out when the take will sound and sets the engine's playback state for it. False means that
// a status was set and nothing may be scheduled; `startHostTime` is written only on success.
bool MetronomeAudioCheck::anchorTake(const TrackDefinition& playedTrack,
                                     const std::optional<AssessmentProfileDefinition>& profile,
                                     const MetronomePlan& plan, const TempoTimeline& timeline,
                                     bool previewPlayerNotes, bool loop, double speed,
                                     HostTime& startHostTime) {
    auto fail = [this](std::string message) {
        isPreparing_ = false;
        setStatus(std::move(message));
        return false;
    };
    graph_.setRate(speed);

    // Asking the sound server may take a round trip; done before `now`, it cannot eat into the
    // lead that the start is scheduled with.
    std::optional<std::string> route = outputRoute_->currentID();
    const HostTime now = clock_.hostTime();
    const std::optional<HostTime> startHost = addTicks(now, hostTicks(startLeadSeconds));
    // Plan offsets count at normal speed, so they are divided by `speed`. At 0.5, a beat zero 2 s
    // into the plan comes 4 s after the start, and a score end at 10 s comes after 20 s.
    const std::optional<HostTime> beatZeroHost =
        startHost ? addTicks(*startHost, hostTicks(plan.beatZeroOffsetSeconds / speed)) : std::nullopt;
    const std::optional<HostTime> scoreEndHost =
        startHost ? addTicks(*startHost, hostTicks(plan.scoreEndOffsetSeconds / speed)) : std::nullopt;
    const std::optional<HostTime> endHost =
        startHost ? addTicks(*startHost, hostTicks(plan.durationSeconds / speed)) : std::nullopt;
    // A missing start leaves the other three empty, so it needs no test of its own.
    if (!beatZeroHost || !scoreEndHost || !endHost)
        return fail("Could not anchor the metronome clock.");

    const double beatZeroSeconds = hostSeconds(*beatZeroHost);
    AppLedTransport transport(timeline);
    // The transport starts at beat zero and not with the count-in, so its musical time agrees with
    // the moment the first beat is due.
    if (!transport.play(beatZeroSeconds))
        return fail("Could not start the musical timeline.");
    if (!std::isfinite(speed) || speed < AppLedTransport::minimumSpeed ||
        speed > AppLedTransport::maximumSpeed || !transport.beat(beatZeroSeconds) ||
        !transport.setSpeed(speed, beatZeroSeconds))
        return fail("Could not set playback speed.");
    if (loop) {
        // The count-in is taken off, since the loop covers the score alone. With beat zero at 2 s
        // and the score end at 10 s, it ends at the beat that lies 8 s into the timeline.
        const std::optional<double> loopEnd =
            timeline.beat(plan.scoreEndOffsetSeconds - plan.beatZeroOffsetSeconds);
        const std::optional<TransportLoop> range = loopEnd && std::isfinite(*loopEnd) && *loopEnd > 0
                                                       ? TransportLoop::make(0, *loopEnd)
                                                       : std::nullopt;
        if (!range || !transport.setLoop(range, beatZeroSeconds))
            return fail("Could not create the practice loop.");
    }

    // Reached only after every check has passed, so a refused take leaves none of these fields
    // half set.
    transport_ = std::move(transport);
    playbackPlan_ = plan;
    playbackSpeed_ = speed;
    visualOriginSeconds_ = displayStartSeconds_;
    assessmentTrack_ = playedTrack;
    assessmentProfile_ = profile;
    feedbackProfile_ = profile;
    isDemonstrating_ = previewPlayerNotes;
    isLooping_ = loop;
    loopRunID_ = currentAttemptID_;
    beatZeroHostTime_ = beatZeroHost;
    scoreEndHostTime_ = scoreEndHost;
    endHostTime_ = endHost;
    loopCapture_ = {};
    endedPass_ = {};
    unscoredFromBeat_.reset();
    feedbackTrack_ = LiveFeedback::prepare(playedTrack);
    lastKeyBeat_.reset();
    lastKeyPitch_.reset();
    // The route found before the start stays with the take, even if the default output changes
    // while it plays.
    takeRouteID_ = std::move(route);
    startHostTime = *startHost;
    return true;
}

// Called last, when the graph already has its audio queued, so that sound is ready when
// `startHostTime` comes.
void MetronomeAudioCheck::beginPlaying(HostTime startHostTime) {
    graph_.playAt(startHostTime);
    isPreparing_ = false;
    isRunning_ = true;
    isPaused_ = false;
    setStatus("Count-in playing…");
}

void MetronomeAudioCheck::scheduleBuffer(const TrackDefinition& playedTrack,
                                         const std::optional<AssessmentProfileDefinition>& profile,
                                         const MetronomePlan& plan, const TempoTimeline& timeline,
                                         bool previewPlayerNotes, bool loop, double speed,
                                         std::shared_ptr<const AudioBuffer> buffer) {
    HostTime startHost = 0;
    if (!anchorTake(playedTrack, profile, plan, timeline, previewPlayerNotes, loop, speed, startHost))
        return;
    preparedBuffer_ = buffer;
    if (!loop) {
        graph_.scheduleBuffer(buffer, {.interrupts = true});
    } else {
        // Beat zero and the score end mark the cut. The head is queued once and the loop part
        // repeats behind it, so the count-in is heard only before the first pass.
        const std::optional<LoopBufferSplit> split = splitLoopBuffer(
            *buffer, graph_.format()->sampleRate, plan.beatZeroOffsetSeconds, plan.scoreEndOffsetSeconds);
        if (!split) {
            isPreparing_ = false;
            setStatus("Could not prepare the practice loop.");
            return;
        }
        // The head has to be queued first: it interrupts what was there, and would cut the loop if
        // it came second.
        graph_.scheduleBuffer(std::make_shared<const AudioBuffer>(split->head), {.interrupts = true});
        graph_.scheduleBuffer(std::make_shared<const AudioBuffer>(split->loop), {.loops = true});
    }
    beginPlaying(startHost);
}

void MetronomeAudioCheck::schedulePreparedFile(const TrackDefinition& playedTrack,
                                               const std::optional<AssessmentProfileDefinition>& profile,
                                               const MetronomePlan& plan, const TempoTimeline& timeline,
                                               bool previewPlayerNotes, bool loop, double speed,
                                               std::shared_ptr<AudioFileReader> file) {
    HostTime startHost = 0;
    if (!anchorTake(playedTrack, profile, plan, timeline, previewPlayerNotes, loop, speed, startHost))
        return;
    preparedBuffer_.reset();
    if (!loop) {
        graph_.scheduleFile(file, 0, file->lengthFrames());
    } else {
        const double rate = file->sampleRate();
        // Frames of the file are counted at normal speed, because the graph's rate applies the
        // speed. At 48,000 Hz, with beat zero at 2 s and the score end at 10 s, the head has
        // 96,000 frames and the loop 384,000.
        const std::int64_t headFrames = std::lround(plan.beatZeroOffsetSeconds * rate);
        const std::int64_t loopFrames =
            std::lround((plan.scoreEndOffsetSeconds - plan.beatZeroOffsetSeconds) * rate);
        // The file may be longer than head and loop together, but not shorter, or a pass would run
        // past its end.
        if (headFrames <= 0 || loopFrames <= 0 || file->lengthFrames() < headFrames + loopFrames) {
            isPreparing_ = false;
            setStatus("Could not prepare the streamed practice loop.");
            return;
        }
        graph_.scheduleFile(file, 0, headFrames);
        // One more pass always waits behind the one that plays.
        queueLoopSegment(file, headFrames, loopFrames);
        // With two passes queued and each finished one adding another, the number waiting stays
        // the same for as long as the loop runs.
        queueLoopSegment(file, headFrames, loopFrames);
    }
    beginPlaying(startHost);
}

// Queues one pass and, when it is done, posts a request for the next. The callback holds the
// reader, so the file stays open while any pass needs it.
void MetronomeAudioCheck::queueLoopSegment(std::shared_ptr<AudioFileReader> file, std::int64_t headFrames,
                                           std::int64_t loopFrames) {
    const QPointer<MetronomeAudioCheck> engine(this);
    const std::uint64_t generation = generation_;
    graph_.scheduleFile(file, headFrames, loopFrames, [engine, generation, file, headFrames, loopFrames] {
        // Arrives off the main thread, also for segments a stop dropped.
        Tasks::post(QCoreApplication::instance(), [engine, generation, file, headFrames, loopFrames] {
            // The generation was taken when the pass was queued. A stop raises it, so callbacks of
            // dropped segments add nothing to a later take.
            if (engine && engine->generation_ == generation && engine->isRunning_ && engine->isLooping_)
                engine->queueLoopSegment(file, headFrames, loopFrames);
        });
    });
}

// Lets go of the reader and buffer before deleting the file's name. It can be called with nothing
// prepared, and a failed removal is ignored.
void MetronomeAudioCheck::releasePreparedAudio() {
    preparedFile_.reset();
    preparedBuffer_.reset();
    if (preparedURL_) {
        std::error_code ignored;
        std::filesystem::remove(*preparedURL_, ignored);
    }
    preparedURL_.reset();
}

void MetronomeAudioCheck::stop(bool clearResults) {
    Publication publication(*this);
    stopPlayback(clock_.hostTime(), clearResults);
}

// Ends whatever stage the take is in: waiting for the output, rendering, playing or looping. It
// may be called when nothing plays, and then just returns the state to rest.
void MetronomeAudioCheck::stopPlayback(HostTime hostTime, bool clearResults) {
    Publication publication(*this);
    // The passes played so far are still scored, with the key events that arrive late.
    if (isLooping_)
        beginStoppedLoopDrain(hostTime);
    // Raised before the state is cleared. A waiting output start, a render and loop callbacks all
    // compare against the old value and give up.
    ++generation_;
    if (renderTask_)
        renderTask_->request_stop();
    renderTask_.reset();
    if (playingEngineReference() == this)
        playingEngineReference() = nullptr;
    // Stops the player and not the graph, so the output stays open and the next start need not
    // open it again. The prepared audio is released only after that.
    graph_.stopPlayer();
    releasePreparedAudio();

    playbackPlan_.reset();
    playbackSpeed_ = 1.0;
    visualOriginSeconds_ = 0;
    displayStartBeat_ = 0;
    displayStartSeconds_ = 0;
    transport_.reset();
    assessmentTrack_.reset();
    assessmentProfile_.reset();
    feedbackProfile_.reset();
    isDemonstrating_ = false;
    isLooping_ = false;
    pausedHostTime_.reset();
    pausedAssessedPass_ = false;
    loopCapture_ = {};
    endedPass_ = {};
    unscoredFromBeat_.reset();
    feedbackTrack_.reset();

    // Without this the finished results stay readable after the stop, as for an engine that
    // another one replaces.
    if (clearResults) {
        publishLoopPasses({});
        publishAssessment(std::nullopt);
    }
    capture_.reset();
    liveFeedback_.reset();
    beatZeroHostTime_.reset();
    scoreEndHostTime_.reset();
    endHostTime_.reset();
    isRunning_ = false;
    isPaused_ = false;
    isPreparing_ = false;
    // Set last, so that a caller such as `start` can put its own status over it.
    setStatus(restingStatus);
}

} // namespace tonemoor
