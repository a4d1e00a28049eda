#pragma once

// The practice playback engine: plays one take (count-in, clicks, backing, guide) through
// the audio graph, anchored to host time, and holds what the screens observe of it. Every
// call comes from the main thread.

#include "app/practice/engine/AudioGraph.h"
#include "app/practice/engine/AudioOutputStarter.h"
#include "app/practice/engine/MacOutputRoute.h"
#include "app/practice/midi/PanelActionConfirmer.h"
#include "core/base/Clock.h"
#include "core/base/PreferenceStore.h"
#include "core/base/Uuid.h"
#include "core/engine/assessment/LiveFeedback.h"
#include "core/engine/assessment/LoopPassCapture.h"
#include "core/engine/assessment/PerformanceAssessment.h"
#include "core/engine/assessment/PerformanceCapture.h"
#include "core/engine/midi/MIDIInputEvent.h"
#include "core/engine/playback/MacAudioRenderer.h"
#include "core/engine/playback/MetronomePlan.h"
#include "core/engine/time/AppLedTransport.h"
#include "core/engine/time/TempoTimeline.h"
#include "core/model/AssessmentProfileDefinition.h"
#include "core/model/TrackDefinition.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tonemoor {

// The engine is what a confirmed panel action is handed to (through the MIDI service, which
// moves the confirmed key layout first).
class MetronomeAudioCheck final : public QObject, public PanelActionConfirmer {
    Q_OBJECT

public:
    // The status while nothing plays or prepares.
    static constexpr const char* restingStatus = "Ready to play the count-in.";
    // Plans up to this long are rendered in memory when a take starts.
    static constexpr double inMemoryPlanSeconds = 8.0;
    // Between scheduling and the player's start, so that it starts exactly on its anchor.
    static constexpr double startLeadSeconds = 0.4;
    static constexpr std::size_t maximumLoopPasses = 100;
    // How long a stopped or paused loop still takes late key events, and how long after its
    // end a running loop's pass is scored: events reach the main thread a little late.
    static constexpr double loopDrainSeconds = 0.2;

    // The arguments of one start, kept so that a restart can repeat them.
    struct StartConfiguration {
        TrackDefinition track;
        std::optional<AssessmentProfileDefinition> profile; // none: not scored
        bool includeBacking = false;
        bool previewPlayerNotes = false;
        bool loop = false;
        AudioMediaMap mediaAssets;
        double speed = 1;
    };

    // An assessed pass of a looped selection.
    struct LoopPassResult {
        std::string id;              // the attempt's text, "-" and the zero-based pass index
        Uuid attemptID;              // the loop's attempt
        std::int64_t passNumber = 0; // pass index + 1
        PerformanceAssessment assessment;

        bool operator==(const LoopPassResult&) const = default;
    };

    // A loop that stopped or paused and still takes late key events for a moment.
    struct StoppedLoopDrain {
        Uuid id;
        Uuid attemptID;
        HostTime stopHostTime = 0;
        HostTime beatZeroHostTime = 0;
        double cycleSeconds = 0; // score seconds of one pass
        double speed = 1;
        AppLedTransport transport;
        TrackDefinition track;
        AssessmentProfileDefinition profile;
        LoopPassCapture capture;
    };

    // What an assisted continuation after a panel change continues. Beats and bars are those
    // of the full track.
    struct ContinuationScope {
        Uuid originalAttemptID; // the first attempt of a chain of continuations
        double startBeat = 0;
        std::int64_t startBar = 1;
        std::int64_t endBar = 1;

        bool operator==(const ContinuationScope&) const = default;
    };

    // Runs a job off the main thread; the default uses Qt's global thread pool.
    using BackgroundRunner = std::function<void(std::function<void()> job)>;

    // `preferences` gives the mix levels and the saved timing calibration; none means every
    // level is 1 and no calibration. `outputRoute` names the output the computer plays
    // through (the system's default output when none is given).
    MetronomeAudioCheck(Clock& clock, std::unique_ptr<OutputBackend> output,
                        const PreferenceStore* preferences = nullptr, QObject* parent = nullptr,
                        BackgroundRunner runInBackground = {},
                        std::shared_ptr<const OutputRouteProvider> outputRoute = {});
    ~MetronomeAudioCheck() override;

