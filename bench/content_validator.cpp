/*
 * Times the validation of a large, valid content pack that is built in memory. Skills, lessons,
 * tracks and profiles refer to each other by string ID, so a name generated in one loop has to
 * match the name used in another. The pack is built once and checked to give no findings before
 * timing starts; the timed loop then validates that same constant pack again and again.
 */
#include "bench/LargePack.h"
#include "core/content/ContentValidator.h"
#include "core/model/ContentPack.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tonemoor;
using namespace tonemoor::bench;

// A large pack that the validator accepts, built so that every group of checks has work:
// presented and inline steps, hardware actions, spelled and chorded notes, panel actions,
// anchored profiles with a chord-overlap minimum, and a skill chain for the cycle search.
ContentPack syntheticPack() {
    ContentPack pack;
    pack.manifest = {"a50.bench.large",
                     "1.0.0",
                     1,
                     "1.0.0",
                     {"note-sequence-v1", "outcome-bindings-v1", "lesson-flow-v1", "lesson-presentation-v1",
                      "musical-performance-v1", "chord-overlap-v1", "panel-actions-v1"},
                     "Tonemoor",
                     {},
                     {},
                     {},
                     {}};

    pack.skills = chainedSkills();

    WorldDefinition world{"world-1", "Large world", {}, {}, {}};
    for (int l = 0; l < lessonCount; ++l) {
        LessonDefinition lesson{numbered("lesson-", l), "Lesson title", 10, {}, {"Play steadily"}, {}, {}};
        // Skills are handed out in turn, and the remainder starts again from the first when there
        // are more lessons than skills.
        lesson.outcomeSkills = {numbered("skill-", l % skillCount)};
        for (int s = 0; s < stepsPerLesson; ++s) {
            StepDefinition step;
            step.id = lesson.id + numbered("-step-", s);
            step.instructions =
                "Play the phrase with an even pulse and let each note ring for its full length.";
            step.retryLimit = 3;
            LessonPresentation presentation;
            presentation.guidance = LessonGuidance::guided;
            presentation.prompt = "Keep the beat";
            presentation.showNoteNames = true;
            if (s == 0) {
                step.type = StepType::instruction;
                step.outcomeSkills = std::vector<std::string>{};
                presentation.flow =
                    LessonFlow{LessonPhase::listen, LessonFlowPlacement::inlineBeforeNextActivity};
            } else if (s == 1) {
                // This step is built second but trades places with step 2 after the loop, so the
                // list runs 0, 2, 1, 3 while the IDs keep their numbers. The swap indexes both
                // directly, so stepsPerLesson must be at least 3.
                step.type = StepType::hardwareAction;
                step.hardwareControlID = "octave_up";
                presentation.flow = LessonFlow{LessonPhase::setup, LessonFlowPlacement::activity};
            } else {
                step.type = StepType::noteSequence;
                // The index runs on across lessons: step 2 of lesson 1 asks for stepsPerLesson +
                // 2, and the remainder wraps it to an existing track.
                step.trackID = numbered("track-", (l * stepsPerLesson + s) % trackCount);
                step.assessmentProfileID = s % 2 == 0 ? "profile-practice" : "profile-perform";
                presentation.flow = LessonFlow{LessonPhase::play, LessonFlowPlacement::activity};
                presentation.visual =
                    TeachingVisual{TeachingVisualKind::keyboard,
                                   std::vector<std::int64_t>{0, 4, 7, 12},
                                   std::map<std::string, std::string>{{"0", "C"}, {"12", "C"}},
                                   std::nullopt,
                                   std::nullopt,
                                   "The keys of the phrase, lit from the left"};
            }
            step.presentation = presentation;
            lesson.steps.push_back(std::move(step));
        }
        // The hardware step comes after the inline one, so it needs its own place.
        std::swap(lesson.steps[1], lesson.steps[2]);
        // The ID is copied before the lesson is moved into the pack; after the move its string
        // could no longer be relied on.
        world.coreLessonIDs.push_back(lesson.id);
        pack.lessons.push_back(std::move(lesson));
    }
    pack.worlds = {world};

    const char* spellings[] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    for (int t = 0; t < trackCount; ++t) {
        TrackDefinition track;
        track.id = numbered("track-", t);
        track.tempoMap = {{0, 96}, {32, 100}};
        // Beat 32 ends eight full bars of 4/4, so the change to 3/4 falls on a bar line.
        track.meterMap = {{0, 4, 4}, {32, 3, 4}};
        for (int n = 0; n < notesPerTrack; ++n) {
            TrackNote note;
            note.id = numbered("n", n);
            // Pitches stay within 48 to 84, and 37 notes in a row all differ because 7 and 37
            // share no factor: n = 0, 1, 5, 6 give 48, 55, 83, 53.
            note.pitch = 48 + (n * 7) % 37;
            // Integer division pairs the notes: 6 and 7 both start at beat 3 and end as the next
            // pair starts.
            note.startBeat = (n / 2) * 1.0;
            note.durationBeats = 1;
            note.part = "player";
            if (n < 40)
                note.chordGroupID = numbered("c", n / 2);
            if (n % 10 == 0) {
                note.targetVelocity = 90;
                note.finger = 1 + n % 5;
            }
            // The table starts at C, so the remainder by 12 finds the name: n = 3 has pitch 69,
            // and 69 % 12 = 9 gives A.
            if (n % 3 == 0)
                note.spelling = spellings[note.pitch % 12];
            track.notes.push_back(std::move(note));
        }
        // For an even note count the section ends with the last pair: 150 notes end at beat 75.
        track.sections = {{"whole", 0, notesPerTrack * 0.5}};
        // A volume change needs no rest; the last one runs after the final note.
        track.panelActions = {
            {"vol", "volume_up", 4.0, "Louder", std::nullopt, 1, A50ActionObservation::display},
            {"oct", "octave_down", notesPerTrack * 0.5 + 2, "-1", std::nullopt, 1,
             A50ActionObservation::display}};
        pack.tracks.push_back(std::move(track));
    }

    AssessmentProfileDefinition practice;
    practice.id = "profile-practice";
    practice.mode = AssessmentMode::practice;
    practice.onsetToleranceBeats = 0.25;
    practice.passAccuracy = 0.8;
    practice.minimumTempoBPM = 60;
    practice.maximumTempoBPM = 140;
    // Chord notes start together and last one beat, so they overlap for twice this minimum.
    practice.minimumChordOverlapBeats = 0.5;
    // The copy takes over the tolerances, tempo range and chord overlap set above; a value set on
    // practice after this point would not reach perform.
    AssessmentProfileDefinition perform = practice;
    perform.id = "profile-perform";
    perform.mode = AssessmentMode::perform;
    perform.releaseToleranceBeats = 0.25;
    perform.minimumReleaseAccuracy = 0.5;
    // These IDs are written out, so the track needs at least 150 notes for n149 to exist.
    perform.requiredNoteIDs = std::vector<std::string>{"n0", "n1", "n148", "n149"};
    pack.assessmentProfiles = {practice, perform};
    return pack;
}

void validateLargePack(benchmark::State& state) {
    const ContentPack pack = syntheticPack();
    const auto findings = ContentValidator::validate(pack, "pack.json");
    // An invalid pack would time a different path, so the run stops with the first finding as its
    // message.
    if (!findings.empty()) {
        state.SkipWithError(("the synthetic pack is not valid: " + findings.front().description()).c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ContentValidator::validate(pack, "pack.json"));
    // Encoding happens after the loop, outside the measured time.
    state.counters["bytes"] = static_cast<double>(encodeJson(pack).size());
}
BENCHMARK(validateLargePack)->Unit(benchmark::kMillisecond);

} // namespace
