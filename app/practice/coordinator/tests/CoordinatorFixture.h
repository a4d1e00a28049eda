#pragma once

// A coordinator on a temporary support root with virtual time and the offline audio output,
// and the imported pieces and results its tests queue.

#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/testing/EventLoop.h"
#include "app/practice/engine/OfflineOutput.h"
#include "core/base/ManualClock.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/LibraryFixtures.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace tonemoor::testing {

struct CoordinatorFixture {
    TemporaryFolder folder;
    std::filesystem::path supportRoot = folder / "support";
    ManualClock clock{5'000'000'000, Instant{700'000'000}};
    std::unique_ptr<PracticeSessionController> coordinator = make();

    std::unique_ptr<PracticeSessionController> make() {
        return std::make_unique<PracticeSessionController>(clock, std::make_unique<OfflineOutput>(),
                                                           supportRoot);
    }
    // A new process on the same support root.
    void restart() {
        coordinator.reset();
        coordinator = make();
    }

    std::filesystem::path queueFile() const {
        return supportRoot / PracticeSessionController::retryQueueFileName;
    }
    ImportedMIDILibrary library() const { return ImportedMIDILibrary(supportRoot / "ImportedMIDI"); }

    // Imports a piece into the library; `variant` makes another file.
    std::string importPiece(int variant = 0) const {
        return library().importFile(twoHandPiece(variant), "song.mid", Instant{100}).id;
    }
    std::size_t savedResults(const std::string& fileID) const {
        return library()
            .metadata(fileID)
            .practiceResults.value_or(std::vector<ImportedPracticeResult>{})
            .size();
    }

    // A judged take that the library accepts.
    static PendingImportedPracticeSave save(const std::string& fileID, const std::string& resultID) {
        ImportedPracticeResult result;
        result.id = resultID;
        result.recordedAt = Instant{700'000'500};
        result.arrangementID = std::string(64, 'a');
        result.startBar = 1;
        result.endBar = 4;
        result.speed = 0.75;
        result.matchedNotes = 14;
        result.targetNotes = 16;
        result.extraAttacks = 2;
        result.passed = true;
        result.mode = AssessmentMode::practice;
        result.timed = true;
        result.completed = true;
        result.evaluatorVersion = "performance-v3";
        return {fileID, result};
    }
    void queue(const std::string& fileID, const std::string& resultID) {
        coordinator->queuePendingImportSave(resultID, save(fileID, resultID));
    }
};

} // namespace tonemoor::testing
