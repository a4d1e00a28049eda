/*
 * Checks RepertoireValidator against a complete four-piece repertoire that is damaged in a
 * controlled way. Table cases go through expectFirstPieceProblems, which builds the pack anew,
 * exposes the first piece and its records through FirstPiece, applies the change and compares the
 * whole result. The list has to match in order and number, and the other three pieces have to stay
 * free of findings. Rules run in a fixed order, from the Perform task through form, duration,
 * guide, sections, windows and panel actions to the notes, and a case that breaks several lists
 * them in that order.
 */
#include "core/content/ContentValidator.h"
#include "core/content/RepertoireValidator.h"
#include "core/model/tests/PackBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tonemoor {
namespace {

using namespace testing;
using Findings = std::vector<ContentDiagnostic>;

// The first piece of a complete repertoire, and the records it uses.
struct FirstPiece {
    // Holds references into the builder's pack, so completeRepertoire must run first, and the
    // lists of pieces, lessons, tracks and profiles must not change size while this object is in
    // use.
    explicit FirstPiece(PackBuilder& b)
        : piece(b.pack.pieces->at(0)), lesson(b.pack.lessons[0]), track(b.pack.tracks[0]),
          profile(b.pack.assessmentProfiles[0]) {}
    RepertoirePieceDefinition& piece;
    LessonDefinition& lesson;
    TrackDefinition& track;
    AssessmentProfileDefinition& profile;
    // Taken by position, as the last step of the lesson. The section preparations come earlier;
    // cases reach them as steps[0] and steps[1].
    StepDefinition& performStep() { return lesson.steps.back(); }
    // Searches by the current ID and dereferences the result at once, so the section must still
    // exist under that ID when a case calls this.
    TrackSection& trackSection(const std::string& id) {
        return *std::find_if(track.sections.begin(), track.sections.end(),
                             [&](auto& s) { return s.id == id; });
    }
};

struct Case {
    std::string name;
    std::function<void(FirstPiece&)> change;
    std::vector<std::string> problems; // of the first piece, in order
};

void expectFirstPieceProblems(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        // Declared inside the loop and before first, whose references point into it. A shared
        // builder would carry the damage of one case into the next.
        PackBuilder builder;
        builder.completeRepertoire();
        FirstPiece first(builder);
        c.change(first);
        Findings expected;
        for (const auto& problem : c.problems)
            expected.push_back(finding("window_light", problem, "repertoire"));
        EXPECT_EQ(RepertoireValidator::validate(builder.pack), expected) << c.name;
    }
}

const std::string performTask = "piece needs its complete, release-sensitive Perform task";
const std::string form = "piece needs a complete developed form and taught sections";
const std::string duration = "performance duration must be 60–120 seconds";
const std::string guide = "incomplete performance guide";
// Also used for a section that is empty or whose bounds differ from the track section of the same
// ID, not just for a hole between two sections.
const std::string gap = "taught sections must cover the whole form without a gap";
// A preparation is a step of the piece's lesson, recognised by ID and type. The ID has to go on
// with an underscore after the section ID, so window_light_lesson_a does not prepare section a.
const std::string unprepared = "section lacks a real preparation";
const std::string ending = "sections do not reach the ending";
const std::string window = "declared rest/control window contains assigned notes";
const std::string panel = "measured repertoire must leave panel operations outside timed notes";
const std::string duplicatePitch = "overlapping duplicate pitch";
// Also the text for too many notes in one hand: the range 48 to 60 is accepted for two notes and
// reported for four.
const std::string span = "uncomfortable simultaneous hand span";
const std::string transition = "large hand transition needs explicit moving time";

TEST(RepertoireValidator, AcceptsTheCompleteRepertoireAndIgnoresPacksWithoutOne) {
    PackBuilder builder;
    // A pack that has no repertoire is valid, unlike one whose list of pieces is present but
    // empty, which the next test reports.
    EXPECT_EQ(RepertoireValidator::validate(builder.pack), Findings{});
    builder.completeRepertoire();
    EXPECT_EQ(RepertoireValidator::validate(builder.pack), Findings{});
    // The general validator has to accept the same pack, so the damaged variants start from
    // content that passes both validators.
    EXPECT_EQ(ContentValidator::validate(builder.pack, testFile), Findings{});
    EXPECT_EQ(RepertoireValidator::expectedPieceIDs(),
              (std::set<std::string>{"window_light", "pulse_glass", "cloud_room", "loop_window"}));
}

