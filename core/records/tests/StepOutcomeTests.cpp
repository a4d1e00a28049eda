/*
 * Pins the JSON form of a step outcome by decoding fixed texts and comparing the re-encoded result
 * with them character for character. Two fixtures serve the tests: one with just the required
 * keys, one with the optional keys as well. The refusal cases are made by swapping one fragment of
 * the smaller fixture, so a failure points at a single key.
 */
#include "core/base/tests/DecodeFailure.h"
#include "core/records/StepOutcome.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

// Compared verbatim with encoder output, so key order, spacing and number format all matter here,
// not just the values.
const char* const requiredOnly =
    R"({"stepID":"play","kind":"hardware-confirmed","mode":"learn","assisted":true,"passed":true,)"
    R"("recordedAt":789000000.5,"passID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","partID":"both",)"
    R"("assistanceReasons":["manual-confirmation"],"source":"manualConfirmation"})";

// The whole-number tempo has to come back as 96, not 96.0, for the round trip to match.
const char* const everyKey =
    R"({"stepID":"play","kind":"live-note","mode":"perform","assisted":true,"passed":false,)"
    R"("recordedAt":789000000.5,"passID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","noteAccuracy":0.875,)"
    R"("meanAbsoluteOnsetErrorBeats":0.04,"rawMeanAbsoluteOnsetErrorBeats":0.06,"calibrationApplied":true,)"
    R"("tempoBPM":96,"partID":"left","sectionID":"from-bar-3","assistanceReasons":["one-hand","selected-start"],)"
    R"("playbackSpeed":0.75,"effectiveMinimumTempoBPM":60,"effectiveMaximumTempoBPM":110,)"
    R"("source":"timedPerformance","evaluatorVersion":"performance-v2","programmeTaskID":"task-1",)"
    R"("localDay":"2026-01-02","timeZoneIdentifier":"Europe/London","targetTrackID":"track-1",)"
    R"("practiceSelectionUsed":true})";

// Changes the first match only. If the fragment is absent, find returns npos and replace throws
// std::out_of_range, so a case that no longer fits the fixture fails instead of testing unchanged
// text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST(StepOutcome, WritesOnlyTheTenRequiredKeysWhenNothingOptionalIsKnown) {
    const auto outcome = decodeJson<StepOutcome>(requiredOnly);
    EXPECT_EQ(outcome.kind, LearningEvidenceKind::hardwareConfirmed);
    EXPECT_EQ(outcome.source, LearningEvidenceSource::manualConfirmation);
    EXPECT_FALSE(outcome.evaluatorVersion || outcome.noteAccuracy || outcome.sectionID);
    EXPECT_EQ(encodeJson(outcome), requiredOnly);
}

TEST(StepOutcome, RoundTripsEveryKeyInTableOrder) {
    const auto outcome = decodeJson<StepOutcome>(everyKey);
    EXPECT_EQ(outcome.practiceSelectionUsed, true);
    EXPECT_EQ(outcome.tempoBPM, 96.0);
    EXPECT_EQ(encodeJson(outcome), everyKey);
}

TEST(StepOutcome, EmptyReasonsAreWrittenAsAnEmptyArray) {
    auto outcome = decodeJson<StepOutcome>(requiredOnly);
    outcome.assistanceReasons.clear();
    EXPECT_NE(encodeJson(outcome).find(R"("assistanceReasons":[])"), std::string::npos);
}

TEST(StepOutcome, NullOrUnknownKeysReadAsAbsent) {
    // The null and the unknown key both vanish on re-encoding, which gives back the original
    // fixture exactly.
    const auto outcome = decodeJson<StepOutcome>(
        replaced(requiredOnly, R"("partID":"both")", R"("partID":"both","sectionID":null,"future":[1,2])"));
    EXPECT_FALSE(outcome.sectionID);
    EXPECT_EQ(encodeJson(outcome), requiredOnly);
}

TEST(StepOutcome, RefusesWrongEnumerationFormsMissingKeysAndWrongTypes) {
    const std::string text = requiredOnly;
    // Each enumeration has one accepted spelling: source is camel case, kind is hyphenated, and
    // mode is case-sensitive. An empty replacement removes a required key altogether.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("source":"manualConfirmation")", R"("source":"manual-confirmation")"},
        {R"("kind":"hardware-confirmed")", R"("kind":"hardwareConfirmed")"},
        {R"("mode":"learn")", R"("mode":"Learn")"},
        {R"("assisted":true)", R"("assisted":"true")"},
        {R"("partID":"both",)", ""},
        {R"("assistanceReasons":["manual-confirmation"])", R"("assistanceReasons":null)"},
        {R"("recordedAt":789000000.5)", R"("recordedAt":"789000000.5")"},
        {R"("passID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F")", R"("passID":"not-a-uuid")"},
    };
    for (const auto& [from, to] : cases)
        EXPECT_NE(testing::decodeFailure<StepOutcome>(replaced(text, from, to)), "") << to;

    // The quotes in the fragment keep it from matching the hyphenated assistance reason. These
    // last two checks show that a valid swap still decodes, so the refusals above come from the
    // values.
    EXPECT_EQ(
        decodeJson<StepOutcome>(replaced(text, R"("manualConfirmation")", R"("timedPerformance")")).source,
        LearningEvidenceSource::timedPerformance);
    EXPECT_EQ(decodeJson<StepOutcome>(replaced(text, R"("hardware-confirmed")", R"("live-note")")).kind,
              LearningEvidenceKind::liveNote);
}

} // namespace
} // namespace tonemoor
