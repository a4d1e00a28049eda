// The home dashboard's refresh over a full library: the nine shipped worlds, a long learning
// history, a well-used imported-MIDI library and many saved lesson runs.

#include "app/home/DashboardSnapshot.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/platform/LocalSettingsStore.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "app/shell/root/RootController.h"
#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/Json.h"
#include "core/base/ManualClock.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/engine/lesson/LessonRun.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "bench/EvidenceHistory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <map>

namespace {

using namespace tonemoor;
using namespace tonemoor::testing;

constexpr int evidenceCount = 10'000;
constexpr int importedFileCount = 200;
constexpr int checkpointCount = 50;
constexpr double day = 86400;

std::vector<InstalledContentPack> shippedPacks() {
    std::vector<InstalledContentPack> packs;
    for (int world = 1; world <= 9; ++world) {
        const std::filesystem::path folder = std::filesystem::path(TONEMOOR_SOURCE_DIR) /
                                             "app/resources/Packs" / ("World0" + std::to_string(world));
        const Bytes bytes = Files::readCapped(folder / "pack.json", 50'000'000);
        packs.push_back({decodeJson<ContentPack>(
                             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())),
                         folder});
    }
    return packs;
}

// 200 imported pieces, each with the most takes a record keeps.
void writeImportedLibrary(const std::filesystem::path& supportRoot, Instant now) {
    const std::filesystem::path root = supportRoot / "ImportedMIDI";
    Files::makeFolders(root);
    const std::string arrangement = ContentHash::sha256Hex("arrangement");
    for (int i = 0; i < importedFileCount; ++i) {
        StoredMIDIFile record;
        record.id = ContentHash::sha256Hex("piece " + std::to_string(i));
        record.originalName = "piece-" + std::to_string(i) + ".mid";
        record.importedAt = now.advanced(-day * (300 - i));
        record.byteCount = 4000;
        std::vector<ImportedPracticeResult> results;
        for (int r = 0; r < static_cast<int>(StoredMIDIFile::resultLimit); ++r)
            results.push_back({"take-" + std::to_string(r), now.advanced(-day * ((i + r) % 200)), arrangement,
                               1, 4, 1.0, PracticePart::both, 30, 32, 1, true, AssessmentMode::practice, true,
                               std::nullopt, std::nullopt, true, "evaluator"});
        record.practiceResults = std::move(results);
        std::ofstream(root / (record.id + ".json"), std::ios::binary) << encodeJson(record);
    }
}

struct Library {
    Library()
        : packs(shippedPacks()), now(Instant::now()),
          evidence(bench::evidenceHistory(packs, now, evidenceCount)) {
        for (const auto& installed : packs)
            playable.insert(installed.pack.manifest.id);
        writeImportedLibrary(folder.path(), now);
        // Saved runs of the first fifty core lessons, one of them in progress.
        for (const auto& installed : packs)
            for (const auto& world : installed.pack.worlds)
                for (const auto& lessonID : world.coreLessonIDs)
                    if (static_cast<int>(checkpoints.size()) < checkpointCount)
                        checkpoints.emplace(
                            key(installed.pack.manifest.id, lessonID, installed.pack.manifest.version),
                            DashboardCheckpointStatus{checkpoints.size() == 7, true, false,
                                                      now.advanced(-day)});
    }

    static std::string key(const std::string& packID, const std::string& lessonID,
                           const std::string& version) {
        return packID + ":" + lessonID + "@" + version;
    }

    DashboardSources sources(const std::vector<StoredMIDIFile>& files) const {
        return DashboardSources{
            .installedPacks = packs,
            .playablePackIDs = playable,
            .learningEvidence = evidence,
            .storeIssues = {},
            .pendingImportQueueIssue = std::nullopt,
            .importedFiles = files,
            .lessonKey = key,
            .checkpointStatus =
                [this](const std::string& lessonKey, const LessonDefinition&, const std::string&) {
                    const auto found = checkpoints.find(lessonKey);
                    return found == checkpoints.end() ? DashboardCheckpointStatus{} : found->second;
                },
        };
    }

    TemporaryFolder folder;
    std::vector<InstalledContentPack> packs;
    std::set<std::string> playable;
    Instant now;
    std::vector<LearningEvidence> evidence;
    std::map<std::string, DashboardCheckpointStatus> checkpoints;
};

const Library& library() {
    static const Library shared;
    return shared;
}

void check(benchmark::State& state, const DashboardSnapshot& snapshot) {
    if (snapshot.pieces != importedFileCount || snapshot.worlds.empty() || snapshot.clearedSkills == 0)
        state.SkipWithError("the library was not read in full");
    state.counters["worlds"] = static_cast<double>(snapshot.worlds.size());
    state.counters["clearedSkills"] = static_cast<double>(snapshot.clearedSkills);
}

// What the root window's refresh does: list the imported pieces from disk, decoding only the
// records that changed since the previous refresh (here none), then compute.
void BM_RefreshDashboard(benchmark::State& state) {
    const Library& shared = library();
    const Calendar calendar = Calendar::current();
    ImportedPiecesReader reader;
    reader.list(shared.folder.path());
    DashboardSnapshot snapshot;
    for (auto _ : state) {
        const std::vector<StoredMIDIFile>& files = reader.list(shared.folder.path());
        snapshot = computeDashboard(shared.sources(files), shared.now, calendar);
        benchmark::DoNotOptimize(snapshot);
    }
    check(state, snapshot);
}
BENCHMARK(BM_RefreshDashboard)->Unit(benchmark::kMillisecond)->UseRealTime();

