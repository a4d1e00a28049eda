/*
 * Fixes the JSON form of the curriculum records: which keys are required, which texts an
 * enumeration accepts, how absent values are written back and how an error names its place. Most
 * tests decode a text, compare the result with a record built in code, then encode and decode
 * again. Failure cases go through decodeFailure, which gives the error message, or an empty string
 * when decoding succeeds. A few tests cover rules outside the JSON, such as which skills a step
 * credits and the order of the function catalogue.
 */
#include "core/base/tests/DecodeFailure.h"
#include "core/model/A50RequiredFunctions.h"
#include "core/model/LessonDefinition.h"
#include "core/model/ProgrammeDefinition.h"
#include "core/model/RepertoirePieceDefinition.h"
#include "core/model/SkillDefinition.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using testing::decodeFailure;
using Texts = std::vector<std::string>;

// Decoding errors start with this text, so the case tables below hold only the part that differs.
const std::string prefix = "The data could not be read: ";

TEST(SkillDefinition, OptionalFieldsStayAbsentAndNullEqualsMissing) {
    // The object is left open on purpose. Each use adds its own fields and the closing brace, so
    // the cases differ only in what they append.
    const std::string required =
        R"({"id":"pulse","prerequisites":["other.pack:steady"],"evidenceRequirements":["live-note"],"practiceTags":[])";
    const auto plain = decodeJson<SkillDefinition>(required + "}");
    SkillDefinition expected;
    expected.id = "pulse";
    expected.prerequisites = {"other.pack:steady"};
    expected.evidenceRequirements = {"live-note"};
    EXPECT_EQ(plain, expected);

    // Null in an optional field reads as if the key were missing, and the unknown key "extra" is
    // ignored, so the result equals the plain record.
    const auto nulls = decodeJson<SkillDefinition>(
        required + R"(,"minimumIndependentPasses":null,"readinessRequirementPolicy":null,"extra":{"x":1}})");
    EXPECT_EQ(nulls, plain);

    // 3.0 is accepted for a whole-number field because it has no fractional part; 1.5 is refused
    // in the shape tests further down. The empty requiredReadinessStepIDs array must stay present
    // and not turn into an absent value.
    const auto full = decodeJson<SkillDefinition>(
        required +
        R"(,"refreshAfterDays":14,"minimumIndependentPasses":3.0,"requiresPerformPass":false,)"
        R"("readinessRequirementPolicy":"any","requiresIndependentReadiness":true,"requiredReadinessStepIDs":[]})");
    EXPECT_EQ(full.refreshAfterDays, 14);
    EXPECT_EQ(full.minimumIndependentPasses, 3);
    EXPECT_EQ(full.requiresPerformPass, false);
    EXPECT_EQ(full.readinessRequirementPolicy, ReadinessRequirementPolicy::any);
    EXPECT_EQ(full.requiredReadinessStepIDs, Texts{});
    EXPECT_EQ(decodeJson<SkillDefinition>(encodeJson(full)), full);
    // Comparing exact text also fixes the key order and shows that absent optionals are left out,
    // not written as null.
    EXPECT_EQ(encodeJson(plain), required + "}");
}

