#pragma once

// Scored takes, loop passes and finished wait passages of an imported piece, turned into the
// results kept in the piece's practice history. Every result carries an identifier derived
// from the attempt that produced it, so a result that reaches the library twice is stored once.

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

// What one take of an imported piece practises.
struct ImportedPracticeContext {
    std::string fileID;                   // the stored MIDI file
    std::string arrangementID;            // the arrangement that was played
    std::optional<std::int64_t> startBar; // from 1; none: from the first bar
    std::optional<std::int64_t> endBar;   // none: to the end
    double speed = 1.0;
    PracticePart part = PracticePart::both;
    AssessmentMode mode = AssessmentMode::learn;

    bool operator==(const ImportedPracticeContext&) const = default;
};

namespace ImportedPracticeResults {

inline constexpr const char* continuationReason = "panel-guided-continuation";
inline constexpr const char* notSavedYet =
    "Result not saved yet. Retry below; this attempt will be saved once.";
inline constexpr const char* saved = "Saved to this piece's practice history.";

// Where an assisted continuation of a take began and which bars of the played passage it
// covers, counted from 1.
struct ContinuedBars {
    double startBeat = 0;
    std::int64_t startBar = 1;
    std::int64_t endBar = 1;

    bool operator==(const ContinuedBars&) const = default;
};

// "<attempt>-assessment": a timed take.
std::string timedResultID(const Uuid& attemptID);
// "<attempt>-wait": a finished wait passage.
std::string waitResultID(const Uuid& attemptID);

// The result of a judged take or loop pass. A continuation's bars are moved into the bars of
// the registered range. No value when those bars cannot be counted.
std::optional<ImportedPracticeResult> fromAssessment(const std::string& resultID,
                                                     const ImportedPracticeContext& context,
                                                     const PerformanceAssessment& assessment,
                                                     const std::optional<ContinuedBars>& continuation,
                                                     Instant recordedAt);

// The result of a finished wait passage: every target was found, so it always passes.
ImportedPracticeResult fromWaitPassage(const std::string& resultID, const ImportedPracticeContext& context,
                                       const WaitForNotesSession& session, std::int64_t wrongAttacks,
                                       Instant recordedAt);

// The line under a take: none until it has been judged, then whether it still waits in the
// retry queue.
std::optional<std::string> saveStatus(bool judged, bool queued);

} // namespace ImportedPracticeResults

} // namespace tonemoor
