#pragma once

#include "app/state/Destination.h"
#include "core/content/ContentPackLibrary.h"

#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

// The root window's rules as plain values, so they are decided (and tested) without a window.
namespace RootWindowModel {

// The sidebar column for a window width: compact below 1000 points.
struct SidebarMetrics {
    bool compact = false;
    int width = 220;
    int horizontalPadding = 20;
    int titleSize = 22;
    bool showsTagline = true;

    bool operator==(const SidebarMetrics&) const = default;
};
inline constexpr int compactBelowWidth = 1000;
inline constexpr SidebarMetrics compactSidebar{true, 166, 12, 14, false};
inline constexpr SidebarMetrics regularSidebar{false, 220, 20, 22, true};
SidebarMetrics sidebarMetrics(int windowWidth);

// The sidebar goes while a lesson's screen fills the window. An imported or curated piece is
// practised in a sheet over the window, and the window behind a sheet stays as it was.
bool showsSidebar(const std::optional<std::string>& focusedLessonKey);

// The focused lesson's title when the lesson is found, else the destination's, else "Learn".
std::string navigationTitle(const std::optional<std::string>& focusedLessonTitle,
                            std::optional<Destination> selection);

// What the detail area shows: the status page until the library is ready.
enum class DetailContent { checkingLibrary, libraryNeedsRecovery, pages };
DetailContent detailContent(bool libraryReady, const std::optional<std::string>& recoveryProblem);

inline constexpr const char* checkingLibraryText = "Checking your learning library…";
inline constexpr const char* recoveryTitle = "Learning library needs recovery";
// The preparation fails for more than an interrupted restore (a data folder that cannot be
// written, for one), and many learners never made a backup: the retry says only what it does.
inline constexpr const char* retryRecoveryTitle = "Try again";
inline constexpr const char* testProfileBannerText = "Isolated test profile · Owner library is separate";

// One page of the detail column: drawn, taking clicks, and shown to assistive technology.
struct PageLayer {
    bool visible = false;
    bool takesInput = false;
    bool accessible = false;

    bool operator==(const PageLayer&) const = default;
};

// The layers of the detail column, back to front.
struct DetailLayers {
    PageLayer home;
    PageLayer learn;
    PageLayer pieces;
    PageLayer keyboard;
    bool lesson = false;   // the focused lesson's screen, over the pages
    bool progress = false; // a library operation's progress, over everything

    bool operator==(const DetailLayers&) const = default;
};
// `focused`: a lesson key holds the focus; `focusedLessonFound`: that lesson is installed;
// `libraryOperation`: a backup, restore, retirement or removal runs.
DetailLayers detailLayers(std::optional<Destination> selection, bool focused, bool focusedLessonFound,
                          bool libraryOperation);

// The toolbar's "Fluency & recall" button shows while an installed pack has a programme.
bool showsProgrammeButton(const std::vector<InstalledContentPack>& installedPacks);
inline constexpr const char* programmeButtonTitle = "Fluency & recall";
inline constexpr const char* programmeButtonHelp = "Review your skills and later recall";
// The Pieces page's way to the learner's own MIDI files.
inline constexpr const char* midiFilesTitle = "Your MIDI files";

// The version a programme lesson is opened with: the first installed entry of that pack,
// else "1.0.0".
std::string programmeLessonVersion(const std::vector<InstalledContentPack>& installedPacks,
                                   const std::string& packID);

// The "Switch lessons?" prompt.
enum class LessonSwitchChoice { returnToCurrent, endCurrentAndOpenSelected, keepCurrent };
struct LessonSwitchPrompt {
    std::string title;
    std::string message;
    std::vector<LessonSwitchChoice> choices; // in the order shown; keepCurrent cancels

    bool operator==(const LessonSwitchPrompt&) const = default;
};
LessonSwitchPrompt lessonSwitchPrompt(bool canLeaveActiveLesson);
std::string choiceTitle(LessonSwitchChoice choice);

// The question asked before the window closes while a result the learner was shown is written
// nowhere (a lesson result in neither the store nor its checkpoint, a take of an imported piece
// in neither the library nor the retry queue's file): quitting would lose it, as leaving an
// editor loses unsaved work. Keeping the window open is the safe answer, taken by Return and
// Escape.
struct UnsavedResults {
    // What the lesson says of its save, when its result is unsaved.
    std::optional<std::string> lesson;
    // How many takes' results are unsaved, and what their retry queue says.
    std::size_t takes = 0;
    std::string takesProblem;

    bool operator==(const UnsavedResults&) const = default;
};
struct QuitPrompt {
    std::string title;
    std::string message;
    std::string quitTitle;
    // What would be lost and why, for standard error: "a lesson result", "2 practice results"…
    std::string lost;
    std::string problem;

    bool operator==(const QuitPrompt&) const = default;
};
// None when nothing is unsaved.
std::optional<QuitPrompt> unsavedResultPrompt(const UnsavedResults& unsaved);
inline constexpr const char* keepOpenTitle = "Keep Tonemoor open";
inline constexpr const char* quitAndLoseTitle = "Quit and lose this result";
inline constexpr const char* quitAndLoseAllTitle = "Quit and lose these results";

} // namespace RootWindowModel

} // namespace tonemoor