// Each case breaks one thing in an otherwise valid document. Null is refused here because
// practiceTags is required, unlike the optional fields above, and the enumeration text "ALL" fails
// because letter case counts.
TEST(CurriculumRecords, ShapeErrorsFailTheDocument) {
    const std::string skill = R"({"id":"s","prerequisites":[],"evidenceRequirements":["live-note"])";
    const std::pair<std::string, std::string> skillCases[] = {
        {skill + "}", R"(the document is missing "practiceTags".)"},
        {skill + R"(,"practiceTags":null})", "practiceTags is null, but a value is required."},
        {skill + R"(,"practiceTags":[],"readinessRequirementPolicy":"ALL"})",
         R"(readinessRequirementPolicy has an unknown value "ALL".)"},
        {skill + R"(,"practiceTags":[],"refreshAfterDays":1.5})",
         "refreshAfterDays is not a whole number within the 64-bit range."},
        {skill + R"(,"practiceTags":[],"requiresPerformPass":1})",
         "requiresPerformPass should be true or false, not a number."},
        {skill + R"(,"practiceTags":"tag"})", "practiceTags should be an array, not a string."},
    };
    for (const auto& [text, message] : skillCases)
        EXPECT_EQ(decodeFailure<SkillDefinition>(text), prefix + message) << text;

    EXPECT_EQ(decodeFailure<SideQuestDefinition>(
                  R"({"id":"q","parentWorldID":"w","prerequisiteSkills":[],"lessonIDs":[],"outcomes":[]})"),
              prefix + R"(the document is missing "purpose".)");
    EXPECT_EQ(decodeFailure<WorldDefinition>(
                  R"({"id":"w","title":"W","prerequisiteSkills":[],"coreLessonIDs":[]})"),
              prefix + R"(the document is missing "requiredCoreOutcomes".)");
}

TEST(WorldAndSideQuest, DecodeEmptyListsAndRoundTrip) {
    const auto world = decodeJson<WorldDefinition>(
        R"({"id":"w1","title":"Pulse","prerequisiteSkills":[],"coreLessonIDs":["l1","l2"],"requiredCoreOutcomes":[]})");
    // Positional initialisation follows the declaration order of the struct, so reordering members
    // of the same type would silently change what these values mean.
    EXPECT_EQ(world, (WorldDefinition{"w1", "Pulse", {}, {"l1", "l2"}, {}}));
    const SideQuestDefinition quest{"q1", "a50.base:w1", "Extra rhythm", {"s1"}, {"l3"}, {"s2"}};
    EXPECT_EQ(decodeJson<SideQuestDefinition>(encodeJson(quest)), quest);
    EXPECT_EQ(decodeJson<WorldDefinition>(encodeJson(world)), world);
}

// The record that stepJson("") should decode to. It sets no retryLimit and relies on the default
// matching the 0 written there.
StepDefinition playStep(std::string id) {
    StepDefinition step;
    step.id = std::move(id);
    step.type = StepType::noteSequence;
    step.instructions = "Play";
    return step;
}

// The extra text must be empty or start with a comma, because it is placed directly after the last
// required member.
std::string stepJson(const std::string& extra) {
    return R"({"id":"s1","type":"noteSequence","instructions":"Play","retryLimit":0)" + extra + "}";
}

TEST(StepDefinition, DecodesRequiredKeysAndKeepsEveryOptionalAbsent) {
    const auto step = decodeJson<StepDefinition>(stepJson(R"(,"unknown":[1,2])"));
    EXPECT_EQ(step, playStep("s1"));
    // Pins the numeric position as well as the name: inserting a value ahead of noteSequence would
    // break this line even though the JSON text stays the same.
    EXPECT_EQ(static_cast<int>(step.type), 3);
    EXPECT_EQ(encodeJson(step), stepJson(""));

    // Null and {} differ for an optional object. Null leaves presentation absent, while {} gives a
    // present one with nothing set, which compares unequal to the bare step and is written back as
    // {}.
    EXPECT_EQ(decodeJson<StepDefinition>(stepJson(R"(,"presentation":null)")).presentation, std::nullopt);
    const auto empty = decodeJson<StepDefinition>(stepJson(R"(,"presentation":{})"));
    EXPECT_EQ(empty.presentation, LessonPresentation{});
    EXPECT_NE(empty, step);
    EXPECT_EQ(encodeJson(empty), stepJson(R"(,"presentation":{})"));
}

