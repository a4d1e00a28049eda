#include "bench/LargePack.h"
#include "core/content/ContentPackLoader.h"
#include "core/content/ContentValidator.h"
#include "core/model/ContentPack.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

// Hostile pack documents for the validator: each shape multiplies the records that one check
// pairs with another, sized so that its compact JSON stays under the document cap at 100 %.
// The argument is the percentage of that full size, so a slow validator can be measured on
// smaller documents.

namespace {

using namespace tonemoor;
using namespace tonemoor::bench;

int scaled(int count, std::int64_t percent) {
    return static_cast<int>(count * percent / 100);
}

PackManifest manifest(std::vector<std::string> capabilities) {
    PackManifest m;
    m.id = "a50.bench.hostile";
    m.version = "1.0.0";
    m.schemaVersion = 1;
    m.minimumAppVersion = "1.0.0";
    m.requiredCapabilities = std::move(capabilities);
    m.attribution = "Tonemoor";
    return m;
}

TrackNote playerNote(int n, double start) {
    TrackNote note;
    note.id = numbered("n", n);
    note.pitch = 60 + n % 12;
    note.startBeat = start;
    note.durationBeats = 1;
    note.part = "player";
    return note;
}

TrackDefinition playerTrack(const std::string& id, int notes) {
    TrackDefinition track;
    track.id = id;
    track.tempoMap = {{0, 120}};
    track.meterMap = {{0, 4, 4}};
    for (int n = 0; n < notes; ++n)
        track.notes.push_back(playerNote(n, n));
    return track;
}

StepDefinition playedStep(int s, const std::string& trackID, const std::string& profileID) {
    StepDefinition step;
    step.id = numbered("s", s);
    step.type = StepType::noteSequence;
    step.instructions = "Play";
    step.trackID = trackID;
    step.assessmentProfileID = profileID;
    return step;
}

AssessmentProfileDefinition practiceProfile(const std::string& id) {
    AssessmentProfileDefinition profile;
    profile.id = id;
    profile.mode = AssessmentMode::practice;
    profile.onsetToleranceBeats = 0.25;
    profile.passAccuracy = 0.8;
    profile.minimumTempoBPM = 40;
    profile.maximumTempoBPM = 200;
    return profile;
}

LessonDefinition lessonOf(std::vector<StepDefinition> steps, std::vector<std::string> outcomes = {"k"}) {
    return {"l", "Lesson", 5, {}, {"Play"}, std::move(outcomes), std::move(steps)};
}

ContentPack withSkill(PackManifest m) {
    ContentPack pack;
    pack.manifest = std::move(m);
    SkillDefinition skill;
    skill.id = "k";
    skill.evidenceRequirements = {"live-note"};
    pack.skills = {skill};
    return pack;
}

// One 30,000-note track, one profile repeating the track's last note as its anchor, and
// many steps that use both: each step once scanned every note for every anchor.
ContentPack repeatedAnchors(std::int64_t percent) {
    ContentPack pack = withSkill(manifest({"musical-performance-v1"}));
    const int notes = scaled(30'000, percent);
    pack.tracks = {playerTrack("t", notes)};
    AssessmentProfileDefinition profile = practiceProfile("p");
    profile.requiredNoteIDs = std::vector<std::string>(scaled(60'000, percent), numbered("n", notes - 1));
    pack.assessmentProfiles = {profile};
    std::vector<StepDefinition> steps;
    for (int s = 0; s < scaled(12'000, percent); ++s)
        steps.push_back(playedStep(s, "t", "p"));
    pack.lessons = {lessonOf(std::move(steps))};
    return pack;
}

// Many profiles with a release fraction and many steps: each profile once walked every step.
ContentPack profilesTimesSteps(std::int64_t percent) {
    ContentPack pack = withSkill(manifest({"musical-performance-v1"}));
    pack.tracks = {playerTrack("t", 1)};
    const int profiles = scaled(14'000, percent);
    for (int p = 0; p < profiles; ++p) {
        AssessmentProfileDefinition profile = practiceProfile(numbered("p", p));
        profile.minimumReleaseAccuracy = 0.5;
        profile.releaseToleranceBeats = 0.25;
        pack.assessmentProfiles.push_back(profile);
    }
    std::vector<StepDefinition> steps;
    for (int s = 0; s < scaled(16'000, percent); ++s)
        steps.push_back(playedStep(s, "t", numbered("p", profiles - 1)));
    pack.lessons = {lessonOf(std::move(steps))};
    return pack;
}

// Many tracks and many steps naming the last of them, with a profile whose release fraction
// sends the validator to each step's track: each step once searched the tracks.
ContentPack tracksTimesSteps(std::int64_t percent) {
    ContentPack pack = withSkill(manifest({"musical-performance-v1"}));
    const int tracks = scaled(17'000, percent);
    for (int t = 0; t < tracks; ++t)
        pack.tracks.push_back(playerTrack(numbered("t", t), 0));
    AssessmentProfileDefinition profile = practiceProfile("p");
    profile.minimumReleaseAccuracy = 0.5;
    profile.releaseToleranceBeats = 0.25;
    pack.assessmentProfiles = {profile};
    std::vector<StepDefinition> steps;
    for (int s = 0; s < scaled(16'000, percent); ++s)
        steps.push_back(playedStep(s, numbered("t", tracks - 1), "p"));
    pack.lessons = {lessonOf(std::move(steps))};
    return pack;
}

// Global pitch changes after the last of 30,000 player notes: each once scanned every note.
ContentPack panelActionsTimesNotes(std::int64_t percent) {
    ContentPack pack = withSkill(manifest({"panel-actions-v1"}));
    const int notes = scaled(30'000, percent);
    TrackDefinition track = playerTrack("t", notes);
    for (int a = 0; a < scaled(22'000, percent); ++a)
        track.panelActions.push_back({numbered("a", a), "octave_up", notes + 1.0 + a, "1", std::nullopt, 0,
                                      A50ActionObservation::display});
    pack.tracks = {track};
    return pack;
}

// Steps sharing one track of valid two-note chords and a chord-overlap profile: each step
// once grouped every note of the track.
ContentPack chordOverlapTimesSteps(std::int64_t percent) {
    ContentPack pack = withSkill(manifest({"chord-overlap-v1"}));
    TrackDefinition track = playerTrack("t", 0);
    for (int n = 0; n < scaled(30'000, percent); ++n) {
        TrackNote note = playerNote(n, n / 2);
        note.pitch = 60 + n % 2;
        note.chordGroupID = numbered("c", n / 2);
        track.notes.push_back(note);
    }
    pack.tracks = {track};
    AssessmentProfileDefinition profile = practiceProfile("p");
    profile.minimumChordOverlapBeats = 0.5;
    pack.assessmentProfiles = {profile};
    std::vector<StepDefinition> steps;
    for (int s = 0; s < scaled(12'000, percent); ++s)
        steps.push_back(playedStep(s, "t", "p"));
    pack.lessons = {lessonOf(std::move(steps))};
    return pack;
}

// Steps sharing one track whose chord groups each break the overlap rule: every step met the
// same findings again, 1.8 × 10^8 of them at full size, before each was kept once.
ContentPack chordFindingsTimesSteps(std::int64_t percent) {
    ContentPack pack = withSkill(manifest({"chord-overlap-v1"}));
    TrackDefinition track = playerTrack("t", 0);
    for (int n = 0; n < scaled(15'000, percent); ++n) {
        TrackNote note = playerNote(n, n);
        note.chordGroupID = numbered("c", n); // a chord of one note
        track.notes.push_back(note);
    }
    pack.tracks = {track};
    AssessmentProfileDefinition profile = practiceProfile("p");
    profile.minimumChordOverlapBeats = 0.5;
    pack.assessmentProfiles = {profile};
    std::vector<StepDefinition> steps;
    for (int s = 0; s < scaled(12'000, percent); ++s)
        steps.push_back(playedStep(s, "t", "p"));
    pack.lessons = {lessonOf(std::move(steps))};
    return pack;
}

// A run of inline guides before one activity: each guide once looked ahead along the run.
ContentPack inlineRun(std::int64_t percent) {
    ContentPack pack =
        withSkill(manifest({"lesson-flow-v1", "lesson-presentation-v1", "outcome-bindings-v1"}));
    pack.tracks = {playerTrack("t", 1)};
    pack.assessmentProfiles = {practiceProfile("p")};
    std::vector<StepDefinition> steps;
    const int guides = scaled(25'000, percent);
    for (int s = 0; s < guides; ++s) {
        StepDefinition step;
        step.id = numbered("g", s);
        step.instructions = "Listen";
        step.outcomeSkills = std::vector<std::string>{};
        step.presentation.emplace();
        step.presentation->flow =
            LessonFlow{LessonPhase::listen, LessonFlowPlacement::inlineBeforeNextActivity};
        steps.push_back(step);
    }
    steps.push_back(playedStep(guides, "t", "p"));
    pack.lessons = {lessonOf(std::move(steps))};
    return pack;
}

// Skills that require readiness on many steps: each skill once walked every step.
ContentPack readinessTimesSteps(std::int64_t percent) {
    ContentPack pack = withSkill(manifest({"programme-fluency-v1"}));
    pack.tracks = {playerTrack("t", 1)};
    pack.assessmentProfiles = {practiceProfile("p")};
    const int steps = scaled(14'000, percent);
    for (int k = 0; k < scaled(14'000, percent); ++k) {
        SkillDefinition skill = pack.skills.front();
        skill.id = numbered("r", k);
        skill.requiresIndependentReadiness = true;
        pack.skills.push_back(skill);
    }
    pack.skills.front().requiredReadinessStepIDs = std::vector<std::string>(scaled(40'000, percent), "s0");
    std::vector<StepDefinition> played;
    for (int s = 0; s < steps; ++s)
        played.push_back(playedStep(s, "t", "p"));
    pack.lessons = {lessonOf(std::move(played))};
    return pack;
}

// Steps naming the last of a lesson's many outcomes, and a long list of declared
// capabilities: each step once searched both lists.
ContentPack outcomesAndCapabilities(std::int64_t percent) {
    std::vector<std::string> capabilities;
    for (int c = 0; c < scaled(60'000, percent); ++c)
        capabilities.push_back(numbered("x", c));
    capabilities.push_back("outcome-bindings-v1");
    capabilities.push_back("lesson-presentation-v1");
    ContentPack pack = withSkill(manifest(capabilities));
    std::vector<std::string> outcomes;
    for (int o = 0; o < scaled(60'000, percent); ++o)
        outcomes.push_back(numbered("o", o));
    outcomes.push_back("k");
    std::vector<StepDefinition> steps;
    for (int s = 0; s < scaled(10'000, percent); ++s) {
        StepDefinition step;
        step.id = numbered("s", s);
        step.instructions = "Confirm";
        step.type = StepType::reflectionConfirmation;
        step.outcomeSkills = std::vector<std::string>{"k"};
        step.presentation.emplace();
        steps.push_back(step);
    }
    pack.lessons = {lessonOf(std::move(steps), outcomes)};
    return pack;
}

// Programme tasks and many steps that claim the last of them: each step once searched the
// tasks.
ContentPack programmeTasksTimesSteps(std::int64_t percent) {
    ContentPack pack = withSkill(manifest({"programme-fluency-v1"}));
    pack.tracks = {playerTrack("t", 1)};
    pack.assessmentProfiles = {practiceProfile("p")};
    ProgrammeDefinition programme;
    const int tasks = scaled(20'000, percent);
    for (int t = 0; t < tasks; ++t) {
        ProgrammeTaskDefinition task;
        task.id = numbered("task", t);
        task.packID = "a50.bench.hostile";
        task.lessonID = "l";
        task.stepID = "s0";
        programme.tasks.push_back(task);
    }
    pack.programme = programme;
    std::vector<StepDefinition> steps;
    for (int s = 0; s < scaled(12'000, percent); ++s) {
        steps.push_back(playedStep(s, "t", "p"));
        steps.back().programmeTaskID = numbered("task", tasks - 1);
    }
    pack.lessons = {lessonOf(std::move(steps))};
    return pack;
}

// Worlds that each require an outcome of one lesson with many outcomes: each world once
// gathered every outcome of its lessons.
ContentPack worldsTimesOutcomes(std::int64_t percent) {
    ContentPack pack = withSkill(manifest({}));
    std::vector<std::string> outcomes;
    for (int o = 0; o < scaled(100'000, percent); ++o)
        outcomes.push_back("k");
    pack.lessons = {lessonOf({}, outcomes)};
    pack.lessons.front().steps.push_back(playedStep(0, "t", "p"));
    pack.lessons.front().steps.back().type = StepType::instruction;
    for (int w = 0; w < scaled(40'000, percent); ++w)
        pack.worlds.push_back({numbered("w", w), "World", {}, {"l"}, {"k"}});
    return pack;
}

// Pieces that share one long track: each piece once swept every note of the track, and every
// control window scanned them.
ContentPack piecesSharingATrack(std::int64_t percent) {
    ContentPack pack = withSkill(manifest({"repertoire-v1", "musical-performance-v1"}));
    TrackDefinition track = playerTrack("t", 0);
    for (int n = 0; n < scaled(20'000, percent); ++n) {
        // Short notes one after another, each hand on one key: nothing for the sweep to report.
        TrackNote note = playerNote(n, n * 0.003);
        note.durationBeats = 0.002;
        note.hand = n % 2 == 0 ? NoteHand::left : NoteHand::right;
        note.pitch = n % 2 == 0 ? 48 : 60;
        track.notes.push_back(note);
    }
    track.sections = {{"whole", 0, 64}};
    pack.tracks = {track};
    AssessmentProfileDefinition profile = practiceProfile("p");
    profile.mode = AssessmentMode::perform;
    profile.releaseToleranceBeats = 0.25;
    profile.requiredNoteIDs = std::vector<std::string>{"n0"};
    pack.assessmentProfiles = {profile};
    StepDefinition perform = playedStep(0, "t", "p");
    perform.type = StepType::unguidedChallenge;
    perform.id = "perform";
    pack.lessons = {lessonOf({perform})};
    RepertoirePieceDefinition piece{"window_light", "l",        "t",     "perform", "Piece",      "calm",
                                    "blue",         "Tonemoor", "story", "setup",   "transition", "ending",
                                    "variation",    "policy",   {},      {}};
    for (int w = 0; w < 4; ++w)
        piece.controlWindows.push_back({63.5, 64, "Rest"});
    pack.pieces.emplace();
    for (int p = 0; p < scaled(6'000, percent); ++p)
        pack.pieces->push_back(piece);
    return pack;
}

void validateShape(benchmark::State& state, const std::function<ContentPack(std::int64_t)>& shape) {
    const ContentPack pack = shape(state.range(0));
    const auto bytes = encodeJson(pack).size();
    if (state.range(0) == 100 && bytes > ContentPackLoader::manifestByteLimit) {
        state.SkipWithError(("the document exceeds the cap: " + std::to_string(bytes) + " bytes").c_str());
        return;
    }
    std::size_t findings = 0;
    for (auto _ : state)
        findings = ContentValidator::validate(pack, "pack.json").size();
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["findings"] = static_cast<double>(findings);
}

void registerShape(const char* name, ContentPack (*shape)(std::int64_t)) {
    benchmark::RegisterBenchmark(name, [shape](benchmark::State& state) { validateShape(state, shape); })
        ->Arg(1)
        ->Arg(10)
        ->Arg(100)
        ->Unit(benchmark::kMillisecond);
}

const int registered = [] {
    registerShape("repeatedAnchors", repeatedAnchors);
    registerShape("profilesTimesSteps", profilesTimesSteps);
    registerShape("tracksTimesSteps", tracksTimesSteps);
    registerShape("panelActionsTimesNotes", panelActionsTimesNotes);
    registerShape("chordOverlapTimesSteps", chordOverlapTimesSteps);
    registerShape("chordFindingsTimesSteps", chordFindingsTimesSteps);
    registerShape("inlineRun", inlineRun);
    registerShape("readinessTimesSteps", readinessTimesSteps);
    registerShape("outcomesAndCapabilities", outcomesAndCapabilities);
    registerShape("programmeTasksTimesSteps", programmeTasksTimesSteps);
    registerShape("worldsTimesOutcomes", worldsTimesOutcomes);
    registerShape("piecesSharingATrack", piecesSharingATrack);
    return 0;
}();

} // namespace
