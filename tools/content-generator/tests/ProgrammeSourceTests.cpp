// The parts of a pack source that only the programme's pack uses: a MIDI asset written from
// music, repertoire pieces with their anchors, and the programme table.

#include "core/base/ContentHash.h"
#include "core/libraries/StandardMIDIFile.h"
#include "tools/content-generator/tests/CourseFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tonemoor::ContentGenerator {
namespace {

using namespace ContentGenerator::testing;
using ::testing::Contains;
using ::testing::ElementsAre;

// A world 9 that plays, reports and imports; the programme rows name steps of World01 too.
const std::string lastPack = R"(version: 1.0.0
capabilities: [repertoire-v1, import-workflow-v1]
skills:
  - {id: s09_piece, evidence: live-note}
  - {id: s09_ops, evidence: hardware-confirmed}
  - {id: s09_file, evidence: self-confirmed}
worlds:
  - {id: world_09, title: On your own, lessons: w09_piece}
profiles:
  - {id: p_piece, mode: perform, onset: 0.25, pass: 0.9, tempo: 56-64, release: 0.75, releaseAccuracy: 0.9}
assets:
  - id: duet
    path: media/duet.mid
    midi:
      tempo: 80
      meter: 3/4
      music: |
        RH: G4h G4q | C5h.
        LH: [C3 G3]h. | C3h.
tracks:
  - id: t09_piece
    tempo: 60
    phrases: [one, two]
    music: |
      RH: E4h G4h || [C4 E4 G4]w
      LH: C3w || [C3 G3]w
pieces:
  - id: window_light
    title: Piece
    lesson: w09_piece
    track: t09_piece
    step: perform
    mood: Calm
    colour: amber
    attribution: Ours.
    story: A story.
    setup: A setup.
    transition: A transition.
    ending: An ending.
    variation: A variation.
    panelPolicy: A policy.
    sections: [one The first, two The second]
    windows:
      - {start: 2, end: 3, purpose: Breathe.}
    anchors: E4@0 C3@0 C4@4 G3@4
programme:
  worlds: [world_01, world_09]
  sources: {OM: "https://example.org/om.pdf"}
  functions:
    - [keys, Play the keys, L, keyboard_keys, OM 13, w01_middle_c.find, w01_melody.guided, w09_piece.perform, task_piece, "Slow down."]
    - [tuning, Tuning, H, tuning_plus, OM 12, w01_middle_c.layout, w09_piece.tune, w09_piece.tune, op_tuning, "Default: 40.0.", "Raise and restore the tuning."]
  playing:
    - [task_piece, Piece without help, w09_piece.perform, "Play the piece.", "Rehearse it."]
lessons:
  - id: w09_piece
    title: A piece
    minutes: 5
    outcomes: [s09_piece, s09_ops, s09_file]
    steps:
      - tune: hw tuning_default -> s09_ops
        function: tuning
        text: Tune.
      - perform: uc t09_piece/p_piece -> s09_piece
        prompt: Play it.
        text: Play it.
      - bring: wf -> s09_file
        import: {asset: duet, stage: imported}
        text: Import the file.
      - done: res
        text: Done.
)";

// Called without arguments it gives the unaltered last pack. With a text to find, it swaps the
// first occurrence in World09.yaml and throws when that text is absent, so a case cannot silently
// run on an unedited source.
std::map<std::string, std::string> withLastPack(const std::string& from = "", const std::string& to = "") {
    auto files = courseFiles();
    // Plain assignment is needed because courseFiles may already hold a skeleton under this name,
    // which must give way to the full text.
    files["World09.yaml"] = lastPack;
    if (!from.empty()) {
        auto& text = files["World09.yaml"];
        const auto at = text.find(from);
        if (at == std::string::npos)
            throw std::logic_error("fixture text not found: " + from);
        text.replace(at, from.size(), to);
    }
    return files;
}

// Returns the messages gathered in the SourceError that readCourse is expected to throw. An
// exception of another type is not caught here and fails the test through the framework.
std::vector<std::string> findings(const std::map<std::string, std::string>& files) {
    try {
        readCourse(MemorySourceFiles(files));
    } catch (const SourceError& error) {
        return error.findings();
    }
    // A course that reads without error is itself a failure. The empty list then lets the caller's
    // matcher fail as well instead of stopping the run.
    ADD_FAILURE() << "the course was read";
    return {};
}