TEST(StepDefinition, EveryFieldSurvivesARoundTrip) {
    const auto step = decodeJson<StepDefinition>(stepJson(
        R"(,"trackID":"t1","assessmentProfileID":"p1","hardwareControlID":"octave","retryLimit":2,)"
        R"("presentation":{"visual":{"kind":"keyboard","keyIndices":[0,12,36],"labels":{"12":"C"},"caption":"Middle C"},)"
        R"("guidance":"recall","prompt":"Go","showNoteNames":true,"flow":{"phase":"try","placement":"inlineBeforeNextActivity"},)"
        R"("optionalPractice":{"trackID":"t2","title":"Again"}},"outcomeSkills":[],"programmeTaskID":"task",)"
        R"("importRequirement":{"assetID":"song","fileSHA256":"ab","stage":"rangeReviewed"},)"
        R"("programmeFunctionID":"octave","requiresPracticeSelection":false)"));
    // The lines below dereference these optionals, so the test must stop here if one is absent.
    ASSERT_TRUE(step.presentation && step.presentation->visual && step.presentation->flow);
    // JSON object keys are strings, so the label for key 12 is stored under "12", although
    // keyIndices holds the same key as a number.
    EXPECT_EQ(step.presentation->visual->labels, (std::map<std::string, std::string>{{"12", "C"}}));
    EXPECT_EQ(step.presentation->visual->keyIndices, (std::vector<std::int64_t>{0, 12, 36}));
    // The enumerator has a trailing underscore because try is a C++ keyword; its JSON text is
    // still "try".
    EXPECT_EQ(step.presentation->flow->phase, LessonPhase::try_);
    EXPECT_EQ(step.importRequirement,
              (ImportLessonRequirement{"song", "ab", ImportLessonStage::rangeReviewed}));
    EXPECT_EQ(step.outcomeSkills, Texts{});
    EXPECT_EQ(decodeJson<StepDefinition>(encodeJson(step)), step);

    // The two empty initialisers stand for fields that must not appear in the encoded text, which
    // goes straight from kind to hands.
    const TeachingVisual hands{TeachingVisualKind::hands,       {},    {}, TeachingHands::both,
                               std::vector<std::int64_t>{1, 5}, "Both"};
    EXPECT_EQ(encodeJson(hands), R"({"kind":"hands","hands":"both","fingers":[1,5],"caption":"Both"})");
    EXPECT_EQ(decodeJson<TeachingVisual>(encodeJson(hands)), hands);
}

TEST(StepDefinition, ShapeErrorsNameTheirPath) {
    // Opens a lesson up to the start of its steps array. The loop adds one step and closes with
    // "]}", so the faulty step is at index 0 and the reported paths begin with steps[0].
    const std::string lesson =
        R"({"id":"l1","title":"L","estimatedMinutes":5,"prerequisiteSkills":[],"objectives":[],"outcomeSkills":[],"steps":[)";
    const std::pair<std::string, std::string> cases[] = {
        {R"({"id":"s1","type":"noteSequence","instructions":"Play"})",
         R"(steps[0] is missing "retryLimit".)"},
        {R"({"id":"s1","type":"NoteSequence","instructions":"Play","retryLimit":0})",
         R"(steps[0].type has an unknown value "NoteSequence".)"},
        {stepJson(R"(,"presentation":{"flow":{"phase":"play"}})"),
         R"(steps[0].presentation.flow is missing "placement".)"},
        {stepJson(R"(,"presentation":{"guidance":"Guided"})"),
         R"(steps[0].presentation.guidance has an unknown value "Guided".)"},
        {stepJson(R"(,"presentation":{"visual":{"kind":"keyboard"}})"),
         R"(steps[0].presentation.visual is missing "caption".)"},
        {stepJson(R"(,"presentation":{"visual":{"kind":"feet","caption":"x"}})"),
         R"(steps[0].presentation.visual.kind has an unknown value "feet".)"},
        {stepJson(R"(,"presentation":{"visual":{"kind":"hands","hands":"Left","caption":"x"}})"),
         R"(steps[0].presentation.visual.hands has an unknown value "Left".)"},
        {stepJson(R"(,"presentation":{"optionalPractice":{"trackID":"t"}})"),
         R"(steps[0].presentation.optionalPractice is missing "title".)"},
        {stepJson(R"(,"presentation":{"flow":{"phase":"Try","placement":"activity"}})"),
         R"(steps[0].presentation.flow.phase has an unknown value "Try".)"},
        {stepJson(R"(,"importRequirement":{"assetID":"a","fileSHA256":"b"})"),
         R"(steps[0].importRequirement is missing "stage".)"},
        {stepJson(R"(,"importRequirement":{"assetID":"a","fileSHA256":"b","stage":"played"})"),
         R"(steps[0].importRequirement.stage has an unknown value "played".)"},
        {stepJson(R"(,"presentation":[])"), "steps[0].presentation should be an object, not an array."},
    };
    for (const auto& [step, message] : cases)
        EXPECT_EQ(decodeFailure<LessonDefinition>(lesson + step + "]}"), prefix + message) << step;
    // The same frame with a sound step decodes, which shows that the failures above come from the
    // step and not from the frame. It also shows that a repeated key is not an error in itself.
    EXPECT_EQ(decodeFailure<LessonDefinition>(lesson + stepJson(R"(,"retryLimit":0)") + "]}"), "");
}

