// The shipped course sends the learner only to what the program has, by the names it shows.

#include "app/explorer/ExplorerTexts.h"
#include "app/imports/ImportTexts.h"
#include "app/programme/tests/ProgrammeEvidence.h"
#include "app/settings/SettingsTexts.h"
#include "app/shell/root/RootWindowModel.h"
#include "app/state/Destination.h"
#include "app/ui/a50/A50ExplorerTopic.h"
#include "app/workspace/LessonWorkspaceView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace tonemoor {
namespace {

std::string lowered(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string inQuotes(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

TEST(ShippedCourse, ASilentComputerIsSentToTheToneTheA50PageOffersAndNeverToAnAudioCheck) {
    const std::string tone = inQuotes(ExplorerTexts::playTone());
    const std::string topic = inQuotes(A50ExplorerTopics::title(A50ExplorerTopic::speaker));
    const std::string page =
        " " + std::string(Destinations::title(Destination::keyboard)) + " in the sidebar";
    // A lesson's screen hides the sidebar: the way there leaves the lesson by its back button first.
    const std::string leave = "press " + inQuotes(LessonWorkspaceView::defaultCloseLabel);
    std::size_t silentSteps = 0;
    for (const ContentPack& pack : testing::loadShipped())
        for (const LessonDefinition& lesson : pack.lessons)
            for (const StepDefinition& step : lesson.steps) {
                SCOPED_TRACE(lesson.id + "." + step.id);
                const std::string prompt =
                    step.presentation && step.presentation->prompt ? *step.presentation->prompt : "";
                // No window of the program holds a check by that name.
                EXPECT_EQ(lowered(step.instructions + " " + prompt).find("audio check"), std::string::npos);
                if (step.instructions.find("hear nothing from the computer") == std::string::npos)
                    continue;
                ++silentSteps;
                EXPECT_NE(step.instructions.find(page), std::string::npos) << step.instructions;
                EXPECT_LT(step.instructions.find(leave), step.instructions.find(page)) << step.instructions;
                EXPECT_NE(step.instructions.find(topic), std::string::npos) << step.instructions;
                EXPECT_NE(step.instructions.find(tone), std::string::npos) << step.instructions;
            }
    EXPECT_GE(silentSteps, 1u);
}

// A file of the learner's own comes in where the program takes it: the Pieces page's own MIDI
// files and their import, by the names the page and its sheet show.
TEST(ShippedCourse, ALearnersOwnMIDIFileIsSentToWhereThePiecesPageImportsIt) {
    const std::string page = "the " + std::string(Destinations::title(Destination::pieces)) + " page";
    const std::string files = inQuotes(RootWindowModel::midiFilesTitle);
    const std::string import = inQuotes(ImportTexts::importFile);
    std::size_t importSteps = 0;
    for (const ContentPack& pack : testing::loadShipped())
        for (const LessonDefinition& lesson : pack.lessons)
            for (const StepDefinition& step : lesson.steps) {
                if (step.instructions.find("Standard MIDI File") == std::string::npos)
                    continue;
                SCOPED_TRACE(lesson.id + "." + step.id);
                ++importSteps;
                EXPECT_NE(lowered(step.instructions).find(lowered(page)), std::string::npos)
                    << step.instructions;
                EXPECT_NE(step.instructions.find(files), std::string::npos) << step.instructions;
                EXPECT_NE(step.instructions.find(import), std::string::npos) << step.instructions;
            }
    EXPECT_GE(importSteps, 1u);
}

// Where the course has the learner match Tonemoor's keyboard channel to the A50's, it names the
// setting as the Settings window shows it: in the steps, and in the programme's recovery lines
// and task briefs.
TEST(ShippedCourse, TheKeyboardChannelIsNamedAsTheSettingsWindowShowsIt) {
    std::vector<std::pair<std::string, std::string>> texts; // where, what
    for (const ContentPack& pack : testing::loadShipped()) {
        for (const LessonDefinition& lesson : pack.lessons)
            for (const StepDefinition& step : lesson.steps) {
                texts.emplace_back(lesson.id + "." + step.id, step.instructions);
                if (step.presentation && step.presentation->prompt)
                    texts.emplace_back(lesson.id + "." + step.id, *step.presentation->prompt);
            }
        if (!pack.programme)
            continue;
        for (const A50FunctionCoverage& function : pack.programme->functions)
            texts.emplace_back(function.id, function.recovery);
        for (const ProgrammeTaskDefinition& task : pack.programme->tasks) {
            texts.emplace_back(task.id, task.brief);
            texts.emplace_back(task.id, task.recovery);
        }
    }
    std::size_t named = 0;
    for (const auto& [where, text] : texts) {
        if (text.find("Settings") == std::string::npos || text.find("channel") == std::string::npos)
            continue;
        ++named;
        EXPECT_NE(text.find(SettingsTexts::channelPicker), std::string::npos) << where << ": " << text;
    }
    EXPECT_GE(named, 3u);
}

} // namespace
} // namespace tonemoor
