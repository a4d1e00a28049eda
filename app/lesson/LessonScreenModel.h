#pragma once

// The lesson screen without its widgets: one installed lesson shown as a card in lesson lists,
// or as the player once the lesson has the focus. It owns no lesson data: it reads the
// lesson's live state, asks the practice coordinator to change the run, and says what the
// card, the action bar, the teaching panel, the practice tools and the stage show.
//
// Every change of what the screen shows reaches the widgets as one `changed` per event-loop
// turn; a press carries the action revision of the content it was made on, so a repeated or
// late press is dropped.

#include "app/lesson/LessonRules.h"
#include "app/lesson/LessonScreenContent.h"
#include "app/lesson/LessonSnapshot.h"
#include "app/ui/toolkit/ViewModel.h"
#include "core/content/CurriculumRegistry.h"
#include "core/model/ContentPack.h"
#include "core/records/StepOutcome.h"

#include <QLocale>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tonemoor {

class InstalledLessonState;
class LocalLearningStore;
class MIDIService;
class MetronomeAudioCheck;
class PracticeSessionController;

// A saved run of the same lesson in another installed version of its pack.
struct PreviousLessonRun {
    std::string key;
    std::string version;

    bool operator==(const PreviousLessonRun&) const = default;
};

// The host's request to open and start a lesson: a lesson key, shared with the host.
struct LaunchRequestBinding {
    std::function<std::optional<std::string>()> get;
    std::function<void(std::optional<std::string>)> set;
};

// What the host hands the screen.
struct LessonScreenInputs {
    std::shared_ptr<InstalledLessonState> state;
    ContentPack pack;
    LessonDefinition lesson;
    std::filesystem::path directory; // the installed pack version's folder
    bool isAvailable = true;
    bool isCleared = false;
    LocalLearningStore* learningStore = nullptr;
    std::shared_ptr<const CurriculumRegistry> registry;
    LaunchRequestBinding launchRequest;
    bool playerOnly = false;
    std::function<void()> nextLessonAction; // empty: no next lesson
    std::optional<std::string> requiredActivityID;
    std::optional<PreviousLessonRun> previousRun;
    // The coordinator's lesson evidence revision whose saved results the standing above
    // (cleared, the next lesson, the activity required) was worked out with.
    std::int64_t standingEvidenceRevision = 0;
};

class LessonScreenModel final : public ViewModel {
    Q_OBJECT

public:
    // `midi` may be absent (no A50 service); the coordinator and the MIDI service outlive the
    // model.
    LessonScreenModel(PracticeSessionController& controller, MIDIService* midi, LessonScreenInputs inputs,
                      QObject* parent = nullptr);
    ~LessonScreenModel() override;

    const LessonScreenInputs& inputs() const { return inputs_; }
    InstalledLessonState& state() const { return *inputs_.state; }
    const std::string& key() const { return key_; }
    PracticeSessionController& controller() const { return controller_; }
    // The coordinator's playback engine.
    MetronomeAudioCheck& audio() const;
    MIDIService* midi() const { return midi_; }
    // The texts of the card and the player, as built at the last refresh.
    const LessonCardContent& card() const { return card_; }
    const LessonPlayerContent& player() const { return player_; }
    // The derived values now.
    LessonSnapshot snapshot() const;
    LessonRules::ActionFacts actionFacts(const LessonSnapshot& snapshot) const;
    bool hasAudioProblem() const;
    // No run, and a damaged checkpoint that no lesson claims refuses every new one.
    bool startHeldBack() const;
    bool isPrimaryEnabled() const;

    // View state.
    bool showingAttemptOptions() const { return showingAttemptOptions_; }
    bool showingArchiveConfirmation() const { return showingArchiveConfirmation_; }
    const std::optional<std::string>& workflowIssue() const { return workflowIssue_; }

    // What the host decides about the lesson changed (after saved evidence, for example).
    void updateHostInputs(bool isAvailable, bool isCleared, std::function<void()> nextLessonAction,
                          std::optional<std::string> requiredActivityID,
                          std::optional<PreviousLessonRun> previousRun, LocalLearningStore* learningStore,
                          std::shared_ptr<const CurriculumRegistry> registry,
                          std::int64_t standingEvidenceRevision);

    // Builds the content now, delivering a change that is due; tests call it directly.
    void refresh();
    void setLocale(const QLocale& locale);

    // --- The screen's lifecycle --------------------------------------------------------------
    // The content came on screen.
    void appear();
    // The host changed its launch request.
    void launchRequestChanged();
    void handleLaunchRequest();
    void syncPresentedStep();
    void refreshAssistance();