// A list on the step wins, even when it is empty. Without one, the step takes the lesson's outcome
// only if there is exactly one: {"a"} credits a, while {"a", "b"} credits nothing, since it is
// unclear which skill the step would prove.
TEST(StepDefinition, CreditedSkillsFollowTheStepThenASingleLessonOutcome) {
    StepDefinition own = playStep("s");
    // A present but empty list means the step credits nothing, which is different from the absent
    // list in the next record.
    own.outcomeSkills = Texts{};
    StepDefinition inherits = own;
    inherits.outcomeSkills.reset();
    StepDefinition named = own;
    named.outcomeSkills = Texts{"b"};

    const LessonDefinition one{"l", "L", 5, {}, {}, {"a"}, {}};
    const LessonDefinition two{"l", "L", 5, {}, {}, {"a", "b"}, {}};
    EXPECT_EQ(own.creditedSkillIDs(one), Texts{});
    EXPECT_EQ(inherits.creditedSkillIDs(one), Texts{"a"});
    EXPECT_EQ(inherits.creditedSkillIDs(two), Texts{});
    // A step's own list is returned as it stands. Against lesson one it still gives b, although
    // that lesson has only a as an outcome.
    EXPECT_EQ(named.creditedSkillIDs(two), Texts{"b"});
    EXPECT_EQ(named.creditedSkillIDs(one), Texts{"b"});
}

// Checks the number of step types, the first and last of them, and which ones count as musical.
// Because allCases gives declaration order, the expected list also fixes the relative order of the
// six musical types. A new type needs the count changed and a decision about isMusicalActivity.
TEST(StepType, PositionsFixTheMusicalActivities) {
    const auto all = allCases<StepType>();
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all.front(), StepType::instruction);
    EXPECT_EQ(all.back(), StepType::result);
    std::vector<std::string_view> musical;
    for (const auto type : all)
        if (isMusicalActivity(type))
            musical.push_back(toRaw(type));
    EXPECT_EQ(musical,
              (std::vector<std::string_view>{"noteSequence", "chordSequence", "rhythmExercise",
                                             "velocityExercise", "guidedPerformance", "unguidedChallenge"}));
    EXPECT_EQ(fromRaw<StepType>("workflowCheck"), StepType::workflowCheck);
    EXPECT_EQ(fromRaw<StepType>("WorkflowCheck"), std::nullopt);
    EXPECT_EQ(toRaw(LessonPhase::try_), "try");
}

// Leaves out refreshAfterDays, which is required, so a caller that wants a valid task has to pass
// it in the extra text. The missing-key case below uses taskJson("") for exactly that reason.
std::string taskJson(const std::string& extra) {
    return R"({"id":"t1","title":"T","brief":"B","recovery":"R","kind":"hardware-confirmed","packID":"a.b",)"
           R"("lessonID":"l1")" +
           extra + "}";
}

