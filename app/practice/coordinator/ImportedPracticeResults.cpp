/*
 * Turns a finished timed assessment or wait-for-notes passage into a result the imported-MIDI
 * library can record. Both builders start from the fields of the practised range, add their own
 * counts and flags, and end in one shared step that completes the bar range and rejects what is
 * not recordable. An empty return therefore means there is nothing to save. The caller supplies
 * the last bar when the range has a start but no end.
 */
#include "app/practice/coordinator/ImportedPracticeResults.h"

#include <algorithm>

namespace tonemoor::ImportedPracticeResults {

namespace {

// The bar `offset` bars into a range that begins at `first` (both counted from 1).
std::optional<std::int64_t> barWithin(std::int64_t first, std::int64_t offset) {
    std::int64_t bar = 0;
    // Both numbers count from 1, so one is taken off the sum: a range from bar 5 with offset 3
    // gives 5 + 3 - 1 = 7. Overflow in either step gives no bar rather than undefined behaviour.
    if (__builtin_add_overflow(first, offset, &bar) || __builtin_sub_overflow(bar, 1, &bar))
        return std::nullopt;
    return bar;
}

// The fields every result takes from the practised range.
ImportedPracticeResult resultOf(const std::string& resultID, const ImportedPracticeContext& context,
                                Instant recordedAt) {
    ImportedPracticeResult result;
    result.id = resultID;
    result.recordedAt = recordedAt;
    result.arrangementID = context.arrangementID;
    result.startBar = context.startBar;
    result.endBar = context.endBar;
    result.speed = context.speed;
    result.part = context.part;
    return result;
}

// The result as the library takes it, or none.
std::optional<ImportedPracticeResult> recordable(ImportedPracticeResult result,
                                                 std::optional<std::int64_t> lastBar) {
    // A half-open range is closed here: a start of 9 with a last bar of 24 becomes 9 to 24, and an
    // end of 8 alone becomes 1 to 8. With neither end set, both stay empty.
    if (result.startBar && !result.endBar)
        result.endBar = lastBar;
    if (!result.startBar && result.endBar)
        result.startBar = 1;
    // Overrides the timed flag that fromAssessment sets for every mode, so this must run before
    // the recordable check.
    if (result.mode == AssessmentMode::learn)
        result.timed = false;
    if (!result.isRecordable())
        return std::nullopt;
    return result;
}

} // namespace

// Matches the one case in which recordable() reads lastBar, so a caller can skip finding it
// otherwise.
bool needsLastBar(const ImportedPracticeContext& context) {
    return context.startBar && !context.endBar;
}

// The suffix differs from the wait result's, so the two kinds of result from one attempt have
// separate IDs, and each is the same whenever it is rebuilt.
std::string timedResultID(const Uuid& attemptID) {
    return attemptID.text() + "-assessment";
}

std::string waitResultID(const Uuid& attemptID) {
    return attemptID.text() + "-wait";
}

std::optional<ImportedPracticeResult>
fromAssessment(const std::string& resultID, const ImportedPracticeContext& context,
               const PerformanceAssessment& assessment,
               const std::optional<MetronomeAudioCheck::ContinuationScope>& continuation, Instant recordedAt,
               std::optional<std::int64_t> lastBar) {
    ImportedPracticeResult result = resultOf(resultID, context, recordedAt);
    if (continuation) {
        const std::int64_t first = context.startBar.value_or(1);
        result.startBar = barWithin(first, continuation->startBar);
        // An end bar the context already has is kept; only an open end is taken from the
        // continuation.
        if (!context.endBar)
            result.endBar = barWithin(first, continuation->endBar);
        if (!result.startBar || !result.endBar)
            return std::nullopt;
        result.segmentStartBeat = continuation->startBeat;
        result.assistanceReasons = std::vector<std::string>{continuationReason};
    }
    result.matchedNotes = std::ranges::count_if(assessment.notes, &AssessedNote::matched);
    result.targetNotes = static_cast<std::int64_t>(assessment.notes.size());
    result.extraAttacks = static_cast<std::int64_t>(assessment.extraPlayedIndices.size());
    result.passed = assessment.passed;
    result.mode = context.mode;
    result.timed = true;
    result.completed = true;
    result.evaluatorVersion = assessment.evaluatorVersion;
    return recordable(std::move(result), lastBar);
}

std::optional<ImportedPracticeResult> fromWaitPassage(const std::string& resultID,
                                                      const ImportedPracticeContext& context,
                                                      const WaitForNotesSession& session,
                                                      std::int64_t wrongAttacks, Instant recordedAt,
                                                      std::optional<std::int64_t> lastBar) {
    // Targets are single notes, not groups: groups of 2, 1 and 3 notes count as 6.
    std::int64_t targets = 0;
    for (const auto& group : session.groups)
        targets += static_cast<std::int64_t>(group.size());

    ImportedPracticeResult result = resultOf(resultID, context, recordedAt);
    // Matched equals target and the pass is set without looking at the session's progress, so call
    // this only for a passage played to its end. Wrong attacks are recorded but do not affect the
    // pass.
    result.matchedNotes = targets;
    result.targetNotes = targets;
    result.extraAttacks = wrongAttacks;
    result.passed = true;
    result.mode = AssessmentMode::learn;
    result.timed = false;
    return recordable(std::move(result), lastBar);
}

std::optional<std::string> saveStatus(bool judged, bool queued, bool dropped) {
    if (!judged)
        return std::nullopt;
    // Dropped is tested before queued, so a result that is both reports that it was not kept.
    if (dropped)
        return notKept;
    return queued ? notSavedYet : saved;
}

} // namespace tonemoor::ImportedPracticeResults
