// A lesson's workflow item over the pack's own MIDI file, as the lesson screen runs it: "Open
// supplied music" copies the verified file into the imported-MIDI library and opens it, and
// "Check this item" asks whether the learner took it far enough; each refusal is the step's
// workflow issue, shown in the teaching panel.

#include "app/lesson/tests/LessonScreenFixture.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "core/base/Files.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/LibraryFixtures.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;
namespace fs = std::filesystem;

const std::string assetPath = "music/supplied.mid";

const SMFBytes& suppliedPiece() {
    static const SMFBytes piece = twoHandPiece();
    return piece;
}

// The lesson: the workflow item, then its result.
void withSuppliedItem(ContentPack& pack) {
    const std::string digest = digestOf(suppliedPiece());
    pack.manifest.assets.push_back({"supplied", assetPath, 1024, digest});
    StepDefinition item = step("prepare-piece", StepType::workflowCheck);
    item.instructions = "Import the piece and choose its parts.";
    item.importRequirement = ImportLessonRequirement{"supplied", digest, ImportLessonStage::partsSelected};
    SkillDefinition supplied = skill("supplied-music");
    supplied.evidenceRequirements = {"self-confirmed"};
    pack.skills.push_back(supplied);
    item.outcomeSkills = std::vector<std::string>{"supplied-music"};
    LessonDefinition& lesson = pack.lessons.front();
    lesson.outcomeSkills = {"supplied-music"};
    lesson.steps = {item, step("wrap-up", StepType::result)};
}

class SuppliedMusicStep : public LessonScreenFixture {
protected:
    SuppliedMusicStep() : LessonScreenFixture(withSuppliedItem) {}

    void writeSupplied(const SMFBytes& bytes) {
        fs::create_directories(root.path() / "pack" / "music");
        Files::writeAtomically(root.path() / "pack" / assetPath, Bytes(bytes.begin(), bytes.end()));
    }
    fs::path libraryFolder() const { return root.path() / PracticeSessionController::importedLibraryFolderName; }
};

TEST_F(SuppliedMusicStep, OpeningAVerifiedFileAndCheckingTheItemShowEachRefusalAsTheStepsIssue) {
    openPlayer();
    ASSERT_EQ(currentID(), "prepare-piece");
    EXPECT_TRUE(player().teaching.showsSuppliedMusic);
    EXPECT_EQ(player().teaching.workflowIssue, std::nullopt);
    EXPECT_EQ(player().actionBar.title, "Check this item");

    // Bytes changed since the pack was installed: refused, nothing stored, no sheet.
    SMFBytes altered = suppliedPiece();
    altered.back() ^= 0x01;
    writeSupplied(altered);
    model->openSuppliedMusic();
    EXPECT_EQ(player().teaching.workflowIssue, "The supplied original does not match its verified source.");
    EXPECT_EQ(lesson.controller.suppliedMIDIRequest(), std::nullopt);
    EXPECT_FALSE(fs::exists(libraryFolder()) && !ImportedMIDILibrary(libraryFolder()).list().files.empty());

    // The verified file opens in the sheet and the issue goes.
    writeSupplied(suppliedPiece());
    model->openSuppliedMusic();
    EXPECT_EQ(player().teaching.workflowIssue, std::nullopt);
    const auto request = lesson.controller.suppliedMIDIRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->fileID, digestOf(suppliedPiece()));
    EXPECT_EQ(request->returnLessonKey, model->key());

    // Checked before the parts were chosen: the item waits, quoting the step.
    press();
    EXPECT_EQ(player().teaching.workflowIssue,
              "This item is still waiting. Import the piece and choose its parts. Use both supplied tracks with "
              "left/right hands and the same reviewed A50 version.");
    EXPECT_EQ(currentID(), "prepare-piece");
    EXPECT_TRUE(state().stepOutcomes().empty());

    // Parts chosen: the check passes once, moves on and saves.
    ImportedMIDILibrary(libraryFolder(), [] { return Instant{100}; })
        .setPartChoices(twoHandChoices(), ArrangementMode::standard, digestOf(suppliedPiece()));
    press();
    EXPECT_EQ(player().teaching.workflowIssue, std::nullopt);
    EXPECT_EQ(state().stepOutcomes().size(), 1u);
    EXPECT_EQ(currentID(), "wrap-up");
    EXPECT_FALSE(player().teaching.showsSuppliedMusic);
    lesson.waitForSaves();
    EXPECT_EQ(lesson.stored().size(), 1u);
}

} // namespace
} // namespace tonemoor