    // Published state.
    const std::string& status() const { return status_; }
    std::optional<double> lastKeyBeat() const { return lastKeyBeat_; }
    std::optional<std::uint8_t> lastKeyPitch() const { return lastKeyPitch_; }
    bool isRunning() const { return isRunning_; }
    bool isPaused() const { return isPaused_; }
    bool isPreparing() const { return isPreparing_; }
    const std::optional<PerformanceAssessment>& assessment() const { return assessment_; }
    const std::optional<LiveFeedbackSnapshot>& liveFeedback() const { return liveFeedback_; }
    const std::vector<LoopPassResult>& loopPasses() const { return loopPasses_; }
    const std::optional<A50PanelAction>& pendingPanelAction() const { return pendingPanelAction_; }
    const std::set<std::string>& confirmedPanelActionIDs() const { return confirmedPanelActionIDs_; }
    std::optional<double> panelContinuationStartBeat() const { return panelContinuationStartBeat_; }

    // Read by the coordinator.
    const Uuid& currentAttemptID() const { return currentAttemptID_; }
    const std::optional<StartConfiguration>& startConfiguration() const { return startConfiguration_; }
    const std::map<Uuid, ContinuationScope>& continuationScopes() const { return continuationScopes_; }
    // The fingerprint of the track the latest start was given; none before the first. The
    // published assessment and live feedback, and the loop passes of the current attempt, are
    // of a take of that track and of no other.
    const std::optional<std::string>& takeTrackFingerprint() const { return takeTrackFingerprint_; }
    // Whether those results are of a take of `track`. `fingerprint` keeps the track's own
    // between calls; it is taken only once there is a take to compare with.
    bool resultsAreOf(const TrackDefinition& track, std::optional<std::string>& fingerprint) const;

    // Anchors of the scheduled take.
    std::optional<HostTime> beatZeroHostTime() const { return beatZeroHostTime_; }
    std::optional<HostTime> scoreEndHostTime() const { return scoreEndHostTime_; }
    std::optional<HostTime> endHostTime() const { return endHostTime_; }
    const std::optional<MetronomePlan>& playbackPlan() const { return playbackPlan_; }
    const std::optional<AppLedTransport>& transport() const { return transport_; }
    double playbackSpeed() const { return playbackSpeed_; }
    bool isLooping() const { return isLooping_; }
    bool isDemonstrating() const { return isDemonstrating_; }
    std::uint64_t generation() const { return generation_; }
    std::optional<HostTime> pausedHostTime() const { return pausedHostTime_; }
    double displayStartBeat() const { return displayStartBeat_; }
    double visualOriginSeconds() const { return visualOriginSeconds_; }
    // Whether the take is scored when it ends (a pause or a seek drops the scoring).
    bool isScored() const { return assessmentProfile_.has_value(); }
    const PerformanceCapture& capture() const { return capture_; }
    const std::vector<StoppedLoopDrain>& stoppedLoopDrains() const { return stoppedLoopDrains_; }
    // The rendered file of a take prepared in the background, while it is scheduled.
    const std::optional<std::filesystem::path>& preparedFilePath() const { return preparedURL_; }

    // Checks, prepares and schedules one take; a refusal leaves its reason in `status`.
    void start(const TrackDefinition& track, const std::optional<AssessmentProfileDefinition>& profile,
               bool includeBacking, bool previewPlayerNotes, bool loop, const AudioMediaMap& mediaAssets,
               double speed, double startBeat = 0);
    // Stops now; `clearResults` also drops the assessment and the loop passes.
    void stop(bool clearResults);
    // The stop routine, as of host time `hostTime`.
    void stopPlayback(HostTime hostTime, bool clearResults);

    // One live input event, stamped with its host time: captured into the running take.
    void receive(const MIDIInputEvent& event);
    // Pausing a scored take drops its scoring; a take cannot pause during its count-in.
    void pause();
    // Refused while a panel action waits for confirmation.
    void resume();
    // A count-in to `beat` of the full track (the scale of currentBeat), unscored.
    void startAtPosition(double beat);
    // Periodic update, every 0.1 s: ends one-shot takes, scores loop passes, raises panel
    // changes, refreshes live feedback and the status.
    void tick();
    // The learner confirmed `action` on the keyboard.
    void confirmPanelAction(const A50PanelAction& action) override;
    std::optional<std::string> pendingPanelActionID() const override;

    // Playhead. The beat of the played track now (at the pause while paused); none unless
    // running, before the score end or looping.
    std::optional<double> transportBeat() const;
    // The same beat on the full track.
    std::optional<double> currentBeat() const;
    // Score seconds of the playhead on the full track; below the visual origin during the
    // count-in.
    std::optional<double> currentScoreSeconds() const;
    // Real seconds from beat zero to `hostTime`.
    std::optional<double> secondsSinceBeatZero(HostTime hostTime) const;

    // Asks the system afresh for the output the computer plays through.
    std::optional<std::string> currentAudioRouteID();

    // The engine that holds playback, if any: only one plays at a time.
    static MetronomeAudioCheck* playingEngine();

    // Deletes the temporary renders a crash left behind in `folder`, those not written to for
    // an hour; returns how many went.
    static std::size_t removeStaleRenders(const std::filesystem::path& folder);

signals:
    // Some published field changed; sent once the public operation has finished.
    void changed();
    // The event streams: sent after every assignment, once the operation has finished, so a
    // listener that stops the engine never sees it half-changed. Each carries the value as it
    // was assigned, since a later step of the same operation may have replaced it.
    void assessmentPublished(const std::optional<tonemoor::PerformanceAssessment>& assessment);
    void loopPassesPublished(const std::vector<tonemoor::MetronomeAudioCheck::LoopPassResult>& passes);

private:
    class Publication;
    friend class Publication;

    // A take whose checks have passed, waiting only for the output and its preparation.
    struct PlannedTake {
        TrackDefinition playedTrack;
        std::optional<AssessmentProfileDefinition> profile;
        MetronomePlan plan;
        TempoTimeline timeline;
        std::vector<SynthBackingNote> notes;
        std::vector<ScheduledAudioCue> cues;
        AudioMediaMap mediaAssets;
        bool previewPlayerNotes = false;
        bool loop = false;
        double speed = 1;
    };
    double mixLevel(const std::string& key) const;
    // Renders (or begins rendering) and schedules a take on the running output.
    void playPlannedTake(PlannedTake take);
    void openOutputThenPlay(PlannedTake take);
    void outputOpened(std::optional<std::string> failure);
    void scheduleBuffer(const TrackDefinition& playedTrack,
                        const std::optional<AssessmentProfileDefinition>& profile, const MetronomePlan& plan,
                        const TempoTimeline& timeline, bool previewPlayerNotes, bool loop, double speed,
                        std::shared_ptr<const AudioBuffer> buffer);
    void prepareInBackground(TrackDefinition playedTrack, std::optional<AssessmentProfileDefinition> profile,
                             MetronomePlan plan, TempoTimeline timeline, bool previewPlayerNotes, bool loop,
                             double speed, std::vector<SynthBackingNote> notes,
                             std::vector<ScheduledAudioCue> cues, AudioMediaMap media, AudioFormat format,
                             MacAudioMix mix);
    // Returns false, with the status set, when the anchors, transport or loop fail; commits
    // the take otherwise.
    bool anchorTake(const TrackDefinition& playedTrack,
                    const std::optional<AssessmentProfileDefinition>& profile, const MetronomePlan& plan,
                    const TempoTimeline& timeline, bool previewPlayerNotes, bool loop, double speed,
                    HostTime& startHostTime);
    void schedulePreparedFile(const TrackDefinition& playedTrack,
                              const std::optional<AssessmentProfileDefinition>& profile,
                              const MetronomePlan& plan, const TempoTimeline& timeline,
                              bool previewPlayerNotes, bool loop, double speed,
                              std::shared_ptr<AudioFileReader> file);
    void queueLoopSegment(std::shared_ptr<AudioFileReader> file, std::int64_t headFrames,
                          std::int64_t loopFrames);
    void beginPlaying(HostTime startHostTime);
    void releasePreparedAudio();
    void setStatus(std::string status);
    // Assigns the status only when it differs, as the tick does every 0.1 s.
    void keepStatus(const std::string& status);
    void publishAssessment(std::optional<PerformanceAssessment> assessment);
    void publishLoopPasses(std::vector<LoopPassResult> passes);
    void publishLiveFeedback(std::optional<LiveFeedbackSnapshot> snapshot);

    // Capture and scoring.
    std::optional<TimingCalibration> matchingTimingCalibration() const;
    std::optional<PerformanceAssessment> evaluate(const TrackDefinition& track,
                                                  const AssessmentProfileDefinition& profile,
                                                  std::span<const PlayedNote> played, double speed) const;
    void refreshLiveFeedback(double beat);
    void tellOfTheEndedPass(LiveFeedbackSnapshot& snapshot, double beat) const;
    // The beat of a one-shot take in the tail after its score end, which the playhead leaves out.
    std::optional<double> tailBeat(HostTime now) const;
    // Live feedback judges only the played track's notes from `beat` on: the keys played
    // before it are no longer in the capture.
    void judgeLiveFeedbackFrom(double beat);
    // What the end of a take that a pause or a jump left unscored says it was, and what counted.
    std::string unscoredTakeStatus() const;
    std::optional<double> passSeconds() const; // score seconds of one loop pass
    std::optional<std::int64_t> loopPassIndex(HostTime hostTime) const;
    void assessDueLoopPasses(HostTime hostTime);
    // Scores finished passes and appends their results; returns whether any were appended.
    bool appendLoopPasses(const std::vector<LoopCapturedPass>& passes, const Uuid& attemptID,
                          const TrackDefinition& track, const AssessmentProfileDefinition& profile,
                          double speed, bool skipKnown, std::vector<LoopPassResult>& into) const;
    void beginStoppedLoopDrain(HostTime hostTime);
    void finishStoppedLoopDrain(const Uuid& drainID);
    void recordIntoStoppedLoopDrains(const MIDIInputEvent& event);

    // Pause without a publication of its own (the tick's panel check uses it).
    void pauseTake();
    // Raises a due panel change at beat `beat` of the played track; true when it did.
    bool checkPanelChange(double beat, HostTime hostTime);
    void finishOneShotTake();

    Clock& clock_;
    const PreferenceStore* preferences_;
    std::shared_ptr<const OutputRouteProvider> outputRoute_;
    // Asking the system for the route takes a round trip to the sound server: it is asked
    // once per take, not per event.
    std::optional<std::string> takeRouteID_;

    // Published.
    std::string status_ = restingStatus;
    std::optional<double> lastKeyBeat_;
    std::optional<std::uint8_t> lastKeyPitch_;
    bool isRunning_ = false;
    bool isPaused_ = false;
    bool isPreparing_ = false;
    std::optional<PerformanceAssessment> assessment_;
    std::optional<LiveFeedbackSnapshot> liveFeedback_;
    std::vector<LoopPassResult> loopPasses_;
    std::optional<A50PanelAction> pendingPanelAction_;
    std::set<std::string> confirmedPanelActionIDs_;
    std::optional<double> panelContinuationStartBeat_;

    // Private.
    AudioGraph graph_;
    BackgroundRunner runInBackground_;
    // The output's start, run off the main thread; the engine's destructor waits for one that
    // runs and cancels one that has not begun.
    AudioOutputStarter starter_;
    // The latest start made while the output opens, with the generation it was made in.
    std::optional<std::pair<std::uint64_t, PlannedTake>> takeAwaitingOutput_;
    std::shared_ptr<AudioFileReader> preparedFile_;
    std::shared_ptr<const AudioBuffer> preparedBuffer_;
    std::optional<std::filesystem::path> preparedURL_;
    std::optional<std::stop_source> renderTask_;
    std::optional<MetronomePlan> playbackPlan_;
    double playbackSpeed_ = 1;
    double visualOriginSeconds_ = 0;
    double displayStartBeat_ = 0;
    double displayStartSeconds_ = 0;
    std::uint64_t generation_ = 0;
    std::optional<AppLedTransport> transport_;
    std::optional<HostTime> beatZeroHostTime_;
    std::optional<HostTime> scoreEndHostTime_;
    std::optional<HostTime> endHostTime_;
    std::optional<TrackDefinition> assessmentTrack_;
    std::optional<AssessmentProfileDefinition> assessmentProfile_;
    std::optional<AssessmentProfileDefinition> feedbackProfile_;
    bool isDemonstrating_ = false;
    bool isLooping_ = false;
    std::optional<HostTime> pausedHostTime_;
    bool pausedAssessedPass_ = false;
    Uuid loopRunID_ = Uuid::generate();
    LoopPassCapture loopCapture_;
    std::vector<StoppedLoopDrain> stoppedLoopDrains_;
    PerformanceCapture capture_;
    // The played track as live feedback searches it, prepared once per take.
    std::optional<LiveFeedback::PreparedTrack> feedbackTrack_;
    // The beat from which an unscored one-shot take's notes count: 0 after a pause, the chosen
    // beat after a jump.
    std::optional<double> unscoredFromBeat_;
    // The keys of the loop pass handed over last, which the line still tells of across the wrap.
    LoopCapturedPass endedPass_;
    bool panelReadyForStart_ = false;
    std::optional<std::string> panelReadyTrackFingerprint_;
    std::vector<A50PanelAction> pendingPanelSetupActions_;
    std::optional<double> pendingPanelSetupBeat_;
    std::optional<StartConfiguration> startConfiguration_;
    std::optional<std::string> takeTrackFingerprint_;
    Uuid currentAttemptID_ = Uuid::generate();
    std::map<Uuid, ContinuationScope> continuationScopes_;

    // Emissions held back until the outermost public operation ends, in assignment order.
    using Emission = std::variant<std::optional<PerformanceAssessment>, std::vector<LoopPassResult>>;
    int publicationDepth_ = 0;
    bool changePending_ = false;
    std::vector<Emission> emissions_;
};

} // namespace tonemoor
