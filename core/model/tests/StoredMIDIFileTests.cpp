/*
 * Pins the stored form of an imported MIDI file's record and the rules that decide whether
 * records, practice takes and part choices are acceptable. The JSON tests compare exact text and
 * then read it back, while the rule tests run tables in which each row alters a fresh valid value
 * and states the expected verdict. Reading and judging are separate steps: decoding checks types,
 * required keys and enumeration texts, and limits such as the largest byteCount are judged by the
 * rule methods. The helpers must therefore keep producing acceptable values, or rows that expect a
 * refusal would pass for the wrong reason.
 */
#include "core/model/StoredMIDIFile.h"

#include "core/base/tests/DecodeFailure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tonemoor {
namespace {

const std::string fileID(64, 'a');
const std::string arrangement(64, 'b');

// Only the last byte varies, so different numbers give different identifiers, and 0 gives the
// all-zero text expected in the JSON below.
Uuid uuid(std::uint8_t last) {
    Uuid::Bytes bytes{};
    bytes[15] = last;
    return Uuid(bytes);
}

// The number sets both the identifier and the time: receipt 9 is recorded at 109. An imported
// receipt carries no arrangement, while the other actions get one, which the record rules demand
// for partsSelected.
ImportWorkflowReceipt receipt(ImportWorkflowAction action, std::uint8_t number) {
    return {uuid(number), action, Instant{100.0 + number}, fileID,
            action == ImportWorkflowAction::imported ? std::nullopt : std::optional(arrangement)};
}

// The baseline for the record tests. It holds one imported receipt numbered 0, and the table rows
// below rely on that when they call front() or add a receipt numbered 1.
StoredMIDIFile validRecord() {
    StoredMIDIFile record;
    record.id = fileID;
    record.originalName = "song.mid";
    record.importedAt = Instant{100};
    record.byteCount = 1234;
    record.workflowReceipts = std::vector{receipt(ImportWorkflowAction::imported, 0)};
    return record;
}

// The baseline for the take tests: 10 of 12 notes matched, practice mode with timing on, and no
// bar range, segment start or assistance reasons. Each table row moves one aspect away from this.
ImportedPracticeResult validResult() {
    ImportedPracticeResult result;
    result.id = "take-1";
    result.recordedAt = Instant{500};
    result.arrangementID = arrangement;
    result.speed = 1.0;
    result.part = PracticePart::both;
    result.matchedNotes = 10;
    result.targetNotes = 12;
    result.extraAttacks = 1;
    result.passed = true;
    result.mode = AssessmentMode::practice;
    result.timed = true;
    return result;
}

TEST(StoredMIDIFileJson, WritesKeysInDeclarationOrderAndLeavesAbsentOnesOut) {
    StoredMIDIFile record = validRecord();
    // Only the fields that validRecord() sets appear, and whole times are written without a
    // decimal point, so Instant{100} becomes 100.
    EXPECT_EQ(encodeJson(record),
              R"({"id":")" + fileID +
                  R"(","originalName":"song.mid","importedAt":100,"byteCount":1234,)"
                  R"("workflowReceipts":[{"id":"00000000-0000-0000-0000-000000000000","action":"imported",)"
                  R"("recordedAt":100,"fileID":")" +
                  fileID + R"("}]})");

    // The first choice has a hand and no split pitch and the second the reverse, so each optional
    // key is seen both written and left out. The role is written as its stored text, such as "Main
    // part", not as the enumerator name.
    record.partChoices = std::vector<MIDITrackChoice>{
        {{0, 0}, ImportedPartRole::melody, NoteHand::right, std::nullopt},
        {{1, 9}, ImportedPartRole::backing, std::nullopt, 60},
    };
    record.arrangementMode = ArrangementMode::fullA50;
    record.practiceSpeed = 0.75;
    record.practiceStartBar = 2;
    record.practiceEndBar = 5;
    record.practicePart = PracticePart::left;
    record.practiceMode = AssessmentMode::perform;
    ImportedPracticeResult result = validResult();
    result.startBar = 1;
    result.endBar = 2;
    result.segmentStartBeat = 4.5;
    result.assistanceReasons = std::vector<std::string>{"slowed"};
    result.completed = true;
    result.evaluatorVersion = "v1";
    record.practiceResults = std::vector{result};
    record.contentCopy = true;
    const std::string json = encodeJson(record);
    // The keys before partChoices were compared in full above, so the text is cut there. If the
    // key were missing, find would return npos and substr would throw. The receipts were set first
    // but come out near the end, which shows that assignment order has no influence.
    EXPECT_EQ(
        json.substr(json.find("\"partChoices\"")),
        R"("partChoices":[{"source":{"trackIndex":0,"channel":0},"role":"Main part","hand":"right"},)"
        R"({"source":{"trackIndex":1,"channel":9},"role":"Computer backing","splitPitch":60}],)"
        R"("arrangementMode":"fullA50","practiceSpeed":0.75,"practiceStartBar":2,"practiceEndBar":5,)"
        R"("practicePart":"left","practiceMode":"perform","practiceResults":[{"id":"take-1",)"
        R"("recordedAt":500,"arrangementID":")" +
            arrangement +
            R"(","startBar":1,"endBar":2,"speed":1,)"
            R"("part":"both","matchedNotes":10,"targetNotes":12,"extraAttacks":1,"passed":true,)"
            R"("mode":"practice","timed":true,"segmentStartBeat":4.5,"assistanceReasons":["slowed"],)"
            R"("completed":true,"evaluatorVersion":"v1"}],"workflowReceipts":[{"id":)"
            R"("00000000-0000-0000-0000-000000000000","action":"imported","recordedAt":100,"fileID":")" +
            fileID + R"("}],"contentCopy":true})");
    EXPECT_EQ(decodeJson<StoredMIDIFile>(json), record);
}

