#pragma once

// The lesson screen's rules over plain facts: what the action bar, the teaching panel, the
// card and the announcement say for a given moment of a run. The model gathers the facts
// from the live state; these functions decide without a state, a coordinator or a window.

#include "app/lesson/LessonScreenContent.h"
#include "core/engine/lesson/LessonFlowResolver.h"
#include "core/engine/lesson/LessonRun.h"
#include "core/model/AssessmentProfileDefinition.h"
#include "core/model/ContentPack.h"
#include "core/records/InstalledLessonCheckpoint.h"

#include <QLocale>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tonemoor {

class InstalledLessonState;

namespace LessonRules {

// What the primary button depends on.
struct ActionFacts {
    bool isSaving = false;
    bool recoveryBlocked = false;
    bool resultSettled = true;
    // A result waits to be saved (evidence pending, or outcomes not yet made evidence): a run that
    // could not be restored is not settled either, yet holds none.
    bool unsavedResult = false;
    bool atEnd = false;
    bool optionalPractice = false;
    bool audioRunning = false;
    bool audioPreparing = false;
    std::string audioStatus;
    std::optional<LessonRunState> runState; // none without a run
    std::optional<StepType> activityType;   // none without an activity
    std::string activityInstructions;
    bool usesWaitMode = false;
    // Text steps shown inline still stand before the activity: in wait mode the learner's keys
    // count only once the primary button has passed them.
    bool inlineStepsFirst = false;
    bool examplePlayed = false; // the activity's example was heard
    bool midiConnected = false;
    bool mappingConfirmed = false;
    bool isCleared = false;
    bool hasNextLesson = false;
    bool hasRequiredActivity = false;
    // The speed line.
    bool hasActivityTrack = false;
    double firstTempoBPM = 60;
    double playbackSpeed = 1;
    std::optional<std::pair<double, double>> checkTempoRange; // of the activity's profile
    bool passagePractice = false;                             // a passage or one hand chosen
    // Without a run: why the new run the button would start is refused now.
    std::optional<std::string> startRefusal;
};

bool primaryEnabled(const ActionFacts& facts);
// Why the primary button is disabled when the learner has something to do about it (a refused
// start's cause, a saved run to recover, the A50 to connect, its layout to confirm); shown beside
// the button and given as its description.
std::optional<std::string> primaryDisabledReason(const ActionFacts& facts);
std::string primaryTitle(const ActionFacts& facts);
std::optional<std::string> primaryHelper(const ActionFacts& facts);
std::string reflectionConfirmationTitle(std::string_view instructions);
// The last playback request failed with an error the learner should hear about.
bool hasAudioProblem(bool audioRunning, bool audioPreparing, std::string_view status);

// The saving line of the result panels.
struct SavingFacts {
    bool isSaving = false;
    bool resultSettled = true;
    std::optional<std::string> saveStatus;
    bool hasSavedEvidence = false;
    bool hasVisibleResult = false;
    bool atEnd = false;
    std::optional<std::string> refusedStart; // a new run just refused
};
std::optional<std::string> savingStatus(const SavingFacts& facts);

// The lesson card.
struct CardFacts {
    std::string lessonID;
    std::string title;
    std::size_t stepCount = 0;
    std::int64_t estimatedMinutes = 0;
    bool isAvailable = true;
    bool isCleared = false;
    std::optional<LessonRunState> runState;
    // The run has ended as the world rows tell it: completed, or on its closing result with its
    // results saved.
    bool runFinished = false;
    std::int64_t stepIndex = 0;
    bool recoveryBlocked = false;
    bool isSaving = false;
    bool hasPendingEvidence = false;
    bool didSave = false;
    std::optional<std::string> saveStatus;
    std::optional<std::string> previousRunVersion;
};
LessonCardContent card(const CardFacts& facts);

// The text announced when the phase, the shown result or the saving state changes, and the
// key whose change triggers it.
std::string phaseName(const std::optional<ResolvedLessonFlow>& flow);
std::string capitalisedFirst(std::string_view text);
std::string announcementKey(std::string_view phase, const std::optional<std::string>& resultStepID,
                            bool isSaving);
std::string announcement(std::string_view phase, const std::optional<std::string>& resultSummary,
                         bool isSaving);

// "verse_one" reads "Verse One".
std::string passageLabel(std::string_view sectionID);
// "75%".
std::string speedLabel(double speed);
inline constexpr double offeredSpeeds[] = {0.5, 0.75, 1.0, 1.25};

// The result panel at the end of a run.
ResultPanelContent endOfRunPanel(bool isCleared, const std::optional<LessonVisibleResult>& visibleResult,
                                 const LessonDefinition& lesson, const ContentPack& pack,
                                 const std::optional<std::string>& requiredActivityID,
                                 std::optional<std::string> savingStatus);

// The lines of "How this is checked / Details".
struct DetailFacts {
    std::size_t stepCount = 0;
    std::int64_t stepIndex = 0; // 0 without a run
    std::optional<LessonVisibleResult> visibleResult;
    // Where the result's step stands in the lesson, counted from 1; the learner never sees a
    // step's identifier.
    std::optional<std::size_t> resultActivityNumber;
    bool atEnd = false;
    std::string activityInstructions;
    std::optional<AssessmentProfileDefinition> profile;
    bool lessonHasReflection = false;
    bool audioBusy = false;
    bool countsIn = false; // the step's take starts from a count-in
    std::string audioStatus;
    std::optional<std::string> interruptionReason;
};
std::vector<std::string> details(const DetailFacts& facts, const QLocale& locale);

// "Notes matched" percentage, rounded with halves away from zero; none for a value that is no
// finite number.
std::optional<long long> matchedPercent(double accuracy);

} // namespace LessonRules

} // namespace tonemoor