TEST(ProgrammeDefinition, DecodesTasksAndFunctionsAndLeavesAbsentOptionalsOut) {
    const auto task =
        decodeJson<ProgrammeTaskDefinition>(taskJson(R"(,"refreshAfterDays":30,"stepID":null)"));
    EXPECT_EQ(task.kind, LearningEvidenceKind::hardwareConfirmed);
    EXPECT_EQ(task.stepID, std::nullopt);
    EXPECT_EQ(task.requiresPracticeSelection, std::nullopt);
    // The null stepID that was read in is not written back, so the output is shorter than the
    // input.
    EXPECT_EQ(encodeJson(task), taskJson(R"(,"refreshAfterDays":30)"));

    // The introduction, guided and application entries all reuse this one reference, because the
    // test is about shape and not about whether the IDs resolve.
    const std::string reference =
        R"({"packID":"a.b","lessonID":"l1","stepID":"s1","evidenceKind":"live-note"})";
    const std::string function =
        R"({"id":"octave","title":"Octave","sourceURL":"https://example.org/manual","sourcePage":12,"guideID":"octave",)"
        R"("introduction":)" +
        reference + R"(,"guided":)" + reference + R"(,"application":)" + reference +
        R"(,"independentTaskID":"t1","recallTaskID":"t2","evidenceKind":"hardware-confirmed","recovery":"Reset"})";
    const auto programme = decodeJson<ProgrammeDefinition>(
        R"({"functions":[)" + function + R"(],"tasks":[)" +
        taskJson(R"(,"refreshAfterDays":30,"minimumTempoBPM":60.5,"requiresPracticeSelection":true)") +
        R"(],"requiredWorldIDs":["w1"]})");
    ASSERT_EQ(programme.functions.size(), 1u);
    EXPECT_EQ(programme.functions[0].guided,
              (ProgrammeStepReference{"a.b", "l1", "s1", LearningEvidenceKind::liveNote}));
    EXPECT_EQ(programme.tasks[0].minimumTempoBPM, 60.5);
    EXPECT_EQ(decodeJson<ProgrammeDefinition>(encodeJson(programme)), programme);
    // Empty lists satisfy the required keys and give the same value as a default-constructed
    // programme.
    EXPECT_EQ(decodeJson<ProgrammeDefinition>(R"({"functions":[],"tasks":[],"requiredWorldIDs":[]})"),
              ProgrammeDefinition{});

    // In the last case kind appears twice, first as "hardware-confirmed" from taskJson and then as
    // "liveNote". The expected message quotes the second, so the later of two equal keys is the
    // one that counts.
    const std::pair<std::string, std::string> failures[] = {
        {R"({"functions":[],"tasks":[]})", R"(the document is missing "requiredWorldIDs".)"},
        {R"({"functions":[],"tasks":[)" + taskJson("") + R"(],"requiredWorldIDs":[]})",
         R"(tasks[0] is missing "refreshAfterDays".)"},
        {R"({"functions":[],"tasks":[)" + taskJson(R"(,"refreshAfterDays":1,"kind":"liveNote")") +
             R"(],"requiredWorldIDs":[]})",
         R"(tasks[0].kind has an unknown value "liveNote".)"},
    };
    for (const auto& [text, message] : failures)
        EXPECT_EQ(decodeFailure<ProgrammeDefinition>(text), prefix + message) << text;
}

// The raw text is what a person reads on screen, so changing the wording also changes what fromRaw
// accepts. Neither another letter case nor the enumerator's own name is recognised.
TEST(ProgrammeStatus, RawTextsAreTheDisplayTexts) {
    EXPECT_EQ(fromRaw<ProgrammeStatus>("Needs refresh"), ProgrammeStatus::needsRefresh);
    EXPECT_EQ(fromRaw<ProgrammeStatus>("needs refresh"), std::nullopt);
    EXPECT_EQ(fromRaw<ProgrammeStatus>("needsRefresh"), std::nullopt);
    EXPECT_EQ(toRaw(ProgrammeStatus::notStarted), "Not started");
    // Comparison follows declaration order, so moving these enumerators would change the result.
    EXPECT_LT(ProgrammeStatus::retained, ProgrammeStatus::needsRefresh);
}

