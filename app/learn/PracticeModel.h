#pragma once

// The Practice page without its widgets: the learning record, a short route through each
// playable learner pack with its due skills and their practice state, and the ten most recent
// results. Built from value snapshots each time the page is drawn.

#include "app/learn/LearnSources.h"

#include <QLocale>
#include <QTimeZone>

#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

// The window's values the page reads besides the library and the history.
struct PracticeInputs {
    std::optional<std::string> learningIssue;
    // Stores that could not be opened, each told in its own banner.
    std::vector<std::string> storeIssues;
    bool showingBackupTools = false;
    // How the history's dates are written.
    QLocale locale;
    QTimeZone timeZone = QTimeZone::systemTimeZone();
};

struct PracticeSuggestionRow {
    std::string skillID;
    std::string symbol;
    std::string text;

    bool operator==(const PracticeSuggestionRow&) const = default;
};

// A skill as the page reports it: confirmed in a lesson, or practised live.
struct PracticeSkillRow {
    std::string skillID;
    bool confirmedInLesson = false;
    std::string text;
    std::optional<std::string> details; // "2 of 3 stars · 2 of 2 independent passes"
    // What its details' toggle is called, the skill told apart: "Practice details, Middle C".
    std::string detailsName;

    bool operator==(const PracticeSkillRow&) const = default;
};

struct PracticeRouteRow {
    std::string lessonID;
    std::string text; // "First notes · 5 min"
    LearnActionValue action;

    bool operator==(const PracticeRouteRow&) const = default;
};

struct PracticeSessionCard {
    std::string beginLine;
    LearnActionValue action;

    bool operator==(const PracticeSessionCard&) const = default;
};

struct PracticeSection {
    std::string packID;
    std::string title;
    std::optional<PracticeSessionCard> session;
    std::vector<PracticeSuggestionRow> suggestions;
    std::vector<PracticeSkillRow> skills;
    std::vector<PracticeRouteRow> route; // "In this session", when not empty
    bool showsNothingDue = false;

    bool operator==(const PracticeSection&) const = default;
};

struct PracticeHistoryRow {
    std::string id;
    std::string text;

    bool operator==(const PracticeHistoryRow&) const = default;
};

// The sums behind the learning record line.
struct LearningRecordFigures {
    std::int64_t experiencePoints = 0;
    std::int64_t readySkills = 0;
    std::int64_t skills = 0;

    bool operator==(const LearningRecordFigures&) const = default;
};

struct PracticePage {
    std::optional<std::string> learningIssue;
    std::vector<std::string> storeIssues;
    std::optional<LearningRecordFigures> figures; // only with a learner pack installed
    std::optional<std::string> record;
    std::optional<std::string> recordSpoken;
    std::vector<PracticeSection> sections;
    bool showsInstallHint = false;
    bool showsHistory = false;
    std::vector<PracticeHistoryRow> history;
    bool backupToolsExpanded = false;

    bool operator==(const PracticePage&) const = default;
};

namespace PracticeModel {

inline constexpr std::int64_t sessionMinutes = 10;
inline constexpr std::size_t historyLength = 10;

PracticePage build(const LearnSources& sources, const PracticeInputs& inputs);

// The newest learner records first; records of the same time keep their order. At most `limit`.
std::vector<const LearningEvidence*> recentHistory(const std::vector<LearningEvidence>& evidence,
                                                   std::size_t limit);

} // namespace PracticeModel

} // namespace tonemoor
