/*
 * Checks how lesson step outcomes turn into learning evidence, with no store or coordinator
 * involved. The first test covers the acceptance rule alone: which kinds of evidence a skill
 * takes. The second runs a list of outcomes through the whole conversion, where each step's
 * credited skills are looked up in a registry of two packs, filtered by that rule and written out
 * as records. Two helpers build the skills and outcomes, so each test sets only the values it is
 * about.
 */
#include "app/practice/coordinator/LessonEvidence.h"

#include "core/model/tests/PackBuilder.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;

// The kinds are the raw text names a pack uses, such as "live-note", and replace whatever
// requirements the shared skill helper set.
SkillDefinition skillAsking(std::string id, std::vector<std::string> kinds) {
    SkillDefinition s = skill(std::move(id));
    s.evidenceRequirements = std::move(kinds);
    return s;
}

// Each call draws a new passID, so two outcomes of one step stay distinct in the idempotency keys.
// evaluatorVersion stays unset; a test that needs one adds it afterwards.
StepOutcome outcomeOf(std::string stepID, LearningEvidenceKind kind) {
    StepOutcome o;
    o.stepID = std::move(stepID);
    o.kind = kind;
    o.mode = AssessmentMode::perform;
    o.passed = true;
    o.recordedAt = {700};
    o.passID = Uuid::generate();
    o.partID = "both";
    o.assistanceReasons = {"show-targets"};
    o.source = LearningEvidenceSource::timedPerformance;
    o.noteAccuracy = 0.9;
    o.tempoBPM = 96;
    o.programmeTaskID = "task";
    o.localDay = "2026-12-14";
    o.timeZoneIdentifier = "UTC";
    o.targetTrackID = "t";
    o.practiceSelectionUsed = false;
    return o;
}

