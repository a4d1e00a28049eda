// The engineering example the application compiles in: what the sources generate, decoded as
// the application decodes it, classified as engineering content, and playing the notes of the
// engineering MIDI files whose digests mark them as engineering content.

#include "content/tests/ShippedPacks.h"
#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/content/ContentPackLoader.h"
#include "core/libraries/StandardMIDIFile.h"
#include "core/model/A50RuntimeCompatibility.h"
#include "core/model/ContentClassification.h"
#include "tools/content-generator/ContentGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using testing::repository;

fs::path compiledIn() {
    return repository() / "app" / "shell" / "resources" / ContentGenerator::engineeringExampleFolder;
}

// Decodes from the text alone, passing a bare file name and no folder, with the application's own
// version and capabilities deciding what the pack may require.
ContentPack decodedExample() {
    const Bytes bytes = Files::readCapped(compiledIn() / "pack.json", ContentPackLoader::manifestByteLimit);
    return ContentPackLoader::decodeWithoutDirectory(std::string(bytes.begin(), bytes.end()), "pack.json",
                                                     A50RuntimeCompatibility::appVersion(),
                                                     A50RuntimeCompatibility::supportedCapabilities());
}

TEST(EngineeringExample, IsWhatItsSourceGeneratesAndDecodesFromItsBytesAlone) {
    const auto generated =
        ContentGenerator::generateEngineeringExample(ContentGenerator::FolderSourceFiles(repository() / "content"));
    // The comparison starts from the folder above the example's own; an empty list means the files
    // on disk match the generated pack, so a changed source needs the example generated again.
    EXPECT_EQ(ContentGenerator::differences({generated}, compiledIn().parent_path()), std::vector<std::string>{});
    const ContentPack example = decodedExample();
    EXPECT_EQ(example, generated.pack);
    // With no folder given to the decoder, the example has to be complete in its manifest: no
    // asset files and no other packs.
    EXPECT_TRUE(example.manifest.assets.empty());
    EXPECT_FALSE(example.manifest.dependencies.has_value());
}

TEST(EngineeringExample, IsEngineeringContentByItsKindAndByItsID) {
    const ContentPack example = decodedExample();
    EXPECT_EQ(example.kind(), ContentPackKind::engineering);
    EXPECT_TRUE(ContentClassification::engineeringPackIDs().contains(example.manifest.id));
    EXPECT_FALSE(ContentClassification::isLearnerPack(example.manifest));
    // Still engineering content by its ID should its kind be lost.
    PackManifest kindless = example.manifest;
    // Clearing the kind on a copy leaves the ID as the only mark of engineering content.
    kindless.kind.reset();
    EXPECT_FALSE(ContentClassification::isLearnerPack(kindless));
}

// The pitches and beats of the player notes of the first note-sequence step of each core
// lesson, against the notes of each engineering MIDI file.
TEST(EngineeringExample, ItsLessonsPlayTheEngineeringMIDIFilesAndEachHasItsChecks) {
    const ContentPack example = decodedExample();
    ASSERT_EQ(example.worlds.size(), 1U);
    const std::vector<std::string> files{"three-note-phrase.mid", "count-in-phrase.mid"};
    // File i is paired with core lesson i by position, so the list above must keep the world's
    // lesson order, and equal sizes keep the index valid for both.
    ASSERT_EQ(example.worlds.front().coreLessonIDs.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const Bytes bytes =
            Files::readCapped(repository() / "app" / "resources" / "Engineering" / files[i], StandardMIDIFile::byteLimit);
        // The digest covers the file's raw bytes, so any edit to the MIDI file, even one that
        // leaves its notes alone, needs its new digest in the classification.
        EXPECT_TRUE(ContentClassification::engineeringMIDIDigests().contains(ContentHash::sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))));
        const ImportedMIDIFile midi = StandardMIDIFile::parse(bytes);
        // The melody is channel 1; the count-in's clicks are the metronome's, not the learner's.
        std::vector<std::pair<int, double>> expected;
        // Negative means no melody note has been met yet; zero would not do, since a melody may
        // start on beat 0.
        double firstBeat = -1;
        for (const ImportedMIDINote& note : midi.notes) {
            if (note.source.channel != 0)
                continue;
            // Beats are counted from the first melody note, which drops any count-in before it. At
            // 480 pulses per quarter, notes at ticks 1920 and 2160 are beats 4 and 4.5, stored as
            // 0 and 0.5. The cast keeps the half beat that integer division would lose.
            const double beat = static_cast<double>(note.startTick) / midi.pulsesPerQuarter;
            if (firstBeat < 0)
                firstBeat = beat;
            expected.emplace_back(note.pitch, beat - firstBeat);
        }

        const std::string& lessonID = example.worlds.front().coreLessonIDs[i];
        const auto lesson = std::find_if(example.lessons.begin(), example.lessons.end(),
                                         [&](const LessonDefinition& l) { return l.id == lessonID; });
        ASSERT_NE(lesson, example.lessons.end());
        const auto step = std::find_if(lesson->steps.begin(), lesson->steps.end(),
                                       [](const StepDefinition& s) { return s.type == StepType::noteSequence; });
        ASSERT_NE(step, lesson->steps.end());
        // Both IDs are optional and are dereferenced below, so the test stops here if either is
        // unset.
        ASSERT_TRUE(step->trackID && step->assessmentProfileID);
        const auto track = std::find_if(example.tracks.begin(), example.tracks.end(),
                                        [&](const TrackDefinition& t) { return t.id == *step->trackID; });
        ASSERT_NE(track, example.tracks.end());
        EXPECT_TRUE(std::any_of(example.assessmentProfiles.begin(), example.assessmentProfiles.end(),
                                [&](const AssessmentProfileDefinition& p) { return p.id == *step->assessmentProfileID; }));
        // Start beats are taken as written, without a shift, so the track's first player note has
        // to fall on beat 0 to match.
        std::vector<std::pair<int, double>> played;
        for (const TrackNote& note : track->notes)
            if (note.part == "player")
                played.emplace_back(static_cast<int>(note.pitch), note.startBeat);
        // Neither list is sorted and the beats are compared exactly, so the track must hold its
        // player notes in the file's order and at the same fractions of a beat.
        EXPECT_EQ(played, expected);
        // 500,000 microseconds per quarter note is 120 beats per minute; only the first tempo
        // entry is checked.
        EXPECT_EQ(track->tempoMap.front().bpm, 60'000'000.0 / 500'000);
    }
}

} // namespace
} // namespace tonemoor
