#pragma once

#include "core/base/EnumTable.h"
#include "core/base/Instant.h"
#include "core/base/Json.h"
#include "core/base/Uuid.h"
#include "core/model/AssessmentProfileDefinition.h"

#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

// How a result was observed. An absent kind on a record reads as liveNote.
enum class LearningEvidenceKind { liveNote, hardwareConfirmed, selfConfirmed };

template <>
inline constexpr EnumTable<LearningEvidenceKind, 3> enumTable<LearningEvidenceKind>{
    {"live-note", "hardware-confirmed", "self-confirmed"}};

// The activity that produced a record.
enum class LearningEvidenceSource {
    timedPerformance,
    waitCompletion,
    manualConfirmation,
    programmeOperation,
    importWorkflow,
    importedPractice,
};

template <>
inline constexpr EnumTable<LearningEvidenceSource, 6> enumTable<LearningEvidenceSource>{
    {"timedPerformance", "waitCompletion", "manualConfirmation", "programmeOperation", "importWorkflow",
     "importedPractice"}};

// One scored or confirmed piece of evidence that the learner practised a skill. Its JSON
// form is stored in the learning store, backups and the retirement journal, so keys,
// value forms and optionality never change. An absent optional means nothing was recorded.
//
// Equality covers every field: a NaN is unequal to itself, and an empty assistanceReasons
// differs from an absent one. A record holding a non-finite number cannot be written.
struct LearningEvidence {
    Uuid id;
    std::string packID;
    std::string packVersion;
    std::string skillID;
    std::string lessonID;
    Instant recordedAt;
    AssessmentMode mode = AssessmentMode::learn;
    bool assisted = false;
    bool passed = false;
    std::optional<LearningEvidenceKind> kind;
    std::optional<Uuid> runID;
    std::optional<std::string> stepID;
    std::optional<Uuid> passID;
    std::optional<std::string> evaluatorVersion;
    std::optional<double> tempoBPM;
    std::optional<std::string> partID;
    std::optional<std::string> sectionID;
    std::optional<double> noteAccuracy;
    std::optional<double> meanAbsoluteOnsetErrorBeats;
    std::optional<double> rawMeanAbsoluteOnsetErrorBeats;
    std::optional<bool> calibrationApplied;
    std::optional<std::string> sourcePackID;
    std::optional<std::string> sourcePackVersion;
    std::optional<std::vector<std::string>> assistanceReasons;
    std::optional<double> playbackSpeed;
    std::optional<double> effectiveMinimumTempoBPM;
    std::optional<double> effectiveMaximumTempoBPM;
    std::optional<bool> completed;
    std::optional<std::string> idempotencyKey;
    std::optional<LearningEvidenceSource> source;
    std::optional<std::string> programmeTaskID;
    std::optional<std::string> localDay;
    std::optional<std::string> timeZoneIdentifier;
    std::optional<std::string> targetTrackID;
    std::optional<bool> practiceSelectionUsed;

    LearningEvidenceKind effectiveKind() const { return kind.value_or(LearningEvidenceKind::liveNote); }

    bool operator==(const LearningEvidence&) const = default;
};

template <> struct JsonCodec<LearningEvidence> {
    static LearningEvidence read(const JsonValue& v);
    static JsonNode write(const LearningEvidence& e);
};

} // namespace tonemoor