TEST(StoredMIDIFileJson, RefusesUnknownRawTextsAndMissingKeysButIgnoresUnknownKeys) {
    // The closing brace is left off so that each case can append its own keys. As it stands, the
    // head holds the required fields and nothing else.
    const std::string head =
        R"({"id":")" + fileID + R"(","originalName":"a.mid","importedAt":1.5,"byteCount":3)";
    // The helper gives an empty text when decoding succeeds, so "" here means the unknown key was
    // accepted. The loop at the end expects the opposite.
    EXPECT_EQ(testing::decodeFailure<StoredMIDIFile>(head + R"(,"extra":{"x":1}})"), "");
    EXPECT_EQ(decodeJson<StoredMIDIFile>(head + R"(,"practiceSpeed":null})").practiceSpeed, std::nullopt);
    // A record made before the content mark existed is nobody's in particular.
    const StoredMIDIFile unmarked = decodeJson<StoredMIDIFile>(head + "}");
    EXPECT_EQ(unmarked.contentCopy, std::nullopt);
    // Absent and false both answer no; only a stored true marks a content copy.
    EXPECT_FALSE(unmarked.isContentCopy());
    EXPECT_FALSE(decodeJson<StoredMIDIFile>(head + R"(,"contentCopy":false})").isContentCopy());
    EXPECT_TRUE(decodeJson<StoredMIDIFile>(head + R"(,"contentCopy":true})").isContentCopy());

    // The faults range over enumeration texts that are not stored forms, a receipt id that is not
    // a UUID, a missing originalName, a result holding nothing but an id, and a text where a
    // boolean belongs. A fault inside a nested list refuses the whole record instead of dropping
    // the entry.
    const std::string unreadable[] = {
        // The case name of a role is not its stored text.
        head + R"(,"partChoices":[{"source":{"trackIndex":0,"channel":0},"role":"melody"}]})",
        head + R"(,"partChoices":[{"source":{"trackIndex":0,"channel":0},"role":"Mac backing"}]})",
        head + R"(,"arrangementMode":"hard"})",
        head + R"(,"workflowReceipts":[{"id":"x","action":"imported","recordedAt":1,"fileID":"f"}]})",
        head + R"(,"workflowReceipts":[{"id":"00000000-0000-0000-0000-000000000000","action":"opened",)"
               R"("recordedAt":1,"fileID":"f"}]})",
        head + R"(,"byteCount":3.5})",
        R"({"id":")" + fileID + R"(","importedAt":1.5,"byteCount":3})",
        head + R"(,"practiceResults":[{"id":"t"}]})",
        head + R"(,"contentCopy":"yes"})",
    };
    for (const std::string& json : unreadable)
        EXPECT_NE(testing::decodeFailure<StoredMIDIFile>(json), "") << json;
}

TEST(StoredMIDIFileRules, FileIdentifiersAreSixtyFourLowerCaseHexadecimalDigits) {
    // Both digits and letters count, but the letters must be lower case. The refused texts miss by
    // one character in either direction, by one letter past f, by case, or by being empty.
    EXPECT_TRUE(StoredMIDIFile::isValidFileID(std::string(32, 'a') + std::string(32, '9')));
    for (const std::string& id : {std::string(64, 'A'), std::string(63, 'a'), std::string(65, 'a'),
                                  std::string(63, 'a') + "g", std::string()})
        EXPECT_FALSE(StoredMIDIFile::isValidFileID(id)) << id;
}

