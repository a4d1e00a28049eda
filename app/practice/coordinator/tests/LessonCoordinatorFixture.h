#pragma once

// A coordinator over a temporary support folder with the fixture lesson's pack, and helpers
// that read what it keeps on disk.

#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "core/base/ManualClock.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/records/tests/LessonCheckpointFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace tonemoor::testing {

inline TrackDefinition fixtureTrack(std::string id) {
    TrackDefinition track;
    track.id = std::move(id);
    track.tempoMap = {TempoChange{0, 90}};
    track.meterMap = {MeterChange{0, 4, 4}};
    for (int i = 0; i < 4; ++i)
        track.notes.push_back(
            TrackNote{"n" + std::to_string(i), 60 + i, double(i), 1, "player", {}, {}, {}, {}, {}});
    return track;
}

inline ContentPack fixturePack(std::string version = fixtureVersion) {
    ContentPack pack;
    pack.manifest.id = fixturePackID;
    pack.manifest.version = std::move(version);
    pack.lessons = {fixtureLesson()};
    pack.tracks = {fixtureTrack("track-1"), fixtureTrack("track-2")};
    AssessmentProfileDefinition profile;
    profile.id = "profile.learn";
    profile.mode = AssessmentMode::learn;
    pack.assessmentProfiles = {profile};
    return pack;
}

inline std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LessonCoordinatorTest : public ::testing::Test {
public:
    LessonCoordinatorTest() { controller->markLibraryReady(); }

    // A coordinator as after a restart of the application, over the same folder.
    void restart() {
        controller.reset();
        controller = makeController();
        controller->markLibraryReady();
    }

    std::unique_ptr<PracticeSessionController> makeController() {
        return std::make_unique<PracticeSessionController>(clock, std::make_unique<OfflineOutput>(),
                                                           root.path());
    }

    std::shared_ptr<InstalledLessonState> open(const std::string& key = fixtureKey) {
        return controller->lessonState(key, lesson, fixtureVersion);
    }

    // Opens a lesson and starts its run, focused.
    std::shared_ptr<InstalledLessonState> started(const std::string& key = fixtureKey) {
        auto state = open(key);
        EXPECT_TRUE(controller->startNewLessonRun(key, state, lesson, pack, true))
            << state->saveStatus().value_or("");
        return state;
    }

    // The file's bytes once the queued checkpoint writes are done.
    std::string onDisk(const std::filesystem::path& file) const {
        controller->settleCheckpointWrites();
        return fileText(file);
    }

    // The key's checkpoint as the disk holds it once the queued writes are done.
    std::optional<InstalledLessonCheckpoint> stored(const std::string& key = fixtureKey) const {
        controller->settleCheckpointWrites();
        const auto file = controller->checkpointURL(key);
        if (!std::filesystem::exists(file))
            return std::nullopt;
        return InstalledLessonCheckpoint::decode(fileText(file));
    }

    TemporaryFolder root;
    ManualClock clock;
    LessonDefinition lesson = fixtureLesson();
    ContentPack pack = fixturePack();
    std::unique_ptr<PracticeSessionController> controller = makeController();
};

} // namespace tonemoor::testing
