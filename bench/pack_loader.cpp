/*
 * Times the loading of a pack directory that holds 400 MB of media. The pack is written once to a
 * temporary folder, with the size and digest of each media file in its manifest, and every
 * iteration then loads that same folder. Throughput counts the media bytes alone, not pack.json.
 */
#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/content/ContentPackLoader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using namespace tonemoor;
namespace fs = std::filesystem;

constexpr int assetCount = 8;
constexpr std::size_t assetBytes = 50'000'000; // 400 MB in all

// A pack of media-sized binary files in a fresh temporary folder, removed at exit. The
// files are hashed from the page cache, as right after an install's copy.
class LargePack {
public:
    LargePack() {
        std::string pattern = (fs::temp_directory_path() / "tonemoor-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the path is copied to root_ only afterwards.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        root_ = pattern;

        ContentPack pack;
        pack.manifest.id = "a50.bench.media";
        pack.manifest.version = "1.0.0";
        pack.manifest.schemaVersion = 1;
        pack.manifest.minimumAppVersion = "1.0.0";
        pack.manifest.attribution = "Tonemoor";
        std::mt19937_64 random(7);
        std::string bytes(assetBytes, '\0');
        for (int i = 0; i < assetCount; ++i) {
            // Fills eight bytes at a time; 50,000,000 divides evenly into 6,250,000 words. The
            // generator runs on from file to file, so each refill of the buffer gives new content.
            for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
                const std::uint64_t word = random();
                std::memcpy(bytes.data() + at, &word, 8);
            }
            const std::string path = "media/take-" + std::to_string(i) + ".wav";
            write(path, bytes);
            pack.manifest.assets.push_back(
                {"take-" + std::to_string(i), path, std::int64_t(assetBytes), ContentHash::sha256Hex(bytes)});
        }
        // Written last, once the manifest lists every asset.
        write("pack.json", encodeJson(pack));
    }
    ~LargePack() { Files::removeTree(root_); }

    const fs::path& root() const { return root_; }

private:
    void write(const std::string& relative, const std::string& bytes) {
        fs::create_directories((root_ / relative).parent_path());
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on return.
        std::ofstream(root_ / relative, std::ios::binary) << bytes;
    }

    fs::path root_;
};

void BM_LoadDirectoryHashing(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the number
    // of iterations.
    static const LargePack pack;
    for (auto _ : state)
        benchmark::DoNotOptimize(ContentPackLoader::loadDirectory(pack.root()));
    state.SetBytesProcessed(state.iterations() * std::int64_t(assetCount) * std::int64_t(assetBytes));
}
BENCHMARK(BM_LoadDirectoryHashing)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace
