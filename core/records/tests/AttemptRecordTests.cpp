/*
 * Pins the JSON form of an attempt record: the order of its keys, which of them must be present
 * and how strictly values are matched. A single literal document serves both tests, one reading
 * and rewriting it unchanged, the other damaging one place at a time.
 */
#include "core/base/tests/DecodeFailure.h"
#include "core/records/AttemptRecord.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

// The encoder's output is compared with this text byte for byte, so the order of keys and the lack
// of spaces matter.
const char* const attemptText =
    R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","recordedAt":789000000.5,"packID":"a50.acceptance",)"
    R"("packVersion":"1.0.0","lessonID":"count-in","stepID":"play","evaluatorVersion":"evaluator-3",)"
    R"("purpose":"diagnostic","outcome":"interrupted","acceptedNotes":7,"targetNotes":-2})";

TEST(AttemptRecord, RoundTripsAllElevenKeysInOrder) {
    const AttemptRecord attempt = decodeJson<AttemptRecord>(attemptText);
    EXPECT_EQ(attempt.purpose, AttemptRecord::Purpose::diagnostic);
    EXPECT_EQ(attempt.outcome, AttemptRecord::Outcome::interrupted);
    EXPECT_EQ(attempt.targetNotes, -2);
    EXPECT_EQ(encodeJson(attempt), attemptText);
    EXPECT_EQ(decodeJson<AttemptRecord>(encodeJson(attempt)), attempt);

    AttemptRecord later = attempt;
    later.recordedAt = later.recordedAt.advanced(0.001);
    EXPECT_NE(later, attempt);
}

TEST(AttemptRecord, EveryKeyIsRequiredAndEnumerationTextsAreExact) {
    const std::string text = attemptText;
    // The from text must occur in the document, because replace throws when find returns npos.
    // Only its first occurrence changes.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    EXPECT_NE(testing::decodeFailure<AttemptRecord>(replaced(R"("diagnostic")", R"("Diagnostic")")), "");
    EXPECT_NE(testing::decodeFailure<AttemptRecord>(replaced(R"("interrupted")", R"("cancelled")")), "");
    EXPECT_NE(
        testing::decodeFailure<AttemptRecord>(replaced(R"("acceptedNotes":7)", R"("acceptedNotes":7.5)")),
        "");
    EXPECT_NE(testing::decodeFailure<AttemptRecord>(replaced(R"(,"stepID":"play")", "")), "");
    // An empty failure text means that decoding succeeded, so an unknown key is accepted while a
    // missing one is refused.
    EXPECT_EQ(
        testing::decodeFailure<AttemptRecord>(replaced(R"("targetNotes":-2)", R"("targetNotes":-2,"x":1)")),
        "");
    EXPECT_EQ(fromRaw<AttemptRecord::Purpose>("learning"), AttemptRecord::Purpose::learning);
    EXPECT_EQ(fromRaw<AttemptRecord::Outcome>("Completed"), std::nullopt);
}

} // namespace
} // namespace tonemoor
