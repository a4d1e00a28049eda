#include "app/shell/Startup.h"

#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/ui/design/Appearance.h"
#include "app/ui/toolkit/ProgramAccessibility.h"
#include "app/platform/DisplayCheck.h"
#include "app/platform/SingleInstance.h"
#include "app/platform/Tasks.h"
#include "app/platform/TestHold.h"
#include "app/shell/StartRefusal.h"
#include "app/shell/TonemoorApp.h"
#include "core/base/Files.h"

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

namespace tonemoor {

namespace {

int stop(const std::string& line) {
    std::cerr << line << std::endl;
    return 1;
}

} // namespace

int runApplication(int argc, char** argv, LocalStoreOpener* stores) {
    const RuntimeProfile* profile = nullptr;
    try {
        profile = &AppRuntimeProfile::current();
    } catch (const FileError& error) {
        // Falling back to the normal profile would let a test run touch the learner's own data.
        const char* root = std::getenv("TONEMOOR_TEST_ROOT");
        return stop(
            "tonemoor: the test root \"" + std::string(root ? root : "") +
            "\" (TONEMOOR_TEST_ROOT) cannot be created, so Tonemoor does not start: " + error.description());
    } catch (const Error& error) {
        return stop("tonemoor: " + error.description());
    }

    const std::string program = argc > 0 ? argv[0] : "tonemoor";
    if (auto problem = DisplayCheck::problem(AppRuntimeProfile::processEnvironment(), program,
                                             DisplayCheck::canConnectToX))
        return stop(*problem);

    QApplication application(argc, argv);
    ProgramAccessibility::install();
    QApplication::setApplicationName("Tonemoor");
    QApplication::setApplicationVersion(TONEMOOR_APP_VERSION);
    Appearance::applyLight(application);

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
    if (const auto& reason = instance.unguardedReason())
        StartRefusal::tellUnguarded(profile->supportRoot, *reason);
    static SingleInstance::Hold heldUntilTheEnd;
    heldUntilTheEnd = instance.takeHold();
    std::unique_ptr<Files::FaultHookScope> testHold;
    if (const auto point = TestHold::requested(*profile, AppRuntimeProfile::processEnvironment()))
        testHold = TestHold::install(profile->supportRoot, *point);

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
    tonemoor->showMainWindow();
    const int status = QApplication::exec();
    instance.stopAnswering();
    // The window's tasks end with it: those still waiting for an answer (a start-up cut short
    // by quitting) take it, find the window gone and end, while the services they use remain.
    tonemoor->closeMainWindow();
    Tasks::finishPending(std::chrono::seconds(10));
    return status;
}

} // namespace tonemoor
