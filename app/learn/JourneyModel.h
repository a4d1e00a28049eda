#pragma once

// The Journey page without its widgets: every world of the learner's packs as a card with its
// unlock and completion state, or the open world with its lessons and side quests, and the
// dashboard's next lesson above them. Built from value snapshots each time the page is drawn.

#include "app/learn/LearnSources.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

// The dashboard's next lesson, as the card above the worlds shows it.
struct JourneyNextLesson {
    std::string key;
    std::string title;
    std::string worldTitle;
    std::string objective;
    std::int64_t minutes = 0;
    bool resuming = false;

    bool operator==(const JourneyNextLesson&) const = default;
};

// The window's values the page reads besides the library and the history.
struct JourneyInputs {
    std::optional<std::string> libraryIssue;
    bool showEngineeringContent = false;
    std::optional<std::string> selectedWorldKey;
    std::optional<JourneyNextLesson> nextLesson;
    bool connected = false;
    // The saved runs of the lessons the open world shows (see JourneyModel::shownLessons).
    LessonCheckpoints checkpoints;
};

// A button of a lesson row: its title, whether it can be pressed, and what it opens.
struct JourneyLessonButton {
    std::string title;
    bool enabled = true;
    LearnActionValue action;

    bool operator==(const JourneyLessonButton&) const = default;
};

// A lesson of the open world as the lesson's own card shows it: the status follows its saved run
// ("Locked" while it cannot be started, whatever the run), the buttons follow the run alone.
struct JourneyLessonRow {
    std::string lessonID;
    std::string key;
    std::string title;
    std::string lengthLine; // "4 steps · about 6 min"
    std::string status;
    std::string statusSymbol;
    bool accented = false;        // status in the accent colour: the skills are cleared
    bool showsClearedLine = false; // "Required skills cleared"
    bool showsUnlockHint = false;
    std::optional<std::string> stepLine; // "Step 2 of 4" while a run is under way
    std::optional<JourneyLessonButton> previousRun; // a run saved in another version
    JourneyLessonButton main;
    std::optional<JourneyLessonButton> secondReplay; // "Play again" beside "Resume lesson"

    bool operator==(const JourneyLessonRow&) const = default;
};

struct JourneyQuestSection {
    std::string id; // the quest's pack ID, ":" and the quest ID
    std::string heading;
    std::vector<JourneyLessonRow> lessons;

    bool operator==(const JourneyQuestSection&) const = default;
};

struct JourneyWorldCard {
    std::string worldKey;
    std::string symbol;
    bool accented = false;
    std::string title;
    std::string summary;
    std::string detail; // "8 required lessons · Available"
    LearnActionValue action;

    bool operator==(const JourneyWorldCard&) const = default;
};

struct JourneyWorldDetail {
    std::string worldKey;
    std::string title;
    std::string summary;
    bool showsLocked = false;
    bool showsComplete = false;
    bool showsLastWorldNote = false;
    std::vector<JourneyLessonRow> lessons;
    std::vector<JourneyQuestSection> quests;

    bool operator==(const JourneyWorldDetail&) const = default;
};

// One learner pack: its world cards, or with a world open the detail when the world is this
// pack's, else nothing (the divider stays).
struct JourneyPackSection {
    std::string packID;
    std::vector<JourneyWorldCard> cards;
    std::optional<JourneyWorldDetail> detail;

    bool operator==(const JourneyPackSection&) const = default;
};

struct JourneyNextLessonCard {
    std::string worldTitle;
    std::string title;
    std::string objective;
    std::string minutesLine; // "About 6 min"
    std::string buttonTitle;
    LearnActionValue action;

    bool operator==(const JourneyNextLessonCard&) const = default;
};

struct JourneyPage {
    bool connected = false;
    std::optional<JourneyNextLessonCard> nextLesson;
    bool showsBack = false;
    std::string title;
    bool showsEmptyState = false;
    std::optional<std::string> libraryIssue;
    std::vector<JourneyPackSection> sections;

    bool operator==(const JourneyPage&) const = default;
};

// A lesson the open world shows and whose saved run the page needs.
struct ShownLesson {
    std::string key;
    std::string packID;
    std::string version;
    const LessonDefinition* lesson = nullptr;
    bool offersOtherVersion = false; // core lessons only
};

namespace JourneyModel {

// The fixed sentence of a world, by its ID.
std::string worldSummary(const std::string& worldID);

JourneyPage build(const LearnSources& sources, const JourneyInputs& inputs);

// The lessons the world shows, core lessons first, each once; none without an open world.
std::vector<ShownLesson> shownLessons(const LearnSources& sources,
                                      const std::optional<std::string>& worldKey);

} // namespace JourneyModel

} // namespace tonemoor
