/*
 * Turns plain facts about a run into the words, flags and panels of the lesson screen, keeping no
 * state between calls. Most of the decisions are chains of early returns in which the first match
 * wins, so the order of the tests is the order of importance and moving one changes what the
 * learner sees. The primary button is answered by three functions that have to agree:
 * primaryEnabled decides, primaryDisabledReason explains a refusal, and primaryHelper puts that
 * reason before its other lines. Audio and saving failures are recognised by searching the status
 * text, so the wording of those messages matters here.
 */
#include "app/lesson/LessonRules.h"

#include "app/lesson/LessonSnapshot.h"
#include "app/lesson/LessonTexts.h"
#include "core/engine/assessment/MatchedNotes.h"
#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/lesson/LessonStanding.h"
#include "core/base/PlatformWords.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonemoor::LessonRules {

namespace T = LessonTexts;

namespace {

// A missing activity counts as not played.
bool isPlayed(std::optional<StepType> type) {
    return type && isMusicalActivity(*type);
}

// Without a run there is no state, and the answer is false whatever the list holds.
bool is(std::optional<LessonRunState> state, std::initializer_list<LessonRunState> states) {
    return state && std::find(states.begin(), states.end(), *state) != states.end();
}

// Whole numbers as the learner reads them; a value that is no finite number is shown as the
// locale writes it rather than converted.
std::string wholeNumber(double value, const QLocale& locale) {
    // The limit of 1e15 also keeps the cast below within the range of long long, outside which the
    // conversion is undefined. Fractions are cut, not rounded: 89.9 reads "89".
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return locale.toString(value).toStdString();
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

// The first test holds the button back whatever else is true. The next one lets it through without
// a keyboard, because in those moments the button does another job, such as retrying a save,
// leaving the run or stopping the sound.
bool primaryEnabled(const ActionFacts& f) {
    if (f.isSaving || f.recoveryBlocked || f.startRefusal)
        return false;
    if (!f.resultSettled || f.atEnd || f.optionalPractice || f.audioRunning || f.audioPreparing)
        return true;
    if (!f.runState || !f.activityType)
        return true;
    // Steps that are not played, and waiting steps, can go on without the A50. What remains is a
    // timed take.
    if (!isPlayed(f.activityType) || f.usesWaitMode)
        return true;
    // A timed take needs the A50 connected and its octave and transpose confirmed.
    return f.midiConnected && f.mappingConfirmed;
}

std::optional<std::string> primaryDisabledReason(const ActionFacts& f) {
    if (f.startRefusal)
        return f.startRefusal;
    // Saving says so in the button's own title; a timed take waits on the learner.
    if (primaryEnabled(f) || f.isSaving)
        return std::nullopt;
    // The card above names the saved run's cause and holds its way out.
    if (f.recoveryBlocked)
        return T::recoverToPlay;
    // Only a timed take gets this far, with the connection or the layout missing. When both are
    // missing the connection is named first, and the layout once the A50 is there.
    return f.midiConnected ? T::confirmLayoutToPlay : T::connectToPlay;
}

// The choice hangs on the wording of the step's instructions: "Re-entry" or "rejoining" anywhere
// in them, in any case, gives the rejoining title. Rewording a lesson can therefore change its
// button.
std::string reflectionConfirmationTitle(std::string_view instructions) {
    const std::string text = lower(instructions);
    return text.find("re-entry") != std::string::npos || text.find("rejoining") != std::string::npos
               ? T::triedRejoining
               : T::triedThis;
}

std::string primaryTitle(const ActionFacts& f) {
    if (f.isSaving)
        return T::saving;
    if (f.unsavedResult)
        return T::retrySaving;
    // Tested before the end of the run, so optional practice begun on a finished run still offers
    // the way back.
    if (f.optionalPractice)
        return T::returnToCheck;
    if (f.atEnd) {
        if (f.isCleared)
            return f.hasNextLesson ? T::nextLesson : T::backToWorld;
        return f.hasRequiredActivity ? T::continueLesson : T::backToWorld;
    }
    // A stopped or finished attempt is named before the audio is looked at, so sound still running
    // does not turn "start again" or "try again" into a stop button.
    if (is(f.runState, {LessonRunState::paused, LessonRunState::interrupted}))
        return T::startAgain;
    if (is(f.runState, {LessonRunState::feedback, LessonRunState::exhausted}))
        return T::tryAgain;
    if (f.audioPreparing)
        return T::cancelStart;
    // In a demonstration or a waiting step the sound is an example to stop; in a timed take it is
    // the take itself, which pauses.
    if (f.audioRunning)
        return f.activityType == StepType::demonstration || f.usesWaitMode ? T::stopExample : T::pause;
    if (!f.runState || !f.activityType)
        return f.usesWaitMode ? T::hearTheNotes : T::startPlaying;
    switch (*f.activityType) {
    case StepType::instruction:
        return T::continueStep;
    case StepType::demonstration:
        // Having played the example is not enough: if the last status tells of a failure, the
        // button goes back to listening.
        return f.examplePlayed && !hasAudioProblem(f.audioRunning, f.audioPreparing, f.audioStatus)
                   ? T::tryIt
                   : T::listen;
    case StepType::hardwareAction:
        return T::checkedThis;
    case StepType::reflectionConfirmation:
        return reflectionConfirmationTitle(f.activityInstructions);
    case StepType::workflowCheck:
        return T::checkThisItem;
    case StepType::result:
        return T::nextActivity;
    default:
        return f.usesWaitMode ? T::hearTheNotes : T::startPlaying;
    }
}

std::optional<std::string> primaryHelper(const ActionFacts& f) {
    // A disabled button's reason comes before everything else, so the learner first reads what to
    // do about it.
    if (auto reason = primaryDisabledReason(f))
        return reason;
    if (f.optionalPractice)
        return T::optionalPracticeHelper;
    if (f.unsavedResult)
        return T::keepResultHelper;
    // A waiting step hears the keys before the layout is confirmed, but its keyboard shows no
    // note, name or pressed key until then.
    if (f.usesWaitMode && isPlayed(f.activityType) && f.midiConnected && !f.mappingConfirmed && !f.atEnd &&
        !f.isSaving)
        return T::confirmLayoutToSeeKeys;
    if (f.hasActivityTrack && isPlayed(f.activityType)) {
        const double tempo = f.firstTempoBPM * f.playbackSpeed;
        std::optional<std::string> words;
        // The range includes both ends. Written as a negated test, it also counts a tempo that is
        // not a number as outside.
        if (f.checkTempoRange && !(tempo >= f.checkTempoRange->first && tempo <= f.checkTempoRange->second))
            words = T::outsideCheckRange;
        else if (f.passagePractice)
            words = T::passagePractice;
        else if (!f.usesWaitMode)
            words = T::fourClicks;
        else if (!f.inlineStepsFirst && f.runState == LessonRunState::attempting && !f.audioRunning &&
                 !f.audioPreparing) // not the learner's turn while the keys are not counted
            words = T::yourTurn;
        // The speeds offered are whole percentages; the small allowance keeps 0.29 × 100 at 29.
        const double percent = f.playbackSpeed * 100;
        const std::string percentText =
            std::isfinite(percent) && std::fabs(percent) < 1e15
                ? std::to_string(static_cast<long long>(std::floor(percent + 1e-9)))
                : std::string("?");
        // The tempo is rounded for display only. A first tempo of 90 at speed 0.75 gives 67.5,
        // shown as 68 beside 75 percent, while the range test above used 67.5.
        const std::string tempoText = std::isfinite(tempo) && std::fabs(tempo) < 1e15
                                          ? std::to_string(std::llround(tempo))
                                          : std::string("?");
        std::string line = percentText + T::percentSeparator + tempoText + T::bpm;
        if (words)
            line += T::wordsSeparator + *words;
        return line;
    }
    // Reached by steps without a track or not played, which have no speed line and show the
    // engine's status while it is busy.
    if (f.audioRunning || f.audioPreparing)
        return f.audioStatus;
    return std::nullopt;
}

bool hasAudioProblem(bool audioRunning, bool audioPreparing, std::string_view status) {
    // While audio runs or is being prepared, an old failure text is not held against it.
    if (audioRunning || audioPreparing)
        return false;
    // The engine's failures say what failed, and name a missing output "No computer audio".
    const std::string noAudio = "No " + std::string(PlatformWords::computerCapitalised) + " audio";
    const std::string noAudioLower = "No " + std::string(PlatformWords::computer) + " audio";
    // The search is case-sensitive, hence the two spellings. The phrases are matched as they
    // stand, so a failure the engine words differently would pass unnoticed and primaryTitle would
    // offer the next step after an example that was not heard.
    for (std::string_view needle :
         {std::string_view("Could not"), std::string_view("could not"), std::string_view(noAudio),
          std::string_view(noAudioLower), std::string_view("no playable"), std::string_view("unavailable")})
        if (status.find(needle) != std::string_view::npos)
            return true;
    return false;
}

std::optional<std::string> savingStatus(const SavingFacts& f) {
    if (f.isSaving)
        return T::saving;
    // An unsettled result shows its own status if it has one, and otherwise says that it is
    // waiting.
    if (!f.resultSettled)
        return f.saveStatus ? *f.saveStatus : std::string(T::waitingToBeSaved);
    // A write that failed after the result was saved (the lesson's place) is still a failure.
    if (f.saveStatus && f.saveStatus->find(T::couldNot) != std::string::npos)
        return f.saveStatus;
    if (f.refusedStart)
        return f.refusedStart;
    // Saved evidence is mentioned only when a result or the end of the run is on screen for the
    // words to refer to.
    if (f.hasSavedEvidence && (f.hasVisibleResult || f.atEnd))
        return T::savedLocally;
    return std::nullopt;
}

LessonCardContent card(const CardFacts& f) {
    LessonCardContent c;
    c.title = f.title;
    c.lengthLine =
        std::to_string(f.stepCount) + T::stepsAbout + std::to_string(f.estimatedMinutes) + T::minutes;
    // A run on its closing result counts as completed although its state says otherwise. Without a
    // run this is false, whatever runFinished holds.
    const bool completed = f.runState && (f.runFinished || *f.runState == LessonRunState::completed);
    using Run = LessonStanding::Run;
    const auto status = LessonStanding::status(f.isAvailable, !f.runState ? Run::none
                                                              : completed ? Run::completed
                                                                          : Run::underWay);
    c.status = status.text;
    c.statusSymbol = status.symbol;
    c.statusAccented = f.isCleared;
    c.showsCleared = f.isCleared;
    c.showsUnlockHint = !f.isAvailable;
    if (f.runState && !completed)
        c.stepLine = LessonStanding::stepLine(f.stepIndex, static_cast<std::int64_t>(f.stepCount));
    if (f.previousRunVersion)
        c.previousRun = LessonCardButton{T::resumePreviousVersion + *f.previousRunVersion + ")",
                                         T::previousID + f.lessonID, true};

    const std::string replayID = T::replayID + f.lessonID;
    // A locked lesson does not open, whatever its run.
    const bool replayEnabled = f.isAvailable && !f.recoveryBlocked && !f.isSaving && !f.hasPendingEvidence;
    // No run offers a start, or a replay if the lesson was cleared before; a completed run offers
    // a replay. A run under way is resumed, and on a cleared lesson a second button offers the
    // replay as well.
    if (!f.runState) {
        c.main = {f.isCleared ? T::playAgain : T::start, replayID, f.isAvailable && !f.recoveryBlocked};
    } else if (completed) {
        c.main = {T::playAgain, replayID, replayEnabled};
    } else {
        c.main = {T::resumeLesson, T::resumeID + f.lessonID, f.isAvailable};
        c.mainResumes = true;
        if (f.isCleared)
            c.secondReplay = LessonCardButton{T::playAgain, replayID, replayEnabled};
    }

    // The saving status reaches the card only when it concerns the learner: a blocked recovery,
    // evidence still pending or a failed write.
    const bool couldNot = f.saveStatus && f.saveStatus->find(T::couldNot) != std::string::npos;
    if (f.saveStatus && (f.recoveryBlocked || f.hasPendingEvidence || couldNot))
        c.savingStatus = f.saveStatus;
    c.showsRecovery = f.recoveryBlocked;
    c.showsRetrySaving = f.hasPendingEvidence && !f.didSave && !f.isSaving;
    return c;
}

// Without a resolved flow the try phase stands in, so the announcement has a phase to name.
std::string phaseName(const std::optional<ResolvedLessonFlow>& flow) {
    return flow ? std::string(toRaw(flow->phase)) : std::string(toRaw(LessonPhase::try_));
}

std::string capitalisedFirst(std::string_view text) {
    std::string out(text);
    if (!out.empty())
        out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// The summary is not part of the key: new words for the same step, phase and saving state do not
// trigger another announcement. Phase "feedback" with step "s2" and no saving gives
// "feedback|s2|false".
std::string announcementKey(std::string_view phase, const std::optional<std::string>& resultStepID,
                            bool isSaving) {
    return std::string(phase) + "|" + resultStepID.value_or("") + "|" + (isSaving ? "true" : "false");
}

std::string announcement(std::string_view phase, const std::optional<std::string>& resultSummary,
                         bool isSaving) {
    return capitalisedFirst(phase) + ". " + resultSummary.value_or("") + (isSaving ? T::savingResult : "");
}

// Only a space, or an underscore turned into one, starts a new word, and the other letters are
// lowered: "pre-CHORUS_two" reads "Pre-chorus Two".
std::string passageLabel(std::string_view sectionID) {
    std::string out(sectionID);
    std::replace(out.begin(), out.end(), '_', ' ');
    bool wordStart = true;
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == ' ') {
            wordStart = true;
            continue;
        }
        c = static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte));
        wordStart = false;
    }
    return out;
}

