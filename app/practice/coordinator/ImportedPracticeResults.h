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
inline constexpr const char* notKept = "This result could not be kept in this piece's practice history.";

// "<attempt>-assessment": a timed take.
std::string timedResultID(const Uuid& attemptID);
// "<attempt>-wait": a finished wait passage.
std::string waitResultID(const Uuid& attemptID);

// Only results the library takes are built, since one it refuses would be refused at every
// retry: a range from a bar to the end gets the piece's last bar (`lastBar`), a range from the
// start gets bar 1, and a take in learn mode counts as untimed. No value when the range cannot
// be completed so, or the result breaks another of the library's rules.

// The result of a judged take or loop pass. The bars of an assisted continuation, counted in
// the played passage, are moved into the bars of the registered range.
std::optional<ImportedPracticeResult>
fromAssessment(const std::string& resultID, const ImportedPracticeContext& context,
               const PerformanceAssessment& assessment,
               const std::optional<MetronomeAudioCheck::ContinuationScope>& continuation, Instant recordedAt,
               std::optional<std::int64_t> lastBar = std::nullopt);

// The result of a finished wait passage: every target was found, so it always passes.
std::optional<ImportedPracticeResult> fromWaitPassage(const std::string& resultID,
                                                      const ImportedPracticeContext& context,
                                                      const WaitForNotesSession& session,
                                                      std::int64_t wrongAttacks, Instant recordedAt,
                                                      std::optional<std::int64_t> lastBar = std::nullopt);

// Whether a context's range runs from a bar to the end, so its results need the last bar.
bool needsLastBar(const ImportedPracticeContext& context);

// The line under a take: none until it has been judged, then whether it still waits in the
// retry queue, or could not be kept at all.
std::optional<std::string> saveStatus(bool judged, bool queued, bool dropped = false);

} // namespace ImportedPracticeResults

} // namespace tonemoor
