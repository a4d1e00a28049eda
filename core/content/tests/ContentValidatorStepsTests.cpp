/*
 * Takes the validator through the rules for lessons and steps, mostly one small fault at a time.
 * stepPack() supplies a pack in which the lesson features are declared and their records exist;
 * expectStepFindings adds a lesson "l" with the case's steps, applies the case's change last and
 * compares the complete list of findings. The helpers build steps that are well formed by default,
 * and with() then alters a field or two. The final test turns to the list itself, where repeats
 * are merged and the length is capped.
 */
#include "core/content/ContentValidator.h"
#include "core/content/ContentValidatorRun.h"
#include "core/model/tests/PackBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace tonemoor {
namespace {

using namespace testing;
using Findings = std::vector<ContentDiagnostic>;

// Parentheses matter: braces would make a string of two characters. The value has to equal the
// hash that asset() gives "song", or the matching workflow case fails.
const std::string digest(64, 'a');

// A skill "s", a track "t" with one player note, a practice profile "p" and a MIDI asset
// "song"; every capability that lessons can use is declared.
PackBuilder stepPack() {
    PackBuilder builder;
    // With everything declared, cases about other rules see no gate findings. A gate case clears
    // the list or lowers the app version in its change.
    for (const char* capability : {"programme-fluency-v1", "import-workflow-v1", "lesson-flow-v1",
                                   "lesson-practice-v1", "lesson-presentation-v1", "outcome-bindings-v1"})
        builder.declare(capability);
    // These are the first track and profile in the pack, and "song" is the first asset; changes
    // below reach them by index 0, so nothing may be added ahead of them.
    builder.add(skill("s")).add(track("t", 120, {note("n1", 60, 0, 1)})).add(profile("p"));
    builder.add(asset("song", "imports/song.mid"));
    return builder;
}

struct StepCase {
    std::string name;
    std::vector<StepDefinition> steps;
    Findings expected;
    // Defaults to a function that does nothing, since calling an empty std::function would throw.
    std::function<void(PackBuilder&)> change = [](PackBuilder&) {};
};

void expectStepFindings(const std::vector<StepCase>& cases) {
    for (const auto& c : cases) {
        PackBuilder builder = stepPack();
        builder.add(lesson("l", {"s"}, c.steps));
        // Runs after the lesson is in place, so a change can take away or corrupt something that
        // the steps already refer to.
        c.change(builder);
        EXPECT_EQ(ContentValidator::validate(builder.pack, testFile), c.expected) << c.name;
    }
}

// Takes the step by value and returns the altered copy, so a case can derive a faulty step inline
// and leave the one it started from untouched.
template <class Change> StepDefinition with(StepDefinition s, Change change) {
    change(s);
    return s;
}

StepDefinition presented(std::string id, std::function<void(LessonPresentation&)> change,
                         StepType type = StepType::instruction) {
    StepDefinition s = step(std::move(id), type);
    // The presentation must exist before the change can write to it. A change that does nothing
    // still leaves an empty presentation, which has a gate of its own.
    s.presentation.emplace();
    change(*s.presentation);
    return s;
}

std::function<void(LessonPresentation&)> flow(LessonPhase phase, LessonFlowPlacement placement) {
    // Captured by value, because the function is called after flow() has returned.
    return [=](LessonPresentation& p) { p.flow = LessonFlow{phase, placement}; };
}

std::function<void(LessonPresentation&)> prompt(std::string text) {
    return [=](LessonPresentation& p) { p.prompt = text; };
}

// A step placed inline before the next activity, shaped as the flow expects.
StepDefinition inlineStep(std::string id) {
    StepDefinition s =
        presented(std::move(id), flow(LessonPhase::listen, LessonFlowPlacement::inlineBeforeNextActivity));
    // Must be set, even though empty: the case "inline step without its outcome key" resets it and
    // gets the shape finding.
    s.outcomeSkills = std::vector<std::string>{};
    return s;
}

StepDefinition workflowStep(std::string assetID, std::string fileSHA256) {
    // The step ID is fixed at "w", which is the ID the workflow findings below expect.
    StepDefinition s = step("w", StepType::workflowCheck);
    s.importRequirement = ImportLessonRequirement{std::move(assetID), std::move(fileSHA256)};
    return s;
}

std::string characters(std::size_t count) {
    // Each flag is one perceived character of eight bytes.
    std::string text;
    // One flag is two code points, so characters(240) holds 480 code points in 1920 bytes. A limit
    // counted in either of those units would refuse text that these tests expect to pass.
    for (std::size_t i = 0; i < count; ++i)
        text += "\U0001F1EB\U0001F1F7";
    return text;
}

TEST(ContentValidatorLessons, ChecksEachLessonBeforeItsSteps) {
    PackBuilder builder = stepPack();
    // Breaks four rules in one lesson to fix their order: minutes, steps, prerequisites, then
    // outcomes. The known prerequisite "s" adds nothing.
    LessonDefinition empty = lesson("empty", {"ghost"}, {});
    empty.estimatedMinutes = 0;
    empty.prerequisiteSkills = {"missing", "s"};
    builder.add(empty).add(lesson("twice", {"s"}, {step("a"), step("a"), step("a")}));
    // Reuses step ID "a" from the lesson before. No finding is expected, because step IDs are
    // compared within one lesson.
    builder.add(lesson("other", {"s"}, {step("a")}));
    EXPECT_EQ(
        ContentValidator::validate(builder.pack, testFile),
        (Findings{finding("empty", "estimatedMinutes must be positive"),
                  finding("empty", "lesson needs at least one step"),
                  finding("empty", "unknown skill missing"), finding("empty", "unknown skill ghost"),
                  finding("a", "duplicate step in twice ID")})); // once for both repeats
}

TEST(ContentValidatorLessons, ChecksProgrammeAndImportFields) {
    ProgrammeTaskDefinition task;
    task.id = "task";
    // The task names step "m", so a step passes only if it has that ID and is musical; the cases
    // break one condition at a time and then remove the programme itself.
    task.stepID = "m";
    const auto withProgramme = [task](PackBuilder& b) {
        b.pack.programme = ProgrammeDefinition{{}, {task}, {}};
    };
    // Removes the capabilities that stepPack() declared, to let gate findings through.
    const auto undeclared = [](PackBuilder& b) { b.pack.manifest.requiredCapabilities.clear(); };
    const auto tasked = [](StepDefinition s) {
        s.programmeTaskID = "task";
        return s;
    };
    const std::string programmeGate = "requires programme-fluency-v1 and app 0.9.0 or later";
    // One message stands for several mismatches: an unknown asset, a digest in other letter case,
    // or an asset path in capitals.
    const std::string workflowAsset = "workflow check needs its declared original MIDI asset/hash";
    expectStepFindings({
        {"task bound to this musical step", {tasked(musicalStep("m", "t", "p"))}, {}, withProgramme},
        {"task of another step",
         {tasked(musicalStep("x", "t", "p"))},
         {finding("x", "unknown or non-musical programme task")},
         withProgramme},
        {"task on an instruction",
         {tasked(step("m"))},
         {finding("m", "unknown or non-musical programme task")},
         withProgramme},
        {"no programme",
         {tasked(musicalStep("m", "t", "p"))},
         {finding("m", "unknown or non-musical programme task")}},
        {"every programme field gated once",
         {with(tasked(musicalStep("m", "t", "p")),
               [](StepDefinition& s) {
                   // Together with the task ID this makes three programme fields on the step, and
                   // they share one gate finding. The other finding, under the pack's ID, is for
                   // the programme itself.
                   s.requiresPracticeSelection = false;
                   s.programmeFunctionID = "octave_up";
               })},
         {finding(testPackID, programmeGate), finding("m", programmeGate)},
         [&](PackBuilder& b) {
             withProgramme(b);
             // Clears before declaring again, so the capability is present and just the version,
             // 0.8.9 against 0.9.0, fails the gate.
             undeclared(b);
             b.declare("programme-fluency-v1").minimumAppVersion("0.8.9");
         }},
        {"matching workflow asset", {workflowStep("song", digest)}, {}},
        {"digest differs in letter case",
         {workflowStep("song", std::string(64, 'A'))},
         {finding("w", workflowAsset)}},
        {"unknown asset", {workflowStep("ghost", digest)}, {finding("w", workflowAsset)}},
        {"asset path in capitals",
         {workflowStep("song", digest)},
         {finding("w", workflowAsset)},
         [](PackBuilder& b) { b.pack.manifest.assets[0].path = "imports/SONG.MID"; }},
        {"missing requirement",
         {step("w", StepType::workflowCheck)},
         {finding("w", "workflow check is missing its durable workflow requirement")}},
        {"requirement on a demonstration only gated",
         {with(step("d", StepType::demonstration),
               [](StepDefinition& s) {
                   // Neither value matches an asset, but a demonstration is not held to the asset
                   // rule. Using the field is still gated.
                   s.importRequirement = ImportLessonRequirement{"ghost", "x"};
               })},
         {finding("d", "requires import-workflow-v1 and app 0.9.0 or later")},
         undeclared},
    });
}

// The import library matches only lowercase digests: an uppercase digest that equals its
// asset's would make a workflow step that no import can ever complete.
TEST(ContentValidatorLessons, RefusesAWorkflowDigestThatNoImportCanMatch) {
    // Both sides are equal, so a plain comparison would accept the step; the finding proves that
    // the form of the digest is checked as well.
    const std::string upper(64, 'A');
    expectStepFindings({
        {"uppercase on both sides",
         {workflowStep("song", upper)},
         {finding("w", "workflow check needs its declared original MIDI asset/hash")},
         [&](PackBuilder& b) { b.pack.manifest.assets[0].sha256 = upper; }},
    });
}

TEST(ContentValidatorLessons, ChecksTheLessonFlow) {
    const std::string shape =
        "inline guidance must be a non-evidential instruction without hardware, track or assessment";
    const std::string followers =
        "inline guidance needs a following activity without crossing confirmation or result";
    // An instruction by type, which counts as an activity for inline steps through its placement.
    StepDefinition activityPlaced = presented("a", flow(LessonPhase::play, LessonFlowPlacement::activity));
    // An inline step may be followed by more inline steps, as long as the run ends at an activity.
    // A confirmation, a result or the end of the lesson fails it, and the finding is given for
    // each step of the run, not just the last. The result phase is tied to the step type: "r" may
    // use it and "i" may not.
    expectStepFindings({
        {"inline steps before a note sequence",
         {inlineStep("i1"), inlineStep("i2"), inlineStep("i3"), musicalStep("m", "t", "p")},
         {}},
        {"inline steps before an activity-placed step", {inlineStep("i1"), activityPlaced}, {}},
        {"inline steps before a confirmation",
         {inlineStep("i1"), inlineStep("i2"), inlineStep("i3"), step("r", StepType::reflectionConfirmation)},
         {finding("i1", followers), finding("i2", followers), finding("i3", followers)}},
        {"inline step last", {inlineStep("i1")}, {finding("i1", followers)}},
        {"inline step before a result",
         {inlineStep("i1"), step("r", StepType::result)},
         {finding("i1", followers)}},
        {"inline step without its outcome key",
         {with(inlineStep("i1"), [](StepDefinition& s) { s.outcomeSkills.reset(); }), step("n")},
         {finding("i1", shape)}},
        {"inline step with a track",
         {with(inlineStep("i1"), [](StepDefinition& s) { s.trackID = "t"; }), step("n")},
         {finding("i1", shape)}},
        {"result phase on an instruction",
         {presented("i", flow(LessonPhase::result, LessonFlowPlacement::activity)),
          presented("r", flow(LessonPhase::result, LessonFlowPlacement::activity), StepType::result)},
         {finding("i", "result phase requires a result step")}},
        {"flow gate below 0.7.0",
         {activityPlaced},
         {finding("a", "flow requires lesson-flow-v1 and app 0.7.0 or later")},
         [](PackBuilder& b) { b.minimumAppVersion("0.6.9"); }},
    });
}

TEST(ContentValidatorLessons, ChecksPresentationGatesPromptsAndOptionalPractice) {
    const auto practice = [](std::string title, std::string trackID, StepType type = StepType::noteSequence) {
        StepDefinition s = musicalStep("m", "t", "p", type);
        // The helper takes the title first, while the option is filled with the track first; both
        // are strings, so a swap would compile.
        s.presentation.emplace().optionalPractice =
            LessonPracticeOption{std::move(trackID), std::move(title)};
        return s;
    };
    // One message covers the title, the track and the kind of step, so the cases vary one of them
    // at a time to show which is at fault.
    const std::string practiceContent =
        "optional practice needs a short title, a known track and a musical activity";
    // Length limits are tested in pairs, the longest accepted and one more: 240 and 241 for
    // prompts, 60 and 61 for titles. The empty prompt fails at the lower end. The first case shows
    // that a presentation with nothing in it already needs its capability.
    expectStepFindings({
        {"empty presentation needs its capability",
         {presented("e", [](LessonPresentation&) {})},
         {finding("e", "presentation requires lesson-presentation-v1 capability")},
         [](PackBuilder& b) { b.pack.manifest.requiredCapabilities.clear(); }},
        {"prompt of 240 characters", {presented("e", prompt(characters(240)))}, {}},
        {"prompt of 241 characters",
         {presented("e", prompt(characters(241)))},
         {finding("e", "presentation prompt must contain 1–240 characters")}},
        {"empty prompt",
         {presented("e", prompt(""))},
         {finding("e", "presentation prompt must contain 1–240 characters")}},
        {"title of 60 characters", {practice(characters(60), "t")}, {}},
        {"title of 61 characters", {practice(characters(61), "t")}, {finding("m", practiceContent)}},
        {"unknown practice track", {practice("Again", "ghost")}, {finding("m", practiceContent)}},
        {"practice on a reflection",
         {with(practice("Again", "t"), [](StepDefinition& s) { s.type = StepType::reflectionConfirmation; })},
         {finding("m", practiceContent)}},
        {"practice gate below 0.8.0",
         {practice("Again", "t")},
         {finding("m", "optional practice requires lesson-practice-v1 and app 0.8.0 or later")},
         [](PackBuilder& b) { b.minimumAppVersion("0.7.5"); }},
    });
}

TEST(ContentValidatorLessons, ChecksTeachingVisuals) {
    const auto visual = [](TeachingVisualKind kind, std::function<void(TeachingVisual&)> change) {
        TeachingVisual v;
        v.kind = kind;
        // A valid caption to begin with, so cases about hands or keys are not joined by a caption
        // finding. The change runs afterwards and can replace it.
        v.caption = "Both hands rest on the keys";
        change(v);
        return presented("v", [v](LessonPresentation& p) { p.visual = v; });
    };
    using Kind = TeachingVisualKind;
    const auto hands = [](TeachingVisual& v) { v.hands = TeachingHands::both; };
    // A hands visual needs a hand but no fingers; when fingers are given they must be 1 to 5.
    const std::string handsProblem = "hands visual needs a hand and finger numbers 1–5";
    // Key indices run from 0 to 36, and so do label keys, which are text that must read as a
    // number: "+12" is accepted, "x" and "37" are not. Label text may have up to 30 characters.
    const std::string keyboardProblem = "invalid keyboard visual indices, labels or hand fields";
    const auto labelled = [](std::string key, std::string text) {
        return [key, text](TeachingVisual& v) { v.labels = std::map<std::string, std::string>{{key, text}}; };
    };
    expectStepFindings({
        {"hands without fingers", {visual(Kind::hands, hands)}, {}},
        {"hands with finger 6",
         {visual(Kind::hands,
                 [&](TeachingVisual& v) {
                     // Sets a valid hand first, so finger 6 is the one fault.
                     hands(v);
                     v.fingers = std::vector<std::int64_t>{1, 6};
                 })},
         {finding("v", handsProblem)}},
        {"hands without a hand", {visual(Kind::hands, [](TeachingVisual&) {})}, {finding("v", handsProblem)}},
        {"hands with key indices",
         {visual(Kind::hands,
                 [&](TeachingVisual& v) {
                     hands(v);
                     // An empty list still counts as a keyboard field, and a hands visual may not
                     // have one.
                     v.keyIndices = std::vector<std::int64_t>{};
                 })},
         {finding("v", handsProblem)}},
        {"keyboard keys 0 and 36",
         {visual(Kind::keyboard,
                 [](TeachingVisual& v) {
                     // Both ends of the range are valid; 37 and -1 in the next cases lie just
                     // outside it.
                     v.keyIndices = std::vector<std::int64_t>{0, 36};
                 })},
         {}},
        {"keyboard key 37",
         {visual(Kind::keyboard, [](TeachingVisual& v) { v.keyIndices = std::vector<std::int64_t>{37}; })},
         {finding("v", keyboardProblem)}},
        {"keyboard key -1",
         {visual(Kind::keyboard, [](TeachingVisual& v) { v.keyIndices = std::vector<std::int64_t>{-1}; })},
         {finding("v", keyboardProblem)}},
        {"keyboard with a hand", {visual(Kind::keyboard, hands)}, {finding("v", keyboardProblem)}},
        {"label keyed +12", {visual(Kind::keyboard, labelled("+12", "E"))}, {}},
        {"label of 30 characters", {visual(Kind::keyboard, labelled("12", characters(30)))}, {}},
        {"label keyed x", {visual(Kind::keyboard, labelled("x", "E"))}, {finding("v", keyboardProblem)}},
        {"label keyed 37", {visual(Kind::keyboard, labelled("37", "E"))}, {finding("v", keyboardProblem)}},
        {"label of 31 characters",
         {visual(Kind::keyboard, labelled("12", characters(31)))},
         {finding("v", keyboardProblem)}},
        {"empty caption",
         {visual(Kind::keyboard, [](TeachingVisual& v) { v.caption = ""; })},
         {finding("v", "visual needs an accessible caption of 1–500 characters")}},
        {"caption of 501 characters",
         {visual(Kind::keyboard, [](TeachingVisual& v) { v.caption = characters(501); })},
         {finding("v", "visual needs an accessible caption of 1–500 characters")}},
    });
}

TEST(ContentValidatorLessons, ChecksTextOutcomesAndReferences) {
    const auto outcomes = [](std::vector<std::string> skills) {
        // Capturing by reference works because with() calls the change before this function
        // returns.
        return with(step("o"), [&](StepDefinition& s) { s.outcomeSkills = skills; });
    };
    // A musical step needs both a track and a profile, and each is reported on its own, whether
    // absent or unknown. A control ID is checked on hardware actions and ignored on other steps.
    // An outcome from a declared dependency counts as known, so it fails just for not being listed
    // by the lesson, while "ghost" fails on both counts.
    expectStepFindings({
        {"blank instructions and negative retries",
         {with(step("x"),
               [](StepDefinition& s) {
                   // Whitespace alone counts as no instructions.
                   s.instructions = " \n\t";
                   s.retryLimit = -1;
               })},
         {finding("x", "instructions are required"), finding("x", "retryLimit cannot be negative")}},
        {"declared outcome", {outcomes({"s"})}, {}},
        {"empty outcome list needs its capability",
         {outcomes({})},
         {finding("o", "step outcomeSkills requires outcome-bindings-v1 capability")},
         [](PackBuilder& b) { b.pack.manifest.requiredCapabilities.clear(); }},
        {"outcome the lesson does not list",
         {outcomes({"s", "ghost", "s"})},
         {finding("s", "duplicate step outcome in o ID"),
          finding("o", "step outcome ghost is not declared by its lesson"),
          finding("o", "unknown outcome skill ghost")}},
        {"outcome from a dependency",
         {outcomes({"a50.base:pulse"})},
         {finding("o", "step outcome a50.base:pulse is not declared by its lesson")},
         [](PackBuilder& b) { b.dependency("a50.base"); }},
        {"unknown track and profile",
         {musicalStep("m", "ghost", "nobody")},
         {finding("m", "unknown track ghost"), finding("m", "unknown assessment profile nobody")}},
        {"musical step without track and profile",
         {step("m", StepType::chordSequence)},
         {finding("m", "musical step needs a track"),
          finding("m", "musical step needs an assessment profile")}},
        {"hardware action",
         {with(step("h", StepType::hardwareAction),
               [](StepDefinition& s) { s.hardwareControlID = "octave_up"; })},
         {}},
        {"unknown control",
         {with(step("h", StepType::hardwareAction),
               [](StepDefinition& s) { s.hardwareControlID = "warp_drive"; })},
         {finding("h", "unknown A50 control ID warp_drive")}},
        {"hardware action without control",
         {step("h", StepType::hardwareAction)},
         {finding("h", "hardware action needs a control ID")}},
        {"control on another step type is not checked",
         {with(step("i"), [](StepDefinition& s) { s.hardwareControlID = "warp_drive"; })},
         {}},
    });
}

TEST(ContentValidatorLessons, ChecksAuthoredChordOverlap) {
    const auto chordTrack = [](std::vector<TrackNote> notes) {
        // Returns a change for a StepCase that swaps in the notes and turns the overlap rule on.
        // Without the minimum set on the profile there would be nothing to check.
        return [notes](PackBuilder& b) {
            b.declare("chord-overlap-v1");
            b.pack.tracks[0].notes = notes;
            b.pack.assessmentProfiles[0].minimumChordOverlapBeats = 1;
        };
    };
    const auto chordNote = [](std::string id, std::int64_t pitch, double start, std::string group,
                              std::string part = "player") {
        // The notes last exactly 1 beat, the same as the minimum set above, so two that start
        // together just satisfy it.
        TrackNote n = note(std::move(id), pitch, start, 1, NoteHand::right, std::move(part));
        n.chordGroupID = std::move(group);
        return n;
    };
    const std::string shape = "overlap chord needs distinct pitches at one onset";
    const std::string shortChord = "authored common duration is shorter than minimum chord overlap";
    const auto m = musicalStep("m", "t", "p");
    // Notes starting at 0 and 0.5 share the span from 0.5 to 1, which is 0.5 beats against a
    // minimum of 1. That case gets the shape finding, the duration finding and a third from the
    // track's own check of chord groups. A lone note or a doubled pitch lasts long enough and
    // fails on shape alone. Backing chords are passed over, which leaves the step with none.
    expectStepFindings({
        {"a real chord", {m}, {}, chordTrack({chordNote("a", 60, 0, "c"), chordNote("b", 64, 0, "c")})},
        {"staggered onsets",
         {m},
         {finding("c", shape), finding("c", shortChord),
          finding("c", "chord group notes need one part and one onset beat")},
         chordTrack({chordNote("a", 60, 0, "c"), chordNote("b", 64, 0.5, "c")})},
        {"one note", {m}, {finding("c", shape)}, chordTrack({chordNote("a", 60, 0, "c")})},
        {"a repeated pitch",
         {m},
         {finding("c", shape)},
         chordTrack({chordNote("a", 60, 0, "c"), chordNote("b", 60, 0, "c")})},
        {"backing chords only",
         {m},
         {finding("m", "overlap check needs real player chord groups")},
         chordTrack({chordNote("a", 60, 0, "c", "backing"), chordNote("b", 64, 0, "c", "backing")})},
        {"learn profile skips the rule",
         {m},
         {},
         [&](PackBuilder& b) {
             // Called at once on the builder, not handed over as the change. The note has no chord
             // group, so a profile outside Learn mode would be faulted here.
             chordTrack({note("a", 60, 0, 1)})(b);
             b.pack.assessmentProfiles[0].mode = AssessmentMode::learn;
         }},
    });
}

TEST(ContentValidatorLessons, KeepsEachDistinctFindingOnceAndBoundsTheList) {
    const std::string shape = "overlap chord needs distinct pitches at one onset";
    // Many steps on one track whose chords break the rule: each finding once, not per step.
    PackBuilder shared = stepPack();
    shared.declare("chord-overlap-v1");
    // A group of a single note breaks the shape rule, and the finding names the group "c", not the
    // step, so it is identical for all 50 steps.
    TrackNote lone = note("a", 60, 0, 1);
    lone.chordGroupID = "c";
    shared.pack.tracks[0].notes = {lone};
    shared.pack.assessmentProfiles[0].minimumChordOverlapBeats = 1;
    std::vector<StepDefinition> played;
    for (int s = 0; s < 50; ++s)
        played.push_back(musicalStep("m" + std::to_string(s), "t", "p"));
    shared.add(lesson("l", {"s"}, played));
    EXPECT_EQ(ContentValidator::validate(shared.pack, testFile), (std::vector{finding("c", shape)}));

    // More distinct findings than the list keeps: the first ones in order, then how many more.
    struct Case {
        int steps;
        // Has no value when the findings fit and no closing line is expected.
        std::optional<std::string> last;
    };
    // Read from the validator, so the test follows the cap if it changes.
    const std::size_t kept = ContentValidator::Run::maximumFindings;
    // Exactly at the cap nothing is added. One over gives the singular wording and 250 over the
    // plural.
    for (const Case& c : {Case{static_cast<int>(kept), std::nullopt},
                          Case{static_cast<int>(kept) + 1, "1 more finding not listed"},
                          Case{static_cast<int>(kept) + 250, "250 more findings not listed"}}) {
        SCOPED_TRACE(c.steps);
        PackBuilder builder = stepPack();
        std::vector<StepDefinition> steps;
        // The number in the ID makes the findings distinct; with equal IDs they would merge and
        // the cap would not be reached.
        for (int s = 0; s < c.steps; ++s)
            steps.push_back(musicalStep("m" + std::to_string(s), "missing", "p"));
        builder.add(lesson("l", {"s"}, steps));
        const auto findings = ContentValidator::validate(builder.pack, testFile);
        // An assertion that stops the test, because the lines below index into the list. The
        // closing line comes on top of the kept findings and does not take the place of one.
        ASSERT_EQ(findings.size(), kept + (c.last ? 1 : 0));
        EXPECT_EQ(findings.front(), finding("m0", "unknown track missing"));
        // The last kept entry is still the finding of the step in that position, which shows that
        // the earliest ones are kept and in order.
        EXPECT_EQ(findings[kept - 1], finding("m" + std::to_string(kept - 1), "unknown track missing"));
        if (c.last) {
            // The count of what was left out is filed under the pack's ID, as it belongs to no
            // single step.
            EXPECT_EQ(findings.back(), finding(testPackID, *c.last));
        }
    }
}

} // namespace
} // namespace tonemoor
