/*
 * Checks pack generation on a small course held in memory, from manifests, notes and steps to
 * assets, released versions and the folders on disk. The tests start from the course fixture, some
 * after changing a source text, and then look into the generated packs or compare the findings
 * that refusal returns. Each test works on its own copy of the file map, so no change leaks into
 * another. Expected note IDs, beats and line numbers follow from the source texts, so an edit to
 * the fixture can shift them.
 */
#include "core/base/ContentHash.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/content/ContentPackLoader.h"
#include "tools/content-generator/tests/CourseFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tonemoor::ContentGenerator {
namespace {

using namespace ContentGenerator::testing;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Throws on an unknown ID, so the test fails with the ID in its message. The result refers into
// the pack, so the pack has to be a named object that outlives it.
const TrackDefinition& trackOf(const ContentPack& pack, const std::string& id) {
    for (const auto& track : pack.tracks)
        if (track.id == id)
            return track;
    throw std::logic_error("no track " + id);
}

// Both IDs have to match, and the first such step is returned. As with trackOf, the reference is
// good only while the pack lives.
const StepDefinition& stepOf(const ContentPack& pack, const std::string& lessonID,
                             const std::string& stepID) {
    for (const auto& lesson : pack.lessons)
        for (const auto& step : lesson.steps)
            if (lesson.id == lessonID && step.id == stepID)
                return step;
    throw std::logic_error("no step " + stepID);
}

// The stored order is kept, so comparing the result checks how the notes are sorted as well as
// which ones there are.
std::vector<std::string> noteIDs(const TrackDefinition& track) {
    std::vector<std::string> ids;
    for (const auto& note : track.notes)
        ids.push_back(note.id);
    return ids;
}

// The findings of a source that must not generate.
std::vector<std::string> refusal(const std::map<std::string, std::string>& files) {
    // Only SourceError is caught; another exception leaves the function and fails the test by
    // itself. If generation succeeds, a failure is recorded and the empty list makes the caller's
    // matcher fail too.
    try {
        generateFrom(files);
    } catch (const SourceError& error) {
        return error.findings();
    }
    ADD_FAILURE() << "the course generated";
    return {};
}

TEST(ContentGenerator, FillsManifestsFromTheCourseSettingsAndTheCurriculumTable) {
    const auto packs = generateFrom(courseFiles());
    ASSERT_EQ(packs.size(), 9u);
    EXPECT_EQ(packs[0].folder, "World01");
    const PackManifest& first = packs[0].pack.manifest;
    EXPECT_EQ(first.id, "a50.curriculum.beginning");
    EXPECT_EQ(first.minimumAppVersion, "1.0.0");
    EXPECT_EQ(first.kind, ContentPackKind::curriculum);
    // With no pack before it, the first pack has no dependency list at all, which is not the same
    // as an empty one.
    EXPECT_EQ(first.dependencies, std::nullopt);
    // A pack depends on each pack before it, in course order: two for the third pack, eight for
    // the ninth.
    EXPECT_EQ(packs[2].pack.manifest.dependencies,
              (std::vector<PackDependency>{{"a50.curriculum.beginning", "1.0.0"},
                                           {"a50.curriculum.pulse", "1.0.0"}}));
    EXPECT_EQ(packs[8].pack.manifest.dependencies->size(), 8u);
    // Only the library profiles that steps use, in library order.
    std::vector<std::string> profiles;
    for (const auto& profile : packs[0].pack.assessmentProfiles)
        profiles.push_back(profile.id);
    EXPECT_THAT(profiles, ElementsAre("p_wait", "p_practice", "p_perform"));
    // In the fixture no step of the second pack uses a profile, so nothing is copied from the
    // library.
    EXPECT_TRUE(packs[1].pack.assessmentProfiles.empty());
}

TEST(ContentGenerator, WritesNotesChordGroupsSectionsAndExcerptsFromTheNotation) {
    // The pack is copied out of the temporary list, so the references taken from it below stay
    // good.
    const ContentPack pack = generateFrom(courseFiles())[0].pack;
    const TrackDefinition& melody = trackOf(pack, "t01_melody");
    EXPECT_EQ(melody.tempoMap, (std::vector<TempoChange>{{0, 80}}));
    EXPECT_EQ(melody.meterMap, (std::vector<MeterChange>{{0, 4, 4}}));
    // In time order; notes that start together keep their writing order.
    EXPECT_THAT(noteIDs(melody), ElementsAre("r1", "l1", "l2", "r2", "r3", "r4", "r5", "l3", "r6", "l4", "r7",
                                             "r8", "r9", "r10", "l5"));
    const TrackNote& first = melody.notes[0];
    // Pitch 64 is E4, starting at beat 0 and lasting one beat. It sounds alone in its hand and so
    // has no chord group.
    EXPECT_EQ(first, (TrackNote{"r1", 64, 0, 1, "player", std::nullopt, std::nullopt, NoteHand::right, 3,
                                std::nullopt}));
    // The source writes this chord as [C3 G3]w: C3 is pitch 48, a whole note lasts four beats, and
    // both notes share the group lc1.
    EXPECT_EQ(melody.notes[1], (TrackNote{"l1", 48, 0, 4, "player", "lc1", std::nullopt, NoteHand::left,
                                          std::nullopt, std::nullopt}));
    EXPECT_EQ(melody.notes[2].chordGroupID, std::optional<std::string>("lc1"));
    // Index 10 is r7 in the order above. The spelling is kept because a pitch number alone cannot
    // tell F♯ from G♭.
    EXPECT_EQ(melody.notes[10].spelling, std::optional<std::string>("F♯"));
    // Sections a and b meet at beat 8, which belongs to b because an end is not included; whole
    // covers all 16 beats.
    EXPECT_EQ(melody.sections, (std::vector<TrackSection>{{"a", 0, 8}, {"b", 8, 16}, {"whole", 0, 16}}));

    const TrackDefinition& second = trackOf(pack, "t01_melody_b");
    // An excerpt keeps the note IDs of its source track, so its first note is r6 and not r1.
    EXPECT_THAT(noteIDs(second), ElementsAre("r6", "l4", "r7", "r8", "r9", "r10", "l5"));
    // Beats are counted afresh: r6 starts at beat 8 in the full track and at 0 here.
    EXPECT_EQ(second.notes[0].startBeat, 0);
    EXPECT_EQ(second.sections, (std::vector<TrackSection>{{"whole", 0, 8}}));
    // Of the fifteen notes listed above, r1 to r10 belong to the right hand.
    EXPECT_EQ(trackOf(pack, "t01_melody_rh").notes.size(), 10u);
    EXPECT_EQ(trackOf(pack, "t01_black").meterMap, (std::vector<MeterChange>{{0, 3, 4}}));
    // Two bars of 3/4 make six beats.
    EXPECT_EQ(trackOf(pack, "t01_black").sections, (std::vector<TrackSection>{{"whole", 0, 6}}));
}

TEST(ContentGenerator, FillsStepDefaultsFlowsAndPresentations) {
    const ContentPack pack = generateFrom(courseFiles())[0].pack;
    const StepDefinition& layout = stepOf(pack, "w01_middle_c", "layout");
    EXPECT_EQ(layout.type, StepType::hardwareAction);
    // The source writes "octave_default -> s01_setup": the control stands before the arrow, the
    // credited skill after it.
    EXPECT_EQ(layout.hardwareControlID, std::optional<std::string>("octave_default"));
    EXPECT_EQ(layout.outcomeSkills, std::optional(std::vector<std::string>{"s01_setup"}));
    EXPECT_EQ(layout.retryLimit, 0);
    EXPECT_EQ(layout.presentation, std::nullopt);

    const StepDefinition& where = stepOf(pack, "w01_middle_c", "where");
    // The list is present but empty: the step credits no skill, and the pack says so.
    EXPECT_EQ(where.outcomeSkills, std::optional<std::vector<std::string>>(std::vector<std::string>{}));
    // An ASSERT, because the lines below dereference these optionals, which is undefined when they
    // are empty.
    ASSERT_TRUE(where.presentation && where.presentation->flow && where.presentation->visual);
    EXPECT_EQ(*where.presentation->flow,
              (LessonFlow{LessonPhase::try_, LessonFlowPlacement::inlineBeforeNextActivity}));
    EXPECT_EQ(where.presentation->visual->keyIndices, std::optional(std::vector<std::int64_t>{12}));
    // The label is keyed by the key index as text, so "12" has to match the number 12 in
    // keyIndices.
    EXPECT_EQ(where.presentation->visual->labels,
              std::optional(std::map<std::string, std::string>{{"12", "middle C"}}));

    // With the 0 of the hardware step, these limits of 9, 5 and 3 give four different values, so
    // one limit used for every step would fail.
    EXPECT_EQ(stepOf(pack, "w01_middle_c", "find").retryLimit, 9);
    EXPECT_EQ(stepOf(pack, "w01_middle_c", "find").presentation->showNoteNames, std::optional<bool>(true));
    EXPECT_EQ(stepOf(pack, "w01_melody", "guided").retryLimit, 5);
    EXPECT_EQ(stepOf(pack, "w01_melody", "perform").retryLimit, 3);
    // Inline guidance before a performance belongs to the play phase.
    EXPECT_EQ(stepOf(pack, "w01_melody", "memory").presentation->flow->phase, LessonPhase::play);
    const StepDefinition& done = stepOf(pack, "w01_melody", "done");
    // The closing step credits nothing, like the guidance step, but its flow makes it an activity
    // of its own instead of placing it inline.
    EXPECT_EQ(done.outcomeSkills, std::optional<std::vector<std::string>>(std::vector<std::string>{}));
    EXPECT_EQ(done.presentation->flow, (LessonFlow{LessonPhase::result, LessonFlowPlacement::activity}));
}

TEST(ContentGenerator, PlacesPanelActionsInRestsAndCutsExcerptsByBars) {
    auto files = courseFiles();
    // In t02_octave, bar 1 ends with a quarter rest and bar 2 is all rest, so nothing sounds from
    // beat 3 until the C5 at beat 8. Those five beats give the action up its beat, 7.5, and its
    // lead, 4. The action note writes its own beat and lead, so nothing is worked out for it. Only
    // note writes observe; up falls back to display.
    files["World02.yaml"] = R"(version: 1.0.0
tracks:
  - id: t02_octave
    tempo: [{beat: 0, bpm: 72}, {beat: 8, bpm: 96}]
    music: |
      RH: C4q D4q E4q rq | rw | C5q D5q E5q F5q | G5w
    panel:
      - {id: up, control: octave_up, afterBar: 1, target: "+1"}
      - {id: note, control: sustain, beat: 12, lead: 2, target: SoF, observe: listen}
  - {id: t02_octave_end, from: t02_octave, bars: 3-4}
  - id: t02_held
    tempo: 72
    music: |
      RH: C4w | D4w
      LH: C3(8) | —
  - {id: t02_held_end, from: t02_held, bars: 2-2, hands: RH}
)";
    // Index 1 is World02. Its tracks keep the order of the source: t02_octave, its excerpt,
    // t02_held, its excerpt.
    const ContentPack pack = generateFrom(files)[1].pack;
    // Half a beat before the next note, with a lead of the rest less one beat.
    EXPECT_EQ(pack.tracks[0].panelActions,
              (std::vector<A50PanelAction>{
                  {"up", "octave_up", 7.5, "+1", std::nullopt, 4, A50ActionObservation::display},
                  {"note", "sustain", 12, "SoF", std::nullopt, 2, A50ActionObservation::listen}}));
    const TrackDefinition& end = pack.tracks[1];
    // Bar 3 begins at beat 8, where the tempo changes to 96, so the excerpt opens at 96 and not at
    // the 72 of the track's start.
    EXPECT_EQ(end.tempoMap, (std::vector<TempoChange>{{0, 96}}));
    // Rests take no ID. Bar 1 uses r1 to r3 and bar 2 none, so bar 3 begins with r4.
    EXPECT_THAT(noteIDs(end), ElementsAre("r4", "r5", "r6", "r7", "r8"));
    EXPECT_EQ(end.notes[0].startBeat, 0);
    // Panel actions are not carried into an excerpt, not even the one at beat 12, which lies
    // inside bars 3 and 4.
    EXPECT_TRUE(end.panelActions.empty());
    // The source writes no section, so whole is supplied over the two bars.
    EXPECT_EQ(end.sections, (std::vector<TrackSection>{{"whole", 0, 8}}));

