/*
 * Checks the functions of RootWindowModel, which decide what the root window shows from values
 * handed to them, such as its width, the selected destination, the focused lesson, unsaved results
 * or the installed packs. No window, controller or event loop takes part: each test calls a
 * function and compares what it returns, in several cases through a table. Titles and messages are
 * written out in full, so a change of wording in the model has to be made here as well.
 */
#include "app/shell/root/RootWindowModel.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace RootWindowModel;

TEST(RootWindowModel, SidebarIsCompactBelowOneThousandPoints) {
    // 999 and 1000 stand on either side of the limit, so 1000 itself already gets the wide form.
    // The sizes at 760 and 1280 show that nothing else changes with the width: the sidebar is 166
    // or 220 points, never between.
    for (const auto& [width, expected] : std::vector<std::pair<int, SidebarMetrics>>{
             {760, {true, 166, 12, 14, false}},
             {999, {true, 166, 12, 14, false}},
             {1000, {false, 220, 20, 22, true}},
             {1280, {false, 220, 20, 22, true}},
         })
        EXPECT_EQ(sidebarMetrics(width), expected) << width;
}

TEST(RootWindowModel, SidebarLeavesOnlyWhileALessonHasTheFocus) {
    // The presence of a key decides. Whether a lesson is found for it is not asked here.
    EXPECT_TRUE(showsSidebar(std::nullopt));
    EXPECT_FALSE(showsSidebar(std::string("pack:lesson@1.0.0")));
}

TEST(RootWindowModel, NavigationTitlePrefersTheFoundLessonThenTheDestinationThenLearn) {
    // The title of a found lesson wins even though a destination is selected.
    EXPECT_EQ(navigationTitle(std::string("First notes"), Destination::pieces), "First notes");
    EXPECT_EQ(navigationTitle(std::nullopt, Destination::pieces), "Pieces");
    EXPECT_EQ(navigationTitle(std::nullopt, Destination::keyboard), "A50");
    EXPECT_EQ(navigationTitle(std::nullopt, Destination::practice), "Practice");
    EXPECT_EQ(navigationTitle(std::nullopt, std::nullopt), "Learn");
}

TEST(RootWindowModel, DetailAreaShowsTheStatusPageUntilTheLibraryIsReady) {
    EXPECT_EQ(detailContent(false, std::nullopt), DetailContent::checkingLibrary);
    // While the library is not ready, an issue is what separates a check still running from one
    // that needs recovery.
    EXPECT_EQ(detailContent(false, std::string("The restore journal is damaged.")),
              DetailContent::libraryNeedsRecovery);
    EXPECT_EQ(detailContent(true, std::nullopt), DetailContent::pages);
    // Once the library is ready the issue no longer counts, so a leftover text cannot hide the
    // pages.
    EXPECT_EQ(detailContent(true, std::string("stale")), DetailContent::pages);
}

