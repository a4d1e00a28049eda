/*
 * Exercises the rules of a learning backup with GoogleTest: which contents are accepted, which
 * refusal each bad one gets, and how the JSON is written and read back. Small helpers build a
 * valid backup from numbered records and turn a thrown refusal into an optional case, so tables
 * can compare outcomes as plain values. Table rows start from a fresh valid object and change it,
 * which ties a failure to that change. Further tests go to the count and byte limits, with large
 * backups in memory, and check that encoding validates first while decoding goes through size,
 * parsing and rules in that order.
 */
#include "core/backup/LearningBackup.h"
#include "core/backup/tests/BackupRefusal.h"
#include "core/model/tests/LearnerEvidence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {
namespace {

using Case = LearningBackupError::Case;

// NaN compares false with every number, so a check written as "below minimum or above maximum"
// would accept it. The rows using it prove that such values are refused explicitly.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// 2026-01-02 12:00:00 UTC.
constexpr Instant noonJanuarySecond{789048000};

// The number makes the record's ID, as in 00000000-0000-4000-8000-000000000001 for 1, so different
// numbers give records that do not count as duplicates. The shared time is 9132.5 days of 86400
// seconds after the start of 2001 UTC, which is why it falls at noon.
LearningEvidence record(unsigned n) {
    return testing::learnerEvidence(n, noonJanuarySecond);
}

// Format and version are left to their member defaults, which validation accepts. The two packs
// share an ID and differ in version, so this baseline also shows that a pack is identified by the
// pair. Records made here refer to version 1.0.0.
LearningBackup backupOf(std::vector<LearningEvidence> evidence) {
    return {.createdAt = noonJanuarySecond,
            .packs = {{"a50.curriculum.beginning", "1.0.0"}, {"a50.curriculum.beginning", "1.1.0"}},
            .evidence = std::move(evidence)};
}

// An operation that finishes without a refusal yields nullopt, so acceptance and refusal can be
// compared in one expectation.
template <class Operation> std::optional<Case> refusalOf(Operation operation) {
    return testing::backupRefusal(operation);
}

// The case a backup is refused with, or none.
std::optional<Case> refusal(const LearningBackup& backup) {
    return refusalOf([&] { backup.validate(); });
}

TEST(LearningBackupError, DescriptionsAreTheLearnersSentences) {
    const std::pair<LearningBackupError, std::string> cases[] = {
        {LearningBackupError::invalidFormat(), "This is not a supported A50 progress backup."},
        {LearningBackupError::tooLarge(), "The progress backup exceeds the 300 MB limit."},
        {LearningBackupError::duplicateEvidence(), "The progress backup repeats an evidence record."},
        {LearningBackupError::invalidReference(),
         "The progress backup has an invalid pack or skill reference."},
    };
    // Both accessors must give the same sentence, since callers may hold the error as its own type
    // or as a standard exception.
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.description(), text);
        EXPECT_STREQ(error.what(), text.c_str());
    }
    // Equality goes by case: an error from the named factory equals one constructed directly from
    // the same case.
    EXPECT_EQ(LearningBackupError::tooLarge(), LearningBackupError(Case::tooLarge));
    EXPECT_NE(LearningBackupError::tooLarge(), LearningBackupError::invalidFormat());
}