    // --- The card ----------------------------------------------------------------------------
    void pressMain();         // Start, Play again or Resume lesson
    void pressSecondReplay(); // Play again beside Resume lesson
    void resumePreviousVersion();
    void retrySaving();
    void revealCheckpoint();
    void requestArchive();
    void cancelArchive();
    void confirmArchive();

    // --- The action bar and the frame's keys -------------------------------------------------
    // A press while a result is saved is held, and acts once the save is done (see the .cpp).
    void primaryAction(std::int64_t revision);
    void pauseAction();
    // Return and Space, with the revision of the content on screen.
    void primaryKey(std::int64_t revision);
    // Escape: closes the practice tools first.
    void pauseKey();
    void close();
    void tryAgain(bool start);
    void advanceStep();
    void confirmStep();
    void startTimedAttempt();
    void playWaitGuide();
    void hearExample();
    void restart();
    void playAgain(std::int64_t revision);

    // --- The practice tools ------------------------------------------------------------------
    void setShowingAttemptOptions(bool showing);
    void toggleAttemptOptions() { setShowingAttemptOptions(!showingAttemptOptions_); }
    void startOptionalPractice();
    void choosePassage(std::optional<std::string> sectionID);
    void chooseHands(PracticePart part);
    void chooseSpeed(double speed);
    void setShowTargets(bool show);
    void useWholePhrase();

    // --- The teaching panel ------------------------------------------------------------------
    void showHint();
    void confirmPanelAction();
    void openSuppliedMusic();

signals:
    // A change of phase, shown result or saving state to tell assistive technology.
    void announcementRequested(const QString& text);
    // The archive confirmation should open.
    void archiveConfirmationRequested();

private:
    // Runs first on every `changed`, before the widgets read the content.
    void rebuild();
    void buildCard(const LessonSnapshot& snapshot);
    void buildPlayer(const LessonSnapshot& snapshot);
    ActionBarContent actionBar(const LessonSnapshot& snapshot, const LessonRules::ActionFacts& facts) const;
    TeachingPanelContent teachingPanel(const LessonSnapshot& snapshot) const;
    PracticeToolsContent practiceTools(const LessonSnapshot& snapshot) const;
    std::optional<std::string> savingStatus(const LessonSnapshot& snapshot) const;
    void setWorkflowIssue(std::optional<std::string> issue);
    void recordResult();
    void startNewRun(bool focusDirectly);
    void startExample(const TrackDefinition& track);
    void storeAdvancedRun(LessonRun moved, std::optional<StepOutcome> outcome);
    bool audioBusy() const;
    static std::string waitGuideText();
    // Presents the step the run is on when the coordinator has moved it since the last look.
    void presentMovedStep();
    // A wait step that waits in a run that is stopped, or behind plain steps still to pass, is
    // made ready for the keys the screen lights.
    void readyWaitStep();
    void holdPress(std::int64_t revision);
    void takeHeldPress();
    void actOnHeldPress(std::int64_t revision);
    void takePressHeldForStanding();
    // Whether the run is at its end with a save the host has not yet read the standing after.
    bool awaitsStanding(const LessonSnapshot& s) const;

    // One learner action, written to the lesson's checkpoint once at its end (see the .cpp).
    class ActionScope {
    public:
        explicit ActionScope(LessonScreenModel& model, bool byLearner = true);
        ~ActionScope();
        ActionScope(const ActionScope&) = delete;
        ActionScope& operator=(const ActionScope&) = delete;

    private:
        QPointer<LessonScreenModel> model_;
        std::shared_ptr<InstalledLessonState> state_;
        bool outermost_;
        std::shared_ptr<bool> due_;
        std::function<void()> write_;
    };

    PracticeSessionController& controller_;
    MIDIService* midi_;
    LessonScreenInputs inputs_;
    std::string key_;
    QLocale locale_;

    bool showingAttemptOptions_ = false;
    bool showingArchiveConfirmation_ = false;
    std::optional<std::string> workflowIssue_;

    LessonCardContent card_;
    LessonPlayerContent player_;
    bool built_ = false;
    std::optional<std::int64_t> lastStepIndex_;
    std::string lastAnnouncementKey_;
    int actionDepth_ = 0;
    bool resultDue_ = false;
    // Why the player's new run would be refused, as found at the last refresh.
    std::optional<std::string> startRefusal_;
    // Why the learner's last press for a new run was refused, until the next action.
    std::optional<std::string> refusedStart_;
    // The revision a press made while a result was saved carried, until the save is done.
    std::optional<std::int64_t> heldPress_;
    // Such a press at the lesson's end, until the standing is read with the evidence revision
    // the save raised.
    struct PressForStanding {
        std::int64_t revision;
        std::int64_t evidenceRevision;
    };
    std::optional<PressForStanding> pressForStanding_;
};

} // namespace tonemoor
