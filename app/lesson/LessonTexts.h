/*
 * Supplies the wording that the lesson screen joins with run-time values such as step counts,
 * tempos and lesson IDs. Some entries are whole sentences and others are fragments, whose leading
 * or trailing spaces and punctuation are part of the joined result, so trimming one runs words
 * together. Each entry is a plain character pointer, so two of them cannot be added directly: one
 * operand has to be a QString or std::string first. Several contain characters outside ASCII, such
 * as the middle dot and the arrow, and must be read as UTF-8. Tests compare many of the finished
 * lines word for word, so a change of wording here has to be made there too.
 */
#pragma once

// The lesson screen's fixed texts, in one place. Texts that name the learner's computer are
// composed with PlatformWords where they are used.

namespace tonemoor::LessonTexts {

// The lesson card.
inline constexpr const char* stepsAbout = " steps · about ";
// Closes the phrase that stepsAbout opens: 5 steps and 10 minutes join as "5 steps · about 10
// min".
inline constexpr const char* minutes = " min";
inline constexpr const char* requiredSkillsCleared = "Required skills cleared";
inline constexpr const char* unlockHint = "Complete the earlier skill to unlock this lesson.";
inline constexpr const char* stepOf = " of ";
// The parenthesis opened here is closed by no constant in this header, so the code that appends
// the version must add it.
inline constexpr const char* resumePreviousVersion = "Resume previous version (";
inline constexpr const char* start = "Start";
inline constexpr const char* playAgain = "Play again";
inline constexpr const char* resumeLesson = "Resume lesson";
inline constexpr const char* retrySavingResult = "Retry saving result";
inline constexpr const char* showCheckpointIn = "Show saved checkpoint in ";
inline constexpr const char* archiveDamagedRun = "Archive damaged run and start fresh";
inline constexpr const char* archiveTitle = "Archive this saved run?";
// The folder name is part of the sentence, so it has to stay the same as the folder the archiving
// code really uses.
inline constexpr const char* archiveMessage =
    "The original checkpoint stays in ArchivedCheckpoints. Any unsaved result inside it will not count "
    "until recovered. Saved history is unchanged.";
inline constexpr const char* archiveAction = "Archive original file";
inline constexpr const char* couldNotArchive = "Could not archive this run: ";
// Unlike couldNotArchive, this has no trailing space or colon; whatever is joined to it must bring
// its own space.
inline constexpr const char* couldNot = "Could not";
// After the cause of a damaged checkpoint that refuses a new run, where the player of a run
// offers no recovery actions: around the file manager's name.
inline constexpr const char* recoveryOnAnotherLesson =
    " It is preserved for recovery; open a lesson you have not started to show it in ";
inline constexpr const char* recoveryOnAnotherLessonEnd = " or archive it.";

// Identifiers of the card's buttons, followed by the lesson ID.
inline constexpr const char* resumeID = "lesson-resume-";
// The prefixes differ so that buttons for the same lesson ID keep distinct identifiers. They are
// not wording for the learner, so code that looks a button up by identifier stops finding it if
// one changes.
inline constexpr const char* replayID = "lesson-replay-";
inline constexpr const char* previousID = "lesson-previous-";

// Passages and practice tools.
inline constexpr const char* wholePiece = "Whole piece";
inline constexpr const char* practiceTools = "Practice tools";
inline constexpr const char* optionalPracticeOffer =
    "Optional practice earns no lesson credit. The required check stays at its original length.";
inline constexpr const char* passage = "Passage";
inline constexpr const char* hands = "Hands";
inline constexpr const char* bothHands = "Both hands";
inline constexpr const char* leftHand = "Left hand";
inline constexpr const char* rightHand = "Right hand";
inline constexpr const char* speed = "Speed";
inline constexpr const char* showTargetNotes = "Show target notes";
inline constexpr const char* passageNote =
    "This is passage practice. Use the whole phrase and both hands for the full check.";
inline constexpr const char* useWholePhrase = "Use whole phrase";
inline constexpr const char* optionalPracticeNote =
    "Speed and target visibility also apply to your required activity. Its passage and hands stay unchanged.";
inline constexpr const char* freshCountIn = "New checks start from a fresh count-in.";

// The action bar.
inline constexpr const char* saving = "Saving…";
inline constexpr const char* retrySaving = "Retry saving";
inline constexpr const char* returnToCheck = "Return to check";
inline constexpr const char* nextLesson = "Next lesson";
inline constexpr const char* backToWorld = "Back to world";
// At the end of a run the primary button reads this while the host's standing has the lesson as
// not cleared, and nextLesson once it is cleared. The standing can arrive after the save ends, so
// this label may show briefly for a lesson just completed; it is not announced during that time.
inline constexpr const char* continueLesson = "Continue lesson";
// waitStopped and takeStopped quote this label in their instructions, so all three must change
// together.
inline constexpr const char* startAgain = "Start again";
inline constexpr const char* tryAgain = "Try again";
inline constexpr const char* cancelStart = "Cancel start";
inline constexpr const char* stopExample = "Stop example";
inline constexpr const char* pause = "Pause";
inline constexpr const char* hearTheNotes = "Hear the notes";
inline constexpr const char* startPlaying = "Start playing";
// Two reading steps in a row both show this label, so a screen reader hears no change on the
// focused button; the new step's instruction is announced instead.
inline constexpr const char* continueStep = "Continue";
inline constexpr const char* tryIt = "Try it";
inline constexpr const char* listen = "Listen";
inline constexpr const char* checkedThis = "I checked this";
inline constexpr const char* triedRejoining = "I tried rejoining";
inline constexpr const char* triedThis = "I tried this";
inline constexpr const char* checkThisItem = "Check this item";
inline constexpr const char* nextActivity = "Next activity";
inline constexpr const char* hearExample = "Hear example";
inline constexpr const char* restart = "Restart";
inline constexpr const char* optionalPracticeHelper = "Optional practice · no lesson credit";
inline constexpr const char* keepResultHelper = "Keep this result here while saving is retried.";
// With speed 100 and tempo 120, the helper line is built from 100, this, 120, bpm, wordsSeparator
// and fourClicks: "100% · 120 BPM · Four clicks, then your turn".
inline constexpr const char* percentSeparator = "% · ";
inline constexpr const char* bpm = " BPM";
inline constexpr const char* wordsSeparator = " · ";
inline constexpr const char* outsideCheckRange = "slower practice outside check range";
inline constexpr const char* passagePractice = "passage practice";
inline constexpr const char* yourTurn = "Your turn";
inline constexpr const char* fourClicks = "Four clicks, then your turn";
// A reason for a disabled Start playing appears in the helper line and also as the button's
// accessible description. Once playing is possible, the description is empty and the line returns
// to speed and tempo.
inline constexpr const char* connectToPlay = "Connect your A50 to start playing.";
// Also spoken at the end of the opening announcement, after a result's title and summary, so it
// must read as a sentence of its own.
inline constexpr const char* confirmLayoutToPlay = "Confirm the A50 layout above the keys to start playing.";
inline constexpr const char* recoverToPlay =
    "Recover or archive the saved checkpoint above to start playing.";
// Here the button stays enabled, because a wait step listens before the layout is confirmed; only
// what the keyboard shows is held back.
inline constexpr const char* confirmLayoutToSeeKeys =
    "Confirm the A50 layout above the keys to see their names, the falling notes and the keys you press.";

// The teaching panel.
inline constexpr const char* waitingToBeSaved = "This result is waiting to be saved.";
inline constexpr const char* savedLocally = "Saved locally";
inline constexpr const char* optionalPractice = "Optional practice";
inline constexpr const char* optionalPracticeBanner =
    "Play along with this phrase after four clicks. This practice earns no lesson credit. Return to check "
    "restores the required phrase and your practice selections.";
inline constexpr const char* phraseFinished = "Phrase finished";
// Titles carry no full stop because the result panel shows them bare; the spoken form adds one, as
// in "Try this phrase again. Two notes were late."
inline constexpr const char* tryPhraseAgain = "Try this phrase again";
inline constexpr const char* lessonComplete = "Lesson complete";
inline constexpr const char* completeSummary =
    "Your required activities are complete. Continue when you are ready, or play again.";
inline constexpr const char* fourNotesSummary = "You started after the count-in and played all four notes.";
inline constexpr const char* runFinished = "Run finished";
inline constexpr const char* wholePhraseLead = "The whole phrase still needs its check at normal speed with both hands. ";
// Ends in a space because the instructions of the activity still owed follow it, both in the panel
// and when spoken after runFinished.
inline constexpr const char* confirmationLead = "One required activity still needs your confirmation. ";
inline constexpr const char* runEnded =
    "This run has ended. Your journey shows which required activities still need a check.";
inline constexpr const char* openSuppliedMusic = "Open supplied music";
inline constexpr const char* suppliedMusicRoute =
    "Bring in the piece → choose both parts and hands → review the A50 notes → save your setup → practise.";
// Starts with a space and a lower-case word because the code that uses it puts the subject of the
// sentence in front.
inline constexpr const char* soundCouldNotStartAfter =
    " sound could not start. Try listening again. Details has the error message.";
inline constexpr const char* keyboardNotConnected =
    "Your A50 is not connected, so Tonemoor cannot hear these keys yet. Connect it with its USB cable and "
    "switch it on.";
inline constexpr const char* waitDefault = "Your turn. Find the highlighted notes at your own pace.";
// Shown in the wait feedback line while the run is paused, when no key is lit. Starting again asks
// for the first note, even if later ones had been found.
inline constexpr const char* waitStopped =
    "This step is stopped, so the keys do not count. Press Start again to find its notes from the first one.";
// Covers a stop during the count-in as well as one during the phrase; either way a new take begins
// with its own count-in.
inline constexpr const char* takeStopped =
    "This take was stopped, so the keys do not count. Press Start again to play it from the beginning after "
    "four clicks.";
inline constexpr const char* hintDefault = "Take your time. You can show a hint.";
inline constexpr const char* showHint = "Show a hint";
inline constexpr const char* controlPrefix = "A50 control: ";
inline constexpr const char* panelPrefix = "A50: ";
inline constexpr const char* panelArrow = " → ";
inline constexpr const char* checkedTheA50 = "I checked the A50";
inline constexpr const char* howChecked = "How this is checked / Details";
inline constexpr const char* activity = "Activity ";
inline constexpr const char* resultBelongsTo = "Result belongs to activity ";
// The match is held as a fraction and shown as a percentage: 0.5 gives "Notes matched: 50%". The
// percent sign is not part of this text.
inline constexpr const char* notesMatched = "Notes matched: ";
inline constexpr const char* learnModeCheck =
    "Note finding is untimed and assisted. It does not check timing, releases or fingering.";
inline constexpr const char* timedModeCheck =
    "This checks note arrivals in the new phrase. Whole phrase and both hands are required for whole-task "
    "credit. Guided playing records readiness with help, not independent fluency.";
inline constexpr const char* eligibleTempo = "Eligible tempo: ";
// Begins with the unit of the tempo before it and is finished by beats: tempo 90 and tolerance
// 0.25 read "Eligible tempo: 90 BPM. Arrival tolerance: 0.25 beats."
inline constexpr const char* arrivalTolerance = " BPM. Arrival tolerance: ";
inline constexpr const char* beats = " beats.";
inline constexpr const char* releaseTolerance = "Release tolerance: ";
inline constexpr const char* reflectionLimit =
    "The timed phrase does not detect a recovery strategy. That observation is confirmed separately by you.";
inline constexpr const char* usbLimit =
    "USB MIDI cannot assess posture, fingering, listening quality or unobservable panel settings.";

// The wait-mode guide.
inline constexpr const char* listenToThe = "Listen to the ";
// Follows listenToThe with the target's description in between, so it starts with a space and
// completes that sentence before adding its own.
inline constexpr const char* guideTargetAfter = " target. Play your A50 key after the guide ends.";

// The phase announcement.
inline constexpr const char* savingResult = " Saving result.";

// The stage's drawn panel.
inline constexpr const char* panelDrawingLabel = "Yamaha A50 keyboard and physical controls";

} // namespace tonemoor::LessonTexts
