#pragma once

// Scored takes, loop passes and finished wait passages of an imported piece, turned into the
// results kept in the piece's practice history. Every result carries an identifier derived
// from the attempt that produced it, so a result that reaches the library twice is stored once.

#include "app/practice/coordinator/PracticeSessionController.h"
#include "core/base/Instant.h"
#include "core/base/Uuid.h"
#include "core/engine/assessment/PerformanceAssessment.h"
#include "core/engine/assessment/WaitForNotesSession.h"
#include "core/model/AssessmentProfileDefinition.h"
#include "core/model/PracticePart.h"
#include "core/model/StoredMIDIFile.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tonemoor {

namespace ImportedPracticeResults {

inline constexpr const char* continuationReason = "panel-guided-continuation";
inline constexpr const char* notSavedYet =
    "Result not saved yet. Retry below; this attempt will be saved once.";
inline constexpr const char* saved = "Saved to this piece's practice history.";

// "<attempt>-assessment": a timed take.
std::string timedResultID(const Uuid& attemptID);
// "<attempt>-wait": a finished wait passage.
std::string waitResultID(const Uuid& attemptID);

// The result of a judged take or loop pass. The bars of an assisted continuation, counted in
// the played passage, are moved into the bars of the registered range. No value when those bars cannot be
// counted.
std::optional<ImportedPracticeResult>
fromAssessment(const std::string& resultID, const ImportedPracticeContext& context,
               const PerformanceAssessment& assessment,
               const std::optional<MetronomeAudioCheck::ContinuationScope>& continuation, Instant recordedAt);

// The result of a finished wait passage: every target was found, so it always passes.
ImportedPracticeResult fromWaitPassage(const std::string& resultID, const ImportedPracticeContext& context,
                                       const WaitForNotesSession& session, std::int64_t wrongAttacks,
                                       Instant recordedAt);

// The line under a take: none until it has been judged, then whether it still waits in the
// retry queue.
std::optional<std::string> saveStatus(bool judged, bool queued);

} // namespace ImportedPracticeResults

} // namespace tonemoor