TEST(RepertoireValidator, NeedsExactlyTheFourExpectedPieces) {
    // The same finding stands for too many pieces, too few and a repeated ID. It does not end the
    // run: the rule-order test further down expects findings of single pieces after it.
    const auto incomplete =
        finding("pieces", "complete original repertoire needs all four distinct pieces", "repertoire");
    const std::pair<std::string, std::function<void(PackBuilder&)>> cases[] = {
        {"a fifth piece", [](PackBuilder& b) { b.addPiece("encore"); }},
        {"a repeated ID", [](PackBuilder& b) { b.pack.pieces->at(3).id = "window_light"; }},
        {"three pieces", [](PackBuilder& b) { b.pack.pieces->pop_back(); }},
        {"no pieces", [](PackBuilder& b) { b.pack.pieces->clear(); }},
    };
    for (const auto& [name, change] : cases) {
        PackBuilder builder;
        builder.completeRepertoire();
        change(builder);
        EXPECT_EQ(RepertoireValidator::validate(builder.pack), Findings{incomplete}) << name;
    }
}

TEST(RepertoireValidator, NeedsAReleaseScoredPerformStepAndThenChecksNothingElse) {
    // Adds a second fault to each change. Seeing performTask alone proves that this failure ends
    // the checks of the piece, and the last case, which clears the story without another fault,
    // proves that the guide finding would otherwise appear.
    const auto broken = [](std::function<void(FirstPiece&)> change) {
        return [change](FirstPiece& p) {
            change(p);
            p.piece.story.clear(); // would be reported if the checks went on
        };
    };
    expectFirstPieceProblems({
        {"unknown lesson", broken([](FirstPiece& p) { p.piece.lessonID = "ghost"; }), {performTask}},
        {"unknown step", broken([](FirstPiece& p) { p.piece.stepID = "ghost"; }), {performTask}},
        {"step plays another track",
         broken([](FirstPiece& p) { p.performStep().trackID = "pulse_glass_track"; }),
         {performTask}},
        {"step without a track",
         broken([](FirstPiece& p) { p.performStep().trackID.reset(); }),
         {performTask}},
        {"track missing", broken([](FirstPiece& p) { p.track.id = "renamed"; }), {performTask}},
        {"step without a profile",
         broken([](FirstPiece& p) { p.performStep().assessmentProfileID.reset(); }),
         {performTask}},
        {"unknown profile",
         broken([](FirstPiece& p) { p.performStep().assessmentProfileID = "ghost"; }),
         {performTask}},
        {"practice profile",
         broken([](FirstPiece& p) { p.profile.mode = AssessmentMode::practice; }),
         {performTask}},
        {"releases not scored",
         broken([](FirstPiece& p) { p.profile.releaseToleranceBeats.reset(); }),
         {performTask}},
        {"no required notes",
         broken([](FirstPiece& p) { p.profile.requiredNoteIDs.reset(); }),
         {performTask}},
        {"empty required notes",
         broken([](FirstPiece& p) { p.profile.requiredNoteIDs->clear(); }),
         {performTask}},
        {"only the story missing", [](FirstPiece& p) { p.piece.story.clear(); }, {guide}},
    });

    // The first lesson with the piece's lesson ID is the one searched.
    PackBuilder builder;
    builder.completeRepertoire();
    // The inserted lesson has the right ID but only an intro step, so the Perform step in the real
    // lesson behind it is not found. FirstPiece is not used here, because inserting at the front
    // would invalidate its references.
    builder.pack.lessons.insert(builder.pack.lessons.begin(),
                                lesson("window_light_lesson", {}, {step("intro")}));
    EXPECT_EQ(RepertoireValidator::validate(builder.pack),
              Findings{finding("window_light", performTask, "repertoire")});
}

// The form stretched to 96 beats: the last section and the whole form end there.
void stretchTo96(FirstPiece& p) {
    p.trackSection("whole").endBeat = 96;
    // The piece and the track each hold the bounds of section d, and the two must agree; moving
    // one alone would add a gap finding.
    p.trackSection("d").endBeat = 96;
    p.piece.sections[3].endBeat = 96;
}

