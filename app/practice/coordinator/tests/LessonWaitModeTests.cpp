/*
 * Checks the rules of the wait mode on their own, without a controller, a store or a MIDI device.
 * Small builders make steps, tracks and profiles, which go into the static functions that decide
 * whether a step waits, how its targets are named and which line the learner reads. A session from
 * start is then fed timed keys, and each result is turned into a line together with the session as
 * that key left it. The last test covers the outcome recorded for a finished passage.
 */
#include "app/practice/coordinator/LessonWaitMode.h"

#include "app/practice/coordinator/tests/LessonKeys.h"
#include "core/model/tests/PackBuilder.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;
using Pitches = std::vector<std::int64_t>;

StepDefinition presentedStep(StepType type, std::optional<bool> showNoteNames = std::nullopt,
                             std::optional<std::string> prompt = std::nullopt) {
    StepDefinition s = musicalStep("find-c", "chords", "learn", type);
    // The presentation stays unset unless one of its fields is given, so tests can tell a step
    // without a presentation from one whose showNoteNames is empty.
    if (showNoteNames || prompt) {
        s.presentation = LessonPresentation{};
        s.presentation->showNoteNames = showNoteNames;
        s.presentation->prompt = prompt;
    }
    return s;
}

// A C major chord, then D alone.
TrackDefinition chordThenNote(double bpm = 90) {
    // Notes with the same start beat form one group: 60, 64 and 67 at beat 0, then 62 at beat 1.
    // The bass belongs to the backing and is no target, though it sounds at beat 0 too.
    return track("chords", bpm,
                 {note("c", 60, 0, 1), note("e", 64, 0, 1), note("g", 67, 0, 1), note("d", 62, 1, 1),
                  note("bass", 36, 0, 2, std::nullopt, "backing")});
}

TEST(LessonWaitMode, NamesTargetsWithSharpsAndOctaves) {
    EXPECT_EQ(LessonWaitMode::waitTargetText({60, 64, 67}), "C4, E4, G4");
    // Pitch 60 is C4, so 48, an octave lower, is C3. The names keep the order of the input and are
    // not sorted by pitch.
    EXPECT_EQ(LessonWaitMode::waitTargetText({61, 48}), "C♯4, C3");
    EXPECT_EQ(LessonWaitMode::waitTargetText({70}), "A♯4");
    EXPECT_EQ(LessonWaitMode::waitTargetText({}), "");
}

TEST(LessonWaitMode, OnlyLearnModeNoteAndChordStepsWithATrackWaitForKeys) {
    const StepDefinition chord = presentedStep(StepType::chordSequence);
    const StepDefinition notes = presentedStep(StepType::noteSequence);
    const StepDefinition guided = presentedStep(StepType::guidedPerformance);
    const auto learn = std::optional(profile("learn", AssessmentMode::learn));
    const auto practice = std::optional(profile("practice", AssessmentMode::practice));
    const auto perform = std::optional(profile("perform", AssessmentMode::perform));
    const auto written = std::optional(chordThenNote());
    EXPECT_TRUE(LessonWaitMode::applies(written, learn, &chord));
    EXPECT_TRUE(LessonWaitMode::applies(written, learn, &notes));
    // Each refusal below changes one argument of a call accepted above, so it shows that this
    // argument alone is enough to rule out waiting.
    EXPECT_FALSE(LessonWaitMode::applies(written, practice, &chord));
    EXPECT_FALSE(LessonWaitMode::applies(written, perform, &notes));
    EXPECT_FALSE(LessonWaitMode::applies(written, learn, &guided));
    EXPECT_FALSE(LessonWaitMode::applies(std::nullopt, learn, &chord));
    EXPECT_FALSE(LessonWaitMode::applies(written, std::nullopt, &chord));
    EXPECT_FALSE(LessonWaitMode::applies(written, learn, nullptr));
}

TEST(LessonWaitMode, NamesKeysOnlyWhileTargetsShowAndTheStepAllowsNames) {
    const StepDefinition plain = presentedStep(StepType::chordSequence);
    const StepDefinition hidden = presentedStep(StepType::chordSequence, false);
    const StepDefinition shown = presentedStep(StepType::chordSequence, true);
    const StepDefinition prompted = presentedStep(StepType::chordSequence, std::nullopt, "Play the chord.");
    EXPECT_TRUE(LessonWaitMode::namesKeys(true, &plain));
    EXPECT_TRUE(LessonWaitMode::namesKeys(true, &shown));
    EXPECT_TRUE(LessonWaitMode::namesKeys(true, &prompted));
    // A missing step does not forbid names, whereas applies returns false for one. An unset
    // showNoteNames allows names as well; only an explicit false hides them.
    EXPECT_TRUE(LessonWaitMode::namesKeys(true, nullptr));
    EXPECT_FALSE(LessonWaitMode::namesKeys(true, &hidden));
    // Hidden targets win over a step that asks for names.
    EXPECT_FALSE(LessonWaitMode::namesKeys(false, &shown));
}