TEST(StoredMIDIFileRules, AcceptsOnlyRecordsWithinTheirLimits) {
    using Action = ImportWorkflowAction;
    const double infinity = std::numeric_limits<double>::infinity();
    // Builds one imported receipt followed by count - 1 reviewed ones. The number is narrowed to
    // eight bits, so identifiers stay distinct up to 256 receipts; at 65 the count is the only
    // thing that can cause the refusal.
    const auto receipts = [](std::size_t count) {
        std::vector<ImportWorkflowReceipt> list{receipt(Action::imported, 0)};
        for (std::size_t i = 1; i < count; ++i)
            list.push_back(receipt(Action::rangeReviewed, static_cast<std::uint8_t>(i)));
        return list;
    };
    // The limits are inclusive: 0 to 50,000,000 bytes, at most 100 results and at most 64
    // receipts. Results are counted but not judged, so 100 copies with the same id pass, as does a
    // default-made result. An imported receipt may carry any arrangement text, even "?".
    const struct {
        const char* name;
        std::function<void(StoredMIDIFile&)> change;
        bool accepted;
    } cases[] = {
        {"unchanged", [](StoredMIDIFile&) {}, true},
        {"another id", [](StoredMIDIFile& r) { r.id = std::string(64, 'c'); }, false},
        {"byteCount 0", [](StoredMIDIFile& r) { r.byteCount = 0; }, true},
        {"byteCount at limit", [](StoredMIDIFile& r) { r.byteCount = 50'000'000; }, true},
        {"byteCount -1", [](StoredMIDIFile& r) { r.byteCount = -1; }, false},
        {"byteCount above limit", [](StoredMIDIFile& r) { r.byteCount = 50'000'001; }, false},
        {"100 results", [](StoredMIDIFile& r) { r.practiceResults.emplace(100, validResult()); }, true},
        {"101 results", [](StoredMIDIFile& r) { r.practiceResults.emplace(101, validResult()); }, false},
        {"results are not examined",
         [](StoredMIDIFile& r) { r.practiceResults.emplace(1, ImportedPracticeResult{}); }, true},
        {"no receipts", [](StoredMIDIFile& r) { r.workflowReceipts.reset(); }, true},
        {"64 receipts", [&](StoredMIDIFile& r) { r.workflowReceipts = receipts(64); }, true},
        {"65 receipts", [&](StoredMIDIFile& r) { r.workflowReceipts = receipts(65); }, false},
        {"repeated receipt id",
         [](StoredMIDIFile& r) {
             ImportWorkflowReceipt other = receipt(Action::practiceSaved, 9);
             // The new receipt has its own time, 109, and a valid arrangement, so the shared id is
             // the only thing wrong with it.
             other.id = r.workflowReceipts->front().id;
             r.workflowReceipts->push_back(other);
         },
         false},
        {"receipt of another file", [](StoredMIDIFile& r) { r.workflowReceipts->front().fileID = "x"; },
         false},
        {"receipt at infinity",
         [&](StoredMIDIFile& r) { r.workflowReceipts->front().recordedAt = Instant{infinity}; }, false},
        {"imported receipt with any arrangement text",
         [](StoredMIDIFile& r) { r.workflowReceipts->front().arrangementID = "?"; }, true},
        {"partsSelected without arrangement",
         [](StoredMIDIFile& r) {
             // Number 1 keeps this id apart from the baseline receipt's 0, so the refusal comes
             // from the missing arrangement and not from a duplicate.
             r.workflowReceipts->push_back(receipt(Action::partsSelected, 1));
             r.workflowReceipts->back().arrangementID.reset();
         },
         false},
        {"partsSelected with 63 digits",
         [](StoredMIDIFile& r) {
             // One digit short here and one digit over in the next row, which fixes the length at
             // exactly 64.
             r.workflowReceipts->push_back(receipt(Action::partsSelected, 1));
             r.workflowReceipts->back().arrangementID = std::string(63, 'b');
         },
         false},
        {"partsSelected with 65 digits",
         [](StoredMIDIFile& r) {
             r.workflowReceipts->push_back(receipt(Action::partsSelected, 1));
             r.workflowReceipts->back().arrangementID = std::string(65, 'b');
         },
         false},
        {"partsSelected with a g",
         [](StoredMIDIFile& r) {
             r.workflowReceipts->push_back(receipt(Action::partsSelected, 1));
             r.workflowReceipts->back().arrangementID = std::string(63, 'b') + "g";
         },
         false},
        {"rangeReviewed in upper case",
         [](StoredMIDIFile& r) {
             r.workflowReceipts->push_back(receipt(Action::rangeReviewed, 1));
             // Arrangement identifiers may be in upper case, unlike file identifiers. Sharing one
             // check between the two would break either this row or the file identifier test.
             r.workflowReceipts->back().arrangementID = std::string(64, 'F');
         },
         true},
    };
    for (const auto& c : cases) {
        // A fresh record for each row keeps one change from leaking into the next.
        StoredMIDIFile record = validRecord();
        c.change(record);
        // The expected identifier is passed in, and the record must carry the same one. The
        // "another id" row is well formed, 64 times c, and fails only because it differs from
        // fileID.
        EXPECT_EQ(record.satisfiesRecordRules(fileID), c.accepted) << c.name;
    }
}

