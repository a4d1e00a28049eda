#pragma once

#include "core/base/EnumTable.h"
#include "core/base/Json.h"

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

} // namespace tonemoor
