/*
 * Checks how a lesson checkpoint is saved and read, and what can be learned from its bytes without
 * a valid document. Tests start from one shared fixture, change a few fields, encode it and look
 * at the text as well as at the decoded value. The text matters because key order and the absence
 * of unset fields do not show in a comparison of values.
 */
#include "core/records/InstalledLessonCheckpoint.h"
#include "core/records/tests/LessonCheckpointFixtures.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using testing::fixtureCheckpoint;

// The ordered variant of the parser keeps keys as they stand in the text. The plain json type
// sorts them by name, which would hide a change of order.
std::vector<std::string> topLevelKeys(const std::string& bytes) {
    std::vector<std::string> keys;
    const auto document = nlohmann::ordered_json::parse(bytes);
    for (auto item = document.begin(); item != document.end(); ++item)
        keys.push_back(item.key());
    return keys;
}

TEST(InstalledLessonCheckpoint, RoundTripsWithTheEighteenKeysInOrder) {
    const auto checkpoint = fixtureCheckpoint();
    const std::string bytes = checkpoint.encoded();
    EXPECT_EQ(topLevelKeys(bytes),
              (std::vector<std::string>{
                  "key", "packVersion", "run", "activeRunID", "outcomes", "materializedOutcomeCount",
                  "pendingEvidence", "hasSavedEvidence", "selectedPart", "selectedSectionID",
                  "selectedStartBeat", "playbackSpeed", "showTargets", "assistanceReasons",
                  "presentationStepID", "visibleResult", "examplePlayedStepID", "didSelectPracticeScope"}));
    EXPECT_EQ(InstalledLessonCheckpoint::decode(bytes), checkpoint);
    // The fixture's result has no note counts, so the object closes directly after accuracy.
    EXPECT_NE(
        bytes.find(R"("visibleResult":{"stepID":"play","summary":"You played this phrase.","passed":true,)"
                   R"("accuracy":0.9})"),
        std::string::npos);
}

TEST(InstalledLessonCheckpoint, KeepsTheNotesAResultMatchedOfThoseWritten) {
    auto checkpoint = fixtureCheckpoint();
    checkpoint.visibleResult->matchedNotes = 9;
    checkpoint.visibleResult->writtenNotes = 10;
    const std::string bytes = checkpoint.encoded();
    EXPECT_NE(bytes.find(R"("accuracy":0.9,"matchedNotes":9,"writtenNotes":10})"), std::string::npos);
    EXPECT_EQ(InstalledLessonCheckpoint::decode(bytes), checkpoint);
}

TEST(InstalledLessonCheckpoint, LeavesAbsentOptionalsOutAndReadsAnOlderDocumentWithoutScopeFlag) {
    auto checkpoint = fixtureCheckpoint();
    checkpoint.selectedSectionID.reset();
    checkpoint.selectedStartBeat.reset();
    checkpoint.presentationStepID.reset();
    checkpoint.visibleResult.reset();
    checkpoint.examplePlayedStepID.reset();
    checkpoint.didSelectPracticeScope.reset();
    const std::string bytes = checkpoint.encoded();
    // Six of the eighteen keys were reset above, which leaves twelve. They must be missing
    // altogether, not written as null.
    EXPECT_EQ(topLevelKeys(bytes).size(), 12u);
    EXPECT_EQ(bytes.find("null"), std::string::npos);
    const auto decoded = InstalledLessonCheckpoint::decode(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->didSelectPracticeScope);
}

TEST(InstalledLessonCheckpoint, RefusesANonFiniteNumberWhenEncoding) {
    auto checkpoint = fixtureCheckpoint();
    // JSON has no way to write NaN, so encoding has to throw instead of producing a document that
    // could not be read back.
    checkpoint.playbackSpeed = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(checkpoint.encoded(), Error);
}

TEST(InstalledLessonCheckpoint, ProbesAnswerForUnsavedWorkAndPackVersion) {
    const auto settled = fixtureCheckpoint();
    auto pending = settled;
    pending.pendingEvidence = {testing::fixtureEvidence(settled.activeRunID)};
    auto unmaterialised = settled;
    // The outcome is added without raising materializedOutcomeCount. Having more outcomes than
    // that count is what marks the work as unsaved, even with no pending evidence.
    unmaterialised.outcomes.push_back(testing::fixtureOutcome());
    auto otherVersion = settled;
    otherVersion.packVersion = "0.9.0";
    std::string wrongType = settled.encoded();
    // The 19 is the length of the text being replaced. The result is still valid JSON, so this
    // case tests the type of a field and not the syntax.
    wrongType.replace(wrongType.find(R"("showTargets":false)"), 19, R"("showTargets":0)");

    struct Case {
        std::string name;
        std::string bytes;
        bool unsaved;
        std::optional<std::string> version;
    };
    // Bytes that cannot be decoded count as unsaved work and give no version. A caller asking
    // before it discards a checkpoint thus gets the cautious answer, while a readable checkpoint
    // of another pack version is judged by its contents.
    const std::vector<Case> cases = {
        {"settled", settled.encoded(), false, "1.0.0"},
        {"pending evidence", pending.encoded(), true, "1.0.0"},
        {"outcome not materialised", unmaterialised.encoded(), true, "1.0.0"},
        {"other version", otherVersion.encoded(), false, "0.9.0"},
        {"not JSON", "this is not a checkpoint", true, std::nullopt},
        {"zero bytes", "", true, std::nullopt},
        {"wrong type", wrongType, true, std::nullopt},
        {"over the limit", std::string(InstalledLessonCheckpoint::byteLimit + 1, ' '), true, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InstalledLessonCheckpoint::hasUnsavedWork(c.bytes), c.unsaved) << c.name;
        EXPECT_EQ(InstalledLessonCheckpoint::packVersionOf(c.bytes), c.version) << c.name;
    }
}

} // namespace
} // namespace tonemoor