TEST(ImportedPracticeResultRules, RecordsOnlyConsistentTakes) {
    // Each comparison with NaN is false, so a test such as "less than zero" would let it through.
    // The time and segment start rows need it to be refused explicitly.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Speed is a choice of steps and not a range: 0.8 is refused though it lies between the
    // accepted 0.5 and 1. Bars come both or neither, start at 1 and may be equal. Timing depends
    // on the mode: learn refuses true, practice refuses false and unknown, and a take without a
    // mode is accepted with timing absent but refused with false.
    const struct {
        const char* name;
        std::function<void(ImportedPracticeResult&)> change;
        bool accepted;
    } cases[] = {
        {"unchanged", [](ImportedPracticeResult&) {}, true},
        {"id of 100 characters", [](auto& r) { r.id = std::string(100, 'x'); }, true},
        {"id of 100 accented characters",
         [](auto& r) {
             // Each round adds an e and a combining acute accent: three bytes and two code points,
             // but one visible character. The result is 300 bytes long and still accepted, so the
             // limit of 100 counts characters as a reader sees them, not bytes.
             r.id.clear();
             for (int i = 0; i < 100; ++i)
                 r.id += "e\xCC\x81";
         },
         true},
        {"id of 101 characters", [](auto& r) { r.id = std::string(101, 'x'); }, false},
        {"empty id", [](auto& r) { r.id.clear(); }, false},
        {"upper-case arrangement", [](auto& r) { r.arrangementID = std::string(64, 'E'); }, true},
        {"short arrangement", [](auto& r) { r.arrangementID = std::string(63, 'e'); }, false},
        {"arrangement with a g", [](auto& r) { r.arrangementID = std::string(63, 'e') + "g"; }, false},
        {"recorded at no time", [&](auto& r) { r.recordedAt = Instant{nan}; }, false},
        {"speed 1.25", [](auto& r) { r.speed = 1.25; }, true},
        {"speed 0.5", [](auto& r) { r.speed = 0.5; }, true},
        {"speed 0.8", [](auto& r) { r.speed = 0.8; }, false},
        {"speed 1.5", [](auto& r) { r.speed = 1.5; }, false},
        {"start bar alone", [](auto& r) { r.startBar = 3; }, false},
        {"end bar alone", [](auto& r) { r.endBar = 3; }, false},
        {"one-bar range", [](auto& r) { r.startBar = r.endBar = 3; }, true},
        {"bar 0", [](auto& r) { r.startBar = 0, r.endBar = 2; }, false},
        {"reversed range", [](auto& r) { r.startBar = 3, r.endBar = 2; }, false},
        {"segment start 0", [](auto& r) { r.segmentStartBeat = 0; }, true},
        {"negative segment start", [](auto& r) { r.segmentStartBeat = -0.5; }, false},
        {"segment start NaN", [&](auto& r) { r.segmentStartBeat = nan; }, false},
        {"20 reasons of 100 characters",
         [](auto& r) { r.assistanceReasons = std::vector<std::string>(20, std::string(100, 'r')); }, true},
        {"21 reasons", [](auto& r) { r.assistanceReasons = std::vector<std::string>(21, "r"); }, false},
        {"reason of 101 characters",
         [](auto& r) { r.assistanceReasons = std::vector<std::string>{std::string(101, 'r')}; }, false},
        {"no target notes", [](auto& r) { r.targetNotes = 0, r.matchedNotes = 0; }, false},
        {"more matched than target", [](auto& r) { r.matchedNotes = 13; }, false},
        {"negative matched", [](auto& r) { r.matchedNotes = -1; }, false},
        {"negative extra attacks", [](auto& r) { r.extraAttacks = -1; }, false},
        {"learn untimed", [](auto& r) { r.mode = AssessmentMode::learn, r.timed = false; }, true},
        {"learn timed", [](auto& r) { r.mode = AssessmentMode::learn, r.timed = true; }, false},
        {"perform timed", [](auto& r) { r.mode = AssessmentMode::perform, r.timed = true; }, true},
        {"practice untimed", [](auto& r) { r.timed = false; }, false},
        {"practice with timing unknown", [](auto& r) { r.timed.reset(); }, false},
        {"no mode, untimed", [](auto& r) { r.mode.reset(), r.timed = false; }, false},
        {"no mode, no timing", [](auto& r) { r.mode.reset(), r.timed.reset(); }, true},
    };
    for (const auto& c : cases) {
        // The baseline is rebuilt for each row, so the lambdas are free to clear or overwrite
        // fields.
        ImportedPracticeResult result = validResult();
        c.change(result);
        EXPECT_EQ(result.isRecordable(), c.accepted) << c.name;
    }
}