// The computation alone, with the listing done once.
void BM_ComputeDashboard(benchmark::State& state) {
    const Library& shared = library();
    const Calendar calendar = Calendar::current();
    const std::vector<StoredMIDIFile> files = listImportedPieces(shared.folder.path());
    DashboardSnapshot snapshot;
    for (auto _ : state) {
        snapshot = computeDashboard(shared.sources(files), shared.now, calendar);
        benchmark::DoNotOptimize(snapshot);
    }
    check(state, snapshot);
}
BENCHMARK(BM_ComputeDashboard)->Unit(benchmark::kMillisecond)->UseRealTime();

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_refresh_dashboard";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A saved run of about 50 KB, the size of one with a hundred outcomes and its pending evidence.
std::string checkpointDocument(const std::string& key, const std::string& version,
                               const LessonDefinition& lesson, bool completed) {
    LessonRunCheckpoint run;
    run.stepID = completed || lesson.steps.empty() ? std::nullopt : std::optional(lesson.steps.front().id);
    run.stepIndex = completed ? static_cast<std::int64_t>(lesson.steps.size()) : 0;
    run.state = completed ? LessonRunState::completed : LessonRunState::ready;
    JsonNode document = JsonNode::object();
    document.set("key", key)
        .set("packVersion", version)
        .set("run", run)
        .set("outcomes", std::string(50'000, 'x'));
    return serializeJson(document);
}

// The window's root over the shared library, as one start of the program makes it: a coordinator
// that has read no saved run yet and a root that has listed no imported piece.
struct RootOverLibrary {
    explicit RootOverLibrary(const Library& shared)
        : clock(1'000'000'000, shared.now), midi(LocalSettingsStore{&defaults}, backend, clock),
          practice(clock, std::make_unique<OfflineOutput>(), shared.folder.path(), &defaults) {
        profile.supportRoot = shared.folder.path();
        RootServices services;
        services.midi = &midi;
        services.practice = &practice;
        services.profile = &profile;
        services.clock = &clock;
        root = std::make_unique<RootController>(std::move(services));
        root->state().installedPacks = shared.packs;
        root->state().playablePackIDs = shared.playable;
        root->state().learningEvidence = shared.evidence;
    }

    // The 50 saved runs, written where the coordinator reads them.
    void writeCheckpoints(const Library& shared) {
        int written = 0;
        for (const auto& installed : shared.packs)
            for (const auto& lesson : installed.pack.lessons) {
                const auto& manifest = installed.pack.manifest;
                const std::string key = Library::key(manifest.id, lesson.id, manifest.version);
                if (!shared.checkpoints.contains(key))
                    continue;
                const std::filesystem::path file = practice.checkpointURL(key);
                Files::makeFolders(file.parent_path());
                Files::writeAtomically(file,
                                       checkpointDocument(key, manifest.version, lesson, written++ % 2 == 0));
            }
    }

    // What the start-up does before its first refresh: the imported pieces read on a worker.
    void readImportedPieces() {
        bool done = false;
        [](RootController& r, bool& finished) -> QCoro::Task<> {
            co_await r.readImportedPieces();
            finished = true;
        }(*root, done);
        QEventLoop loop;
        while (!done)
            loop.processEvents(QEventLoop::WaitForMoreEvents);
    }

    ManualClock clock;
    InMemoryPreferenceStore defaults;
    SimulatedMidiBackend backend;
    MIDIService midi;
    PracticeSessionController practice;
    RuntimeProfile profile;
    std::unique_ptr<RootController> root;
};

// The whole refresh through the root controller: the coordinator reads the 50 saved runs from
// its checkpoint folder.
void BM_RefreshDashboardThroughRoot(benchmark::State& state) {
    application();
    const Library& shared = library();
    RootOverLibrary window(shared);
    window.writeCheckpoints(shared);
    window.root->refreshDashboard();
    for (auto _ : state)
        window.root->refreshDashboard();
    check(state, *window.root->state().dashboard);
    state.counters["issues"] = static_cast<double>(window.root->state().dashboard->issues.size());
}
BENCHMARK(BM_RefreshDashboardThroughRoot)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first refresh of a new window on the GUI thread: the imported records were read on a
// worker before it (not timed), the saved runs are read for the first time.
void BM_FirstRefreshThroughRoot(benchmark::State& state) {
    application();
    const Library& shared = library();
    RootOverLibrary(shared).writeCheckpoints(shared);
    double workerMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RootOverLibrary window(shared);
        const auto reading = std::chrono::steady_clock::now();
        window.readImportedPieces();
        workerMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - reading).count();
        state.ResumeTiming();
        window.root->refreshDashboard();
        state.PauseTiming();
        check(state, *window.root->state().dashboard);
        window.root.reset();
        state.ResumeTiming();
    }
    state.counters["worker_read_ms"] = workerMs;
}
BENCHMARK(BM_FirstRefreshThroughRoot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The first refresh after start-up had it decoded every record on the GUI thread, as before the
// start-up read them on a worker.
void BM_RefreshDashboardFirst(benchmark::State& state) {
    const Library& shared = library();
    const Calendar calendar = Calendar::current();
    DashboardSnapshot snapshot;
    for (auto _ : state) {
        ImportedPiecesReader reader;
        snapshot = computeDashboard(shared.sources(reader.list(shared.folder.path())), shared.now, calendar);
        benchmark::DoNotOptimize(snapshot);
    }
    check(state, snapshot);
}
BENCHMARK(BM_RefreshDashboardFirst)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library's own listing, which decodes every record each time.
void BM_ListImportedPieces(benchmark::State& state) {
    const Library& shared = library();
    for (auto _ : state)
        benchmark::DoNotOptimize(listImportedPieces(shared.folder.path()));
}
BENCHMARK(BM_ListImportedPieces)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
