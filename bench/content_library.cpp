// The content library sheet and the complete backup from the window.
//
// BM_SheetModel / BM_SheetWidgets: the sheet's model, and the sheet built whole, over 20
// installed packs of 200 lessons each (the shipped first pack's lessons copied under new IDs),
// with the validator's warnings computed for every row as on every change.
//
// BM_CompleteBackupGuiBlock: a complete export and a complete restore of a data root holding
// `range(0)` MB of saved music (280 MB is as near the 300 MB the issue names as a complete
// backup may carry: its files may hold 300,000,000 bytes together, less the progress part), run through the
// library operations on the GUI thread's event loop. A timer beats every 2 ms on that loop; the counter
// "longest_block_ms" is the longest time between two beats, that is the longest the window could not have
// drawn.

#include "app/library/ContentLibraryModel.h"
#include "app/library/ContentLibrarySheet.h"
#include "app/library/LibraryOperations.h"
#include "app/library/tests/LibraryTestHost.h"
#include "app/testing/EventLoop.h"
#include "app/ui/toolkit/FakeFilePanels.h"
#include "app/ui/toolkit/FileManager.h"
#include "core/content/ContentPackLoader.h"

#include "bench/DataRootFixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fstream>

namespace {

using namespace tonemoor;
namespace fs = std::filesystem;

constexpr int packCount = 20;
constexpr int lessonsPerPack = 200;

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_content_library";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// Twenty packs of 200 lessons, each a copy of the shipped first pack under its own ID.
std::vector<InstalledContentPack> largeLibrary() {
    const ContentPack shipped =
        ContentPackLoader::loadDirectory(fs::path(TONEMOOR_SOURCE_DIR) / "app/resources/Packs/World01");
    std::vector<InstalledContentPack> packs;
    for (int p = 0; p < packCount; ++p) {
        InstalledContentPack installed;
        installed.pack = shipped;
        installed.pack.manifest.id = benchmarks::numbered("bench.pack", static_cast<std::size_t>(p));
        installed.pack.lessons.clear();
        for (int l = 0; l < lessonsPerPack; ++l) {
            LessonDefinition lesson = shipped.lessons[static_cast<std::size_t>(l) % shipped.lessons.size()];
            lesson.id = benchmarks::numbered("lesson-", static_cast<std::size_t>(l));
            installed.pack.lessons.push_back(std::move(lesson));
        }
        packs.push_back(std::move(installed));
    }
    return packs;
}

void fill(RootState& state) {
    state.installedPacks = largeLibrary();
    for (const auto& installed : state.installedPacks)
        state.packVersions[installed.pack.manifest.id] = {"1.0.0", "1.1.0"};
}

void BM_SheetModel(benchmark::State& run) {
    RootState state;
    fill(state);
    for (auto _ : run)
        benchmark::DoNotOptimize(ContentLibraryModel::build(state, std::nullopt));
}
BENCHMARK(BM_SheetModel)->Unit(benchmark::kMillisecond);

void BM_SheetWidgets(benchmark::State& run) {
    application();
    library_fixture::TestHost host;
    fill(host.rootState);
    FakeFilePanels panels;
    RecordingFileManager files;
    LibraryOperations operations(host, panels, files);
    for (auto _ : run) {
        ContentLibrarySheet sheet(operations, panels, nullptr);
        benchmark::DoNotOptimize(sheet.versionMenu("bench.pack0"));
    }
}
BENCHMARK(BM_SheetWidgets)->Unit(benchmark::kMillisecond);

// Runs the loop until `done`, and gives the longest gap between two beats of a 2 ms timer.
template <class Done> double longestBlock(Done done) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    beat.start(2);
    testing::runEventsUntil(done);
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return static_cast<double>(longest) / 1e6;
}

void BM_CompleteBackupGuiBlock(benchmark::State& run) {
    application();
    const std::size_t megabytes = static_cast<std::size_t>(run.range(0));
    double exportBlock = 0;
    double restoreBlock = 0;
    for (auto _ : run) {
        library_fixture::TestHost host;
        const fs::path music = host.root() / "ImportedMIDI";
        fs::create_directories(music);
        // Four-megabyte files of noise: nothing compresses or repeats.
        for (std::size_t i = 0; i < megabytes / 4; ++i)
            std::ofstream(music / benchmarks::numbered("piece-", i, ".mid"), std::ios::binary)
                << benchmarks::randomBytes(4'000'000, static_cast<std::uint32_t>(i));
        FakeFilePanels panels;
        RecordingFileManager files;
        LibraryOperations operations(host, panels, files);

        operations.exportCompleteBackup();
        exportBlock = std::max(exportBlock, longestBlock([&] { return operations.runningTasks() == 0; }));
        panels.choose(host.root().parent_path() / "complete.json");
        std::string document = std::move(panels.saved.at(0).second);
        fs::remove_all(music);

        operations.restoreCompleteBackup();
        panels.choose(host.root().parent_path() / "complete.json", document);
        document.clear();
        double block = longestBlock([&] { return operations.runningTasks() == 0; });
        operations.restoreReviewedBackup();
        block = std::max(block, longestBlock([&] { return operations.runningTasks() == 0; }));
        restoreBlock = std::max(restoreBlock, block);
        if (host.rootState.learningIssue !=
            std::string("Complete backup restored. Installed lessons and saved MIDI "
                        "are available."))
            run.SkipWithError(host.rootState.learningIssue.value_or("no outcome").c_str());
    }
    run.counters["export_longest_block_ms"] = exportBlock;
    run.counters["restore_longest_block_ms"] = restoreBlock;
}
BENCHMARK(BM_CompleteBackupGuiBlock)->Arg(100)->Arg(280)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
