// The "Fluency & recall" sheet and its operating report in named states, over the real
// coordinator (offline output, a manual clock) and a learning store in the data folder, with the
// shipped packs read from the resources folder, for looking at them and, in the tests, for
// screenshots under a virtual display (as testing::captureScreen runs it):
//
//   tonemoor_programme_screens STATE WIDTHxHEIGHT RESOURCES DATA
//
// States: no-evidence (the sheet before any lesson), half-done (half the functions applied and a
// quarter reported, every domain shown), brief-passed (the sheet as it opens again after the keys
// brief was played unaided: its function independent), task (an unlocked operating brief's
// report, open), report (the same report confirmed and saved). The window is titled "Tonemoor"
// and stays until it is closed.

#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/programme/ProgrammeOperationView.h"
#include "app/programme/ProgrammeView.h"
#include "app/programme/tests/ProgrammeEvidence.h"
#include "app/stores/LocalLearningStore.h"
#include "core/content/BundledCurriculum.h"
#include "core/content/ContentPackLoader.h"
#include "app/testing/EventLoop.h"
#include "app/ui/design/Appearance.h"
#include "core/base/ManualClock.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include <algorithm>

#include <iostream>
#include <string>

using namespace tonemoor;

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: tonemoor_programme_screens STATE WIDTHxHEIGHT RESOURCES DATA\n";
        return 2;
    }
    const std::string state = argv[1];
    const QStringList size = QString(argv[2]).split('x');
    const std::filesystem::path resources = argv[3];
    const std::filesystem::path root = argv[4];
    std::filesystem::create_directories(root);
    QApplication application(argc, argv);
    Appearance::applyLight(application);
    // The evidence was recorded a moment before the clock's time.
    const Instant now{700'000'000};
    ManualClock clock(1'000'000'000, now);
    PracticeSessionController controller(clock, std::make_unique<OfflineOutput>(), root / "support");
    controller.markLibraryReady();
    LocalLearningStore store(root / "learning.store");
    std::vector<ContentPack> packs;
    for (const auto& entry : BundledCurriculum::includedPacks())
        packs.push_back(ContentPackLoader::loadDirectory(resources / "Packs" / entry.folder));
    const QString title = "Tonemoor";

    ProgrammeView sheet(controller, &store, [](const std::string&, const std::string&) {}, [] {});
    const auto settle = [&] {
        QApplication::processEvents();
        sheet.model().deliverPendingChange();
        QApplication::processEvents();
    };
    if (state == "no-evidence") {
        sheet.setSnapshot(packs, {});
    } else if (state == "brief-passed") {
        // The releases check two days ago unlocked the brief; the keys check has just been passed.
        const Instant earlier{now.secondsSinceReference - 2 * 86400.0};
        const Instant moment{now.secondsSinceReference - 1000};
        const std::string pack = "a50.curriculum.independence";
        std::vector<LearningEvidence> evidence =
            testing::unaidedTake(packs, pack, "w09_independent_checks", "check_releases", earlier);
        for (LearningEvidence& e :
             testing::unaidedTake(packs, pack, "w09_independent_checks", "check_keys", moment))
            evidence.push_back(std::move(e));
        sheet.setSnapshot(packs, evidence);
    } else if (state == "half-done" || state == "task" || state == "report") {
        sheet.setSnapshot(packs, testing::progressOver(packs, 29, 14, Instant{now.secondsSinceReference - 1000}));
        auto* domain = sheet.findChild<QComboBox*>("programme-domain");
        domain->setCurrentText(ProgrammeViewModel::allDomains);
        emit domain->textActivated(ProgrammeViewModel::allDomains);
    } else {
        std::cerr << "unknown state " << state << "\n";
        return 2;
    }
    settle();
    if (state == "no-evidence" || state == "half-done" || state == "brief-passed") {
        sheet.setWindowTitle(title);
        sheet.resize(size.value(0).toInt(), size.value(1).toInt());
        sheet.show();
        settle();
        return application.exec();
    }

    // The first operating brief the evidence unlocks, its report shown as a window of its own.
    const auto& cards = sheet.model().allFunctions();
    const auto open = std::find_if(cards.begin(), cards.end(), [](const ProgrammeFunctionCard& card) {
        return card.briefTaskID && card.briefEnabled && card.status != ProgrammeStatus::independent;
    });
    if (open == cards.end()) {
        std::cerr << "no operating brief is open\n";
        return 1;
    }
    const ProgrammeDefinition& programme = *sheet.model().programme();
    ProgrammeOperationView report(testing::programmeTask(programme, *open->briefTaskID), programme, packs,
                                  sheet.model().evidence(), &store, controller, [] {});
    report.setWindowTitle(title);
    report.resize(size.value(0).toInt(), size.value(1).toInt());
    if (state == "report") {
        report.findChild<QPushButton*>("operating-report-confirm")->click();
        testing::runEventsUntil([&] { return !report.model().saving(); });
    }
    report.model().deliverPendingChange();
    report.show();
    QApplication::processEvents();
    return application.exec();
}
