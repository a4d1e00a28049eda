/*
 * Checks ProgrammeValidator by damaging a valid programme one way at a time and comparing the
 * whole list of diagnostics. The table tests hand their cases to expectCases, which builds a fresh
 * fixture per case, applies the change and validates the fixture's programme against its packs.
 * Comparison is by exact vector equality, so a case also fixes the order and number of findings
 * and the absence of side effects elsewhere. The tests that empty a whole list compute the
 * expected findings from the fixture, in the order in which the validator reports them.
 */
#include "core/content/ProgrammeValidator.h"
#include "core/content/tests/ProgrammeFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace tonemoor {
namespace {

using testing::ProgrammeFixture;
using Diagnostics = std::vector<ContentDiagnostic>;

// Fills in the area that these diagnostics share, so cases name just the entity and the problem.
// The entity is a group such as "functions" or "worlds", or the ID of one function or task.
ContentDiagnostic finding(std::string entity, std::string problem) {
    return {"programme", std::move(entity), std::move(problem)};
}

Diagnostics validate(const ProgrammeFixture& f) {
    return ProgrammeValidator::validate(f.programme, f.packs);
}

// The trailing space matters: the validator appends the missing IDs, joined by a comma and a
// space, so cases build the full text as coverage + "display".
const std::string coverage =
    "coverage must include the independently audited 58 required functions: missing ";
// Covers an ID that no pack defines and one listed twice. It is not repeated per world: with the
// packs gone no world resolves, yet a single finding is expected.
const std::string unknownWorld = "unknown or duplicate required world";
const std::string wrongKindTasks = "missing or wrong-kind independent/recall route";
const std::string owningLesson = "unknown owning lesson or empty task/recovery";
const std::string routeKind = "route must assess this function with its declared evidence kind";
const std::string source = "function needs a verified source, guide and recovery";
const std::string playing = "playing task must bind its exact whole Perform score/profile";

// One table row. The expected list is the complete result, so an empty one means that the change
// has to be tolerated.
struct Case {
    const char* name;
    std::function<void(ProgrammeFixture&)> change;
    Diagnostics expected;
};

// Cases cannot affect each other, since the fixture is rebuilt inside the loop. The name is
// streamed into the assertion so that a failure can be traced to its row.
void expectCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        auto f = ProgrammeFixture::make();
        c.change(f);
        EXPECT_EQ(validate(f), c.expected) << c.name;
    }
}

TEST(ProgrammeValidator, FixtureProgrammeIsValid) {
    EXPECT_EQ(validate(ProgrammeFixture::make()), Diagnostics{});
}

// A repeated function gives only the duplicate finding, because the set of IDs is still complete.
// An unknown extra one gives a coverage finding with no ID after "missing ": nothing is absent,
// but the set is wrong.
TEST(ProgrammeValidator, ProgrammeWideChecks) {
    // Generic so that it serves functions and worlds alike. Removing by ID keeps the order of the
    // remaining items.
    auto erase = [](auto& list, const std::string& id) {
        std::erase_if(list, [&](const auto& item) { return item.id == id; });
    };
    expectCases({
        {"one function missing",
         [&](auto& f) { erase(f.programme.functions, "display"); },
         {finding("functions", coverage + "display")}},
        {"two functions missing, listed in text order",
         [&](auto& f) {
             erase(f.programme.functions, "tuning");
             erase(f.programme.functions, "arp_drums");
         },
         {finding("functions", coverage + "arp_drums, tuning")}},
        {"an extra function",
         [](auto& f) {
             // The copy keeps the three routes of keys, whose steps are tied to the function ID
             // keys. Under the new ID voice none of them matches, hence three routeKind findings
             // after the coverage one.
             auto extra = f.function("keys");
             extra.id = "voice";
             f.programme.functions.push_back(extra);
         },
         {finding("functions", coverage), finding("voice", routeKind), finding("voice", routeKind),
          finding("voice", routeKind)}},
        {"a repeated function",
         [](auto& f) { f.programme.functions.push_back(f.function("keys")); },
         {finding("functions", "duplicate function ID")}},
        {"a repeated task",
         [](auto& f) { f.programme.tasks.push_back(f.task("play-piece")); },
         {finding("tasks", "duplicate programme task ID")}},
        {"required worlds in another order",
         [](auto& f) {
             std::reverse(f.programme.requiredWorldIDs.begin(), f.programme.requiredWorldIDs.end());
         },
         {}},
        {"a world ID without its leading zero",
         [](auto& f) { f.programme.requiredWorldIDs[1] = "world_1"; },
         {finding("worlds", "programme must require every world 0\u20139"), finding("worlds", unknownWorld)}},
        {"a required world listed twice",
         [](auto& f) { f.programme.requiredWorldIDs.push_back("world_03"); },
         {finding("worlds", unknownWorld)}},
        {"a required world no pack defines",
         [&](auto& f) { erase(f.pack().worlds, "world_05"); },
         {finding("worlds", unknownWorld)}},
    });
}