// Length in beats and length in seconds are separate rules. The form may have 64 to 96 beats, both
// included, while 63.5 and 96.25 fail. Seconds come from the tempo map: 64 beats at 32 bpm last 64
// * 60 / 32 = 120 seconds, which is still allowed.
TEST(RepertoireValidator, NeedsADevelopedFormOfOneToTwoMinutes) {
    expectFirstPieceProblems({
        {"96 beats at 60 bpm", stretchTo96, {}},
        {"96 beats at 120 bpm last 48 seconds",
         [](FirstPiece& p) {
             stretchTo96(p);
             p.track.tempoMap = {{0, 120}};
         },
         {duration}},
        {"96 beats at 80 bpm last 72 seconds",
         [](FirstPiece& p) {
             stretchTo96(p);
             p.track.tempoMap = {{0, 80}};
         },
         {}},
        {"exactly 120 seconds",
         [](FirstPiece& p) {
             p.track.tempoMap = {{0, 32}};
         },
         {}},
        {"over 120 seconds",
         [](FirstPiece& p) {
             // 64 * 60 / 31.9 is about 120.4 seconds, just past the upper limit.
             p.track.tempoMap = {{0, 31.9}};
         },
         {duration}},
        {"exactly 60 seconds",
         [](FirstPiece& p) {
             p.track.tempoMap = {{0, 64}};
         },
         {}},
        {"under 60 seconds",
         [](FirstPiece& p) {
             // 64 * 60 / 64.1 is about 59.9 seconds, just short of the lower limit.
             p.track.tempoMap = {{0, 64.1}};
         },
         {duration}},
        {"tempo changes count",
         [](FirstPiece& p) {
             // The first 32 beats take 32 seconds at 60 bpm and the other 32 take 64 seconds at 30
             // bpm, 96 in all. Applying the last tempo to the whole form would give 128 seconds
             // and a finding.
             p.track.tempoMap = {{0, 60}, {32, 30}};
         },
         {}},
        {"no timeline", [](FirstPiece& p) { p.track.tempoMap.clear(); }, {duration}},
        {"form ends at 63.5",
         [](FirstPiece& p) {
             // At 50 bpm, 63.5 beats last 76.2 seconds, so the duration passes. Both findings come
             // from the beats: the form is too short, and the taught sections, which still end at
             // 64, no longer meet its end.
             p.trackSection("whole").endBeat = 63.5;
             p.track.tempoMap = {{0, 50}};
         },
         {form, ending}},
        {"form ends at 96.25",
         [](FirstPiece& p) { p.trackSection("whole").endBeat = 96.25; },
         {form, ending}},
        {"three taught sections", [](FirstPiece& p) { p.piece.sections.pop_back(); }, {form, ending}},
        {"no taught sections", [](FirstPiece& p) { p.piece.sections.clear(); }, {form, ending}},
        {"no whole section ends the form at 0",
         [](FirstPiece& p) { p.track.sections.pop_back(); },
         {form, duration, ending, window}},
    });
}

TEST(RepertoireValidator, NeedsAWrittenPerformanceGuide) {
    expectFirstPieceProblems({
        {"story", [](FirstPiece& p) { p.piece.story.clear(); }, {guide}},
        {"several texts, one finding",
         [](FirstPiece& p) {
             // Three texts are cleared and one finding is expected: the guide is judged as a
             // whole, and the message does not tell which text is missing.
             p.piece.setup.clear();
             p.piece.panelPolicy.clear();
             p.piece.attribution.clear();
         },
         {guide}},
        {"each text", [](FirstPiece& p) { p.piece.transition.clear(); }, {guide}},
        {"ending text", [](FirstPiece& p) { p.piece.ending.clear(); }, {guide}},
        {"variation text", [](FirstPiece& p) { p.piece.variation.clear(); }, {guide}},
        {"spaces are text", [](FirstPiece& p) { p.piece.story = "  "; }, {}},
        {"title, mood and colour are free",
         [](FirstPiece& p) {
             p.piece.title.clear();
             p.piece.mood.clear();
             p.piece.colour.clear();
         },
         {}},
    });
}

