#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/libraries/AudioSongLibrary.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using namespace tonemoor;
namespace fs = std::filesystem;

constexpr int recordingCount = 10;
constexpr std::size_t recordingBytes = 200'000'000;

// Ten recordings at the size limit in a fresh library, removed at exit. The bytes are hashed
// from the page cache, as right after an import, so the figure is the digest's own cost;
// compare it with `openssl speed -evp sha256 -bytes 1048576`.
class FullLibrary {
public:
    FullLibrary() {
        std::string pattern = (fs::temp_directory_path() / "tonemoor-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        base_ = pattern;
        const AudioSongLibrary library(base_);
        std::mt19937_64 random(3);
        Bytes bytes(recordingBytes);
        for (int i = 0; i < recordingCount; ++i) {
            for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
                const std::uint64_t word = random();
                std::memcpy(bytes.data() + at, &word, 8);
            }
            library.importSource(bytes, "Take " + std::to_string(i), "wav", 600);
        }
    }
    ~FullLibrary() { Files::removeTree(base_); }
    const fs::path& base() const { return base_; }

private:
    fs::path base_;
};

void BM_VerifyAll(benchmark::State& state) {
    static const FullLibrary full;
    const AudioSongLibrary library(full.base());
    for (auto _ : state)
        library.verifyAll();
    state.SetBytesProcessed(state.iterations() * std::int64_t(recordingCount) * std::int64_t(recordingBytes));
}
BENCHMARK(BM_VerifyAll)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

// A passage at the note limit: 20,000 notes over 90 seconds, in chords of four.
void BM_MIDIFileData(benchmark::State& state) {
    std::mt19937 random(5);
    std::vector<TranscribedNote> notes;
    for (int i = 0; i < 20'000; ++i) {
        const double start = double(i / 4) * 0.018;
        notes.push_back({Uuid::generate(), 40 + (i % 4) * 7 + (i / 4) % 5, start, start + 0.015,
                         std::uniform_real_distribution<double>(0, 1)(random)});
    }
    AudioTranscriptionRevision revision = AudioTranscriptionRevision::make(
        ContentHash::sha256Hex("recording"), AudioPart::instrument, notes, 0, 90, 0.5, 21, 108, Instant{0});
    revision.reviewedBPM = 96;
    for (auto _ : state)
        benchmark::DoNotOptimize(revision.midiFileData());
    state.SetItemsProcessed(state.iterations() * 20'000);
}
BENCHMARK(BM_MIDIFileData)->Unit(benchmark::kMillisecond);

} // namespace
