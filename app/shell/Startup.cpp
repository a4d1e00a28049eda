#include "app/shell/Startup.h"

#include "app/platform/DisplayCheck.h"
#include "app/platform/LocalStoreOpening.h"
#include "app/platform/QuitSignals.h"
#include "app/platform/SingleInstance.h"
#include "app/platform/Tasks.h"
#include "app/platform/TestHold.h"
#include "app/practice/coordinator/LessonCheckpointFiles.h"
#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/shell/StartRefusal.h"
#include "app/shell/TonemoorApp.h"
#include "app/ui/design/Appearance.h"
#include "app/ui/toolkit/ProgramAccessibility.h"
#include "core/base/Files.h"

#include <QApplication>
#include <QMessageBox>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace tonemoor {

namespace {

int stop(const std::string& line) {
    std::cerr << line << std::endl;
    return 1;
}

// What the learner's work is written into, in and beside the data root: a start on which one of
// them cannot be written would offer lessons whose results fail to save.
std::vector<std::filesystem::path> writtenItems(const RuntimeProfile& profile) {
    std::vector<std::filesystem::path> items;
    for (const auto& store :
         {LocalStoreOpening::learningStoreFile(profile), LocalStoreOpening::attemptStoreFile(profile)}) {
        if (store.parent_path() != profile.supportRoot)
            items.push_back(store.parent_path());
        for (const char* suffix : {"", "-wal", "-shm"})
            items.push_back(store.string() + suffix);
    }
    for (const char* folder : {"Packs", "ImportedMIDI", LessonCheckpointFiles::folderName,
                               LessonCheckpointFiles::archiveFolderName})
        items.push_back(profile.supportRoot / folder);
    return items;
}

// A test root the profile could not make, as the box for an unusable data root tells it; none
// for a failure that box has no words for, which standard error alone tells.
std::optional<StartRefusal::Unusable> unusableTestRoot(const FileError& error) {
    const char* root = std::getenv("TONEMOOR_TEST_ROOT");
    if (root == nullptr)
        return std::nullopt;
    if (auto link = SingleInstance::brokenLink(root))
        return link;
    const int code = error.systemCode();
    if (code != EACCES && code != EPERM && code != EROFS && code != ENOTDIR)
        return std::nullopt;
    return StartRefusal::Unusable{error.path(), code, error.description()};
}

} // namespace

int runApplication(int argc, char** argv, LocalStoreOpener* stores) {
    const RuntimeProfile* profile = nullptr;
    std::optional<StartRefusal::Unusable> testRootProblem;
    try {
        profile = &AppRuntimeProfile::current();
    } catch (const FileError& error) {
        // Falling back to the normal profile would let a test run touch the learner's own data.
        const char* root = std::getenv("TONEMOOR_TEST_ROOT");
        std::cerr << "tonemoor: the test root \"" << (root ? root : "")
                  << "\" (TONEMOOR_TEST_ROOT) cannot be created, so Tonemoor does not start: "
                  << error.description() << std::endl;
        testRootProblem = unusableTestRoot(error);
        if (!testRootProblem)
            return 1;
    } catch (const Error& error) {
        return stop("tonemoor: " + error.description());
    }

    const std::string program = argc > 0 ? argv[0] : "tonemoor";
    if (auto problem = DisplayCheck::problem(AppRuntimeProfile::processEnvironment(), program,
                                             DisplayCheck::canConnectToX)) {
        // A refused test root is said already; without a display there is only no box to add.
        if (testRootProblem)
            return 1;
        return stop(*problem);
    }

    QApplication application(argc, argv);
    ProgramAccessibility::install();
    QApplication::setApplicationName("Tonemoor");
    QApplication::setApplicationVersion(TONEMOOR_APP_VERSION);
    Appearance::applyLight(application);

    // Said on standard error above; a learner who started from the desktop sees it here.
    if (testRootProblem) {
        if (StartRefusal::windowsAreSeen(QGuiApplication::platformName()))
            StartRefusal::unusableBox(std::getenv("TONEMOOR_TEST_ROOT"), *testRootProblem)->exec();
        return 1;
    }

    // The data root is held before anything touches it, for as long as the process lives: a
    // second start on the same data shows the running window where it can reach it, and
    // otherwise says why it ends, having opened and written nothing there.
    SingleInstance instance(profile->supportRoot);
    switch (instance.claim()) {
    case SingleInstance::Claim::run:
        break;
    case SingleInstance::Claim::raised:
        return 0;
    case SingleInstance::Claim::refused:
        StartRefusal::tell(profile->supportRoot);
        return 1;
    case SingleInstance::Claim::unusable:
        StartRefusal::tellUnusable(profile->supportRoot, *instance.unusable());
        return 1;
    }
    if (const auto problem = SingleInstance::firstUnwritable(writtenItems(*profile))) {
        StartRefusal::tellUnusable(profile->supportRoot, *problem);
        return 1;
    }
    if (const auto& reason = instance.unguardedReason())
        StartRefusal::tellUnguarded(profile->supportRoot, *reason);
    static SingleInstance::Hold heldUntilTheEnd;
    heldUntilTheEnd = instance.takeHold();
    const std::optional<TestHold::Point> holdPoint =
        TestHold::requested(*profile, AppRuntimeProfile::processEnvironment());
    std::unique_ptr<Files::FaultHookScope> testHold;
    if (holdPoint && holdPoint->operation)
        testHold = TestHold::install(profile->supportRoot, *holdPoint);

    PreferenceStore* defaults = nullptr;
    try {
        defaults = &AppRuntimeProfile::defaults();
    } catch (const Error& error) {
        return stop("tonemoor: " + error.description());
    }

    // Renders are deleted when their take stops; a crash leaves them behind.
    MetronomeAudioCheck::removeStaleRenders(MacAudioRenderer::temporaryFolder());

    std::optional<TonemoorApp> tonemoor;
    try {
        tonemoor.emplace(*profile, *defaults, stores);
    } catch (const std::exception& error) {
        return stop(std::string("tonemoor: ") + error.what());
    }
    QObject::connect(&instance, &SingleInstance::raiseRequested, [&tonemoor] { tonemoor->raiseMainWindow(); });
    // A session that ends, a terminal's Ctrl+C or a closed terminal closes the window as its
    // close button does, asking first where that would lose a result.
    std::optional<QuitSignals> quitSignals(std::in_place);
    QObject::connect(&*quitSignals, &QuitSignals::received, [&tonemoor](int signal) {
        tonemoor->mainWindow().closeOnRequest(QuitSignals::name(signal));
    });
    tonemoor->showMainWindow();
    int status = QApplication::exec();
    // The window is ending: a later request finds nothing to close (nor makes a new window), and
    // is dropped, so the work of ending below and the stores' close are not cut short.
    quitSignals.reset();
    // Results were lost on a repeated request to quit, not by the learner's answer.
    if (tonemoor->mainWindow().quitLosingResults())
        status = 1;
    instance.stopAnswering();
    // The window's tasks end with it: those still waiting for an answer (a start-up cut short
    // by quitting) take it, find the window gone and end, while the services they use remain.
    tonemoor->closeMainWindow();
    Tasks::finishPending(std::chrono::seconds(10));
    TestHold::atTheEnd(holdPoint);
    return status;
}

} // namespace tonemoor