TEST(RepertoirePieceDefinition, EveryKeyIsRequiredAndEmptyListsPass) {
    // Holds every key except controlWindows and leaves the object open, so the cases below can
    // give that key filled, empty, missing or null. Only the last two are refused.
    const std::string head =
        R"({"id":"window_light","lessonID":"l1","trackID":"t1","stepID":"s1","title":"Window Light","mood":"calm",)"
        R"("colour":"amber","attribution":"Tonemoor","story":"a","setup":"b","transition":"c","ending":"d",)"
        R"("variation":"e","panelPolicy":"f","sections":[{"id":"intro","title":"Intro","startBeat":0,"endBeat":16}])";
    const auto piece = decodeJson<RepertoirePieceDefinition>(
        head + R"(,"controlWindows":[{"startBeat":8,"endBeat":12.5,"purpose":"Set the voice"}]})");
    EXPECT_EQ(piece.sections, (std::vector<RepertoireSection>{{"intro", "Intro", 0, 16}}));
    // Beats may be fractional: the window ends at 12.5, halfway through a beat.
    EXPECT_EQ(piece.controlWindows, (std::vector<RepertoireControlWindow>{{8, 12.5, "Set the voice"}}));
    EXPECT_EQ(decodeJson<RepertoirePieceDefinition>(encodeJson(piece)), piece);

    EXPECT_EQ(decodeFailure<RepertoirePieceDefinition>(head + R"(,"controlWindows":[]})"), "");
    EXPECT_EQ(decodeFailure<RepertoirePieceDefinition>(head + "}"),
              prefix + R"(the document is missing "controlWindows".)");
    EXPECT_EQ(decodeFailure<RepertoirePieceDefinition>(head + R"(,"controlWindows":null})"),
              prefix + "controlWindows is null, but a value is required.");
}

TEST(A50RequiredFunctions, CatalogueHoldsFiftyEightFunctionsInRouteOrder) {
    // Transcribed independently of the table so that a slip in either shows.
    const std::string expected =
        "Playing and sound: keys releases touch_dynamics speaker_output master_volume voice_select "
        "voice_reference "
        "drum_reference drum_keys polyphony\n"
        "Register and feel: octave octave_default transpose tuning touch_modes sustain portamento\n"
        "Pulse and pattern: metronome meter phrase_volume tempo_set tempo_tap tempo_start tempo_default "
        "arp_select "
        "arp_category arp_start_stop arp_hold arp_hold_change arp_live arp_drums\n"
        "Expression: motion_press motion_select motion_category motion_reference\n"
        "Recording: record_arm record_start_stop record_play record_repeat record_delete record_replace "
        "record_meter "
        "record_capacity\n"
        "MIDI and connection: local_control midi_channel midi_control midi_program midi_streams "
        "midi_receive\n"
        "Power and recovery: power usb_power battery_power battery_type auto_off persistence initialization "
        "recovery "
        "display\n";
    // Turns the catalogue into the same layout as the expected text, one line per category with
    // the title, a colon and the IDs. One string comparison then covers titles, IDs, grouping and
    // order together.
    std::string actual;
    std::size_t count = 0;
    for (const auto& category : A50RequiredFunctions::categories()) {
        actual += category.title + ":";
        for (const auto& id : category.functionIDs)
            actual += " " + id;
        actual += "\n";
        count += category.functionIDs.size();
    }
    EXPECT_EQ(actual, expected);
    // The categories add up to 58 and the combined collection also holds 58. An ID listed in two
    // categories would raise the first number without raising the second if the collection drops
    // duplicates.
    EXPECT_EQ(count, 58u);
    const auto& all = A50RequiredFunctions::allFunctionIDs();
    EXPECT_EQ(all.size(), 58u);
    EXPECT_TRUE(all.contains("display"));
    EXPECT_TRUE(all.contains("keys"));
    // IDs match as a whole: "voice" only begins voice_select and voice_reference and is not a
    // function itself.
    EXPECT_FALSE(all.contains("voice"));
}

} // namespace
} // namespace tonemoor