// Some rows break two rules at once. The case they expect fixes which rule is checked first, so
// reordering the checks in validation fails here even if each check still works.
TEST(LearningBackup, ValidationAppliesItsRulesInOrder) {
    struct Row {
        const char* name;
        std::function<void(LearningBackup&)> change;
        // An empty value means the changed backup must be accepted.
        std::optional<Case> expected;
    };
    // Lifts a change to one record into a change to a whole backup by applying it to the first
    // record. The inner lambda captures by copy because the parameter is gone by the time the row
    // runs.
    const auto evidenceWith = [](std::function<void(LearningEvidence&)> change) {
        return [change](LearningBackup& b) { change(b.evidence[0]); };
    };
    const Row rows[] = {
        {"valid", [](LearningBackup&) {}, std::nullopt},
        {"empty backup", [](LearningBackup& b) { b.packs.clear(), b.evidence.clear(); }, std::nullopt},
        {"format with a trailing blank", [](LearningBackup& b) { b.format += " "; }, Case::invalidFormat},
        {"format in capitals", [](LearningBackup& b) { b.format = "A50-LEARNING-BACKUP"; },
         Case::invalidFormat},
        {"version 2", [](LearningBackup& b) { b.version = 2; }, Case::invalidFormat},
        {"createdAt not a number", [](LearningBackup& b) { b.createdAt = {nan}; }, Case::invalidFormat},
        {"createdAt infinite", [](LearningBackup& b) { b.createdAt = {-infinity}; }, Case::invalidFormat},
        {"format outranks a bad pack", [](LearningBackup& b) { b.version = 0, b.packs[0].id = "x"; },
         Case::invalidFormat},
        {"same pack version twice",
         [](LearningBackup& b) { b.packs.push_back(b.packs[0]), b.evidence.clear(); },
         Case::invalidReference},
        {"one-part pack ID",
         [](LearningBackup& b) {
             // The appended pack is one no record refers to. The original packs stay listed, so
             // the refusal can only come from the form of the new entry.
             b.packs.push_back({"beginning", "1.0.0"});
         },
         Case::invalidReference},
        {"upper-case pack ID",
         [](LearningBackup& b) {
             b.packs.push_back({"a50.Curriculum", "1.0.0"});
         },
         Case::invalidReference},
        {"two-part version",
         [](LearningBackup& b) {
             b.packs.push_back({"a50.other", "1.0"});
         },
         Case::invalidReference},
        {"version with a trailing newline",
         [](LearningBackup& b) {
             // Some pattern dialects let an end anchor match before a final newline. This row
             // makes sure the version is matched to its very last character.
             b.packs.push_back({"a50.other", "1.0.0\n"});
         },
         Case::invalidReference},
        {"unlisted pack version", evidenceWith([](LearningEvidence& e) { e.packVersion = "2.0.0"; }),
         Case::invalidReference},
        {"repeated evidence ID", [](LearningBackup& b) { b.evidence.push_back(b.evidence[0]); },
         Case::duplicateEvidence},
        {"repeated ID with a bad reference: the reference wins",
         [](LearningBackup& b) {
             b.evidence.push_back(b.evidence[0]);
             // The copy now has both a repeated ID and a blank skill. Expecting invalidReference
             // shows that a record's own check comes before the duplicate check.
             b.evidence.back().skillID = " ";
         },
         Case::invalidReference},
    };
    for (const Row& row : rows) {
        LearningBackup backup = backupOf({record(1), record(2)});
        row.change(backup);
        EXPECT_EQ(refusal(backup), row.expected) << row.name;
    }
}

TEST(LearningBackup, CountLimitsAdmitTheirMaximum) {
    LearningBackup backup = backupOf({});
    backup.evidence.reserve(LearningBackup::maximumEvidence + 1);
    for (unsigned n = 0; n < LearningBackup::maximumEvidence; ++n)
        backup.evidence.push_back(record(n));
    EXPECT_EQ(refusal(backup), std::nullopt);
    // This record is valid and has an unused ID, so the count alone causes the refusal.
    backup.evidence.push_back(record(LearningBackup::maximumEvidence));
    EXPECT_EQ(refusal(backup), Case::invalidFormat);

    backup = backupOf({});
    // The helper supplies two packs of its own; they must go so that the loop reaches exactly the
    // maximum.
    backup.packs.clear();
    for (std::size_t n = 0; n < LearningBackup::maximumPacks; ++n)
        backup.packs.push_back({"a50.pack", "1.0." + std::to_string(n)});
    EXPECT_EQ(refusal(backup), std::nullopt);
    // Well formed and not yet listed, so it breaks no rule but the count. That is reported as
    // invalidFormat, unlike a malformed or repeated pack, which gives invalidReference.
    backup.packs.push_back({"a50.pack", "2.0.0"});
    EXPECT_EQ(refusal(backup), Case::invalidFormat);
}

