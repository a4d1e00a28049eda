/*
 * Decides what the root window shows, from the arguments alone: there are no widgets and no stored
 * state. detailContent() chooses between the status page and the pages, and detailLayers() then
 * says which page is drawn, which can be used and what lies over it. The remaining functions
 * supply the sidebar's form, the titles, the programme lesson's version and the wording of the two
 * prompts.
 */
#include "app/shell/root/RootWindowModel.h"

namespace tonemoor::RootWindowModel {

SidebarMetrics sidebarMetrics(int windowWidth) {
    // The limit itself counts as regular: 999 gives the compact sidebar, 1000 the regular one.
    return windowWidth < compactBelowWidth ? compactSidebar : regularSidebar;
}

bool showsSidebar(const std::optional<std::string>& focusedLessonKey) {
    return !focusedLessonKey;
}

std::string navigationTitle(const std::optional<std::string>& focusedLessonTitle,
                            std::optional<Destination> selection) {
    if (focusedLessonTitle)
        return *focusedLessonTitle;
    if (selection)
        return std::string(Destinations::title(*selection));
    return "Learn";
}

DetailContent detailContent(bool libraryReady, const std::optional<std::string>& recoveryProblem) {
    // Readiness is tested first, so a problem left from an earlier attempt cannot hide a ready
    // library's pages.
    if (libraryReady)
        return DetailContent::pages;
    return recoveryProblem ? DetailContent::libraryNeedsRecovery : DetailContent::checkingLibrary;
}

DetailLayers detailLayers(std::optional<Destination> selection, bool focused, bool focusedLessonFound,
                          bool libraryOperation) {
    // Being covered takes away input and accessibility but not visibility. With learn selected and
    // a lesson focused, learn gets {true, false, false}; home in its place would get {true, true,
    // true}. An empty selection equals no destination, so every page gets false throughout.
    const auto page = [&](Destination destination, bool coveredByFocus) {
        const bool selected = selection == destination;
        const bool reachable = selected && !(coveredByFocus && focused);
        return PageLayer{selected, reachable, reachable};
    };
    DetailLayers layers;
    // The home page keeps its settings under a focused lesson; the lesson's screen covers it.
    layers.home = page(Destination::home, false);
    layers.learn = page(Destination::learn, true);
    layers.pieces = page(Destination::pieces, true);
    layers.keyboard = page(Destination::keyboard, true);
    // A key whose lesson is not found puts no screen over the page, though `focused` alone has
    // already stopped its input.
    layers.lesson = focused && focusedLessonFound;
    layers.progress = libraryOperation;
    return layers;
}

bool showsProgrammeButton(const std::vector<InstalledContentPack>& installedPacks) {
    for (const auto& entry : installedPacks)
        if (entry.pack.programme)
            return true;
    return false;
}

std::string programmeLessonVersion(const std::vector<InstalledContentPack>& installedPacks,
                                   const std::string& packID) {
    for (const auto& entry : installedPacks)
        if (entry.pack.manifest.id == packID)
            return entry.pack.manifest.version;
    return "1.0.0";
}

LessonSwitchPrompt lessonSwitchPrompt(bool canLeaveActiveLesson) {
    if (canLeaveActiveLesson)
        return {"Switch lessons?",
                "Your current step stays available if you resume it. Ending it clears that step's place; "
                "saved results stay in your history.",
                {LessonSwitchChoice::returnToCurrent, LessonSwitchChoice::endCurrentAndOpenSelected,
                 LessonSwitchChoice::keepCurrent}};
    // Ending the lesson is not offered here, because its result still has to be saved.
    return {"Switch lessons?",
            "Save the current result before ending this lesson. Return to it to retry the save.",
            {LessonSwitchChoice::returnToCurrent, LessonSwitchChoice::keepCurrent}};
}

std::string choiceTitle(LessonSwitchChoice choice) {
    switch (choice) {
    case LessonSwitchChoice::returnToCurrent:
        return "Return to current lesson";
    case LessonSwitchChoice::endCurrentAndOpenSelected:
        return "End current and open selected";
    case LessonSwitchChoice::keepCurrent:
        // Beside "Return to current lesson", "Keep current lesson" read as the same choice; this
        // one only dismisses the prompt, and says so.
        return "Cancel";
    }
    // Reached only by a value outside the enumeration; the switch returns for each named choice.
    return {};
}

std::optional<QuitPrompt> unsavedResultPrompt(const UnsavedResults& unsaved) {
    // A lesson counts as one however its text reads: an unsaved lesson and two takes make 3.
    const std::size_t count = (unsaved.lesson ? 1 : 0) + unsaved.takes;
    if (count == 0)
        return std::nullopt;
    std::string problems;
    // Joins the problems with one space and skips empty ones, so a missing text leaves no gap
    // between sentences.
    const auto add = [&problems](const std::string& problem) {
        if (!problem.empty())
            problems += (problems.empty() ? "" : " ") + problem;
    };
    if (unsaved.lesson)
        add(*unsaved.lesson);
    if (unsaved.takes > 0)
        add(unsaved.takesProblem);
    // With no takes this reads "0 practice results", but it is not used then: the count is above
    // zero, so a lesson must be unsaved.
    const std::string takes =
        unsaved.takes == 1 ? "a practice result" : std::to_string(unsaved.takes) + " practice results";
    // A lesson and two takes give "a lesson result and 2 practice results".
    const std::string lost = !unsaved.lesson      ? takes
                             : unsaved.takes == 0 ? "a lesson result"
                                                  : "a lesson result and " + takes;
    // A single result is either the lesson or one take, so testing the lesson settles which title
    // fits.
    if (count == 1)
        return QuitPrompt{
            unsaved.lesson ? "This lesson result is not saved" : "This practice result is not saved",
            problems + " Keep Tonemoor open to retry saving it. If you quit now, this result is lost.",
            quitAndLoseTitle, lost, problems};
    return QuitPrompt{
        unsaved.lesson ? "These results are not saved" : "These practice results are not saved",
        problems + " Keep Tonemoor open to retry saving them. If you quit now, these results are lost.",
        quitAndLoseAllTitle, lost, problems};
}

} // namespace tonemoor::RootWindowModel
