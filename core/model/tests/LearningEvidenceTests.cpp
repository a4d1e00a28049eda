/*
 * Guards the stored form and the equality of LearningEvidence. Two records serve as the base: a
 * bare one with only the nine required fields, and a full one that also sets the 26 optional ones.
 * The tests copy them, change a field or edit the JSON text, and check the round trip, the
 * comparison or the error message. Adding a field to the record means extending complete() and the
 * list of changes as well.
 */
#include "core/base/tests/DecodeFailure.h"
#include "core/model/LearningEvidence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tonemoor {
namespace {

// Written exactly as the encoder writes it, with no spaces and in its key order, because one test
// compares the output with this text character by character. Later tests also cut it up by
// searching for parts of it.
const char* const requiredOnly =
    R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","packID":"a50.curriculum.pulse","packVersion":"1.1.0",)"
    R"("skillID":"steady-pulse","lessonID":"l1","recordedAt":789000000.5,"mode":"perform","assisted":false,)"
    R"("passed":true})";

// Made by decoding, so a fault in decoding the required fields shows up in nearly every test here.
LearningEvidence minimal() {
    return decodeJson<LearningEvidence>(requiredOnly);
}

// Every optional field gets a value, so an encoder that drops one changes the key count or breaks
// the round trip. Two flags are set to false on purpose: a present false has to be written and
// must not be treated as absent.
LearningEvidence complete() {
    LearningEvidence e = minimal();
    e.kind = LearningEvidenceKind::hardwareConfirmed;
    e.runID = Uuid::parse("00000000-0000-4000-8000-000000000001");
    e.stepID = "s1";
    e.passID = Uuid::parse("00000000-0000-4000-8000-000000000002");
    e.evaluatorVersion = "evaluator-3";
    e.tempoBPM = 92.5;
    e.partID = "both";
    e.sectionID = "intro";
    e.noteAccuracy = 0.875;
    e.meanAbsoluteOnsetErrorBeats = 0.0625;
    // Small enough to be written with an exponent; a later check looks for the exact text 1e-7.
    e.rawMeanAbsoluteOnsetErrorBeats = 1e-7;
    e.calibrationApplied = true;
    e.sourcePackID = "a50.curriculum.source";
    e.sourcePackVersion = "1.0.0";
    e.assistanceReasons = std::vector<std::string>{"guided-mode", "show-targets"};
    e.playbackSpeed = 0.75;
    e.effectiveMinimumTempoBPM = 60;
    e.effectiveMaximumTempoBPM = 120;
    e.completed = false;
    e.idempotencyKey = "run-1/s1/1";
    e.source = LearningEvidenceSource::importedPractice;
    e.programmeTaskID = "task-octave";
    e.localDay = "2026-01-02";
    e.timeZoneIdentifier = "Europe/London";
    e.targetTrackID = "t1";
    e.practiceSelectionUsed = false;
    return e;
}

TEST(LearningEvidence, RequiredOnlyRecordRoundTripsWithNineKeys) {
    const LearningEvidence e = minimal();
    EXPECT_EQ(e.id.text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(e.recordedAt, Instant{789000000.5});
    EXPECT_EQ(e.mode, AssessmentMode::perform);
    EXPECT_EQ(e.kind, std::nullopt);
    EXPECT_EQ(e.assistanceReasons, std::nullopt);
    // The record has no kind, and effectiveKind() then answers liveNote without filling in the
    // field itself, as the line above shows.
    EXPECT_EQ(e.effectiveKind(), LearningEvidenceKind::liveNote);
    EXPECT_EQ(encodeJson(e), requiredOnly);
}

TEST(LearningEvidence, EveryFieldRoundTripsInDeclarationOrder) {
    const LearningEvidence e = complete();
    EXPECT_EQ(e.effectiveKind(), LearningEvidenceKind::hardwareConfirmed);
    const std::string text = encodeJson(e);
    // Counts the top-level keys: nine required and 26 optional make 35.
    EXPECT_EQ(nlohmann::json::parse(text).size(), 35u);
    EXPECT_NE(
        text.find(
            R"("kind":"hardware-confirmed","runID":"00000000-0000-4000-8000-000000000001","stepID":"s1")"),
        std::string::npos);
    EXPECT_NE(text.find(R"("rawMeanAbsoluteOnsetErrorBeats":1e-7)"), std::string::npos);
    EXPECT_NE(text.find(R"("source":"importedPractice")"), std::string::npos);
    EXPECT_EQ(decodeJson<LearningEvidence>(text), e);

    // UUIDs are read in either letter case.
    const std::string lower = R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f")" +
                              std::string(requiredOnly).substr(std::string(requiredOnly).find(","));
    EXPECT_EQ(decodeJson<LearningEvidence>(lower), minimal());
}

// Each optional field set on its own makes the record differ from the bare one, and from a
// record whose field holds another value: equality really covers all 35 fields.
TEST(LearningEvidence, EqualityCoversEveryField) {
    const LearningEvidence full = complete();
    const LearningEvidence bare = minimal();
    // One change per field. Each new value must differ from both base records, since the loop
    // applies it to both: completed becomes true because complete() holds false and minimal()
    // holds nothing. An empty reason list works for the same reason, as it equals neither two
    // reasons nor an absent list.
    std::vector<std::function<void(LearningEvidence&)>> changes = {
        [](auto& e) { e.id = *Uuid::parse("00000000-0000-4000-8000-0000000000FF"); },
        [](auto& e) { e.packID += "x"; },
        [](auto& e) { e.packVersion += "x"; },
        [](auto& e) { e.skillID += "x"; },
        [](auto& e) { e.lessonID += "x"; },
        [](auto& e) { e.recordedAt = e.recordedAt.advanced(1); },
        [](auto& e) { e.mode = AssessmentMode::learn; },
        [](auto& e) { e.assisted = !e.assisted; },
        [](auto& e) { e.passed = !e.passed; },
        [](auto& e) { e.kind = LearningEvidenceKind::selfConfirmed; },
        [](auto& e) { e.runID = Uuid(); },
        [](auto& e) { e.stepID = "other"; },
        [](auto& e) { e.passID = Uuid(); },
        [](auto& e) { e.evaluatorVersion = "other"; },
        [](auto& e) { e.tempoBPM = 1; },
        [](auto& e) { e.partID = "left"; },
        [](auto& e) { e.sectionID = "other"; },
        [](auto& e) { e.noteAccuracy = 1; },
        [](auto& e) { e.meanAbsoluteOnsetErrorBeats = 1; },
        [](auto& e) { e.rawMeanAbsoluteOnsetErrorBeats = 1; },
        [](auto& e) { e.calibrationApplied = false; },
        [](auto& e) { e.sourcePackID = "other"; },
        [](auto& e) { e.sourcePackVersion = "other"; },
        [](auto& e) { e.assistanceReasons = std::vector<std::string>{}; },
        [](auto& e) { e.playbackSpeed = 1; },
        [](auto& e) { e.effectiveMinimumTempoBPM = 1; },
        [](auto& e) { e.effectiveMaximumTempoBPM = 1; },
        [](auto& e) { e.completed = true; },
        [](auto& e) { e.idempotencyKey = "other"; },
        [](auto& e) { e.source = LearningEvidenceSource::timedPerformance; },
        [](auto& e) { e.programmeTaskID = "other"; },
        [](auto& e) { e.localDay = "2026-01-03"; },
        [](auto& e) { e.timeZoneIdentifier = "UTC"; },
        [](auto& e) { e.targetTrackID = "other"; },
        [](auto& e) { e.practiceSelectionUsed = true; },
    };
    // Keeps the list in step with the 35 keys counted above. It can't notice a new field by
    // itself, so a field added to the record needs its own entry here and a higher number.
    ASSERT_EQ(changes.size(), 35u);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // A fresh copy for each round keeps the changes apart, so a difference can only come from
        // the field under test.
        LearningEvidence fromFull = full;
        changes[i](fromFull);
        EXPECT_NE(fromFull, full) << "field " << i + 1;
        LearningEvidence fromBare = bare;
        changes[i](fromBare);
        EXPECT_NE(fromBare, bare) << "field " << i + 1;
    }

    // NaN is unequal to itself, and the record's comparison passes that on: such a record doesn't
    // even equal its own copy.
    LearningEvidence withNaN = bare;
    withNaN.tempoBPM = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(withNaN, withNaN);

    LearningEvidence emptyReasons = bare;
    emptyReasons.assistanceReasons = std::vector<std::string>{};
    EXPECT_NE(emptyReasons, bare);
    // Inserts before the closing brace, at size() - 1. The new key comes last because no other
    // optional field is present.
    EXPECT_EQ(
        encodeJson(emptyReasons),
        std::string(requiredOnly).insert(std::string(requiredOnly).size() - 1, R"(,"assistanceReasons":[])"));
    EXPECT_EQ(decodeJson<LearningEvidence>(encodeJson(emptyReasons)), emptyReasons);
}

// JSON has no text for NaN or infinity, so encoding must throw rather than write something else.
// Eight fields with three bad values each give 24 cases.
TEST(LearningEvidence, NonFiniteNumbersCannotBeWritten) {
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    const std::vector<std::function<void(LearningEvidence&, double)>> fields = {
        [](auto& e, double d) { e.recordedAt = Instant{d}; },
        [](auto& e, double d) { e.tempoBPM = d; },
        [](auto& e, double d) { e.noteAccuracy = d; },
        [](auto& e, double d) { e.meanAbsoluteOnsetErrorBeats = d; },
        [](auto& e, double d) { e.rawMeanAbsoluteOnsetErrorBeats = d; },
        [](auto& e, double d) { e.playbackSpeed = d; },
        [](auto& e, double d) { e.effectiveMinimumTempoBPM = d; },
        [](auto& e, double d) { e.effectiveMaximumTempoBPM = d; },
    };
    for (std::size_t i = 0; i < fields.size(); ++i)
        for (const double value : bad) {
            // Starting again from a complete record means that only one number is bad, so the
            // throw can be traced to that field.
            LearningEvidence e = complete();
            fields[i](e, value);
            EXPECT_THROW(encodeJson(e), Error) << "field " << i << " holding " << value;
        }
}

TEST(LearningEvidence, DecodingRefusesBadShapesAndIgnoresUnknownKeys) {
    // Copies all but the last character, which removes the closing brace so that the cases can
    // append members.
    const std::string body(requiredOnly, std::string(requiredOnly).size() - 1);
    EXPECT_EQ(decodeJson<LearningEvidence>(body + R"(,"kind":null,"note":"x","assistanceReasons":null})"),
              minimal());

    // The first five cases append a member to the open body, and the last three edit the full
    // text. The 14 characters removed are a comma, "passed" in its quotes, a colon and true, which
    // leaves valid JSON without that key. An error inside an array names the index, as in
    // assistanceReasons[1].
    const std::pair<std::string, std::string> cases[] = {
        {body + R"(,"kind":"Live-Note"})", R"(kind has an unknown value "Live-Note".)"},
        {body + R"(,"source":"timed-performance"})", R"(source has an unknown value "timed-performance".)"},
        {body + R"(,"runID":"run-1"})", "runID is not a UUID."},
        {body + R"(,"tempoBPM":"fast"})", "tempoBPM should be a number, not a string."},
        {body + R"(,"assistanceReasons":["a",1]})", "assistanceReasons[1] should be a string, not a number."},
        {std::string(requiredOnly).replace(std::string(requiredOnly).find(R"(,"passed":true)"), 14, ""),
         R"(the document is missing "passed".)"},
        {std::string(requiredOnly).replace(std::string(requiredOnly).find("perform"), 7, "Perform"),
         R"(mode has an unknown value "Perform".)"},
        {std::string(requiredOnly).replace(std::string(requiredOnly).find("false"), 5, "0"),
         "assisted should be true or false, not a number."},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(testing::decodeFailure<LearningEvidence>(text), "The data could not be read: " + message)
            << text;
}

// The two enumerations are spelled differently: kinds use hyphens, while sources use camel case.
// Swapping the styles is refused, so neither can be derived from the other.
TEST(LearningEvidenceEnumerations, RawTextsAreExact) {
    EXPECT_EQ(fromRaw<LearningEvidenceKind>("self-confirmed"), LearningEvidenceKind::selfConfirmed);
    EXPECT_EQ(fromRaw<LearningEvidenceKind>("selfConfirmed"), std::nullopt);
    EXPECT_EQ(fromRaw<LearningEvidenceSource>("programmeOperation"),
              LearningEvidenceSource::programmeOperation);
    EXPECT_EQ(fromRaw<LearningEvidenceSource>("ProgrammeOperation"), std::nullopt);
    EXPECT_EQ(allCases<LearningEvidenceSource>().back(), LearningEvidenceSource::importedPractice);
}

} // namespace
} // namespace tonemoor