// The result refers into the course, so the caller must keep the course in a variable while using
// it. It also needs at least one pack, and relies on the World09 pack coming last.
const ContentPack& lastOf(const CourseSource& course) {
    return course.packs.back().pack;
}

TEST(ProgrammeSource, WritesTheMidiAssetAsATypeOneFileWithOneTrackPerHand) {
    // Only the asset and its import step: the content validator would ask for a whole programme.
    auto files = courseFiles();
    // Replaces the skeleton with a pack that has no programme, pieces or tracks. The import step
    // names the asset by its ID, duet, and the checks below follow that link through to the
    // generated file's hash.
    files["World09.yaml"] = R"(version: 1.0.0
capabilities: [import-workflow-v1]
skills:
  - {id: s09_file, evidence: self-confirmed}
worlds:
  - {id: world_09, title: On your own, lessons: w09_import, required: s09_file}
assets:
  - id: duet
    path: media/duet.mid
    midi:
      tempo: 80
      meter: 3/4
      music: |
        RH: G4h G4q | C5h.
        LH: [C3 G3]h. | C3h.
lessons:
  - id: w09_import
    title: Bring in a file
    minutes: 5
    outcomes: [s09_file]
    steps:
      - bring: wf -> s09_file
        import: {asset: duet, stage: imported}
        text: Import the file.
      - done: res
        text: Done.
)";
    // The pack is copied out because the vector it sits in is a temporary that is gone after this
    // statement; a pointer into it would dangle.
    const GeneratedPack pack = generateFrom(files).back();
    const std::string& bytes = pack.files.at("media/duet.mid");
    // Hashing the generated bytes here gives an independent value. The manifest entry and the
    // import step must both carry it, so a change to the MIDI writer needs no new constant in this
    // test.
    const std::string digest = ContentHash::sha256Hex(bytes);
    EXPECT_EQ(pack.pack.manifest.assets,
              (std::vector<PackAsset>{
                  {"duet", "media/duet.mid", static_cast<std::int64_t>(bytes.size()), digest}}));
    // Steps such as the closing one have no import requirement and are passed over.
    for (const auto& lesson : pack.pack.lessons)
        for (const auto& step : lesson.steps)
            if (step.importRequirement) {
                EXPECT_EQ(step.importRequirement->fileSHA256, digest);
            }

    // The parser takes unsigned bytes. Converting from char keeps each bit pattern, so values of
    // 0x80 and above survive where char is signed.
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    const ImportedMIDIFile file = StandardMIDIFile::parse(data);
    EXPECT_EQ(file.format, 1);
    // With 480 pulses to a quarter note, a half note is 960 ticks and a 3/4 bar is 1440, which is
    // where the tick values below come from.
    EXPECT_EQ(file.pulsesPerQuarter, 480);
    EXPECT_EQ(file.trackNames,
              (std::vector<std::optional<std::string>>{std::string("Right hand"), std::string("Left hand")}));
    EXPECT_EQ(file.tempoMap, (std::vector<TempoChange>{{0, 80}}));
    EXPECT_EQ(file.meterMap, (std::vector<MeterChange>{{0, 3, 4}}));
    // Each tuple holds track, channel, pitch, start tick and end tick, with tracks and channels
    // counted from 0. ElementsAre also checks the order, so the notes of both hands must come
    // merged by start tick, not one track after the other. For example, C5h. in the second bar
    // runs from 1440 to 1440 + 3 × 480 = 2880.
    std::vector<std::tuple<int, int, int, std::uint64_t, std::uint64_t>> notes;
    for (const auto& note : file.notes)
        notes.emplace_back(note.source.trackIndex, note.source.channel, note.pitch, note.startTick,
                           note.endTick);
    // The repeated G4 is released before it sounds again; the left hand is on channel 1.
    EXPECT_THAT(notes, ElementsAre(std::tuple(0, 0, 67, 0u, 960u), std::tuple(1, 1, 48, 0u, 1440u),
                                   std::tuple(1, 1, 55, 0u, 1440u), std::tuple(0, 0, 67, 960u, 1440u),
                                   std::tuple(0, 0, 72, 1440u, 2880u), std::tuple(1, 1, 48, 1440u, 2880u)));
}