TEST(ProgrammeValidator, EmptyTasksLeaveEveryFunctionWithoutItsTasks) {
    auto f = ProgrammeFixture::make();
    f.programme.tasks.clear();
    Diagnostics expected{finding("programme", "required routes must not be empty")};
    // One finding per function, although its independent and its recall task are both gone.
    for (const auto& function : f.programme.functions)
        expected.push_back(finding(function.id, wrongKindTasks));
    EXPECT_EQ(validate(f), expected);
}

// Routes and tasks resolve through the packs, whereas functions still find their tasks in the
// programme, so no wrong-kind finding is expected. Nor is a source finding, since a function's
// guide is found without the packs.
TEST(ProgrammeValidator, WithoutPacksEveryRouteAndTaskIsUnresolved) {
    auto f = ProgrammeFixture::make();
    f.packs.clear();
    Diagnostics expected{finding("worlds", unknownWorld)};
    // The order is part of the expectation: functions as listed, and within each the introduction,
    // guided and application routes, all before the first task.
    for (const auto& function : f.programme.functions)
        for (const auto* route : {&function.introduction, &function.guided, &function.application})
            expected.push_back(finding(
                function.id, "unresolved or non-evidential route a50.curriculum.route:" + route->stepID));
    // A task stops at its missing lesson, so no second finding about its guide or profile follows.
    for (const auto& task : f.programme.tasks)
        expected.push_back(finding(task.id, owningLesson));
    EXPECT_EQ(validate(f), expected);
}

// Some cases change the function record and others the pack step it points to, because a route
// holds only when the two agree. A failing route gives one finding: an unresolved route is not
// also reported for its kind.
TEST(ProgrammeValidator, FunctionChecks) {
    // The explicit return type makes this a reference. A deduced one would be a copy, and the
    // fixture would stay unchanged.
    auto keys = [](ProgrammeFixture& f) -> A50FunctionCoverage& { return f.function("keys"); };
    expectCases({
        {"source page 0", [&](auto& f) { keys(f).sourcePage = 0; }, {finding("keys", source)}},
        {"capitalised scheme",
         [&](auto& f) { keys(f).sourceURL = "HTTPS://example.org/m.pdf"; },
         {finding("keys", source)}},
        {"plain http",
         [&](auto& f) { keys(f).sourceURL = "http://example.org/m.pdf"; },
         {finding("keys", source)}},
        {"empty title", [&](auto& f) { keys(f).title = ""; }, {finding("keys", source)}},
        {"blank recovery is not empty", [&](auto& f) { keys(f).recovery = " "; }, {}},
        {"unknown guide", [&](auto& f) { keys(f).guideID = "keys_guide"; }, {finding("keys", source)}},
        {"hardware step without its function ID",
         [](auto& f) { f.step("operations", "keys-apply").programmeFunctionID.reset(); },
         {finding("keys", routeKind)}},
        {"hardware step naming another function",
         [](auto& f) { f.step("operations", "keys-guide").programmeFunctionID = "power"; },
         {finding("keys", routeKind)}},
        {"reference kind differs from the step's",
         [&](auto& f) { keys(f).guided.evidenceKind = LearningEvidenceKind::selfConfirmed; },
         {finding("keys", routeKind)}},
        {"step records another kind",
         [](auto& f) { f.step("operations", "keys-introduce").type = StepType::reflectionConfirmation; },
         {finding("keys", routeKind)}},
        {"step crediting an empty list is non-evidential",
         [](auto& f) { f.step("operations", "keys-guide").outcomeSkills = std::vector<std::string>{}; },
         {finding("keys", "unresolved or non-evidential route a50.curriculum.route:keys-guide")}},
        {"three failing routes",
         [&](auto& f) {
             // Each route is broken in a different part of its reference: step, lesson, pack. The
             // message quotes pack and step only, so the route with the broken lesson still reads
             // as keys-guide.
             keys(f).introduction.stepID = "nowhere";
             keys(f).guided.lessonID = "nowhere";
             keys(f).application.packID = "a50.other";
         },
         {finding("keys", "unresolved or non-evidential route a50.curriculum.route:nowhere"),
          finding("keys", "unresolved or non-evidential route a50.curriculum.route:keys-guide"),
          finding("keys", "unresolved or non-evidential route a50.other:keys-apply")}},
        {"unknown independent task",
         [&](auto& f) { keys(f).independentTaskID = "nope"; },
         {finding("keys", wrongKindTasks)}},
        {"recall task of another kind",
         [](auto& f) { f.task("keys-recall").kind = LearningEvidenceKind::selfConfirmed; },
         {finding("keys", wrongKindTasks)}},
        {"a live-note function needs no function ID on its steps",
         [&](auto& f) {
             // Moves the three routes to one performance step and both task IDs to play-piece, so
             // that function, references, step and task agree on liveNote. This also shows that
             // routes may share a step and that one task may serve as independent and recall task.
             auto& fn = keys(f);
             fn.evidenceKind = LearningEvidenceKind::liveNote;
             for (auto* route : {&fn.introduction, &fn.guided, &fn.application})
                 *route = {ProgrammeFixture::packID, "performance", "perform",
                           LearningEvidenceKind::liveNote};
             fn.independentTaskID = fn.recallTaskID = "play-piece";
         },
         {}},
    });
}