// Sections are put in order first; then each has to start where the one before it ended and to
// match the track's section of the same ID. Moving a bound in both records tests the tiling alone,
// moving it in one record tests the agreement.
TEST(RepertoireValidator, NeedsPreparedSectionsThatTileTheForm) {
    expectFirstPieceProblems({
        {"listed out of order",
         [](FirstPiece& p) { std::reverse(p.piece.sections.begin(), p.piece.sections.end()); },
         {}},
        {"a gap before the second section",
         [](FirstPiece& p) {
             // With b at 17 in both records, only the hole from 16 to 17 is left to report. The
             // end of b has not moved, so c still follows it and the finding comes once.
             p.piece.sections[1].startBeat = 17;
             p.trackSection("b").startBeat = 17;
         },
         {gap}},
        {"bounds that differ from the track's section",
         [](FirstPiece& p) { p.trackSection("c").endBeat = 47.5; },
         {gap}},
        {"an empty section",
         [](FirstPiece& p) {
             // One change, two findings: b running from 16 to 16 is empty, and c then starts later
             // than b ends.
             p.piece.sections[1].endBeat = 16;
             p.trackSection("b").endBeat = 16;
         },
         {gap, gap}},
        {"a section the track does not have",
         [](FirstPiece& p) { p.piece.sections[2].id = "cc"; },
         {gap, unprepared}},
        {"a preparation without the trailing underscore",
         [](FirstPiece& p) { p.lesson.steps[0].id = "window_light_lesson_a"; },
         {unprepared}},
        {"a preparation of another type",
         [](FirstPiece& p) { p.lesson.steps[1].type = StepType::chordSequence; },
         {unprepared}},
        {"sections ending early",
         [](FirstPiece& p) {
             // Shortening d in both records opens no hole between sections, so only the missing
             // stretch from 60 to the form's end at 64 is reported.
             p.piece.sections[3].endBeat = 60;
             p.trackSection("d").endBeat = 60;
         },
         {ending}},
    });
}

// A window is half-open: a player note from 11.5 to 12.5 enters the window 8 to 12, one starting
// at 12 does not. A note without a hand counts, a backing note does not. The bounds must be
// ascending and lie within the form, here 0 to 64. Bad bounds share the text for assigned notes,
// so 12 to 8 and 8 to 8 are reported although no note is added.
TEST(RepertoireValidator, NeedsDeclaredControlWindowsToBeRests) {
    const auto withWindow = [](double start, double end, std::vector<TrackNote> notes = {}) {
        // Captures by value, since the change runs after withWindow has returned and its
        // parameters are gone.
        return [=](FirstPiece& p) {
            // Replaces the windows the piece came with, so the result depends on the one under
            // test.
            p.piece.controlWindows = {{start, end, "Change voice"}};
            p.track.notes.insert(p.track.notes.end(), notes.begin(), notes.end());
        };
    };
    expectFirstPieceProblems({
        {"a player note into the window",
         withWindow(8, 12, {note("n", 90, 11.5, 1, std::nullopt)}),
         {window}},
        {"a player note from the window's end", withWindow(8, 12, {note("n", 90, 12, 1, std::nullopt)}), {}},
        {"a backing note", withWindow(8, 12, {note("n", 90, 11.5, 1, std::nullopt, "backing")}), {}},
        {"reversed bounds", withWindow(12, 8), {window}},
        {"empty window", withWindow(8, 8), {window}},
        {"before the form", withWindow(-1, 0), {window}},
        {"up to the form end", withWindow(60, 64), {}},
        {"beyond the form end", withWindow(60, 64.5), {window}},
        {"each window once",
         [](FirstPiece& p) {
             p.piece.controlWindows = {{0, 2, "a"}, {3, 4, "b"}, {2.5, 5, "c"}};
         },
         {window, window}},
    });
}

TEST(RepertoireValidator, KeepsPanelActionsOutOfMeasuredMusic) {
    expectFirstPieceProblems({
        {"two actions, one finding",
         [](FirstPiece& p) {
             // One action has a beat and the other has none, and together they give one finding.
             // An action without a beat is enough to cause it, as the rule-order test shows.
             p.track.panelActions = {
                 {"a1", "voice", 4.0, "001", std::nullopt, 1, A50ActionObservation::display},
                 {"a2", "voice", std::nullopt, "002", std::nullopt, 0, A50ActionObservation::listen}};
         },
         {panel}},
    });
}

// Adds to the music of the piece instead of replacing it, so the new notes belong where the piece
// is silent; otherwise its own notes would join the chords under test.
std::function<void(FirstPiece&)> addNotes(std::vector<TrackNote> notes) {
    return [notes](FirstPiece& p) { p.track.notes.insert(p.track.notes.end(), notes.begin(), notes.end()); };
}

