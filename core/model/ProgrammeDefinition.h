#pragma once

#include "core/base/EnumTable.h"
#include "core/base/Json.h"
#include "core/model/LearningEvidence.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

// A pointer to one lesson step of an installed pack.
struct ProgrammeStepReference {
    std::string packID;
    std::string lessonID;
    std::string stepID;
    LearningEvidenceKind evidenceKind = LearningEvidenceKind::liveNote;

    bool operator==(const ProgrammeStepReference&) const = default;
};

// One required A50 function and the route of steps and tasks that teaches it.
struct A50FunctionCoverage {
    std::string id;
    std::string title;
    std::string sourceURL;
    std::int64_t sourcePage = 0;
    std::string guideID;
    ProgrammeStepReference introduction;
    ProgrammeStepReference guided;
    ProgrammeStepReference application;
    std::string independentTaskID;
    std::string recallTaskID;
    LearningEvidenceKind evidenceKind = LearningEvidenceKind::liveNote;
    std::string recovery;

    bool operator==(const A50FunctionCoverage&) const = default;
};

// An operating task (confirmed on the panel) or, with kind liveNote, a playing task.
struct ProgrammeTaskDefinition {
    std::string id;
    std::string title;
    std::string brief;
    std::string recovery;
    LearningEvidenceKind kind = LearningEvidenceKind::liveNote;
    std::string packID;
    std::string lessonID;
    std::optional<std::string> stepID;
    std::optional<std::string> trackID;
    std::optional<std::string> guideID;
    std::optional<double> minimumTempoBPM;
    std::optional<double> maximumTempoBPM;
    std::int64_t refreshAfterDays = 0;
    std::optional<bool> requiresPracticeSelection; // absent counts as false

    bool operator==(const ProgrammeTaskDefinition&) const = default;
};

// The pack's route through the A50's panel functions.
struct ProgrammeDefinition {
    std::vector<A50FunctionCoverage> functions;
    std::vector<ProgrammeTaskDefinition> tasks;
    std::vector<std::string> requiredWorldIDs;

    bool operator==(const ProgrammeDefinition&) const = default;
};

// The status of a programme task or function, in route order. The raw texts are shown to
// the learner; they are never part of a pack.
enum class ProgrammeStatus { notStarted, introduced, guided, applied, independent, retained, needsRefresh };

template <>
inline constexpr EnumTable<ProgrammeStatus, 7> enumTable<ProgrammeStatus>{
    {"Not started", "Introduced", "Guided", "Applied", "Independent", "Retained", "Needs refresh"}};

template <> struct JsonCodec<ProgrammeStepReference> {
    static ProgrammeStepReference read(const JsonValue& v);
    static JsonNode write(const ProgrammeStepReference& r);
};
template <> struct JsonCodec<A50FunctionCoverage> {
    static A50FunctionCoverage read(const JsonValue& v);
    static JsonNode write(const A50FunctionCoverage& f);
};
template <> struct JsonCodec<ProgrammeTaskDefinition> {
    static ProgrammeTaskDefinition read(const JsonValue& v);
    static JsonNode write(const ProgrammeTaskDefinition& t);
};
template <> struct JsonCodec<ProgrammeDefinition> {
    static ProgrammeDefinition read(const JsonValue& v);
    static JsonNode write(const ProgrammeDefinition& p);
};

} // namespace tonemoor