// A record with every field there is, its identifiers far longer than any the shipped course
// uses and its numbers written with all their digits.
LearningEvidence largestShape(unsigned n, const std::string& packID) {
    // Well inside the limit of 200 characters for a skill, so the records grow large and remain
    // valid.
    const std::string identifier(64, 'k');
    LearningEvidence e = record(n);
    e.packID = packID;
    e.packVersion = "100.100.100";
    e.skillID = e.lessonID = identifier;
    e.stepID = e.partID = e.sectionID = e.programmeTaskID = e.targetTrackID = identifier;
    e.evaluatorVersion = identifier;
    // The offset gives the times long fractions. It also moves them forward: the local day set
    // below holds for 15 hours after noon UTC, or 54000 seconds, which is enough for roughly
    // 437,400 records.
    e.recordedAt = Instant{noonJanuarySecond.secondsSinceReference + n * 0.123456789};
    e.mode = AssessmentMode::perform;
    e.assisted = true;
    e.kind = LearningEvidenceKind::hardwareConfirmed;
    e.runID = e.passID = testing::uuidNumber(n + 1);
    // A tempo must lie between 11 and 280, so the long fraction is put on a value inside that
    // range.
    e.tempoBPM = e.effectiveMinimumTempoBPM = e.effectiveMaximumTempoBPM = 123.45678901234567;
    e.noteAccuracy = e.meanAbsoluteOnsetErrorBeats = e.rawMeanAbsoluteOnsetErrorBeats = e.playbackSpeed =
        0.12345678901234567;
    e.calibrationApplied = e.completed = e.practiceSelectionUsed = true;
    e.sourcePackID = packID;
    e.sourcePackVersion = "100.100.100";
    e.assistanceReasons = std::vector<std::string>(4, std::string(32, 'r'));
    // Must follow the assignments of the run, pass and pack fields it reads. With a pack ID of 64
    // characters the key has 280: two UUIDs of 36, three parts of 64, a version of 11 and five
    // separators.
    e.idempotencyKey = e.runID->text() + ":" + identifier + ":" + e.passID->text() + ":" + packID + "@" +
                       e.packVersion + ":" + identifier;
    e.source = LearningEvidenceSource::importedPractice;
    e.timeZoneIdentifier = "America/Argentina/Buenos_Aires";
    // Buenos Aires is three hours behind UTC, so noon UTC is 09:00 there on the same date.
    e.localDay = "2026-01-02";
    return e;
}

// Ties the count limit to the byte limit: a full backup of very large records must still be
// writable. Raising the maximum count or adding fields to a record can make this fail with
// tooLarge.
TEST(LearningBackup, TheMostRecordsOfTheLargestShapeAreWrittenAndReadBack) {
    // The prefix has 15 characters, so the 49 added ones bring the ID to 64.
    const std::string packID = "a50.curriculum." + std::string(49, 'p');
    LearningBackup backup = backupOf({});
    // The records name this pack and version, and would be refused as invalid references if it
    // were not listed.
    backup.packs.push_back({packID, "100.100.100"});
    backup.evidence.reserve(LearningBackup::maximumEvidence);
    for (unsigned n = 0; n < LearningBackup::maximumEvidence; ++n)
        backup.evidence.push_back(largestShape(n, packID));
    // Stops the test here on a refusal, since encoding would only throw the same one.
    ASSERT_EQ(refusal(backup), std::nullopt);

    const std::string bytes = backup.encodedData();
    EXPECT_GT(bytes.size(), 200'000'000u) << "each record is as large as described";
    // Equality across the records also requires that the long fractions survive being written as
    // text and parsed again.
    EXPECT_EQ(LearningBackup::decode(bytes), backup);
}

