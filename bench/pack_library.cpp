// The included curriculum install when nothing has changed (the start-up path), and the
// active-pack report over a larger active set.

#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/base/Json.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/content/BundledCurriculum.h"
#include "core/content/ContentPackLibrary.h"
#include "core/model/A50RuntimeCompatibility.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;

// Size of the one media file in each included pack. MBHashed multiplies the loads by it, so each
// load adds 10 to that counter.
constexpr std::size_t includedMediaBytes = 10'000'000;

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A minimal valid pack with one media file of the given size.
void writePack(const fs::path& folder, const std::string& packID, std::size_t mediaBytes, unsigned seed) {
    // A fixed seed gives the same bytes on every run, and callers pass a different seed for each
    // pack so that no two share their media.
    std::mt19937 random(seed);
    std::string media(mediaBytes, '\0');
    for (auto& byte : media)
        byte = static_cast<char>(random());
    ContentPack pack;
    pack.manifest.id = packID;
    pack.manifest.version = "1.0.0";
    pack.manifest.schemaVersion = 1;
    pack.manifest.minimumAppVersion = "1.0.0";
    pack.manifest.attribution = "Tonemoor course team";
    // Size and digest come from the same buffer that is written below, so the manifest agrees with
    // the file on disk.
    pack.manifest.assets.push_back(
        {"cover", "media/cover.png", static_cast<std::int64_t>(media.size()), ContentHash::sha256Hex(media)});
    writeFile(folder / "media/cover.png", media);
    writeFile(folder / "pack.json", encodeJson(pack));
}

ContentPackLibrary libraryAt(const fs::path& root) {
    return {root, A50RuntimeCompatibility::appVersion(), A50RuntimeCompatibility::supportedCapabilities()};
}

// Counts full pack loads: each examines its pack.json and opens it straight after. (Comparing
// an installed copy with the shipped one opens pack.json too, but without examining it first.)
struct LoadCounter {
    std::size_t loads = 0;
    fs::path examined;
    // The hook captures this, so a counter must stay where it was made. Declared last, it is set
    // after the fields it writes to and removed before they go.
    Files::FaultHookScope hook{[this](FileOperation operation, const fs::path& path) {
        // Compares with the operation just before: a status of a/pack.json followed by an open of
        // it counts one, while an open with any other operation in between counts none.
        if (operation == FileOperation::open && path.filename() == "pack.json" && path == examined)
            ++loads;
        // Updated only after the check above, which still needs the previous value. Any operation
        // but a status clears it.
        examined = operation == FileOperation::status ? path : fs::path();
        return 0;
    }};
};

void BM_IncludedInstallUnchanged(benchmark::State& state) {
    testing::TemporaryFolder temporary;
    const fs::path source = temporary / "Packs";
    unsigned seed = 1;
    for (const auto& entry : BundledCurriculum::includedPacks())
        writePack(source / entry.folder, entry.packID, includedMediaBytes, seed++);
    const auto library = libraryAt(temporary / "library");
    // The first install fills the library outside the timing, so the timed ones meet packs that
    // are already there.
    BundledCurriculum::install(source, library);

    std::size_t loads = 0;
    for (auto _ : state) {
        LoadCounter counter;
        benchmark::DoNotOptimize(BundledCurriculum::install(source, library));
        // Copied out before the counter goes with its iteration. Each iteration starts from zero,
        // so the reported figure is for one install and not for the whole run.
        loads = counter.loads;
    }
    state.counters["packLoads"] = static_cast<double>(loads);
    // Every full load digests every asset.
    state.counters["MBHashed"] = static_cast<double>(loads * includedMediaBytes) / 1e6;
}
BENCHMARK(BM_IncludedInstallUnchanged)->Unit(benchmark::kMillisecond);

void BM_ActivePackReport(benchmark::State& state) {
    testing::TemporaryFolder temporary;
    const auto library = libraryAt(temporary / "library");
    for (unsigned i = 0; i < 20; ++i) {
        const fs::path folder = temporary / "sources" / std::to_string(i);
        writePack(folder, "a50.bench.pack" + std::to_string(i), 100'000, i);
        library.install(folder, true);
    }
    std::size_t loads = 0;
    for (auto _ : state) {
        LoadCounter counter;
        const auto report = library.activePackReport();
        // Must match the number of packs installed above; a report that left some out would time
        // less work.
        if (report.playablePackIDs.size() != 20)
            state.SkipWithError("not every pack is playable");
        loads = counter.loads;
    }
    state.counters["packLoads"] = static_cast<double>(loads);
}
BENCHMARK(BM_ActivePackReport)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tonemoor