// Rounds to the nearest percent, where primaryHelper rounds down. For the offered speeds both give
// the same number: 1.25 is 125 either way.
std::string speedLabel(double speed) {
    return std::to_string(std::llround(speed * 100)) + "%";
}

ResultPanelContent endOfRunPanel(bool isCleared, const std::optional<LessonVisibleResult>& result,
                                 const LessonDefinition& lesson, const ContentPack& pack,
                                 const std::optional<std::string>& requiredActivityID,
                                 std::optional<std::string> saving) {
    if (isCleared) {
        std::string summary = T::completeSummary;
        // The special summary needs an accuracy of exactly 1.0 and exactly four notes of the
        // player's part in the result's track; other parts are not counted. If the step or the
        // track cannot be found, the general summary stays.
        if (result && result->passed && result->accuracy && *result->accuracy == 1.0) {
            const StepDefinition* resultStep = LessonDerived::stepWithID(lesson, result->stepID);
            const TrackDefinition* track =
                resultStep ? LessonDerived::trackWithID(pack, resultStep->trackID) : nullptr;
            if (track && std::count_if(track->notes.begin(), track->notes.end(),
                                       [](const TrackNote& n) { return n.part == "player"; }) == 4)
                summary = T::fourNotesSummary;
        }
        return {T::lessonComplete, summary, true, std::move(saving)};
    }
    const StepDefinition* required =
        requiredActivityID ? LessonDerived::stepWithID(lesson, *requiredActivityID) : nullptr;
    // An uncleared run with no required step to point to just says that it has ended. Otherwise
    // the panel repeats that step's instructions, after a lead that depends on whether it is
    // played or confirmed.
    if (!required)
        return {T::runFinished, T::runEnded, false, std::move(saving)};
    const std::string lead = isMusicalActivity(required->type) ? T::wholePhraseLead : T::confirmationLead;
    return {T::runFinished, lead + required->instructions, false, std::move(saving)};
}