    // Bar 2 of the right hand is the D4. The left hand's C3 lasts eight beats and crosses the cut
    // at beat 4, which is allowed only because hands: RH drops it.
    EXPECT_THAT(noteIDs(pack.tracks[3]), ElementsAre("r2"));

    // An excerpt may not cut a note of a hand it keeps.
    auto cut = files;
    auto& held = cut.at("World02.yaml");
    // The 11 characters are ", hands: RH". Without them the excerpt keeps both hands, and l1,
    // sounding from beat 0 to 8, would be cut at beat 4.
    held.replace(held.find(", hands: RH"), 11, "");
    EXPECT_THAT(refusal(cut),
                ElementsAre("World02.yaml:16: excerpt t02_held_end would cut note l1 of track t02_held"));

    auto crowded = files;
    auto& source = crowded.at("World02.yaml");
    // Bar 3 ends on F5 and bar 4 opens with G5, so there is no rest around beat 12 for the action
    // to stand in.
    source.replace(source.find("afterBar: 1"), 11, "afterBar: 3");
    EXPECT_THAT(refusal(crowded),
                ElementsAre("World02.yaml:8: panel action up needs a rest of at least 1.5 beats "
                            "around the end of bar 3 with a note after it"));
}

TEST(ContentGenerator, WritesTheSameBytesEveryTimeInTheSortedForm) {
    const auto first = generateFrom(courseFiles());
    // Whole packs are compared, the generated file bytes included, since released versions are
    // recognised by their bytes.
    EXPECT_EQ(generateFrom(courseFiles()), first);
    const std::string& document = first[0].files.at("pack.json");
    EXPECT_TRUE(document.starts_with("{\n  \"assessmentProfiles\" : [\n"));
    EXPECT_TRUE(document.ends_with("}\n"));
    // Reading the document back has to give the same pack, so nothing is lost in the writing.
    EXPECT_EQ(ContentPackLoader::decode(document, "pack.json"), first[0].pack);
}

