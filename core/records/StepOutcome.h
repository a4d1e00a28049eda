#pragma once

// The record of one finished step of a lesson run. Outcomes stay inside the lesson's
// checkpoint until the coordinator turns them into learning evidence.

#include "core/base/Instant.h"
#include "core/base/Json.h"
#include "core/base/Uuid.h"
#include "core/model/AssessmentProfileDefinition.h"
#include "core/model/LearningEvidence.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

// Why a step counts as assisted. The set is open: these are the reasons the application adds.
namespace AssistanceReason {
inline constexpr std::string_view guidedMode = "guided-mode";
inline constexpr std::string_view showTargets = "show-targets";
inline constexpr std::string_view lessonHint = "lesson-hint";
inline constexpr std::string_view tempoChange = "tempo-change";
inline constexpr std::string_view waitMode = "wait-mode";
inline constexpr std::string_view oneHand = "one-hand";
inline constexpr std::string_view sectionPractice = "section-practice";
inline constexpr std::string_view selectedStart = "selected-start";
inline constexpr std::string_view panelGuidedContinuation = "panel-guided-continuation";
inline constexpr std::string_view practicePlanNotUsed = "practice-plan-not-used";
inline constexpr std::string_view manualConfirmation = "manual-confirmation";
inline constexpr std::string_view suppliedMIDIWorkflow = "supplied-midi-workflow";
inline constexpr std::string_view targetPreview = "target-preview";
} // namespace AssistanceReason

struct StepOutcome {
    std::string stepID;
    LearningEvidenceKind kind = LearningEvidenceKind::liveNote;
    AssessmentMode mode = AssessmentMode::learn;
    bool assisted = false;
    bool passed = false;
    Instant recordedAt;
    Uuid passID;
    std::optional<double> noteAccuracy;
    std::optional<double> meanAbsoluteOnsetErrorBeats;    // after the timing calibration
    std::optional<double> rawMeanAbsoluteOnsetErrorBeats; // before it
    std::optional<bool> calibrationApplied;
    std::optional<double> tempoBPM;
    std::string partID; // a PracticePart raw value
    std::optional<std::string> sectionID;
    std::vector<std::string> assistanceReasons; // ascending, no duplicates
    std::optional<double> playbackSpeed;
    std::optional<double> effectiveMinimumTempoBPM;
    std::optional<double> effectiveMaximumTempoBPM;
    LearningEvidenceSource source = LearningEvidenceSource::timedPerformance;
    // May be filled in after the outcome is made.
    std::optional<std::string> evaluatorVersion;
    std::optional<std::string> programmeTaskID;
    std::optional<std::string> localDay;
    std::optional<std::string> timeZoneIdentifier;
    std::optional<std::string> targetTrackID;
    std::optional<bool> practiceSelectionUsed;

    bool operator==(const StepOutcome&) const = default;
};

template <> struct JsonCodec<StepOutcome> {
    static StepOutcome read(const JsonValue& v);
    static JsonNode write(const StepOutcome& o);
};

} // namespace tonemoor