// Sound is judged at each beat where a note starts or ends. In the repeated-pitch case a lasts
// from 4 to 8 and b from 5 to 7, so both sound at the boundaries 5 and 6 but not at 7: two
// findings. The boundary at 6 comes from c, which has another pitch. Repeated pitches are found
// even in notes without a hand, whereas the span is measured per hand.
TEST(RepertoireValidator, ChecksWhatSoundsTogetherInEachHand) {
    // A hand may hold three notes and a span of 12, but not four notes or a span of 14. Held notes
    // count: 48 lasting from 4 to 6 meets 62 at 5, so the span is reported, and transition follows
    // because that jump leaves no moving time.
    constexpr auto left = NoteHand::left;
    constexpr auto right = NoteHand::right;
    // The distance between these two pitches does not fit into a signed 64-bit integer, so
    // subtracting them directly would overflow, which is undefined behaviour. The span still has
    // to be recognised as too large.
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    // Beats 4 to 16 of the first bar are a rest of both hands.
    expectFirstPieceProblems({
        {"four left-hand notes",
         addNotes({note("c3", 48, 4, 1, left), note("e3", 52, 4, 1, left), note("g3", 55, 4, 1, left),
                   note("c4", 60, 4, 1, left)}),
         {span}},
        {"three left-hand notes",
         addNotes({note("c3", 48, 4, 1, left), note("e3", 52, 4, 1, left), note("g3", 55, 4, 1, left)}),
         {}},
        {"a span of 14", addNotes({note("c3", 48, 4, 1, left), note("d4", 62, 4, 1, left)}), {span}},
        {"a span of 12", addNotes({note("c3", 48, 4, 1, left), note("c4", 60, 4, 1, left)}), {}},
        {"a span across onsets",
         addNotes({note("c3", 48, 4, 2, right), note("d4", 62, 5, 1, right)}),
         {span, transition}},
        {"notes without a hand or of the backing are not a hand",
         addNotes({note("c3", 48, 4, 1, std::nullopt), note("d4", 62, 4, 1, std::nullopt),
                   note("x", 40, 4, 1, left, "backing"), note("y", 80, 4, 1, left, "backing")}),
         {}},
        {"hands are judged separately",
         addNotes({note("c3", 48, 4, 1, left), note("d4", 62, 4, 1, right)}),
         {}},
        {"both hands at one beat, left first",
         addNotes({note("r1", 60, 4, 1, right), note("r2", 80, 4, 1, right), note("l1", 30, 4, 1, left),
                   note("l2", 50, 4, 1, left)}),
         {span, span}},
        {"a repeated pitch once per boundary beat at which both sound",
         addNotes({note("a", 40, 4, 4, std::nullopt), note("b", 40, 5, 2, std::nullopt),
                   note("c", 41, 6, 3, std::nullopt)}),
         {duplicatePitch, duplicatePitch}},
        {"a repeated pitch before the hand span",
         addNotes({note("a", 40, 4, 1, left), note("b", 40, 4, 1, left), note("c", 60, 4, 1, left)}),
         {duplicatePitch, span}},
        {"a note ending where another starts is not repeated",
         addNotes({note("a", 40, 4, 1, std::nullopt), note("b", 40, 5, 1, std::nullopt)}),
         {}},
        {"pitches at the ends of the integer range",
         addNotes({note("low", lowest, 4, 1, left), note("high", highest, 4, 1, left)}),
         {span}},
    });
}