TEST(LessonWaitMode, ChordSpreadFollowsTheTracksFirstTempoOr120) {
    AssessmentProfileDefinition spread = profile("learn", AssessmentMode::learn);
    // Without a tolerance in the profile there is no limit at all, rather than a limit of zero.
    EXPECT_EQ(LessonWaitMode::chordSpreadSeconds(spread, chordThenNote()), std::nullopt);
    spread.chordSpreadToleranceBeats = 0.25;
    // 0.25 beats at 90 bpm: 0.25 × 60 / 90 = 0.1667 s.
    EXPECT_NEAR(*LessonWaitMode::chordSpreadSeconds(spread, chordThenNote(90)), 0.1667, 1e-4);
    TrackDefinition untimed = chordThenNote();
    untimed.tempoMap.clear();
    // With an empty tempo map 120 bpm is assumed, so 0.25 × 60 / 120 = 0.125 s.
    EXPECT_DOUBLE_EQ(*LessonWaitMode::chordSpreadSeconds(spread, untimed), 0.125);
    EXPECT_DOUBLE_EQ(LessonWaitMode::tempoBPM(untimed), 120);
}

TEST(LessonWaitMode, OpeningLineNamesTheFirstGroupOrFallsBackToThePrompt) {
    const AssessmentProfileDefinition learn = profile("learn", AssessmentMode::learn);
    // Holds only a backing note, so it leaves nothing to wait for.
    const TrackDefinition noTargets = track("empty", 90, {note("bass", 36, 0, 1, std::nullopt, "backing")});
    const StepDefinition plain = presentedStep(StepType::chordSequence);
    const StepDefinition prompted = presentedStep(StepType::chordSequence, false, "Play the chord you see.");
    const StepDefinition hiddenNoPrompt = presentedStep(StepType::chordSequence, false);
    struct Case {
        const char* name;
        // A reference bound to a temporary track below stays valid because the array is
        // initialised with braces, which extends the temporary's life to that of the array.
        // Filling the cases in another way would leave it dangling.
        const TrackDefinition& written;
        const StepDefinition* step;
        bool names;
        bool hasSession;
        std::string feedback;
    };
    // The names flag is passed on its own and decides the wording. When it is false the prompt
    // comes first, even for a track without targets, so the line alone does not tell whether a
    // session exists.
    const Case cases[] = {
        {"named", chordThenNote(), &plain, true, true, "Find C4, E4, G4. The music waits for you."},
        {"no targets", noTargets, &plain, true, false, "This step has no supported wait-mode targets."},
        {"generic with a prompt", chordThenNote(), &prompted, false, true, "Play the chord you see."},
        {"generic without a prompt", chordThenNote(), &hiddenNoPrompt, false, true,
         "Find the shown key when ready."},
        {"generic, no targets", noTargets, &prompted, false, false, "Play the chord you see."},
    };
    for (const Case& c : cases) {
        const LessonWaitMode::Start start = LessonWaitMode::start(c.written, learn, c.step, c.names);
        EXPECT_EQ(start.session.has_value(), c.hasSession) << c.name;
        EXPECT_EQ(start.feedback, c.feedback) << c.name;
    }
}