// Calls the record check directly, which answers only yes or no, so each row isolates one field
// without the order of the backup's rules mattering.
TEST(LearningBackup, EvidenceCheckTakesItsBoundsAsWritten) {
    struct Row {
        const char* name;
        std::function<void(LearningEvidence&)> change;
        bool valid;
    };
    const std::string twoHundred(200, 'a');
    // "e" with a combining acute accent is one perceived character of three bytes.
    std::string accented;
    // The result is 200 perceived characters, 400 code points and 600 bytes. The row using it
    // passes only if the limit counts perceived characters.
    for (int i = 0; i < 200; ++i)
        accented += "e\xCC\x81";
    // Limits are tested on both sides: tempo 11 and 280 pass while 10.999 and 280.001 fail, so the
    // bounds are inclusive.
    const Row rows[] = {
        {"plain record", [](LearningEvidence&) {}, true},
        {"tempo 11", [](LearningEvidence& e) { e.tempoBPM = 11; }, true},
        {"tempo 280", [](LearningEvidence& e) { e.tempoBPM = 280; }, true},
        {"tempo 10.999", [](LearningEvidence& e) { e.tempoBPM = 10.999; }, false},
        {"tempo 280.001", [](LearningEvidence& e) { e.tempoBPM = 280.001; }, false},
        {"tempo not a number", [](LearningEvidence& e) { e.tempoBPM = nan; }, false},
        {"accuracy 0", [](LearningEvidence& e) { e.noteAccuracy = 0; }, true},
        {"accuracy 1", [](LearningEvidence& e) { e.noteAccuracy = 1; }, true},
        {"accuracy below 0", [](LearningEvidence& e) { e.noteAccuracy = -0.0001; }, false},
        {"accuracy infinite", [](LearningEvidence& e) { e.noteAccuracy = infinity; }, false},
        {"onset error 0", [](LearningEvidence& e) { e.meanAbsoluteOnsetErrorBeats = 0; }, true},
        {"onset error negative", [](LearningEvidence& e) { e.meanAbsoluteOnsetErrorBeats = -1e-9; }, false},
        {"onset error infinite", [](LearningEvidence& e) { e.meanAbsoluteOnsetErrorBeats = infinity; },
         false},
        {"raw onset error negative", [](LearningEvidence& e) { e.rawMeanAbsoluteOnsetErrorBeats = -1; },
         false},
        {"recordedAt infinite", [](LearningEvidence& e) { e.recordedAt = {infinity}; }, false},
        {"skill of 200 characters", [&](LearningEvidence& e) { e.skillID = twoHundred; }, true},
        {"skill of 201 characters", [&](LearningEvidence& e) { e.skillID = twoHundred + "a"; }, false},
        {"skill of 200 accented characters", [&](LearningEvidence& e) { e.skillID = accented; }, true},
        {"blank skill", [](LearningEvidence& e) { e.skillID = "   "; }, false},
        {"skill of separators only", [](LearningEvidence& e) { e.skillID = "\u2028\u3000"; }, false},
        {"lesson with a tab", [](LearningEvidence& e) { e.lessonID = "first\tnotes"; }, false},
        {"lesson with a zero-width space", [](LearningEvidence& e) { e.lessonID = "first\u200Bnotes"; },
         false},
        {"lesson with surrounding blanks", [](LearningEvidence& e) { e.lessonID = " first "; }, true},
        {"bad pack ID", [](LearningEvidence& e) { e.packID = "a50..x"; }, false},
        {"blank step", [](LearningEvidence& e) { e.stepID = ""; }, false},
        {"control character in a task", [](LearningEvidence& e) { e.programmeTaskID = "t\x01"; }, false},
        {"blank target track", [](LearningEvidence& e) { e.targetTrackID = " "; }, false},
        {"unchecked fields stay unchecked",
         [](LearningEvidence& e) {
             // An empty section and a negative speed are accepted, whereas an empty step is
             // refused. Adding a check for either field would reject backups that are valid today.
             e.sectionID = "";
             e.playbackSpeed = -5;
         },
         true},
        {"local day in its zone",
         [](LearningEvidence& e) {
             // London is on UTC in January, so the record's noon falls on the same date there.
             e.localDay = "2026-01-02";
             e.timeZoneIdentifier = "Europe/London";
         },
         true},
        {"local day across the date line",
         [](LearningEvidence& e) {
             // Kiritimati is 14 hours ahead of UTC, so noon on 2 January is 02:00 on 3 January
             // there. The day must match the zone's date, not the UTC date.
             e.localDay = "2026-01-03";
             e.timeZoneIdentifier = "Pacific/Kiritimati";
         },
         true},
        {"local day of another date",
         [](LearningEvidence& e) {
             // The UTC date, which is already over in this zone at the time of the record.
             e.localDay = "2026-01-02";
             e.timeZoneIdentifier = "Pacific/Kiritimati";
         },
         false},
        {"local day without a zone", [](LearningEvidence& e) { e.localDay = "2026-01-02"; }, false},
        {"zone without a local day", [](LearningEvidence& e) { e.timeZoneIdentifier = "Europe/London"; },
         false},
        {"unknown zone",
         [](LearningEvidence& e) {
             e.localDay = "2026-01-02";
             e.timeZoneIdentifier = "Europe/Atlantis";
         },
         false},
    };
    // A key joins pack ID and version with "@". Only 1.0.0 is listed, the version the plain record
    // refers to.
    const std::unordered_set<std::string> packKeys{"a50.curriculum.beginning@1.0.0"};
    for (const Row& row : rows) {
        LearningEvidence e = record(1);
        row.change(e);
        EXPECT_EQ(LearningBackup::isValidEvidence(e, packKeys), row.valid) << row.name;
    }
    // The same record passes above with its pack listed, so the empty set is the sole reason for
    // this refusal.
    EXPECT_FALSE(LearningBackup::isValidEvidence(record(1), {}));
}