// Neighbouring groups of one hand are compared by mean pitch and by the time between them. A jump
// of 7 needs no time; 48 and 52 have the mean 50, so moving to 58 is a jump of 8 and does. A
// quarter beat is enough. The longest note ends a group: lengths of 0.5 and 0.9 from beat 0 leave
// only 0.1 before beat 1.
TEST(RepertoireValidator, NeedsMovingTimeForLargeHandJumps) {
    constexpr auto left = NoteHand::left;
    constexpr auto right = NoteHand::right;
    // Replaces all notes, unlike addNotes, because the piece's own notes could otherwise become
    // neighbours and bring jumps of their own.
    const auto onlyNotes = [](std::vector<TrackNote> notes) {
        return [notes](FirstPiece& p) { p.track.notes = notes; };
    };
    expectFirstPieceProblems({
        {"an octave and no gap",
         onlyNotes({note("a", 48, 0, 1, left), note("b", 60, 1, 1, left)}),
         {transition}},
        {"a quarter beat of moving time",
         onlyNotes({note("a", 48, 0, 0.75, left), note("b", 60, 1, 1, left)}),
         {}},
        {"a jump of 7 needs none", onlyNotes({note("a", 48, 0, 1, right), note("b", 55, 1, 1, right)}), {}},
        {"a chord's mean pitch",
         onlyNotes({note("a", 48, 0, 1, right), note("b", 52, 0, 1, right), note("c", 58, 1, 1, right)}),
         {transition}},
        {"the longest note of the earlier group ends it",
         onlyNotes({note("a", 48, 0, 0.5, left), note("b", 48 + 1, 0, 0.9, left), note("c", 70, 1, 1, left)}),
         {transition}},
        {"only neighbouring groups of one hand",
         onlyNotes({note("a", 48, 0, 1, left), note("b", 72, 1, 1, right), note("c", 50, 2, 1, left),
                    note("d", 90, 2, 1, std::nullopt)}),
         {}},
        {"every pair",
         onlyNotes({note("a", 48, 0, 1, left), note("b", 60, 1, 1, left), note("c", 48, 2, 1, left)}),
         {transition, transition}},
    });
}

TEST(RepertoireValidator, ReportsPiecesInOrderAndEachPieceInRuleOrder) {
    PackBuilder builder;
    builder.completeRepertoire();
    FirstPiece first(builder);
    // This change alone accounts for four of the findings below: form, duration, ending, and
    // window, since a declared window lies beyond a form that ends at 0.
    first.track.sections.pop_back(); // no whole form: its end is 0
    first.piece.story.clear();
    first.track.panelActions = {
        {"a", "voice", std::nullopt, "001", std::nullopt, 0, A50ActionObservation::display}};
    // Sounds pitch 48 from 0.5 to 1.5, where the piece already plays it, hence the duplicate pitch
    // finding.
    first.track.notes.push_back(note("x", 48, 0.5, 1, NoteHand::left));
    // Ends the checks of cloud_room at its Perform task. Its finding comes last because pieces are
    // taken in list order.
    builder.pack.pieces->at(2).stepID = "ghost";
    // The repeated ID makes the set incomplete, which is reported ahead of the single pieces. The
    // renamed piece adds no finding of its own.
    builder.pack.pieces->at(3).id = "window_light";

    const auto at = [](std::string entity, const std::string& problem) {
        return finding(std::move(entity), problem, "repertoire");
    };
    EXPECT_EQ(RepertoireValidator::validate(builder.pack),
              (Findings{
                  at("pieces", "complete original repertoire needs all four distinct pieces"),
                  at("window_light", form),
                  at("window_light", duration),
                  at("window_light", guide),
                  at("window_light", ending),
                  at("window_light", window),
                  at("window_light", panel),
                  at("window_light", duplicatePitch),
                  at("cloud_room", performTask),
              }));
}

TEST(RepertoireValidator, SurvivesBeatsThatAreNotNumbers) {
    // Ordered comparisons with NaN are false, and NaN does not even equal itself. A check that
    // rejects only values found too small or too large would let it pass, and sorting by such
    // values directly would lack a consistent order.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    PackBuilder builder;
    builder.completeRepertoire();
    FirstPiece first(builder);
    first.piece.sections[1].startBeat = nan;
    first.trackSection("whole").endBeat = nan;
    // Neither this note nor the next, whose length is NaN, leads to a finding: the expected list
    // holds no pitch, span or transition problem.
    first.track.notes.push_back(note("n1", 60, nan, 1, NoteHand::left));
    first.track.notes.push_back(note("n2", 61, 4, nan, NoteHand::left));
    first.piece.controlWindows.push_back({nan, nan, "?"});
    // A section without a start sorts last; a form without an end has no length.
    Findings expected;
    // With b sorted behind d, c no longer starts where the section before it ends, which is the
    // first gap. The NaN start of b cannot match the end of d, which is the second.
    for (const auto& problem : {form, duration, gap, gap, ending, window})
        expected.push_back(finding("window_light", problem, "repertoire"));
    EXPECT_EQ(RepertoireValidator::validate(builder.pack), expected);
}

} // namespace
} // namespace tonemoor