TEST(MIDITrackChoiceRules, ChoicesMustNameEveryNoteSourceOnce) {
    // These are the track and channel pairs that contain notes. An acceptable set of choices must
    // cover exactly these two.
    const std::vector<MIDITrackChannel> sources{{0, 0}, {1, 3}};
    // Takes the channel as an int and narrows it once here, so the rows can use plain numbers. The
    // role is the same throughout and plays no part in the verdicts.
    const auto choice = [](int track, int channel, std::optional<NoteHand> hand = std::nullopt,
                           std::optional<std::int64_t> split = std::nullopt) {
        return MIDITrackChoice{
            {track, static_cast<std::uint8_t>(channel)}, ImportedPartRole::support, hand, split};
    };
    // Comparing counts would not be enough: choosing (0, 0) twice, or (1, 4) in place of (1, 3),
    // also gives two choices. A split pitch must lie between 1 and 127 and cannot be combined with
    // a hand, since a row with both is refused although its pitch of 60 is in range.
    const struct {
        const char* name;
        std::vector<MIDITrackChoice> choices;
        bool accepted;
    } cases[] = {
        {"both sources in any order", {choice(1, 3, NoteHand::left), choice(0, 0, std::nullopt, 60)}, true},
        {"split pitches 1 and 127", {choice(0, 0, std::nullopt, 1), choice(1, 3, std::nullopt, 127)}, true},
        {"one source twice", {choice(0, 0), choice(0, 0)}, false},
        {"one source left out", {choice(0, 0)}, false},
        {"a source without notes", {choice(0, 0), choice(1, 3), choice(2, 0)}, false},
        {"a silent source instead of one with notes", {choice(0, 0), choice(1, 4)}, false},
        {"split pitch with a hand", {choice(0, 0, NoteHand::right, 60), choice(1, 3)}, false},
        {"split pitch 0", {choice(0, 0, std::nullopt, 0), choice(1, 3)}, false},
        {"split pitch 128", {choice(0, 0, std::nullopt, 128), choice(1, 3)}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MIDITrackChoice::areAcceptable(c.choices, sources), c.accepted) << c.name;
}

TEST(ImportedMIDILibraryErrorText, DescribesEachCase) {
    using Case = ImportedMIDILibraryError::Case;
    EXPECT_EQ(ImportedMIDILibraryError(Case::invalidID).description(),
              "The saved MIDI identifier is invalid.");
    EXPECT_EQ(ImportedMIDILibraryError(Case::missingFile).description(), "The saved MIDI file is missing.");
    EXPECT_EQ(ImportedMIDILibraryError(Case::alteredFile).description(),
              "The saved MIDI file no longer matches its original content.");
    // The std::string makes this a comparison of contents. Two plain character pointers would be
    // compared by address.
    EXPECT_EQ(ImportedMIDILibraryError(Case::invalidChoices).what(),
              std::string("The selected MIDI parts do not match this file."));
    // These texts are what saved records contain, so changing one would make existing records with
    // that role unreadable.
    EXPECT_EQ(toRaw(ImportedPartRole::melody), "Main part");
    EXPECT_EQ(toRaw(ImportedPartRole::support), "A50 support");
}

} // namespace
} // namespace tonemoor
