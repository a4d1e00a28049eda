// A lesson's own MIDI file: copied from its pack into the imported-MIDI library, opened in
// the supplied-music sheet, and checked once the learner has taken it far enough.

#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/lesson/AssistedOutcome.h"
#include "app/practice/lesson/CheckpointBatch.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/libraries/ImportWorkflow.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/StandardMIDIFile.h"
#include "core/records/StepOutcome.h"

#include <algorithm>
#include <span>

namespace tonemoor {

using PSC = PracticeSessionController;
namespace fs = std::filesystem;

namespace {

// Gives the reserved result save back however the import ends.
class ReservedResultSave {
public:
    // Takes over a reservation the caller already holds: beginResultSave() must have succeeded
    // first, because the destructor calls endResultSave() without asking. Built after a failed
    // begin, it would end a save that this caller never reserved.
    explicit ReservedResultSave(PSC& controller) : controller_(controller) {}
    ~ReservedResultSave() { controller_.endResultSave(); }
    ReservedResultSave(const ReservedResultSave&) = delete;
    ReservedResultSave& operator=(const ReservedResultSave&) = delete;

private:
    PSC& controller_;
};

// The asset's bytes, read below the pack folder without following a link on the way (the
// manifest's path cannot lead outside the pack) and never more than a MIDI file may hold.
Bytes readPackAsset(const fs::path& packFolder, const std::string& relativePath) {
    Files::OpenFile file = Files::OpenFolder(packFolder).openBeneath(relativePath);
    const std::uint64_t limit = StandardMIDIFile::byteLimit;
    const auto tooLarge = [&] {
        return FileError(FileError::Case::tooLarge, file.path(),
                         "The file \"" + file.path().string() + "\" is larger than " + std::to_string(limit) +
                             " bytes.",
                         0);
    };
    // The size known at opening settles the plain case before any memory is set aside, so the
    // reserve below never asks for more than the limit.
    if (file.size() > limit)
        throw tooLarge();
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(file.size()));
    // Asking for one byte past the limit makes a file that grew after its size was taken show up
    // as too large. Reading exactly the limit would cut such a file short without a sign.
    file.readUpTo(limit + 1, [&](const std::uint8_t* data, std::size_t size) {
        bytes.insert(bytes.end(), data, data + size);
    });
    if (bytes.size() > limit)
        throw tooLarge();
    return bytes;
}

// Splits the import stages in two: those that need the learner to play, and the rest, which are
// met by steps in the import workflow. workflowOutcome() chooses its kind of evidence by this.
bool isPlayedStage(ImportLessonStage stage) {
    return stage == ImportLessonStage::excerptPlayed || stage == ImportLessonStage::wholePlayed;
}

// Builds the assisted pass for a met stage. For wholePlayed that is liveNote evidence in practice
// mode from importedPractice; for a stage without playing it is selfConfirmed evidence in learn
// mode from importWorkflow. Both carry the suppliedMIDIWorkflow reason.
StepOutcome workflowOutcome(const std::string& stepID, ImportLessonStage stage, Instant now) {
    const bool played = isPlayedStage(stage);
    return assistedPass(stepID, played ? LearningEvidenceKind::liveNote : LearningEvidenceKind::selfConfirmed,
                        played ? AssessmentMode::practice : AssessmentMode::learn,
                        played ? LearningEvidenceSource::importedPractice : LearningEvidenceSource::importWorkflow,
                        AssistanceReason::suppliedMIDIWorkflow, now);
}

} // namespace

// Finds the required asset in the manifest, reserves the result save, reads and hashes the file,
// then stores it and returns its library id. Every refusal is thrown, and errors from reading or
// storing pass through to the caller as they are.
std::string PSC::importSuppliedMIDI(const ImportLessonRequirement& requirement, const PackManifest& manifest,
                                    const fs::path& packFolder) {
    const auto refuse = [] { return ProgrammeActionError::unavailable(suppliedPieceUnavailable); };
    if (!libraryReady_ || libraryOperation_ || audio_->isRunning() || audio_->isPreparing())
        throw refuse();
    const auto asset = std::find_if(manifest.assets.begin(), manifest.assets.end(),
                                    [&](const PackAsset& a) { return a.id == requirement.assetID; });
    // Compares the hash the manifest declares with the one the lesson asks for, which rules out a
    // pack that lists another file before anything is read from disk.
    if (asset == manifest.assets.end() || asset->sha256 != requirement.fileSHA256)
        throw refuse();
    // Reserved only after the checks above, so their refusals have nothing to give back. From the
    // next statement on, the guard releases it on return and on any exception.
    if (!beginResultSave())
        throw refuse();
    // Library operations stay off while the file is read and stored.
    const ReservedResultSave reserved(*this);

    const Bytes bytes = readPackAsset(packFolder, asset->path);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The manifest's hash is only a declaration, so the bytes themselves are hashed too. A file on
    // disk that differs from the lesson's original stops here, before the library is touched.
    if (ContentHash::sha256Hex(text) != requirement.fileSHA256)
        throw ProgrammeActionError::unavailable(suppliedOriginalMismatch);

    // The time callback holds a reference to the controller's clock, which is sound because this
    // library object lives only until the function returns.
    const ImportedMIDILibrary library(supportRoot_ / importedLibraryFolderName,
                                      [&clock = clock_] { return clock.now(); });
    return library
        .importFile(std::span<const std::uint8_t>(bytes.data(), bytes.size()), asset->path, clock_.now(),
                    ImportedMIDILibrary::Importer::content)
        .id;
}

