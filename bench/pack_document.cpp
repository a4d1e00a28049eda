/*
 * Times the two stages of reading a content pack separately: parsing its JSON text into a
 * document, and decoding that document into a ContentPack. Both benchmarks use one text, encoded
 * once from a pack built in memory and then kept for the rest of the process. The decode benchmark
 * parses the text before its loop, so its time holds the second stage alone. Both give throughput
 * against the size of that text, which makes their rates comparable.
 */
#include "bench/LargePack.h"
#include "core/model/ContentPack.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tonemoor;
using namespace tonemoor::bench;

// A large but plausible pack: every lesson step plays a track under a profile, tracks carry
// a player part over a backing part with a whole-form section, and skills chain to their
// predecessors.
ContentPack syntheticPack() {
    ContentPack pack;
    // The values are matched by position, so their order must follow that of the manifest's
    // fields.
    pack.manifest = {"a50.bench.large", "1.0.0", 1,  "1.0.0", {"note-sequence-v1", "outcome-bindings-v1"},
                     "Tonemoor",        {},      {}, {},      {}};

    pack.skills = chainedSkills();

    WorldDefinition world{"world-1", "Large world", {}, {}, {}};
    for (int l = 0; l < lessonCount; ++l) {
        LessonDefinition lesson{numbered("lesson-", l), "Lesson title", 10, {}, {"Play steadily"}, {}, {}};
        // Lessons wrap round the skills, so lesson number skillCount credits skill-0 again.
        lesson.outcomeSkills = {numbered("skill-", l % skillCount)};
        for (int s = 0; s < stepsPerLesson; ++s) {
            StepDefinition step;
            step.id = lesson.id + numbered("-step-", s);
            step.type = s == 0 ? StepType::instruction : StepType::noteSequence;
            step.instructions =
                "Play the phrase with an even pulse and let each note ring for its full length.";
            // Steps are counted across lessons and wrapped: step 2 of lesson 1 has the index
            // stepsPerLesson + 2. The remainder keeps each reference on a track made below.
            step.trackID = numbered("track-", (l * stepsPerLesson + s) % trackCount);
            step.assessmentProfileID = "profile-practice";
            step.retryLimit = 3;
            LessonPresentation presentation;
            presentation.guidance = LessonGuidance::guided;
            presentation.prompt = "Keep the beat";
            presentation.showNoteNames = true;
            presentation.flow = LessonFlow{LessonPhase::play, LessonFlowPlacement::activity};
            step.presentation = presentation;
            lesson.steps.push_back(std::move(step));
        }
        // The ID is copied before the next line moves the lesson away.
        world.coreLessonIDs.push_back(lesson.id);
        pack.lessons.push_back(std::move(lesson));
    }
    pack.worlds = {world};

    for (int t = 0; t < trackCount; ++t) {
        TrackDefinition track;
        track.id = numbered("track-", t);
        track.tempoMap = {{0, 96}};
        track.meterMap = {{0, 4, 4}};
        for (int n = 0; n < notesPerTrack; ++n) {
            TrackNote note;
            note.id = numbered("n", n);
            // 7 and 37 share no factor, so 37 notes in a row cover every pitch from 48 to 84: note
            // 5 gives 83 and note 6 wraps to 53.
            note.pitch = 48 + (n * 7) % 37;
            note.startBeat = n * 0.5;
            note.durationBeats = 0.5;
            note.part = n % 4 == 3 ? "backing" : "player";
            track.notes.push_back(std::move(note));
        }
        // Ends with the last note, which starts half a beat earlier.
        track.sections = {{"whole", 0, notesPerTrack * 0.5}};
        pack.tracks.push_back(std::move(track));
    }

    AssessmentProfileDefinition profile;
    // Must match the assessmentProfileID given to the steps.
    profile.id = "profile-practice";
    profile.mode = AssessmentMode::practice;
    profile.onsetToleranceBeats = 0.25;
    profile.passAccuracy = 0.8;
    profile.minimumTempoBPM = 60;
    profile.maximumTempoBPM = 140;
    pack.assessmentProfiles = {profile};
    return pack;
}

const std::string& packText() {
    static const std::string text = encodeJson(syntheticPack());
    return text;
}

void parsePackJson(benchmark::State& state) {
    const std::string& text = packText();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJson(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(parsePackJson)->Unit(benchmark::kMillisecond);

void decodeContentPack(benchmark::State& state) {
    const std::string& text = packText();
    const nlohmann::json document = parseJson(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(JsonCodec<ContentPack>::read(JsonValue(document, "")));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(decodeContentPack)->Unit(benchmark::kMillisecond);

} // namespace