// Compares the whole text, so it pins spacing, key order and number form. Optional fields that are
// not set are left out rather than written as null.
TEST(LearningBackup, EncodesPrettyWithSortedKeys) {
    LearningEvidence e = record(1);
    // Set but empty is different from not set: it is written as [] and must come back as an empty
    // list.
    e.assistanceReasons = std::vector<std::string>{};
    e.tempoBPM = 96;
    // The time is noon on 1 January 2026 plus a quarter second. A quarter is exact in binary, so
    // it prints as .25, while whole values such as 96 print without a fraction.
    const LearningBackup backup{
        .createdAt = {788961600.25}, .packs = {{"a50.curriculum.beginning", "1.0.0"}}, .evidence = {e}};
    EXPECT_EQ(backup.encodedData(), R"({
  "createdAt" : 788961600.25,
  "evidence" : [
    {
      "assistanceReasons" : [],
      "assisted" : false,
      "id" : "00000000-0000-4000-8000-000000000001",
      "lessonID" : "first-notes",
      "mode" : "practice",
      "packID" : "a50.curriculum.beginning",
      "packVersion" : "1.0.0",
      "passed" : true,
      "recordedAt" : 789048000,
      "skillID" : "steady-pulse",
      "tempoBPM" : 96
    }
  ],
  "format" : "a50-learning-backup",
  "packs" : [
    {
      "id" : "a50.curriculum.beginning",
      "version" : "1.0.0"
    }
  ],
  "version" : 1
})");
    EXPECT_EQ(LearningBackup::decode(backup.encodedData()), backup);
}

