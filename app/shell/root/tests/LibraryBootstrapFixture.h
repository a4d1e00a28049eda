#pragma once

// The library at start-up over a temporary support root: the real stores and coordinator, the
// build's own resources folder, and a root controller made on them.

#include "app/platform/ShippedResources.h"
#include "app/practice/coordinator/tests/CoordinatorFixture.h"
#include "app/shell/root/RootController.h"
#include "app/stores/LocalAttemptStore.h"
#include "app/stores/LocalLearningStore.h"
#include "core/backup/tests/CompleteBackupFixtures.h"
#include "core/base/FilePreferenceStore.h"
#include "core/content/BundledCurriculum.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tonemoor::bootstrap_fixture {

namespace fs = std::filesystem;
using testing::snapshot;

// Runs a task of the controller to its end on the event loop.
inline void finish(QCoro::Task<> task) {
    ASSERT_TRUE(testing::runTaskToEnd(std::move(task))) << "the task did not finish";
}

// Every file's content and modification time, and every folder: two equal pictures mean
// nothing was written in between.
inline std::map<std::string, std::string> picture(const fs::path& root) {
    auto items = snapshot(root);
    for (auto& [path, digest] : items)
        if (digest != "folder")
            digest += "@" + std::to_string(fs::last_write_time(root / path).time_since_epoch().count());
    return items;
}

inline RuntimeProfile profileAt(const fs::path& supportRoot) {
    RuntimeProfile profile;
    profile.supportRoot = supportRoot;
    return profile;
}

class LibraryBootstrap : public ::testing::Test, public testing::CoordinatorFixture {
public:
    RuntimeProfile profile = profileAt(supportRoot);
    fs::path configFolder = folder / "config";
    FilePreferenceStore defaults{configFolder / "tonemoor.json"};
    std::unique_ptr<LocalLearningStore> learningStore;
    std::unique_ptr<LocalAttemptStore> attemptStore;
    std::optional<fs::path> resources = ShippedResources::folder();
    std::unique_ptr<RootController> root;
    // What a test adds to the window's services before SetUp makes the root.
    MIDIService* midi = nullptr;
    bool engineeringTools = false;

    void SetUp() override {
        ASSERT_TRUE(resources.has_value()) << "the build has no share/tonemoor";
        fs::create_directories(supportRoot);
        learningStore = std::make_unique<LocalLearningStore>(supportRoot / "learning.store");
        attemptStore = std::make_unique<LocalAttemptStore>(supportRoot / "attempts.store");
        makeRoot();
    }

    void makeRoot() {
        root.reset();
        RootServices services;
        services.practice = coordinator.get();
        services.learningStore = learningStore.get();
        services.attemptStore = attemptStore.get();
        services.profile = &profile;
        services.defaults = &defaults;
        services.clock = &clock;
        services.resourcesFolder = resources;
        services.midi = midi;
        services.engineeringTools = engineeringTools;
        root = std::make_unique<RootController>(std::move(services));
    }
    // The next start of the program on the same support root.
    void nextStart() {
        root.reset();
        restart();
        makeRoot();
    }
    RootState& state() { return root->state(); }

    std::vector<std::string> installedIDs() {
        std::vector<std::string> ids;
        for (const auto& installed : state().installedPacks)
            ids.push_back(installed.pack.manifest.id);
        return ids;
    }
    static std::vector<std::string> courseIDs() {
        std::vector<std::string> ids;
        for (const auto& entry : BundledCurriculum::includedPacks())
            ids.push_back(entry.packID);
        return ids;
    }
    // The support root's library content, without the stores the operations write.
    std::map<std::string, std::string> libraryPicture() const {
        auto items = picture(supportRoot);
        std::erase_if(items, [](const auto& item) { return item.first.find(".store") != std::string::npos; });
        return items;
    }
};

} // namespace tonemoor::bootstrap_fixture