TEST(ProgrammeSource, ResolvesTheTableIntoFunctionsAndTasks) {
    // The course is only read here, not generated, since the table is already resolved into IDs at
    // this stage.
    const CourseSource course = readCourse(MemorySourceFiles(withLastPack()));
    const ContentPack& pack = lastOf(course);
    ASSERT_TRUE(pack.programme.has_value());
    const ProgrammeDefinition& programme = *pack.programme;
    EXPECT_EQ(programme.requiredWorldIDs, (std::vector<std::string>{"world_01", "world_09"}));
    ASSERT_EQ(programme.functions.size(), 2u);

    const auto& keys = programme.functions[0];
    // The row writes w01_middle_c.find, a lesson and a step. The resolved reference adds the ID of
    // the pack that holds the lesson, here the first world's, so a row in the last pack can point
    // at steps of another. Its evidence kind agrees with that of s01_middle_c, the skill the step
    // leads to.
    EXPECT_EQ(keys.introduction, (ProgrammeStepReference{"a50.curriculum.beginning", "w01_middle_c", "find",
                                                         LearningEvidenceKind::liveNote}));
    EXPECT_EQ(keys.application, (ProgrammeStepReference{"a50.curriculum.independence", "w09_piece", "perform",
                                                        LearningEvidenceKind::liveNote}));
    // The source column "OM 13" is split in two: OM is looked up under sources for the address,
    // and 13 becomes the page.
    EXPECT_EQ(keys.sourceURL, "https://example.org/om.pdf");
    EXPECT_EQ(keys.sourcePage, 13);
    // The row names one task, and it fills both the independent and the recall field.
    EXPECT_EQ(keys.independentTaskID, "task_piece");
    EXPECT_EQ(keys.recallTaskID, "task_piece");
    // The letter H in the tuning row's third column becomes the hardware-confirmed kind.
    EXPECT_EQ(programme.functions[1].evidenceKind, LearningEvidenceKind::hardwareConfirmed);

    // Playing tasks first, with the step's track and its profile's tempo range; then each
    // operating function's task, owned by the lesson of its application step.
    ASSERT_EQ(programme.tasks.size(), 2u);
    // The row gives the ID, title, step and two texts. The rest is derived: w09_piece.perform
    // plays t09_piece with p_piece, whose range 56-64 supplies the two tempo limits. No control is
    // set, since this task is judged by playing.
    ProgrammeTaskDefinition playing{"task_piece",
                                    "Piece without help",
                                    "Play the piece.",
                                    "Rehearse it.",
                                    LearningEvidenceKind::liveNote,
                                    "a50.curriculum.independence",
                                    "w09_piece",
                                    std::string("perform"),
                                    std::string("t09_piece"),
                                    std::nullopt,
                                    56.0,
                                    64.0,
                                    30,
                                    std::nullopt};
    EXPECT_EQ(programme.tasks[0], playing);
    // Everything here comes from the tuning function's row: the title is the function's, the brief
    // is its last column, and the control is tuning_plus. The step, track and tempo limits stay
    // empty because no playing step is attached.
    ProgrammeTaskDefinition operating{"op_tuning",
                                      "Tuning",
                                      "Raise and restore the tuning.",
                                      "Default: 40.0.",
                                      LearningEvidenceKind::hardwareConfirmed,
                                      "a50.curriculum.independence",
                                      "w09_piece",
                                      std::nullopt,
                                      std::nullopt,
                                      std::string("tuning_plus"),
                                      std::nullopt,
                                      std::nullopt,
                                      45,
                                      std::nullopt};
    EXPECT_EQ(programme.tasks[1], operating);
    // The link also runs back from step to task, but just for playing tasks. The tune step is the
    // application step of op_tuning and still carries no task ID.
    for (const auto& lesson : pack.lessons)
        for (const auto& step : lesson.steps)
            EXPECT_EQ(step.programmeTaskID,
                      step.id == "perform" ? std::optional<std::string>("task_piece") : std::nullopt);
}