TEST(ContentGenerator, RefusesABrokenReferenceNamingTheSourceLine) {
    // The search text runs on into the next key, to tell this list from another that names the
    // same skill.
    const auto files = courseWith("World01.yaml", "prerequisites: [s01_middle_c]\n    outcomes",
                                  "prerequisites: [s01_midle_c]\n    outcomes");
    // The line is looked up in the changed text. A broken reference is reported at the first line
    // of the lesson, not at its prerequisites.
    const int line = lineOf(files.at("World01.yaml"), "- id: w01_melody");
    EXPECT_THAT(refusal(files), ElementsAre("World01.yaml:" + std::to_string(line) +
                                            ": lesson w01_melody names unknown skill s01_midle_c"));
}

TEST(ContentGenerator, RefusesContentFaultsWithTheirSourceLines) {
    // One edit to World01.yaml, from one text to another, and the finding it has to cause. The
    // marker finds the expected line after the edit, so it may be part of the new text.
    struct Case {
        std::string from;
        std::string to;
        std::string lineMarker; // in the changed source
        std::string message;
    };
    // Some edits miss a limit by a clear amount. E4w cut to E4h leaves a bar of 2 beats where 4
    // are needed; C3 to G4 is 19 semitones, against 12 in an octave; 12 minutes is over the limit
    // of 10, and 241 characters is one over 240. Bar 3 starts at beat 8, so a second E4 written
    // after a two-beat one falls at beat 10. Faults in a step or lesson are placed at its first
    // line, faults in the notation may point at the line of the hand.
    const Case cases[] = {
        {"ns t01_melody_b/p_wait", "ns t01_melody_c/p_wait",
         "- second_half:", "step second_half of w01_melody names unknown track t01_melody_c"},
        {"-> s01q_black", "-> s01_middle_c", "- black:",
         "step black of w01q_black credits s01_middle_c, which its lesson does not list in \"outcomes\""},
        {"octave_default -> s01_setup", "octave_default -> s01_middle_c", "- layout:",
         "step layout of w01_middle_c records hardware-confirmed evidence, which skill s01_middle_c does not "
         "accept"},
        {"octave_default", "octave_middle", "- layout:",
         "step layout of w01_middle_c names an A50 control the control guide does not know: octave_middle"},
        {"t01_melody/p_practice -> s01_melody_parts", "t01_melody/p_practice -> s01_melody", "- guided:",
         "step guided of w01_melody is not a performance, so it cannot credit s01_melody, which needs an "
         "independent performance (credit a separate practice skill)"},
        {"lessons: w01q_black, outcomes", "lessons: [], outcomes", "- id: w01q_black",
         "lesson w01q_black belongs to no world or side quest, so no learner can reach it"},
        {"prerequisites: s01_middle_c}", "prerequisites: a50.curriculum.pulse:s02_pulse}", "s01_melody_parts",
         "skill s01_melody_parts names a50.curriculum.pulse:s02_pulse, but a pack builds only on the packs "
         "before it"},
        {"E4w ||", "E4h ||", "RH: E4/3q", "bar 2 holds 2 beats where the meter needs 4"},
        {"id: t01_black", "id: t01_melody", "- id: t01_melody\n    tempo: 72",
         "duplicate track ID t01_melody (first written at line 16)"},
        {"octave_default -> s01_setup", "octave_default", "- layout:",
         "step layout of w01_middle_c records hardware-confirmed evidence but credits no skill (write \"-> "
         "<skill>\")"},
        {"outcomes: [s01_middle_c, s01_setup]", "outcomes: [s01_middle_c, s01_setup, s01q_black]",
         "- id: w01_middle_c",
         "lesson w01_middle_c lists outcome s01q_black, but none of its steps credits it"},
        {"names: true", "name: true", "name: true",
         "a step has one ID, but both find and name are written (a misspelt key?)"},
        {"title: Find middle C", "title: Find: middle C",
         "title: Find:", "not valid YAML: illegal map value"},
        {"LH: [C3 G3]w", "LH: [C3 G4]w", "LH: [C3 G4]w",
         "track t01_melody: at beat 0.0 one hand would reach from C3 to G4, more than an octave"},
        {"| C3w || G2w", "| C3w || E4(2) E4h", "|| E4(2)",
         "track t01_melody: E4 is played at beat 10.0 while it still sounds"},
        {"minutes: 4", "minute: 4", "minute: 4", "unknown key \"minute\" in a lesson"},
        {"minutes: 8", "minutes: 12", "- id: w01_melody",
         "lesson w01_melody takes 12 minutes; lessons take 3–10"},
        // Found by the content validator itself, placed at the step's line.
        {"prompt: Play the melody from memory.", "prompt: " + std::string(241, 'x'),
         "- perform:", "perform: presentation prompt must contain 1–240 characters"},
        {"required: [s01_middle_c, s01_melody]", "required: [s01_middle_c, s01q_black]", "- id: world_01",
         "world_01: required outcome s01q_black is not taught by a core lesson"},
    };
    for (const auto& c : cases) {
        // Adds the changed text to a failure message, which would otherwise not show which case
        // failed.
        SCOPED_TRACE(c.to);
        const auto files = courseWith("World01.yaml", c.from, c.to);
        const int line = lineOf(files.at("World01.yaml"), c.lineMarker);
        // Contains and not ElementsAre, because one edit may break further rules and bring more
        // findings with it.
        EXPECT_THAT(refusal(files), Contains("World01.yaml:" + std::to_string(line) + ": " + c.message));
    }
}

