#pragma once

#include "core/base/EnumTable.h"
#include "core/base/Json.h"
#include "core/model/ImportLessonRequirement.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

// Declaration order is part of the format's meaning: ranges of positions are tested.
enum class StepType {
    instruction,
    demonstration,
    hardwareAction,
    noteSequence,
    chordSequence,
    rhythmExercise,
    velocityExercise,
    guidedPerformance,
    unguidedChallenge,
    reflectionConfirmation,
    workflowCheck,
    result,
};

template <>
inline constexpr EnumTable<StepType, 12> enumTable<StepType>{
    {"instruction", "demonstration", "hardwareAction", "noteSequence", "chordSequence", "rhythmExercise",
     "velocityExercise", "guidedPerformance", "unguidedChallenge", "reflectionConfirmation", "workflowCheck",
     "result"}};

// The steps the learner plays against a track.
constexpr bool isMusicalActivity(StepType type) {
    return type >= StepType::noteSequence && type <= StepType::unguidedChallenge;
}

enum class LessonGuidance { guided, recall };
template <> inline constexpr EnumTable<LessonGuidance, 2> enumTable<LessonGuidance>{{"guided", "recall"}};

enum class TeachingVisualKind { keyboard, hands };
template <>
inline constexpr EnumTable<TeachingVisualKind, 2> enumTable<TeachingVisualKind>{{"keyboard", "hands"}};

enum class TeachingHands { left, right, both };
template <> inline constexpr EnumTable<TeachingHands, 3> enumTable<TeachingHands>{{"left", "right", "both"}};

// "try" is a keyword, so that one case carries a trailing underscore; its raw text is "try".
enum class LessonPhase { listen, try_, play, reflect, setup, result };
template <>
inline constexpr EnumTable<LessonPhase, 6> enumTable<LessonPhase>{
    {"listen", "try", "play", "reflect", "setup", "result"}};

enum class LessonFlowPlacement { activity, inlineBeforeNextActivity };
template <>
inline constexpr EnumTable<LessonFlowPlacement, 2> enumTable<LessonFlowPlacement>{
    {"activity", "inlineBeforeNextActivity"}};

// A keyboard or hands diagram shown with a step.
struct TeachingVisual {
    TeachingVisualKind kind = TeachingVisualKind::keyboard;
    std::optional<std::vector<std::int64_t>> keyIndices;
    // Keyed by the key position written as decimal text, as the author wrote it.
    std::optional<std::map<std::string, std::string>> labels;
    std::optional<TeachingHands> hands;
    std::optional<std::vector<std::int64_t>> fingers;
    std::string caption;

    bool operator==(const TeachingVisual&) const = default;
};

struct LessonFlow {
    LessonPhase phase = LessonPhase::listen;
    LessonFlowPlacement placement = LessonFlowPlacement::activity;

    bool operator==(const LessonFlow&) const = default;
};

// An optional practice of a track, offered with a step.
struct LessonPracticeOption {
    std::string trackID;
    std::string title;

    bool operator==(const LessonPracticeOption&) const = default;
};

// Every field is optional; a present presentation with no fields is still present.
struct LessonPresentation {
    std::optional<TeachingVisual> visual;
    std::optional<LessonGuidance> guidance;
    std::optional<std::string> prompt;
    std::optional<bool> showNoteNames;
    std::optional<LessonFlow> flow;
    std::optional<LessonPracticeOption> optionalPractice;

    bool operator==(const LessonPresentation&) const = default;
};

struct LessonDefinition;

struct StepDefinition {
    std::string id;
    StepType type = StepType::instruction;
    std::string instructions;
    std::optional<std::string> trackID;
    std::optional<std::string> assessmentProfileID;
    std::optional<std::string> hardwareControlID;
    std::int64_t retryLimit = 0;
    std::optional<LessonPresentation> presentation;
    // Present-but-empty credits nothing; absent falls back to the lesson's single outcome.
    std::optional<std::vector<std::string>> outcomeSkills;
    std::optional<std::string> programmeTaskID;
    std::optional<ImportLessonRequirement> importRequirement;
    std::optional<std::string> programmeFunctionID;
    std::optional<bool> requiresPracticeSelection;

    // The skill references this step's evidence is credited to. Never fails.
    std::vector<std::string> creditedSkillIDs(const LessonDefinition& lesson) const;

    bool operator==(const StepDefinition&) const = default;
};

struct LessonDefinition {
    std::string id;
    std::string title;
    std::int64_t estimatedMinutes = 0;
    std::vector<std::string> prerequisiteSkills;
    std::vector<std::string> objectives;
    std::vector<std::string> outcomeSkills;
    std::vector<StepDefinition> steps;

    bool operator==(const LessonDefinition&) const = default;
};

template <> struct JsonCodec<TeachingVisual> {
    static TeachingVisual read(const JsonValue& v);
    static JsonNode write(const TeachingVisual& t);
};
template <> struct JsonCodec<LessonFlow> {
    static LessonFlow read(const JsonValue& v);
    static JsonNode write(const LessonFlow& f);
};
template <> struct JsonCodec<LessonPracticeOption> {
    static LessonPracticeOption read(const JsonValue& v);
    static JsonNode write(const LessonPracticeOption& o);
};
template <> struct JsonCodec<LessonPresentation> {
    static LessonPresentation read(const JsonValue& v);
    static JsonNode write(const LessonPresentation& p);
};
template <> struct JsonCodec<StepDefinition> {
    static StepDefinition read(const JsonValue& v);
    static JsonNode write(const StepDefinition& s);
};
template <> struct JsonCodec<LessonDefinition> {
    static LessonDefinition read(const JsonValue& v);
    static JsonNode write(const LessonDefinition& l);
};

} // namespace tonemoor