TEST(LessonWaitMode, EveryJudgedKeyGetsItsLineNamedOrGeneric) {
    AssessmentProfileDefinition learn = profile("learn", AssessmentMode::learn);
    learn.chordSpreadToleranceBeats = 0.25; // 0.1667 s at 90 bpm
    // One key with the line expected in either wording. No value means that the key gives no line,
    // as for a release.
    struct Step {
        MIDIInputEvent key;
        std::optional<std::string> named;
        std::optional<std::string> generic;
    };
    // The chord is built, spread too far, rebuilt, then D completes the passage.
    const Step steps[] = {
        {keyDown(61, 1.0), "Try C4, E4, G4. Take your time.", "Take your time. You can show a hint."},
        {keyDown(60, 1.0), "Good. Add E4, G4.", "Good. Find the remaining key when you are ready."},
        {keyUp(60, 1.05), std::nullopt, std::nullopt},
        {keyDown(64, 1.5), "Play those chord keys closer together. Find C4, G4.",
         "Play those keys closer together. You can show a hint."},
        {keyDown(60, 1.55), "Good. Add G4.", "Good. Find the remaining key when you are ready."},
        {keyDown(67, 1.6), "That matched. Next: D4.", "That matched. Keep going when ready."},
        {keyDown(62, 3.0), "All notes found.", "All notes found."},
    };
    // Both wordings run through the same keys. C4 at 1.0 s and E4 at 1.5 s are 0.5 s apart, beyond
    // 0.1667 s, so C4 is dropped and E4 begins the chord anew. C4 at 1.55 and G4 at 1.6 then fall
    // within 0.1 s of it. Releasing C4 in between changes nothing.
    for (const bool names : {true, false}) {
        // handle changes the session, so each wording needs a new one. Dereferencing is fine
        // because this track has targets.
        WaitForNotesSession session =
            *LessonWaitMode::start(chordThenNote(90), learn, nullptr, names).session;
        for (const Step& s : steps) {
            const WaitForNotesResult result =
                session.handle(s.key, LessonWaitMode::keySeconds(s.key.hostTime));
            // The session is read after handle, so the line names what is still missing, or the
            // next group, as of this key.
            EXPECT_EQ(LessonWaitMode::feedback(result, session, names), names ? s.named : s.generic)
                << "pitch " << int(*s.key.message.data1) << (names ? " named" : " generic");
        }
        EXPECT_TRUE(session.isComplete());
    }
}

TEST(LessonWaitMode, AKeyWithoutAHostTimeHasNoTime) {
    // A host time of zero stands for no time and gives no value, so it is not mistaken for a key
    // at 0 s.
    EXPECT_EQ(LessonWaitMode::keySeconds(0), std::nullopt);
    EXPECT_DOUBLE_EQ(*LessonWaitMode::keySeconds(2'500'000'000), 2.5);
}

TEST(LessonWaitMode, ACompletionOutcomeIsAnAssistedLearnPassWithWaitModeOnce) {
    TrackDefinition untimed = chordThenNote();
    // The reasons go in unsorted with wait-mode among them; they come out sorted and hold it once.
    // The second outcome starts without reasons and gets wait-mode added.
    const StepOutcome timed =
        LessonWaitMode::completionOutcome("find-c", chordThenNote(90), PracticePart::left, "a",
                                          {"wait-mode", "show-targets", "guided-mode"}, {100});
    EXPECT_EQ(timed.stepID, "find-c");
    EXPECT_EQ(timed.kind, LearningEvidenceKind::liveNote);
    EXPECT_EQ(timed.mode, AssessmentMode::learn);
    EXPECT_TRUE(timed.assisted);
    EXPECT_TRUE(timed.passed);
    EXPECT_EQ(timed.recordedAt, Instant{100});
    EXPECT_EQ(timed.tempoBPM, 90);
    EXPECT_EQ(timed.partID, "left");
    EXPECT_EQ(timed.sectionID, "a");
    EXPECT_EQ(timed.assistanceReasons,
              (std::vector<std::string>{"guided-mode", "show-targets", "wait-mode"}));
    EXPECT_EQ(timed.source, LearningEvidenceSource::waitCompletion);
    // Waiting measures neither accuracy nor speed and uses no evaluator, so these stay empty
    // instead of holding a zero that would look like a result.
    EXPECT_EQ(timed.noteAccuracy, std::nullopt);
    EXPECT_EQ(timed.playbackSpeed, std::nullopt);
    EXPECT_EQ(timed.evaluatorVersion, std::nullopt);

    untimed.tempoMap.clear();
    const StepOutcome other =
        LessonWaitMode::completionOutcome("find-c", untimed, PracticePart::both, std::nullopt, {}, {100});
    // The 120 bpm assumed for the chord spread is not recorded as a tempo when the track has none.
    EXPECT_EQ(other.tempoBPM, std::nullopt);
    EXPECT_EQ(other.assistanceReasons, std::vector<std::string>{"wait-mode"});
    // A new pass ID is made for each completion, which keeps two passes of the same step apart.
    EXPECT_NE(other.passID, timed.passID);
}

} // namespace
} // namespace tonemoor