TEST(ContentGenerator, DeclaresAssetsWithTheirSizeAndLowerCaseDigest) {
    auto files = courseFiles();
    files["World09.yaml"] = R"(version: 1.0.0
capabilities: [repertoire-v1, import-workflow-v1]
assets:
  - {id: duet, path: media/duet.mid}
worlds:
  - {id: world_09, title: On your own, lessons: w09_import}
lessons:
  - id: w09_import
    title: Bring in a file
    minutes: 5
    steps:
      - bring: wf
        text: Import the file.
        import: {asset: duet, stage: imported}
      - done: res
        text: Done.
)";
    // The length is given because a string built from a plain literal would end at the first zero
    // byte. Four letters and ten further bytes make 14, the size expected in the manifest.
    const std::string bytes("MThd\0\0\0\6\0\1\0\1\1\xe0", 14);
    files["World09/media/duet.mid"] = bytes;
    const GeneratedPack pack = generateFrom(files)[8];
    const std::string digest = ContentHash::sha256Hex(bytes);
    // The source gives only an ID and a path; size and digest are worked out from the file's
    // bytes.
    EXPECT_EQ(pack.pack.manifest.assets, (std::vector<PackAsset>{{"duet", "media/duet.mid", 14, digest}}));
    EXPECT_EQ(pack.files.at("media/duet.mid"), bytes);
    // The step names the asset by its ID, and the requirement also carries the digest, which ties
    // the lesson to the exact file content.
    EXPECT_EQ(stepOf(pack.pack, "w09_import", "bring").importRequirement,
              std::optional(ImportLessonRequirement{"duet", digest, ImportLessonStage::imported}));

    files.erase("World09/media/duet.mid");
    EXPECT_THAT(refusal(files),
                ElementsAre("World09.yaml:4: asset duet has no file at World09/media/duet.mid"));
}

