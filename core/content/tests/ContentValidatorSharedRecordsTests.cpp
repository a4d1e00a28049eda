/*
 * Runs the validator over packs where IDs repeat, many steps point at one record, or a reference
 * leads nowhere, and compares the whole result with a written-out list. A case is a build function
 * plus its expected findings; expectFindings gives it an empty PackBuilder, so no case sees
 * another's records. Within a test, a shared lambda lays down the common records first and the
 * case then adds the lessons or profiles under study. Because identical findings are merged, an
 * expected list shows where a finding first arises, not how often the rule was broken.
 */
#include "core/content/ContentValidator.h"
#include "core/model/tests/PackBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

// Packs in which many records share, repeat or miss the records they point at. The validator
// looks these up through indexes built once per pack; each case pins the complete ordered
// list of findings, so an index can neither drop, add nor reorder one.

namespace tonemoor {
namespace {

using namespace testing;
using Findings = std::vector<ContentDiagnostic>;

// Comparisons with NaN are false, so a range check written as a test for bad values would let it
// through. The cases below use it to pin that such beats are still reported.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// One pack and its outcome. The build function receives an empty builder and must declare the
// capabilities its records need, or gate findings join the list.
struct SharedCase {
    std::string name;
    std::function<void(PackBuilder&)> build;
    Findings expected;
};

void expectFindings(const std::vector<SharedCase>& cases) {
    for (const auto& c : cases) {
        PackBuilder builder;
        c.build(builder);
        // Vector equality covers order and length as well as content, so expected findings must
        // stand in the order the validator reports them.
        EXPECT_EQ(ContentValidator::validate(builder.pack, testFile), c.expected) << c.name;
    }
}

// Setting an empty list is not the same as leaving the anchors unset: anchored("q", {}) below
// earns the "nonempty and unique" finding, while a profile with no anchors does not.
AssessmentProfileDefinition anchored(std::string id, std::vector<std::string> anchors) {
    AssessmentProfileDefinition p = profile(std::move(id), AssessmentMode::perform);
    p.requiredNoteIDs = std::move(anchors);
    return p;
}

// Gives the step outcomes of its own in place of relying on its lesson's. An empty list is still a
// set value, which the readiness test uses to bind a step to no skill.
StepDefinition outcomes(StepDefinition s, std::vector<std::string> skills) {
    s.outcomeSkills = std::move(skills);
    return s;
}

// The part defaults to "player" because the overlap rule looks at player notes; passing "backing"
// makes a group that the rule must ignore.
TrackNote chordNote(std::string id, std::int64_t pitch, double start, double duration, std::string group,
                    std::string part = "player") {
    TrackNote n = note(std::move(id), pitch, start, duration, NoteHand::right, std::move(part));
    n.chordGroupID = std::move(group);
    return n;
}

// The fixed fields play no part in the rest check, so cases vary just the control, the beat and
// the lead. The beat is optional, since an action may have no place on the track.
A50PanelAction panelAction(std::string id, std::string control, std::optional<double> beat,
                           double leadBeats) {
    return {std::move(id), std::move(control),           beat, "1", std::nullopt,
            leadBeats,     A50ActionObservation::display};
}

StepDefinition inlineGuide(std::string id) {
    StepDefinition s = step(std::move(id));
    s.presentation.emplace();
    s.presentation->flow = LessonFlow{LessonPhase::listen, LessonFlowPlacement::inlineBeforeNextActivity};
    // The empty list is required, not decoration: an inline step whose outcomes are unset gets the
    // finding about the shape of inline guidance, which would hide what these cases are about.
    s.outcomeSkills = std::vector<std::string>{};
    return s;
}

const std::string missingAnchor = "required note anchor is missing from its assessment track";
const std::string notUnique = "required note anchors must be nonempty and unique";
const std::string noChords = "overlap check needs real player chord groups";
const std::string chordShape = "overlap chord needs distinct pitches at one onset";
const std::string shortChord = "authored common duration is shorter than minimum chord overlap";
const std::string noRest = "global pitch change needs a clear rest for its lead time";

TEST(ContentValidatorSharedRecords, ReportsAnchorsOncePerStepThatUsesTheProfile) {
    const auto anchorPack = [](PackBuilder& b) {
        b.declare("musical-performance-v1");
        b.add(skill("s"));
        b.add(track("t1", 120, {note("a", 60, 0, 1), note("b", 62, 1, 1), note("c", 64, 2, 1)}));
        // Only "b" is a player note here.
        b.add(track("t2", 120, {note("a", 60, 0, 1, NoteHand::right, "backing"), note("b", 62, 1, 1)}));
        // A repeated track ID: the first "t1" is the one steps use.
        b.add(track("t1", 120, {note("z", 60, 0, 1)}));
    };
    // The five steps meet a profile in different ways: s1 and s3 share the first "t1", s2 plays
    // "t2", s4 names a track that does not exist, and s5 uses neither track nor profile.
    const auto steps = [](const std::string& profileID) {
        return std::vector<StepDefinition>{
            musicalStep("s1", "t1", profileID), musicalStep("s2", "t2", profileID),
            musicalStep("s3", "t1", profileID), musicalStep("s4", "ghost", profileID), step("s5")};
    };
    expectFindings({
        {"repeated anchors all present on the first track",
         [&](PackBuilder& b) {
             anchorPack(b);
             // Two faults in one list. The repeats give a single "unique" finding, and s2 gives
             // the missing one, since "a" is no player note on its track.
             b.add(anchored("p", {"a", "a", "b", "b", "a"}));
             b.add(lesson("l", {"s"}, steps("p")));
         },
         {finding("t1", "duplicate track ID"), finding("s4", "unknown track ghost"), finding("p", notUnique),
          // "a" is a backing note of t2.
          finding("p", missingAnchor)}},
        {"missing anchor, every step that uses the profile",
         [&](PackBuilder& b) {
             anchorPack(b);
             // "zz" is on no track, so s1, s2 and s3 of both lessons miss it, yet one finding
             // remains. The two lessons also reuse the same step IDs without complaint, as step
             // IDs need to be unique within one lesson.
             b.add(anchored("p", {"a", "zz"}));
             b.add(lesson("l1", {"s"}, steps("p"))).add(lesson("l2", {"s"}, steps("p")));
         },
         // Each finding once, however many steps meet it.
         {finding("t1", "duplicate track ID"), finding("s4", "unknown track ghost"),
          finding("p", missingAnchor)}},
        {"profiles sharing an ID each check every step with that ID",
         [&](PackBuilder& b) {
             anchorPack(b);
             // The first "p" wants "b", a player note on both tracks, and stays silent; s4's
             // unknown track does not count as a missing anchor. "q" wants "c", which s6 cannot
             // find on "t2", and the second "p" wants "a", which s2 cannot find there. Hence "q"
             // comes before "p": anchors are checked in profile order, not step order.
             b.add(anchored("p", {"b"})).add(anchored("q", {"c"})).add(anchored("p", {"a"}));
             auto mixed = steps("p");
             mixed.push_back(musicalStep("s6", "t2", "q"));
             mixed.push_back(musicalStep("s7", "t1", "q"));
             b.add(lesson("l", {"s"}, mixed));
         },
         {finding("t1", "duplicate track ID"), finding("p", "duplicate assessment profile ID"),
          finding("s4", "unknown track ghost"), finding("q", missingAnchor), finding("p", missingAnchor)}},
        {"a release fraction without anchors needs no notes",
         [&](PackBuilder& b) {
             anchorPack(b);
             AssessmentProfileDefinition p = profile("p", AssessmentMode::perform);
             // A profile may ask for release accuracy without naming notes, so "p" yields nothing
             // here and just the empty anchor list of "q" is reported.
             p.minimumReleaseAccuracy = 0.5;
             p.releaseToleranceBeats = 0.25;
             b.add(p).add(anchored("q", {}));
             b.add(lesson("l", {"s"}, steps("p"))).add(lesson("m", {"s"}, steps("q")));
         },
         {finding("t1", "duplicate track ID"), finding("s4", "unknown track ghost"), finding("q", notUnique)}},
    });
}

TEST(ContentValidatorSharedRecords, ChecksChordOverlapForEveryStepOnTheTrack) {
    const auto chordPack = [](PackBuilder& b) {
        b.declare("chord-overlap-v1");
        b.add(skill("s"));
        // Group by group: "wide" shares 2 beats and satisfies both 0.5 and 1.5. "short" shares
        // 0.25, the shorter of its two notes, and fails both. "lone" has one player note and
        // "twice" repeats pitch 67, so neither is a chord; both last 1 beat, enough for 0.5 but
        // not for 1.5. "bass" is backing and must not appear at all.
        b.add(track("chords", 120,
                    {chordNote("x1", 60, 0, 2, "wide"), chordNote("x2", 64, 0, 2, "wide"),
                     chordNote("y1", 60, 2, 0.25, "short"), chordNote("y2", 64, 2, 1, "short"),
                     chordNote("z1", 60, 4, 1, "lone"), chordNote("b1", 40, 4, 1, "bass", "backing"),
                     chordNote("b2", 43, 4, 1, "bass", "backing"), chordNote("w1", 67, 6, 1, "twice"),
                     chordNote("w2", 67, 6, 1, "twice")}));
        b.add(track("bare", 120, {note("n", 60, 0, 1)}));
        AssessmentProfileDefinition half = profile("half");
        half.minimumChordOverlapBeats = 0.5;
        AssessmentProfileDefinition learn = profile("learn", AssessmentMode::learn);
        // No group lasts 8 beats, so any finding from this profile would show that Learn mode had
        // stopped skipping the rule.
        learn.minimumChordOverlapBeats = 8;
        AssessmentProfileDefinition whole = profile("whole", AssessmentMode::perform);
        whole.minimumChordOverlapBeats = 1.5;
        b.add(half).add(learn).add(whole);
    };
    expectFindings({
        {"steps sharing a track and profile",
         [&](PackBuilder& b) {
             chordPack(b);
             // Step a gives the first three findings. Step b is in Learn mode and adds none. Step
             // c repeats those and adds "lone" and "twice" as too short for 1.5. Step d brings
             // nothing new. Chord findings carry the group's ID and so merge across steps, while a
             // track without chords is reported under the step, which keeps e and g apart.
             b.add(lesson("l", {"s"},
                          {musicalStep("a", "chords", "half"), musicalStep("b", "chords", "learn"),
                           musicalStep("c", "chords", "whole"), musicalStep("d", "chords", "half"),
                           musicalStep("e", "bare", "half"), musicalStep("f", "ghost", "half"),
                           musicalStep("g", "bare", "whole")}));
         },
         // Each distinct finding once, in the order the steps first meet it.
         {finding("short", shortChord), finding("lone", chordShape), finding("twice", chordShape),
          finding("lone", shortChord), finding("twice", shortChord), finding("e", noChords),
          finding("f", "unknown track ghost"), finding("g", noChords)}},
    });
}

TEST(ContentValidatorSharedRecords, ChecksEveryGlobalPitchChangeAgainstThePlayerNotes) {
    const auto panelPack = [](std::vector<TrackNote> notes, std::vector<A50PanelAction> actions) {
        // Captures by value, because the returned function runs after both parameters have gone.
        return [=](PackBuilder& b) {
            b.declare("panel-actions-v1");
            TrackDefinition t = track("t", 120, notes);
            t.panelActions = actions;
            b.add(t);
        };
    };
    // Player notes out of order, a long early note, a backing note and two notes no beat reaches.
    const std::vector<TrackNote> notes{
        note("late", 60, 20, 1), note("long", 62, 2, 6),  note("bass", 40, 10, 4, NoteHand::left, "backing"),
        note("early", 64, 0, 1), note("odd", 65, nan, 1), note("endless", 66, 30, infinity)};
    // An action needs the span from beat minus lead up to beat free of player notes, both ends
    // included. At 9.5 a lead of 1.6 reaches back to 7.9, inside the note that ends at 8, while
    // 1.4 stops at 8.1 and is clear. Beats 20 and 21 touch the start and end of "late" and both
    // fail. "far" looks back to 984, where "endless" still sounds. A backing note, a volume
    // control or an absent beat raises nothing.
    expectFindings({
        {"beats inside, between and after the notes",
         panelPack(notes,
                   {panelAction("in-long", "octave_up", 5, 0),
                    panelAction("lead-reaches", "transpose_plus", 9.5, 1.6),
                    panelAction("lead-short", "transpose_minus", 9.5, 1.4),
                    panelAction("backing-only", "octave_down", 12, 2),
                    panelAction("on-start", "octave_up", 20, 0), panelAction("volume", "volume_up", 20.5, 0),
                    panelAction("touching-end", "transpose_default", 21, 0),
                    panelAction("unbeated", "octave_up", std::nullopt, 0),
                    panelAction("far", "octave_down", 1000, 16)}),
         {finding("in-long", noRest), finding("lead-reaches", noRest), finding("on-start", noRest),
          finding("touching-end", noRest), finding("far", noRest),
          finding("odd", "invalid pitch or beat timing"),
          finding("endless", "invalid pitch or beat timing")}},
        {"beats that are not numbers",
         panelPack(notes, {panelAction("nan", "octave_up", nan, 0), panelAction("late", "octave_up", 25, nan),
                           panelAction("after", "octave_down", infinity, 0)}),
         {finding("nan", "panel action beats must be non-negative and ordered"),
          finding("late", "panel action lead time must be 0–16 beats"),
          // An endless note still ends before an endless window starts.
          finding("after", "panel action beats must be non-negative and ordered"),
          finding("odd", "invalid pitch or beat timing"),
          finding("endless", "invalid pitch or beat timing")}},
    });
}

TEST(ContentValidatorSharedRecords, ChecksStepsAgainstTheirLessonAndProgramme) {
    const auto capable = [](PackBuilder& b) {
        // Declaring these keeps capability gates quiet, so the lists below hold just the faults
        // under study.
        b.declare("outcome-bindings-v1").declare("lesson-flow-v1").declare("lesson-presentation-v1");
        b.declare("programme-fluency-v1");
        b.add(skill("a")).add(skill("b")).add(skill("c"));
        b.add(track("t", 120, {note("n", 60, 0, 1)})).add(profile("p"));
    };
    expectFindings({
        {"a run of inline guides before each kind of following step",
         [&](PackBuilder& b) {
             capable(b);
             StepDefinition confirm = step("confirm", StepType::reflectionConfirmation);
             // A guide looks past the guides behind it to the first step of another kind. g1 and
             // g2 reach "play"; g3 and g4 meet a confirmation, and g5 and g6 run off the end of
             // the lesson.
             b.add(lesson("l", {"a"},
                          {inlineGuide("g1"), inlineGuide("g2"), musicalStep("play", "t", "p"),
                           inlineGuide("g3"), inlineGuide("g4"), confirm, inlineGuide("g5"),
                           inlineGuide("g6")}));
         },
         {finding("g3", "inline guidance needs a following activity without crossing confirmation or result"),
          finding("g4", "inline guidance needs a following activity without crossing confirmation or result"),
          finding("g5", "inline guidance needs a following activity without crossing confirmation or result"),
          finding("g6",
                  "inline guidance needs a following activity without crossing confirmation or result")}},
        {"step outcomes against a lesson with many outcomes",
         [&](PackBuilder& b) {
             capable(b);
             // "c" is a real skill but not one of this lesson's, and being listed twice it gives
             // one duplicate and one undeclared finding. "ghost" is neither declared nor real, so
             // it fails twice. The lesson's own repeated "a" draws no finding.
             b.add(lesson("l", {"a", "b", "a"},
                          {outcomes(step("x"), {"a", "c", "c", "ghost"}), outcomes(step("y"), {"b", "a"})}));
         },
         {finding("c", "duplicate step outcome in x ID"),
          finding("x", "step outcome c is not declared by its lesson"),
          finding("x", "step outcome ghost is not declared by its lesson"),
          finding("x", "unknown outcome skill ghost")}},
        {"programme tasks bound to some of many steps",
         [&](PackBuilder& b) {
             capable(b);
             // Two tasks share the ID "t1" but are bound to different steps. A step is accepted
             // when some task with its ID names it, so m1 and m2 both pass with "t1" and m3 does
             // not.
             std::vector<ProgrammeTaskDefinition> tasks(3);
             tasks[0].id = "t1";
             tasks[0].stepID = "m1";
             tasks[1].id = "t2";
             tasks[2].id = "t1";
             tasks[2].stepID = "m2";
             b.pack.programme = ProgrammeDefinition{{}, tasks, {}};
             const auto tasked = [](StepDefinition s, std::string task) {
                 s.programmeTaskID = std::move(task);
                 return s;
             };
             b.add(
                 lesson("l", {"a"},
                        {tasked(musicalStep("m1", "t", "p"), "t1"), tasked(musicalStep("m2", "t", "p"), "t1"),
                         tasked(musicalStep("m3", "t", "p"), "t1"), tasked(musicalStep("m1", "t", "p"), "t2"),
                         tasked(step("m2"), "t1")}));
         },
         {finding("m1", "duplicate step in l ID"), finding("m2", "duplicate step in l ID"),
          finding("m3", "unknown or non-musical programme task"),
          finding("m1", "unknown or non-musical programme task"),
          finding("m2", "unknown or non-musical programme task")}},
    });
}

TEST(ContentValidatorSharedRecords, ChecksReadinessAgainstEveryBoundStep) {
    const auto readinessPack = [](PackBuilder& b) {
        b.declare("programme-fluency-v1").declare("outcome-bindings-v1");
        b.add(track("t", 120, {note("n", 60, 0, 1)}));
        b.add(profile("practice")).add(profile("perform", AssessmentMode::perform));
    };
    const auto ready = [](std::string id, std::optional<std::vector<std::string>> required,
                          bool independent) {
        // The required list is optional so that unset and empty can differ; an empty one is
        // reported as not bound.
        SkillDefinition s = skill(std::move(id));
        s.requiredReadinessStepIDs = std::move(required);
        s.requiresIndependentReadiness = independent;
        return s;
    };
    const std::string notBound = "required readiness steps must be actual bound tasks";
    const std::string noPerform = "independent readiness needs a bound Perform task";
    expectFindings({
        {"steps bound through a single lesson outcome and their own outcomes",
         [&](PackBuilder& b) {
             readinessPack(b);
             // "x" is never bound to "a", and the one step that is, p1 in lesson one, is a
             // practice task, so "a" fails both rules. The second "a" further down fails the
             // binding rule too, but that finding merges with this one.
             b.add(ready("a", std::vector<std::string>{"p1", "p1", "x"}, true));
             // p1 belongs to "a", so the list is not fully bound. "q" is bound to "b" and is a
             // Perform task, which meets the independence rule.
             b.add(ready("b", std::vector<std::string>{"p1", "q"}, true));
             b.add(ready("a", std::vector<std::string>{"q"}, false));
             b.add(ready("c", std::vector<std::string>{}, true));
             // A step without outcomes of its own counts for the lesson's outcome when there is
             // exactly one. "q" names "b" itself and counts for it, although lesson one does not
             // declare "b", which is reported separately.
             b.add(lesson("one", {"a"},
                          {musicalStep("p1", "t", "practice"),
                           outcomes(musicalStep("q", "t", "perform"), {"b", "b"}), outcomes(step("x"), {})}));
             // With two lesson outcomes it is unclear which skill a step serves, so neither step
             // here is bound to "a" or "b".
             b.add(lesson("two", {"a", "b"},
                          {musicalStep("x", "t", "perform"), musicalStep("p1", "t", "ghost")}));
             // Binds a Perform step to "c", so "c" is faulted for its empty list and not for
             // lacking a Perform task.
             b.add(lesson("three", {"c"}, {musicalStep("x", "t", "perform", StepType::unguidedChallenge)}));
         },
         {finding("a", "duplicate skill ID"), finding("p1", "duplicate required readiness step ID"),
          finding("a", notBound), finding("a", noPerform), finding("b", notBound), finding("c", notBound),
          finding("b", "duplicate step outcome in q ID"), finding("q", "step outcome b is not declared by its lesson"),
          finding("p1", "unknown assessment profile ghost")}},
    });
}

TEST(ContentValidatorSharedRecords, ChecksReferencesAgainstSharedRecords) {
    expectFindings({
        {"references to dependencies and local skills",
         [](PackBuilder& b) {
             b.dependency("a50.other").dependency("a50.more");
             // A reference into another pack is one declared dependency, one colon and a nonempty
             // skill. The skill after the colon is not looked up, so "a50.other:x" passes, while
             // an undeclared pack, a second colon or an empty half fails. "s" and "u" have no
             // colon and are looked up in this pack.
             b.add(skill("s"))
                 .add(skill("t", {"a50.other:x", "a50.gone:y", "a50.more:z:w", ":x", "a50.other:", "s",
                                  "a50.more:s", "u"}));
         },
         {finding("t", "unknown prerequisite skill a50.gone:y"),
          finding("t", "unknown prerequisite skill a50.more:z:w"),
          finding("t", "unknown prerequisite skill :x"),
          finding("t", "unknown prerequisite skill a50.other:"),
          finding("t", "unknown prerequisite skill u")}},
        {"a world's required outcomes against its core lessons",
         [](PackBuilder& b) {
             b.add(skill("a")).add(skill("b")).add(skill("c"));
             b.add(lesson("l1", {"a"}, {step("x")})).add(lesson("l2", {"b", "a"}, {step("x")}));
             // "a" and "b" are taught by l1 and l2. "c" exists but no core lesson teaches it, and
             // is reported once for its two entries. "zz" is no skill at all, yet gets the same
             // finding. Listing l1 twice is accepted.
             b.add(world("w", {"l1", "l2", "l1", "ghost"}, {"a", "c", "c", "b", "zz"}));
         },
         {finding("w", "unknown core lesson ghost"),
          finding("w", "required outcome c is not taught by a core lesson"),
          finding("w", "required outcome zz is not taught by a core lesson")}},
    });
}

TEST(ContentValidatorSharedRecords, ChecksPiecesThatShareATrack) {
    expectFindings({
        {"a fifth piece on the first piece's track",
         [](PackBuilder& b) {
             b.completeRepertoire();
             // A copy, so the edits leave the first piece valid. It keeps that piece's track, and
             // the findings must still name "encore" alone.
             RepertoirePieceDefinition extra = b.pack.pieces->front();
             extra.id = "encore";
             // Some of these windows hold notes and some are rests; the piece gets a single window
             // finding however many of them fail.
             extra.controlWindows = {{0.5, 1.5, "Inside notes"},
                                     {3, 4, "Rest"},
                                     {3.5, 16.5, "Into the next section"},
                                     {63, 64, "Last rest"},
                                     {nan, 2, "Unknown start"}};
             // The shortened section opens a gap in the form, and the NaN end below cannot reach
             // the ending. The extra section reuses the ID "a".
             extra.sections[1].endBeat = 31;
             extra.sections[3].endBeat = nan;
             extra.sections.push_back({"a", "Again", 0, 16});
             b.add(extra);
         },
         {finding("pieces", "complete original repertoire needs all four distinct pieces", "repertoire"),
          finding("encore", "taught sections must cover the whole form without a gap", "repertoire"),
          finding("encore", "sections do not reach the ending", "repertoire"),
          finding("encore", "declared rest/control window contains assigned notes", "repertoire")}},
    });
}

} // namespace
} // namespace tonemoor