TEST(LessonEvidence, SkillsTakeTheKindsTheyAskForAndHardwareStandsInForSelfConfirmation) {
    using Kind = LearningEvidenceKind;
    struct Case {
        std::vector<std::string> asks;
        Kind kind;
        bool accepted;
    };
    const Case cases[] = {
        {{"live-note"}, Kind::liveNote, true},
        {{"live-note"}, Kind::hardwareConfirmed, false},
        {{"self-confirmed"}, Kind::hardwareConfirmed, true},
        {{"hardware-confirmed"}, Kind::selfConfirmed, false},
        {{"hardware-confirmed", "self-confirmed"}, Kind::selfConfirmed, true},
        {{}, Kind::liveNote, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LessonEvidence::accepts(skillAsking("s", c.asks), c.kind), c.accepted)
            << toRaw(c.kind) << " for " << c.asks.size() << " kinds";
}

TEST(LessonEvidence, EachOutcomeGivesOneRecordPerAcceptingCreditedSkillInOrder) {
    // The lesson's pack depends on a base pack, whose skill one step credits across packs.
    PackBuilder base;
    base.pack.manifest.id = "a50.test.base";
    // Differs from the 2.0.0 named in the dependency below, so the test can tell that records
    // carry the version of the pack in the registry.
    base.pack.manifest.version = "2.1.0";
    base.add(skillAsking("posture", {"self-confirmed"}));

    PackBuilder builder;
    builder.dependency("a50.test.base", "2.0.0");
    builder.add(skillAsking("steady", {"live-note"})).add(skillAsking("chords", {"live-note"}));
    StepDefinition play = musicalStep("play", "t", "p", StepType::guidedPerformance);
    // "unknown" is in neither pack: it must be passed over without a record and without stopping
    // the two skills before it.
    play.outcomeSkills = std::vector<std::string>{"steady", "chords", "unknown"};
    StepDefinition sit = step("sit", StepType::hardwareAction);
    sit.outcomeSkills = std::vector<std::string>{"a50.test.base:posture"};
    StepDefinition reflect = step("reflect", StepType::reflectionConfirmation); // falls back to "steady"
    const LessonDefinition lesson = testing::lesson("lesson", {"steady"}, {play, sit, reflect});
    builder.add(lesson);
    const CurriculumRegistry registry({base.pack, builder.pack});

    StepOutcome liveWithoutVersion = outcomeOf("play", LearningEvidenceKind::liveNote);
    StepOutcome hardware = outcomeOf("sit", LearningEvidenceKind::hardwareConfirmed);
    // A confirmation is not scored by an evaluator, so its record must drop this value.
    hardware.evaluatorVersion = "ignored";
    StepOutcome reflection =
        outcomeOf("reflect", LearningEvidenceKind::selfConfirmed); // "steady" wants live notes
    StepOutcome stranger = outcomeOf("not-in-lesson", LearningEvidenceKind::liveNote);
    StepOutcome liveWithVersion = outcomeOf("play", LearningEvidenceKind::liveNote);
    liveWithVersion.evaluatorVersion = "performance-v3";
    const std::vector<StepOutcome> outcomes = {liveWithoutVersion, hardware, reflection, stranger,
                                               liveWithVersion};
    const Uuid run = Uuid::generate();

    const std::vector<LearningEvidence> evidence =
        LessonEvidence::materialise(outcomes, 0, lesson, builder.pack, &registry, run);
    // Five records: two for each live outcome of "play", one for the hardware action, none for the
    // reflection or the stranger. A fatal check, because the loop below indexes expected by the
    // evidence's size.
    ASSERT_EQ(evidence.size(), 5u);
    // The last part is the skill reference as the step writes it, so a skill of another pack keeps
    // its pack prefix here although skillID holds only "posture".
    const auto key = [&](const StepOutcome& o, const std::string& reference) {
        return run.text() + ":" + o.stepID + ":" + o.passID.text() + ":" + reference;
    };
    struct Expected {
        const StepOutcome& outcome;
        std::string packID, packVersion, skillID, reference;
        std::optional<std::string> evaluatorVersion;
    };
    // A live outcome without an evaluator version gets "performance-v2", while one that has a
    // version keeps it.
    const Expected expected[] = {
        {liveWithoutVersion, testPackID, "1.0.0", "steady", "steady", "performance-v2"},
        {liveWithoutVersion, testPackID, "1.0.0", "chords", "chords", "performance-v2"},
        {hardware, "a50.test.base", "2.1.0", "posture", "a50.test.base:posture", std::nullopt},
        {liveWithVersion, testPackID, "1.0.0", "steady", "steady", "performance-v3"},
        {liveWithVersion, testPackID, "1.0.0", "chords", "chords", "performance-v3"},
    };
    for (std::size_t i = 0; i < evidence.size(); ++i) {
        const LearningEvidence& e = evidence[i];
        const Expected& x = expected[i];
        EXPECT_EQ(e.packID, x.packID) << i;
        EXPECT_EQ(e.packVersion, x.packVersion) << i;
        EXPECT_EQ(e.skillID, x.skillID) << i;
        EXPECT_EQ(e.idempotencyKey, key(x.outcome, x.reference)) << i;
        EXPECT_EQ(e.evaluatorVersion, x.evaluatorVersion) << i;
        EXPECT_EQ(e.kind, x.outcome.kind) << i;
        EXPECT_EQ(e.passID, x.outcome.passID) << i;
        EXPECT_EQ(e.runID, run) << i;
        EXPECT_EQ(e.lessonID, "lesson") << i;
        EXPECT_EQ(e.sourcePackID, testPackID) << i;
        EXPECT_EQ(e.sourcePackVersion, "1.0.0") << i;
        EXPECT_EQ(e.completed, true) << i;
        EXPECT_EQ(e.recordedAt, x.outcome.recordedAt) << i;
        EXPECT_EQ(e.assistanceReasons, x.outcome.assistanceReasons) << i;
        EXPECT_EQ(e.localDay, x.outcome.localDay) << i;
        EXPECT_EQ(e.programmeTaskID, x.outcome.programmeTaskID) << i;
        EXPECT_EQ(e.practiceSelectionUsed, x.outcome.practiceSelectionUsed) << i;
    }
    // One outcome gave both records, yet each needs an id of its own.
    EXPECT_NE(evidence[0].id, evidence[1].id);

    // Only the outcomes from the given position on are looked at; nothing without a registry.
    EXPECT_EQ(LessonEvidence::materialise(outcomes, 4, lesson, builder.pack, &registry, run).size(), 2u);
    EXPECT_TRUE(LessonEvidence::materialise(outcomes, 0, lesson, builder.pack, nullptr, run).empty());
}

} // namespace
} // namespace tonemoor