TEST(ContentGenerator, GeneratesTheEngineeringExampleAsAStandAlonePackWithoutAssets) {
    auto files = courseFiles();
    const std::string example = R"(version: 1.0.0
skills:
  - {id: e_live_path, evidence: live-note}
worlds:
  - {id: checks, title: Checks, lessons: e_notes, required: e_live_path}
tracks:
  - {id: t_notes, tempo: 120, music: "RH: C4q E4q G4q rq"}
lessons:
  - id: e_notes
    title: Three notes
    minutes: 3
    outcomes: [e_live_path]
    steps:
      - notes: ns t_notes/p_wait -> e_live_path
        text: Play the notes.
      - done: res
        text: Done.
)";
    files["EngineeringExample.yaml"] = example;
    // The example is read from the same set of files as the course, under its own file name.
    const GeneratedPack pack = generateEngineeringExample(MemorySourceFiles(files));
    EXPECT_EQ(pack.folder, "EngineeringExample");
    EXPECT_EQ(pack.pack.manifest.id, engineeringExampleID);
    EXPECT_EQ(pack.pack.manifest.kind, ContentPackKind::engineering);
    EXPECT_EQ(pack.pack.manifest.dependencies, std::nullopt) << "it stands apart from the course";
    EXPECT_EQ(pack.pack.assessmentProfiles.size(), 1u) << "only the profiles its steps name";
    // The document is read back without a folder and has to give the same pack, so the example
    // depends on nothing beside pack.json.
    EXPECT_EQ(ContentPackLoader::decodeWithoutDirectory(
                  pack.files.at("pack.json"), "pack.json", "1.0.0",
                  {"note-sequence-v1", "synth-backing-preview-v1", "outcome-bindings-v1", "panel-actions-v1",
                   "lesson-presentation-v1", "lesson-flow-v1", "chord-overlap-v1", "lesson-practice-v1",
                   "programme-fluency-v1", "musical-performance-v1"}),
              pack.pack);

    // The application reads it without a folder: an asset could never be checked.
    files["EngineeringExample.yaml"] = example + "assets:\n  - {id: notes, path: media/notes.mid}\n";
    // The asset's file is supplied, so the refusal is about having an asset at all and not about a
    // missing file.
    files["EngineeringExample/media/notes.mid"] = "MThd";
    try {
        generateEngineeringExample(MemorySourceFiles(files));
        ADD_FAILURE() << "an example with an asset generated";
    } catch (const SourceError& error) {
        EXPECT_THAT(error.findings(),
                    Contains(HasSubstr(
                        "the engineering example is read without a folder, so it may have no assets")));
    }
    // The course rules hold for it as for any pack.
    files["EngineeringExample.yaml"] = example;
    // The good text was put back first, so the length is the only fault: 30 minutes, where lessons
    // take 3 to 10.
    files["EngineeringExample.yaml"].replace(files["EngineeringExample.yaml"].find("minutes: 3"), 10,
                                             "minutes: 30");
    EXPECT_THROW(generateEngineeringExample(MemorySourceFiles(files)), SourceError);
    // A missing example source is an error too, and does not give an empty pack.
    files.erase("EngineeringExample.yaml");
    EXPECT_THROW(generateEngineeringExample(MemorySourceFiles(files)), SourceError);
}