TEST(ProgrammeSource, TurnsAnchorsIntoTheRequiredNotesAndSectionsIntoChapters) {
    const CourseSource course = readCourse(MemorySourceFiles(withLastPack()));
    const ContentPack& pack = lastOf(course);
    ASSERT_TRUE(pack.pieces.has_value());
    ASSERT_EQ(pack.pieces->size(), 1u);
    const auto& piece = pack.pieces->front();
    // The first word of a section entry is the phrase ID from the track and the remainder is the
    // title, so "one The first" splits into "one" and "The first". The beats come from the music:
    // the double bar stands after one 4-beat bar and the track ends at 8.
    EXPECT_EQ(piece.sections,
              (std::vector<RepertoireSection>{{"one", "The first", 0, 4}, {"two", "The second", 4, 8}}));
    EXPECT_EQ(piece.controlWindows, (std::vector<RepertoireControlWindow>{{2, 3, "Breathe."}}));
    const auto profile = std::find_if(pack.assessmentProfiles.begin(), pack.assessmentProfiles.end(),
                                      [](const auto& p) { return p.id == "p_piece"; });
    // This must stop the test, because the next check dereferences the iterator and the end
    // position has nothing to read.
    ASSERT_NE(profile, pack.assessmentProfiles.end());
    // Right-hand notes r1 E4, r2 G4, r3-r5 the chord; left l1 C3, l2-l3 the chord.
    EXPECT_EQ(profile->requiredNoteIDs, (std::vector<std::string>{"r1", "l1", "r3", "l3"}));
}

TEST(ProgrammeSource, RefusesTableAndPieceFaultsWithTheirLines) {
    // The first two texts are the edit made to the last pack. The marker is a piece of text on the
    // line where the fault should be reported, so no line number is written down and the pack can
    // grow without changing the cases. It must still be present after the edit.
    struct Case {
        std::string from;
        std::string to;
        std::string lineMarker;
        std::string message;
    };
    // The texts to replace reach far enough to hit one row: w09_piece.perform also stands in the
    // keys row, so the playing case includes the start of the next column. A fault is reported
    // where the reference is written, not where it points. When the perform step claims
    // task_other, for instance, the finding lands on the task_piece row.
    const Case cases[] = {
        {"w01_melody.guided", "w01_melody.guide", "- [keys",
         "function keys names unknown step w01_melody.guide"},
        {"OM 12", "PDF 12", "- [tuning",
         "function tuning: the source is a name under \"sources\" and a page"},
        {"Tuning, H,", "Tuning, X,", "- [tuning", "function tuning: the kind is L, H or S"},
        {", \"Raise and restore the tuning.\"]", "]", "- [tuning",
         "function tuning needs the brief of its operating task"},
        {"w09_piece.perform, \"Play", "w09_piece.tune, \"Play", "- [task_piece",
         "playing task task_piece names w09_piece.tune, which is no playing step of this pack"},
        {"[task_piece, Piece without help,", "[task_piece,", "- [task_piece",
         "a playing task row has 5 columns"},
        {"        prompt: Play it.\n", "        task: task_other\n        prompt: Play it.\n",
         "- [task_piece",
         "playing task task_piece names w09_piece.perform, which is the step of task task_other"},
        {"anchors: E4@0", "anchors: E5@0",
         "anchors:", "anchor \"E5@0\" is no player note of track t09_piece (written like E4@16)"},
        {"sections: [one The first", "sections: [three The first",
         "sections:", "a piece section is a section ID of track t09_piece followed by its title"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const auto files = withLastPack(c.from, c.to);
        // The line is looked up in the edited text, the one the reader sees, so an edit that adds
        // a line is counted correctly.
        const int line = lineOf(files.at("World09.yaml"), c.lineMarker);
        // Contains lets other findings stand beside the expected one, because one edit can upset
        // more than one rule. The message itself must match in full, with file name and line in
        // front.
        EXPECT_THAT(findings(files), Contains("World09.yaml:" + std::to_string(line) + ": " + c.message));
    }
}

} // namespace
} // namespace tonemoor::ContentGenerator
