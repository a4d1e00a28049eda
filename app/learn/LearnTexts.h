/*
 * Holds string constants that callers join at run time into whole lines, so many are fragments
 * whose leading or trailing spaces, dots and colons belong to the text. The Practice page's model
 * builds its rows this way, and trimming a fragment would run two words together. They are plain
 * `const char*`, so one operand of a `+` must already be a `std::string`. The middle dots and the
 * ellipsis are not ASCII, and `setLabelText` decodes through `QString::fromStdString`, which
 * expects UTF-8.
 */
#pragma once

// The Learn destination's fixed texts, in one place. Data texts (pack, world and lesson titles,
// objectives, quest purposes, reasons) are shown as they are.

namespace tonemoor::LearnTexts {

// The Journey page.
inline constexpr const char* learn = "Learn";
inline constexpr const char* journeySubtitle = "Your journey at the A50";
inline constexpr const char* about = "About ";
// Follows a number directly, so 5 becomes "5 min"; the leading space belongs here.
inline constexpr const char* minutes = " min";
inline constexpr const char* resumeLesson = "Resume lesson";
inline constexpr const char* continueLesson = "Continue";
inline constexpr const char* backToJourney = "Back to journey";
inline constexpr const char* worldLessons = "World lessons";
inline constexpr const char* worldsAndLessons = "Worlds and lessons";
inline constexpr const char* contentLibrary = "Content library";
inline constexpr const char* beginWithAWorld = "Begin with a world";
inline constexpr const char* curriculumCouldNotOpen =
    "The included beginning curriculum could not open. Check Content library and retry installation.";
inline constexpr const char* installContent = "Install content…";
inline constexpr const char* requiredLessons = " required lessons · ";
inline constexpr const char* available = "Available";
// Also takes the place of the planner's reason on the Practice page, for a new skill that no open
// lesson teaches.
inline constexpr const char* prerequisiteSkillsNeeded = "Prerequisite skills needed";
inline constexpr const char* worldLocked = "Complete this world's prerequisite skills to unlock it.";
inline constexpr const char* completedWithGuidance = "Completed with guidance";
inline constexpr const char* lastWorldComplete =
    "Review any lesson here, or return to the journey to see the next available world.";
inline constexpr const char* optional = "Optional · ";

// A lesson row of an open world.
inline constexpr const char* stepsAbout = " steps · about ";
inline constexpr const char* requiredSkillsCleared = "Required skills cleared";
inline constexpr const char* unlockHint = "Complete the earlier skill to unlock this lesson.";
inline constexpr const char* start = "Start";
inline constexpr const char* playAgain = "Play again";
// Leaves its parenthesis open: the caller appends the rest and the closing one.
inline constexpr const char* resumePreviousVersion = "Resume previous version (";

// The Practice page.
inline constexpr const char* practice = "Practice";
inline constexpr const char* practiceSubtitle = "A short route through the skills you are learning.";
inline constexpr const char* savedDataNeedsAttention = "Saved data needs attention";
inline constexpr const char* learningRecord = "Learning record · ";
inline constexpr const char* xp = " XP · ";
// Shared by three counts on the Practice page: ready skills, independent passes, and a row's place
// among rows of the same name, as in "1 of 2".
inline constexpr const char* of = " of ";
inline constexpr const char* skillsReady = " skills ready";
// The spoken line writes out what the shown one shortens: "120 experience points; 3 of 8 skills
// ready" against "120 XP · 3 of 8 skills ready".
inline constexpr const char* learningRecordSpoken = "Learning record: ";
inline constexpr const char* experiencePoints = " experience points; ";
inline constexpr const char* practiceMaterial = "Practice material";
inline constexpr const char* suggestedSession = "Suggested 10-minute session";
inline constexpr const char* beginWith = "Begin with ";
// Starts with the full stop that closes "Begin with " and the lesson's title, so it must follow
// the title directly.
inline constexpr const char* pauseAndReturn = ". You can pause and return at any time.";
inline constexpr const char* theNextLesson = "the next lesson";
inline constexpr const char* startSession = "Start session";
inline constexpr const char* separator = " · ";
inline constexpr const char* confirmedInTheLesson = ": confirmed in the lesson";
inline constexpr const char* readyToContinue = "Ready to continue";
inline constexpr const char* practising = "Practising";
inline constexpr const char* practiceDetails = "Practice details";
// The 3 is part of the text, while the number before it comes from `SkillRewards`; a change of
// that scale needs a change here.
inline constexpr const char* ofThreeStars = " of 3 stars · ";
inline constexpr const char* independentPasses = " independent passes";
inline constexpr const char* inThisSession = "In this session";
inline constexpr const char* noSkillDue = "No skill is due right now.";
inline constexpr const char* installAPack = "Install a content pack in Learn to see available skills.";
inline constexpr const char* recentHistory = "Recent learning history";
inline constexpr const char* passed = "Passed";
inline constexpr const char* tryAgain = "Try again";
inline constexpr const char* confirmedByYou = "Confirmed by you";
inline constexpr const char* assisted = "Assisted";
inline constexpr const char* independent = "Independent";
inline constexpr const char* libraryAndBackup = "Library and backup";

} // namespace tonemoor::LearnTexts