// A playing task repeats values of its step and profile, and the copies must match exactly, with
// no tolerance for tempo. Absence is compared too: a track missing on the task alone fails, one
// missing on both sides passes.
TEST(ProgrammeValidator, TaskChecks) {
    auto play = [](ProgrammeFixture& f) -> ProgrammeTaskDefinition& { return f.task("play-piece"); };
    // Relies on play-piece using the first profile of the pack; the cases that alter this profile
    // expect their finding on that task.
    auto profile = [](ProgrammeFixture& f) -> AssessmentProfileDefinition& {
        return f.pack().assessmentProfiles.front();
    };
    expectCases({
        {"refresh after 0 days stops further checks",
         [&](auto& f) {
             // The practice mode set next would earn the playing finding by itself, as a later
             // case shows. Its absence here proves that an owning-lesson failure ends the checks
             // of the task.
             play(f).refreshAfterDays = 0;
             profile(f).mode = AssessmentMode::practice;
         },
         {finding("play-piece", owningLesson)}},
        {"refresh after 366 days",
         [](auto& f) { f.task("power-recall").refreshAfterDays = 366; },
         {finding("power-recall", owningLesson)}},
        {"refresh bounds are inclusive",
         [&](auto& f) {
             // Tests both ends of the range 1 to 365 at once; the neighbours 0 and 366 are
             // rejected in the cases above.
             play(f).refreshAfterDays = 365;
             f.task("power-recall").refreshAfterDays = 1;
         },
         {}},
        {"unknown lesson",
         [](auto& f) { f.task("power-recall").lessonID = "missing"; },
         {finding("power-recall", owningLesson)}},
        {"unknown pack",
         [](auto& f) { f.task("power-recall").packID = "a50.missing"; },
         {finding("power-recall", owningLesson)}},
        {"empty brief",
         [](auto& f) { f.task("power-recall").brief = ""; },
         {finding("power-recall", owningLesson)}},
        {"empty recovery",
         [](auto& f) { f.task("power-recall").recovery = ""; },
         {finding("power-recall", owningLesson)}},
        {"empty title passes", [](auto& f) { f.task("power-recall").title = ""; }, {}},
        {"operating task without guide",
         [](auto& f) { f.task("power-recall").guideID.reset(); },
         {finding("power-recall", "operating task needs a real guide")}},
        {"operating task with an unknown guide",
         [](auto& f) { f.task("power-recall").guideID = "Power"; },
         {finding("power-recall", "operating task needs a real guide")}},
        {"tempo off by a ten-millionth",
         [&](auto& f) { profile(f).minimumTempoBPM = 80.0000001; },
         {finding("play-piece", playing)}},
        {"maximum tempo absent",
         [&](auto& f) { play(f).maximumTempoBPM.reset(); },
         {finding("play-piece", playing)}},
        {"practice profile",
         [&](auto& f) { profile(f).mode = AssessmentMode::practice; },
         {finding("play-piece", playing)}},
        {"no step ID", [&](auto& f) { play(f).stepID.reset(); }, {finding("play-piece", playing)}},
        {"step bound to another task",
         [](auto& f) { f.step("performance", "perform").programmeTaskID = "other"; },
         {finding("play-piece", playing)}},
        {"track absent on the task only",
         [&](auto& f) { play(f).trackID.reset(); },
         {finding("play-piece", playing)}},
        {"track absent on both",
         [&](auto& f) {
             play(f).trackID.reset();
             f.step("performance", "perform").trackID.reset();
         },
         {}},
        {"step credits nothing",
         [](auto& f) { f.lesson("performance").outcomeSkills.push_back("operate"); },
         {finding("play-piece", playing)}},
        {"unknown profile",
         [](auto& f) { f.step("performance", "perform").assessmentProfileID = "other"; },
         {finding("play-piece", playing)}},
    });
}

TEST(ProgrammeValidator, LookupsUseTheFirstPackWithAnID) {
    auto f = ProgrammeFixture::make();
    const auto reference = f.function("keys").application;
    // ASSERT ends the test if the untouched fixture does not resolve, because the nullopt expected
    // later would then prove nothing.
    ASSERT_EQ(ProgrammeValidator::resolveStep(reference, f.packs), f.step("operations", "keys-apply"));

    // A later pack with the same ID is never consulted, even when the first lacks the lesson.
    auto first = f.pack();
    // Only the lessons go. The copied pack keeps its worlds, so no world finding appears and the
    // first diagnostic belongs to a route.
    first.lessons.clear();
    f.packs.insert(f.packs.begin(), first);
    EXPECT_EQ(ProgrammeValidator::resolveStep(reference, f.packs), std::nullopt);
    const auto diagnostics = validate(f);
    // Three routes for each of the 58 functions make 174 findings, plus one for each task.
    EXPECT_EQ(diagnostics.size(), 3 * 58 + f.programme.tasks.size());
    EXPECT_EQ(diagnostics.front(), finding("arp_category", "unresolved or non-evidential route "
                                                           "a50.curriculum.route:arp_category-introduce"));
}

} // namespace
} // namespace tonemoor