TEST(ContentGenerator, RefusesChangedBytesOfAReleasedVersionUntilTheVersionMoves) {
    auto files = courseFiles();
    const auto released = generateFrom(files);
    // The empty first argument stands for no earlier releases. The record holds the digests of the
    // packs just generated, so unchanged sources have to pass.
    files["released.yaml"] = releasedDocument({}, released);
    EXPECT_EQ(generateFrom(files), released);

    auto changed = files;
    auto& source = changed.at("World01.yaml");
    // One changed text alters the generated bytes while the version stays at 1.0.0, which is what
    // the released record forbids.
    source.replace(source.find("Listen first."), 13, "Listen to it.");
    EXPECT_THAT(
        refusal(changed),
        ElementsAre("World01.yaml: a50.curriculum.beginning 1.0.0 has been released, and its generated files "
                    "have changed: give the pack a new version (and list 1.0.0 in compatibleProgressVersions "
                    "to keep the learners' progress)"));

    // A version that shipped with two sets of bytes can never be generated again: one finding.
    auto twice = files;
    // A second record for the same version, with a digest of the 64 characters that SHA-256 has in
    // hexadecimal. The sources themselves are unchanged and still match the first record.
    twice["released.yaml"] +=
        "  - {pack: a50.curriculum.beginning, version: 1.0.0, sha256: " + std::string(64, '0') + "}\n";
    EXPECT_THAT(refusal(twice), ElementsAre(HasSubstr("a50.curriculum.beginning 1.0.0 has been released")));

    // The new version must come after every released one, or an upgraded library keeps the old.
    for (const char* earlier : {"0.9.9", "0.10.0"}) {
        // Both versions come before 1.0.0, because the first part, 0 against 1, decides whatever
        // the later parts are. The edited text stays in place, so a version that differs from the
        // released one is not enough by itself.
        auto older = changed;
        older.at("World01.yaml")
            .replace(0, std::string("version: 1.0.0").size(), std::string("version: ") + earlier);
        EXPECT_THAT(
            refusal(older),
            ElementsAre("World01.yaml: a50.curriculum.beginning " + std::string(earlier) +
                        " does not come after its released version 1.0.0: give the pack a version after "
                        "every released one, or an upgraded library keeps the released one active"))
            << earlier;
    }

    // source still refers to the text in changed, as the loop above edited only copies. The same
    // new wording now passes, since 1.0.1 comes after 1.0.0.
    source.replace(0, std::string("version: 1.0.0").size(),
                   "version: 1.0.1\ncompatibleProgressVersions: [1.0.0]");
    EXPECT_EQ(generateFrom(changed)[0].pack.manifest.version, "1.0.1");
    // Recording a release keeps the earlier versions.
    EXPECT_THAT(releasedDocument(readReleased(MemorySourceFiles(files)), generateFrom(changed)),
                HasSubstr("version: 1.0.0"));
}

