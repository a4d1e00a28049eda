#pragma once

// Judges a captured take against a track's player notes under an assessment profile.

#include "core/engine/assessment/PerformanceAssessment.h"
#include "core/engine/assessment/PerformanceCapture.h"
#include "core/engine/assessment/TimingCalibration.h"
#include "core/engine/time/TempoTimeline.h"
#include "core/model/AssessmentProfileDefinition.h"
#include "core/model/TrackDefinition.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tonemoor {

namespace PerformanceEvaluator {

inline constexpr std::string_view versionV2 = "performance-v2";
inline constexpr std::string_view versionV3ChordOverlap = "performance-v3-chord-overlap";
inline constexpr std::string_view versionV4MusicalAnchors = "performance-v4-musical-anchors";

// No value when the input cannot be judged: no player note, a tolerance, accuracy or
// speed out of range, a malformed target, a required note that is no target, or chord
// groups that cannot meet the overlap minimum. The calibration counts only when its route
// equals `audioRouteID`.
std::optional<PerformanceAssessment> evaluate(const TrackDefinition& track,
                                              const AssessmentProfileDefinition& profile,
                                              std::span<const PlayedNote> played,
                                              const std::optional<TimingCalibration>& calibration,
                                              std::optional<std::string_view> audioRouteID, double speed);

// Whether `a` comes before `b` in target order: by start beat, then by ID.
bool precedesInTargetOrder(const TrackNote& a, const TrackNote& b);

// The same judgement for callers that judge many windows of one track: `targets` are the
// player notes to judge, `tempoMap` the track's, and `timeline` the one built from it
// (null when none can be). Targets not already in target order are put in it, with equal
// keys keeping their given order.
std::optional<PerformanceAssessment>
evaluateTargets(std::span<const TrackNote* const> targets, const std::vector<TempoChange>& tempoMap,
                const TempoTimeline* timeline, const AssessmentProfileDefinition& profile,
                std::span<const PlayedNote> played, const std::optional<TimingCalibration>& calibration,
                std::optional<std::string_view> audioRouteID, double speed);

} // namespace PerformanceEvaluator

} // namespace tonemoor