// The limits are checked before rounding because llround has no defined result for a value that
// does not fit. 0.875 gives 87.5 and so 88.
std::optional<long long> matchedPercent(double accuracy) {
    const double percent = accuracy * 100;
    if (!std::isfinite(percent) || std::fabs(percent) >= 1e15)
        return std::nullopt;
    return std::llround(percent);
}

std::vector<std::string> details(const DetailFacts& f, const QLocale& locale) {
    std::vector<std::string> lines;
    const auto count = static_cast<std::int64_t>(f.stepCount);
    // The index counts from 0 and the line from 1. The cap keeps an index past the last step at
    // the end: index 5 of 5 steps reads as activity 5, not 6.
    lines.push_back(T::activity + std::to_string(std::min(f.stepIndex + 1, count)) + T::stepOf +
                    std::to_string(count));
    if (f.visibleResult) {
        if (f.resultActivityNumber)
            lines.push_back(T::resultBelongsTo + std::to_string(*f.resultActivityNumber) + ".");
        const LessonVisibleResult& result = *f.visibleResult;
        // An accuracy that gives no percentage leaves the line out altogether.
        if (result.accuracy)
            if (const auto percent = matchedPercent(*result.accuracy)) {
                // A result saved before the notes were counted says what it can.
                if (result.matchedNotes && result.writtenNotes)
                    lines.push_back(
                        notesMatchedText({*result.matchedNotes, *result.writtenNotes}, *result.accuracy, *percent));
                else
                    lines.push_back(T::notesMatched + std::to_string(*percent) + "%");
            }
    }
    if (f.atEnd)
        lines.push_back(f.activityInstructions);
    if (f.profile) {
        lines.push_back(f.profile->mode == AssessmentMode::learn ? T::learnModeCheck : T::timedModeCheck);
        // The tempo limits are cut to whole numbers for reading, while the tolerances keep their
        // fractions in the locale's form.
        lines.push_back(T::eligibleTempo + wholeNumber(f.profile->minimumTempoBPM, locale) + "–" +
                        wholeNumber(f.profile->maximumTempoBPM, locale) + T::arrivalTolerance +
                        locale.toString(f.profile->onsetToleranceBeats).toStdString() + T::beats);
        if (f.profile->releaseToleranceBeats)
            lines.push_back(T::releaseTolerance +
                            locale.toString(*f.profile->releaseToleranceBeats).toStdString() + T::beats);
    }
    if (f.lessonHasReflection)
        lines.push_back(T::reflectionLimit);
    lines.push_back(T::usbLimit);
    // The engine's resting words speak of a count-in, which only a timed take has.
    if (!f.audioBusy && (f.countsIn || f.audioStatus != MetronomeAudioCheck::restingStatus))
        lines.push_back(f.audioStatus);
    if (f.interruptionReason)
        lines.push_back(*f.interruptionReason);
    return lines;
}

} // namespace tonemoor::LessonRules