TEST(RootWindowModel, DetailLayerVisibilityMatrix) {
    const PageLayer hidden{false, false, false};
    const PageLayer shown{true, true, true};
    const PageLayer covered{true, false, false}; // selected, but under the focused lesson
    // "focused" means a lesson key is set, "found" that a lesson was found for it, and "operation"
    // that progress is showing. The expected layers list the home, learn, pieces and A50 pages in
    // that order, then whether the lesson and the progress are shown.
    struct Case {
        const char* name;
        std::optional<Destination> selection;
        bool focused;
        bool found;
        bool operation;
        DetailLayers expected;
    };
    // Home stays fully shown under a lesson, while the other three selected pages become covered.
    // The covering follows the focused key and the lesson layer follows the found lesson, so a key
    // that no version holds covers the page without showing a lesson. Progress is independent of
    // both and appears even with no selection.
    const std::vector<Case> cases{
        {"home", Destination::home, false, false, false, {shown, hidden, hidden, hidden, false, false}},
        {"learn", Destination::learn, false, false, false, {hidden, shown, hidden, hidden, false, false}},
        {"pieces", Destination::pieces, false, false, false, {hidden, hidden, shown, hidden, false, false}},
        {"A50", Destination::keyboard, false, false, false, {hidden, hidden, hidden, shown, false, false}},
        {"practice shows no page",
         Destination::practice,
         false,
         false,
         false,
         {hidden, hidden, hidden, hidden, false, false}},
        {"no selection", std::nullopt, false, false, false, {hidden, hidden, hidden, hidden, false, false}},
        {"home keeps its settings under a lesson",
         Destination::home,
         true,
         true,
         false,
         {shown, hidden, hidden, hidden, true, false}},
        {"learn under a lesson",
         Destination::learn,
         true,
         true,
         false,
         {hidden, covered, hidden, hidden, true, false}},
        {"pieces under a lesson",
         Destination::pieces,
         true,
         true,
         false,
         {hidden, hidden, covered, hidden, true, false}},
        {"A50 under a lesson",
         Destination::keyboard,
         true,
         true,
         false,
         {hidden, hidden, hidden, covered, true, false}},
        {"a focused key no version holds",
         Destination::learn,
         true,
         false,
         false,
         {hidden, covered, hidden, hidden, false, false}},
        {"progress over the lesson",
         Destination::learn,
         true,
         true,
         true,
         {hidden, covered, hidden, hidden, true, true}},
        {"progress with no selection",
         std::nullopt,
         false,
         false,
         true,
         {hidden, hidden, hidden, hidden, false, true}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(detailLayers(test.selection, test.focused, test.found, test.operation), test.expected)
            << test.name;
}

TEST(RootWindowModel, LessonSwitchPromptOffersToEndOnlyALessonThatMayBeLeft) {
    const auto leavable = lessonSwitchPrompt(true);
    EXPECT_EQ(leavable.title, "Switch lessons?");
    // The message promises that saved results survive, so ending a lesson costs only the place in
    // the current step.
    EXPECT_EQ(leavable.message, "Your current step stays available if you resume it. Ending it clears that "
                                "step's place; saved results stay in your history.");
    // The comparison fixes the order of the choices as well as their presence.
    EXPECT_EQ(leavable.choices,
              (std::vector{LessonSwitchChoice::returnToCurrent, LessonSwitchChoice::endCurrentAndOpenSelected,
                           LessonSwitchChoice::keepCurrent}));
    const auto saving = lessonSwitchPrompt(false);
    EXPECT_EQ(saving.title, "Switch lessons?");
    EXPECT_EQ(saving.message,
              "Save the current result before ending this lesson. Return to it to retry the save.");
    // The choice that ends the lesson is gone, so a result still waiting to be saved cannot be
    // dropped from this prompt.
    EXPECT_EQ(saving.choices,
              (std::vector{LessonSwitchChoice::returnToCurrent, LessonSwitchChoice::keepCurrent}));
    EXPECT_EQ(choiceTitle(LessonSwitchChoice::returnToCurrent), "Return to current lesson");
    EXPECT_EQ(choiceTitle(LessonSwitchChoice::endCurrentAndOpenSelected), "End current and open selected");
    EXPECT_EQ(choiceTitle(LessonSwitchChoice::keepCurrent), "Cancel");
}

// The question before a quit names what is unsaved, in the singular or the plural, and what
// the learner was told of each save.
TEST(RootWindowModel, TheQuestionBeforeAQuitNamesWhatIsUnsavedAndWhy) {
    const std::string lesson = "Could not save the lesson result.";
    const std::string takes = "Could not save an imported practice result.";
    struct Case {
        // Holds the message of a failed lesson save, if there is one, then the number of unsaved
        // practice results and the message for those.
        UnsavedResults unsaved;
        std::string title;
        std::string message;
        std::string quitTitle;
        std::string lost;
    };
    // The rows cover a lesson alone, one practice result, several, and both kinds together. A
    // lesson plus one practice result makes two, so the wording turns plural although each kind
    // has only one. The title then names neither kind, and the lesson's message comes before the
    // other.
    const Case cases[] = {
        {{lesson, 0, {}},
         "This lesson result is not saved",
         lesson + " Keep Tonemoor open to retry saving it. If you quit now, this result is lost.",
         "Quit and lose this result",
         "a lesson result"},
        {{std::nullopt, 1, takes},
         "This practice result is not saved",
         takes + " Keep Tonemoor open to retry saving it. If you quit now, this result is lost.",
         "Quit and lose this result",
         "a practice result"},
        {{std::nullopt, 3, takes},
         "These practice results are not saved",
         takes + " Keep Tonemoor open to retry saving them. If you quit now, these results are lost.",
         "Quit and lose these results",
         "3 practice results"},
        {{lesson, 1, takes},
         "These results are not saved",
         lesson + " " + takes +
             " Keep Tonemoor open to retry saving them. If you quit now, these results are lost.",
         "Quit and lose these results",
         "a lesson result and a practice result"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lost);
        const auto prompt = unsavedResultPrompt(c.unsaved);
        ASSERT_TRUE(prompt.has_value());
        EXPECT_EQ(prompt->title, c.title);
        EXPECT_EQ(prompt->message, c.message);
        EXPECT_EQ(prompt->quitTitle, c.quitTitle);
        EXPECT_EQ(prompt->lost, c.lost);
    }
    // With nothing unsaved there is no question to ask before quitting.
    EXPECT_EQ(unsavedResultPrompt({}), std::nullopt);
}

TEST(RootWindowModel, ProgrammeButtonAndLessonVersionFollowTheInstalledPacks) {
    // Both entries carry the same pack ID with different versions, so the checks below depend on
    // which entry is looked at.
    std::vector<InstalledContentPack> installed(2);
    installed[0].pack.manifest.id = "a50.curriculum.beginning";
    installed[0].pack.manifest.version = "1.2.0";
    installed[1].pack.manifest.id = "a50.curriculum.beginning";
    installed[1].pack.manifest.version = "9.0.0";
    EXPECT_FALSE(showsProgrammeButton(installed));
    EXPECT_FALSE(showsProgrammeButton({}));
    // Only the second entry gets a programme, so the button must look beyond the first pack. An
    // empty programme is enough, as its presence is what counts.
    installed[1].pack.programme.emplace();
    EXPECT_TRUE(showsProgrammeButton(installed));

    EXPECT_EQ(programmeLessonVersion(installed, "a50.curriculum.beginning"), "1.2.0"); // the first entry
    // No installed pack has this ID, so the version falls back to 1.0.0.
    EXPECT_EQ(programmeLessonVersion(installed, "a50.curriculum.pulse"), "1.0.0");
}

} // namespace
} // namespace tonemoor
