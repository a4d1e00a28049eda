/*
 * Answers the questions a library screen asks of its host from plain public fields that a test
 * sets beforehand, and records the screen's requests in counters and lists the test reads
 * afterwards. Changes are announced by two routes: publish() for the root state, and changed() for
 * fields held here, such as the gate. The constructor joins the two, so a listener to the host
 * hears both. A test that writes a field directly has to announce it itself by the matching route.
 */
#pragma once

// A host for the library screens over a temporary data root: the real pack library and
// learning store there, a gate and practice the test scripts, preferences in memory.

#include "app/library/LibraryHost.h"
#include "app/platform/Tasks.h"
#include "app/state/RootLookups.h"
#include "app/state/RootState.h"
#include "app/stores/LocalLearningStore.h"
#include "core/base/InMemoryPreferenceStore.h"

#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <vector>

namespace tonemoor::library_fixture {

class TestHost final : public LibraryHost {
public:
    TestHost() {
        // The folder comes first, since the store's file lies inside it.
        std::filesystem::create_directories(root());
        learning = std::make_unique<LocalLearningStore>(root() / "learning.store");
        connect(&rootState, &RootState::changed, this, &LibraryHost::changed);
    }

    std::filesystem::path root() const { return std::filesystem::path(folder.path().toStdString()) / "data"; }

    RootState& state() override { return rootState; }
    std::optional<std::string> libraryOperation() const override { return operation; }
    // One operation holds the gate at a time. A refusal changes nothing, so labels lists just the
    // admitted operations, in order.
    bool beginLibraryOperation(const std::string& label) override {
        if (refuseGate || operation)
            return false;
        operation = label;
        labels.push_back(label);
        emit changed();
        return true;
    }
    void endLibraryOperation() override {
        operation.reset();
        ++gateReleases;
        emit changed();
    }
    void stopPractice() override { ++stops; }
    void packVersionActivated(const std::string& packID, const std::string& version) override {
        activations.emplace_back(packID, version);
    }
    std::optional<std::string> pendingImportQueueIssue() const override { return queueIssue; }
    void retrySavingResults() override { ++retries; }
    // The list keeps every report, while the root state's issue holds only the latest.
    void reportLibraryProblem(const std::string& message) override {
        libraryProblems.push_back(message);
        rootState.libraryIssue = message;
        rootState.publish();
    }
    // Turning withStore off hides the store without destroying it; reloadLearningEvidence()
    // ignores the switch.
    LocalLearningStore* learningStore() const override { return withStore ? learning.get() : nullptr; }
    ContentPackLibrary packLibrary() const override { return RootLookups::packLibrary(root()); }
    std::filesystem::path supportRoot() const override { return root(); }
    PreferenceStore* preferences() const override { return &defaults; }
    // The clock stands still at 86400 × 300 = 25,920,000, so what is dated from it is the same on
    // each run.
    Instant now() const override { return Instant{86400.0 * 300}; }
    void refreshInstalledPacks() override {
        ++refreshes;
        RootLookups::refreshInstalledPacks(rootState, packLibrary());
        rootState.publish();
    }
    QCoro::Task<> reloadLearningEvidence() override {
        ++reloads;
        auto fetching = Tasks::result(learning->fetchAll());
        // Until the fetch finishes the root state keeps its earlier evidence. The host must
        // outlive the task, which uses its members after resuming.
        FetchedEvidence fetched = co_await std::move(fetching);
        rootState.learningEvidence = std::move(fetched.evidence);
        rootState.publish();
    }
    std::optional<std::string> pendingPackActivationIssue() const override {
        return RootLookups::pendingPackActivationIssue(rootState);
    }
    void retryBackupRecovery() override { ++recoveryRetries; }
    void openBackupTools() override { ++backupToolsOpened; }
    void closeContentLibrary() override { ++sheetCloses; }
    bool engineeringTools() const override { return tools; }
    bool showEngineeringContent() const override { return showEngineering; }
    void setShowEngineeringContent(bool show) override {
        showEngineering = show;
        emit changed();
    }

    // Members are destroyed in reverse order, so the store below goes before the folder holding
    // its file is removed.
    QTemporaryDir folder;
    RootState rootState;
    std::unique_ptr<LocalLearningStore> learning;
    bool withStore = true;
    bool tools = false;
    bool showEngineering = false;
    mutable InMemoryPreferenceStore defaults;
    // Empty while the gate is free. Writing it directly bypasses labels and emits nothing.
    std::optional<std::string> operation;
    bool refuseGate = false;
    std::vector<std::string> labels;
    int gateReleases = 0;
    int stops = 0;
    std::vector<std::pair<std::string, std::string>> activations;
    std::optional<std::string> queueIssue;
    int retries = 0;
    std::vector<std::string> libraryProblems;
    int refreshes = 0;
    int reloads = 0;
    int recoveryRetries = 0;
    int backupToolsOpened = 0;
    int sheetCloses = 0;
};

} // namespace tonemoor::library_fixture
