// Start-up cost of the shipped catalogue: reading, decoding and verifying eight pieces with
// their MIDI files.

#include "core/libraries/CuratedMusicLibrary.h"
#include "core/libraries/tests/CuratedFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace tonemoor;

// Eight pieces of 32 bars (two minutes each, 96 notes), the largest the catalogue allows.
class CatalogueFolder {
public:
    // Writes the catalogue to a new temporary folder and keeps the same library in memory, so that
    // verification can be timed without loading first.
    CatalogueFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tonemoor-bench-XXXXXX").string();
        // mkdtemp replaces the six X characters inside the string itself, which is why it gets
        // writable data and why the path is taken from pattern only afterwards.
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
        library_.version = 1;
        for (const char* id : {"ode_to_joy", "fur_elise", "entertainer", "brahms_lullaby", "amazing_grace",
                               "auld_lang_syne", "greensleeves", "canon"})
            library_.pieces.push_back(testing::curatedPiece(id, 32, 64));
        testing::writeCatalogue(path_, library_);
    }
    ~CatalogueFolder() {
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    const CuratedMusicLibrary& library() const { return library_; }

private:
    std::filesystem::path path_;
    CuratedMusicLibrary library_;
};

void BM_LoadBundledCatalogue(benchmark::State& state) {
    const CatalogueFolder folder;
    // The folder is written before the loop, so only loading is timed, together with destroying
    // the library at the end of each pass.
    for (auto _ : state) {
        CuratedMusicLibrary library = CuratedMusicLibrary::loadBundled(folder.path());
        benchmark::DoNotOptimize(library);
    }
}

void BM_VerifyCatalogue(benchmark::State& state) {
    const CatalogueFolder folder;
    // Uses the library held in memory, which leaves out the cost of loadBundled.
    for (auto _ : state)
        CuratedMusicLibrary::verify(folder.path(), folder.library());
}

BENCHMARK(BM_LoadBundledCatalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyCatalogue)->Unit(benchmark::kMillisecond);

} // namespace