TEST(LearningBackup, EncodingRefusesWhatItCannotWrite) {
    LearningBackup backup = backupOf({record(1)});
    // Encoding must validate before it writes, otherwise a backup that decoding refuses could be
    // saved.
    backup.version = 3;
    EXPECT_EQ(refusalOf([&] { (void)backup.encodedData(); }), Case::invalidFormat);

    // Nothing checks the playback speed, so the writer's own refusal of NaN comes through.
    backup = backupOf({record(1)});
    backup.evidence[0].playbackSpeed = nan;
    try {
        (void)backup.encodedData();
        ADD_FAILURE() << "a NaN was written";
    } catch (const Error& error) {
        // A null result means the error is some other kind than a backup refusal, so it was not
        // converted on the way out.
        EXPECT_EQ(dynamic_cast<const LearningBackupError*>(&error), nullptr);
    }

    // Unchecked free text makes a backup of few records too large to write.
    backup = backupOf({});
    // Runs once more than the number of whole millions in the limit, so the text alone exceeds it.
    // With a limit of 300,000,000 that would be 301 records holding 301,000,000 characters.
    for (unsigned n = 0; n <= LearningBackup::maximumBytes / 1'000'000; ++n) {
        backup.evidence.push_back(record(n));
        backup.evidence.back().assistanceReasons = std::vector<std::string>{std::string(1'000'000, 'x')};
    }
    EXPECT_EQ(refusalOf([&] { (void)backup.encodedData(); }), Case::tooLarge);
}

TEST(LearningBackup, DecodingChecksSizeThenJsonThenRules) {
    // Refused before parsing: the bytes are not JSON at all.
    EXPECT_EQ(refusalOf([] { LearningBackup::decode(std::string(LearningBackup::maximumBytes + 1, '#')); }),
              Case::tooLarge);

    // Exactly the limit is read.
    std::string atLimit = backupOf({record(1)}).encodedData();
    // JSON allows blanks after the document, so the padding changes the size and not the content.
    atLimit.resize(LearningBackup::maximumBytes, ' ');
    EXPECT_EQ(LearningBackup::decode(atLimit), backupOf({record(1)}));

    // The reader's own errors pass through rather than becoming invalidFormat.
    for (const char* text :
         {"not json", "[]", R"({"format":"a50-learning-backup","version":1,"createdAt":0,"packs":[]})",
          R"({"format":"a50-learning-backup","version":1.5,"createdAt":0,"packs":[],"evidence":[]})"}) {
        // Covers text that is not JSON, a top level that is not an object, a missing key and a
        // version that is not a whole number.
        EXPECT_THROW(LearningBackup::decode(text), DecodingError) << text;
    }
    // The loop above already requires this text to throw; here only the sentence is checked, which
    // must name the missing key.
    try {
        LearningBackup::decode(R"({"format":"a50-learning-backup","version":1,"createdAt":0,"packs":[]})");
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.description(),
                  R"(The progress backup could not be read: the document is missing "evidence".)");
    }

    const auto decodeCase = [](const char* text) { return refusalOf([&] { LearningBackup::decode(text); }); };
    // Version 2 is a whole number and so parses, unlike 1.5 above. It is the rules that refuse it,
    // with a backup case instead of a reader error.
    EXPECT_EQ(
        decodeCase(R"({"format":"a50-learning-backup","version":2,"createdAt":0,"packs":[],"evidence":[]})"),
        Case::invalidFormat);
    // The one-part pack ID causes this refusal, not the unknown key: the next expectation has the
    // same key, no packs, and is accepted.
    EXPECT_EQ(
        decodeCase(
            R"({"format":"a50-learning-backup","version":1,"createdAt":0,"packs":[{"id":"x","version":"1.0.0"}],"evidence":[],"extra":true})"),
        Case::invalidReference);
    EXPECT_EQ(
        decodeCase(
            R"({"format":"a50-learning-backup","version":1,"createdAt":0,"packs":[],"evidence":[],"extra":true})"),
        std::nullopt);
}

} // namespace
} // namespace tonemoor