void PSC::openSuppliedMIDIWorkflow(const std::string& fileID, const std::string& returnLessonKey,
                                   const std::shared_ptr<InstalledLessonState>& state) {
    // Playback ends before the request is published, so the sheet does not open over a running
    // take. Each request gets a fresh id, which tells two openings of the same file apart.
    audio_->stop(false);
    setSuppliedMIDIRequest(SuppliedMIDIRequest{Uuid::generate(), fileID, returnLessonKey, state});
}

void PSC::returnFromSuppliedMIDIWorkflow(const std::string& returnLessonKey,
                                         const std::shared_ptr<InstalledLessonState>& state) {
    audio_->stop(false);
    // Focus goes back to the lesson even when it has no run to resume; the early returns below
    // skip only the resuming.
    focusLesson(returnLessonKey);
    if (!state || !state->run())
        return;
    const LessonRunState runState = state->run()->state();
    if (runState != LessonRunState::paused && runState != LessonRunState::interrupted)
        return;
    // Resumes a copy and stores it only if resume() accepts, so a refused resume leaves the
    // lesson's run as it was.
    LessonRun run = *state->run();
    if (run.resume())
        state->setRun(std::move(run));
}

// Returns nothing when the step is passed, and otherwise the text to show the learner. It checks
// that the lesson is settled at this very step, asks the library whether the requirement is met,
// then advances the run and records the result.
std::optional<std::string> PSC::checkSuppliedMIDIWorkflow(const std::string& key,
                                                          const std::shared_ptr<InstalledLessonState>& statePointer,
                                                          const ContentPack& pack, const LessonDefinition& lesson,
                                                          const std::string& stepID,
                                                          LocalLearningStore* learningStore,
                                                          std::shared_ptr<const CurriculumRegistry> registry) {
    if (!statePointer)
        return suppliedCheckRefused;
    InstalledLessonState& state = *statePointer;
    const StepDefinition* step = state.run() ? state.run()->currentStep() : nullptr;
    // A lesson with unfinished saving is refused as well: with three step outcomes but only two
    // materialized, the counts differ and the check waits. The test of step must stay before the
    // uses of step->, since step is null without a run.
    if (!libraryReady_ || libraryOperation_ || activeKey_ != key || audio_->isRunning() ||
        audio_->isPreparing() || state.isSaving() || !state.pendingEvidence().empty() ||
        state.materializedOutcomeCount() != static_cast<std::int64_t>(state.stepOutcomes().size()) ||
        !state.run() || state.run()->state() != LessonRunState::presenting || !step || step->id != stepID ||
        step->type != StepType::workflowCheck || !step->importRequirement)
        return suppliedCheckRefused;

    const ImportLessonRequirement requirement = *step->importRequirement;
    const ImportedMIDILibrary library(supportRoot_ / importedLibraryFolderName,
                                      [&clock = clock_] { return clock.now(); });
    // Not a failure: the run is untouched, so the learner can follow the step's instructions and
    // check again.
    if (!ImportWorkflow::isRequirementMet(requirement, library, clock_.now()))
        return suppliedItemWaiting + step->instructions + suppliedItemWaitingAdvice;

    // The copy is advanced before the lesson state changes. If completeWorkflow() refuses, no
    // outcome has been added for a step that the run did not leave.
    LessonRun run = *state.run();
    if (!run.completeWorkflow())
        return suppliedCheckRefused;
    {
        // The outcome and the run that took it reach the checkpoint together.
        CheckpointBatch batch(state);
        state.appendOutcome(workflowOutcome(stepID, requirement.stage, clock_.now()));
        state.setRun(std::move(run));
        state.setVisibleResult(std::nullopt);
    }
    // Called after the inner block has closed the batch, when the state already holds both the new
    // outcome and the advanced run.
    recordLessonResult(statePointer, lesson, pack, learningStore, std::move(registry));
    return std::nullopt;
}

} // namespace tonemoor