TEST(ContentGenerator, WritesFoldersExactlyAndReportsEveryDifference) {
    const auto packs = generateFrom(courseFiles());
    tonemoor::testing::TemporaryFolder output;
    // The folder is empty, and each of the nine packs of the plain fixture counts one missing
    // file.
    EXPECT_EQ(differences(packs, output.path()).size(), 9u);
    write(packs, output.path());
    EXPECT_TRUE(differences(packs, output.path()).empty());

    // Three kinds of damage: a stray hidden file, a stray file in a subfolder, and a generated
    // file with other content.
    tonemoor::testing::writeFile(output / "World02" / ".DS_Store", "x");
    tonemoor::testing::writeFile(output / "World03" / "media" / "old.wav", "x");
    tonemoor::testing::writeFile(output / "World01" / "pack.json", "{}");
    // The lines come in path order, not in the order in which the files were spoilt.
    EXPECT_THAT(differences(packs, output.path()),
                ElementsAre("World01/pack.json: differs from its source", "World02/.DS_Store: not generated",
                            "World03/media/old.wav: not generated"));
    // Writing over a used folder restores the changed pack.json and deletes both strays.
    write(packs, output.path());
    EXPECT_TRUE(differences(packs, output.path()).empty());
    // Once old.wav is deleted its folder is empty, and write removes that as well.
    EXPECT_FALSE(std::filesystem::exists(output / "World03" / "media"));
}

} // namespace
} // namespace tonemoor::ContentGenerator
