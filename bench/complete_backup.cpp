/*
 * Measures the time and peak memory of building, encoding, decoding and restoring a full learning
 * backup of a large generated data root. dataRoot makes the tree and encodedFile writes its backup
 * beside it; both do so once per process, on first use, and the benchmarks share the results.
 * Encoding is measured streamed to a file and held in memory, decoding from a buffer, from the
 * file and through the general parser, and restoring into an empty and an identical target.
 * Fixtures must be ready before a timed loop or a first peak reading, or their cost would be
 * counted in it.
 */
#include "core/backup/FullLearningBackup.h"
#include "core/base/Files.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/SMFWriter.h"

#include "bench/DataRootFixtures.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

// Run one benchmark per process (--benchmark_filter) to read its own peak memory.

namespace {

using namespace tonemoor;
using namespace tonemoor::testing;
using namespace tonemoor::benchmarks;
namespace fs = std::filesystem;

// With the 900 MIDI files and 3 recordings this makes 20,000 files.
constexpr std::size_t smallJsonFiles = 19'097;
constexpr std::size_t midiFiles = 900;
constexpr std::size_t recordings = 3;
constexpr std::size_t recordingBytes = 85'000'000;

// Inputs are written plainly: synchronising 20,000 generated files would dwarf the runs.
void writePlain(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// About 295 MB in 20,000 files: small pack documents, imported MIDI files with their
// records, and a few large recordings (kept with the pack files, which are not verified).
const fs::path& dataRoot() {
    // Declared before root so that the folder exists when the tree is built in it, and lives until
    // the process ends.
    static TemporaryFolder folder;
    static const fs::path root = [] {
        // A subfolder, so that the backup, the streamed output and the restore target can lie
        // beside the tree without becoming part of what is backed up.
        const fs::path r = folder.path() / "root";
        const std::string filler(900, 'x');
        for (std::size_t i = 0; i < smallJsonFiles; ++i) {
            const std::string index = std::to_string(i);
            std::string document = "{\"id\":";
            document += index;
            document += ",\"text\":\"";
            document += filler;
            document += "\"}";
            // A hundred lessons to a pack: lesson 250 goes into pack 2, and the last of the 191
            // packs holds 97.
            writePlain(r / "Packs" / numbered("p", i / 100) / "1.0.0" / numbered("lesson-", i, ".json"),
                       document);
        }
        const ImportedMIDILibrary library(r / "ImportedMIDI");
        // Half of midiFiles, because each import leaves two files, the MIDI file and its record.
        for (std::size_t i = 0; i < midiFiles / 2; ++i)
            library.importFile(midiPiece(i), numbered("piece-", i, ".mid"), Instant{100});
        for (std::size_t i = 0; i < recordings; ++i)
            writePlain(r / "Packs/recordings" / numbered("take-", i, ".caf"),
                       randomBytes(recordingBytes, static_cast<std::uint32_t>(i)));
        return r;
    }();
    return root;
}

LearningBackup progress() {
    LearningBackup p;
    p.createdAt = Instant{700'000'000};
    return p;
}

// The backup is written piece by piece, so preparing it doesn't need the whole document in memory,
// which would raise the peak that the decoding benchmarks start from.
const fs::path& encodedFile() {
    static const fs::path path = [] {
        const fs::path p = dataRoot().parent_path() / "backup.json";
        FileDescriptor fd = Files::createNew(p, 0644);
        FullLearningBackup::writeBuilt(dataRoot(), progress(), {}, Instant{1}, [&](std::string_view piece) {
            // A short write counts as a failure too, since the rest of the piece would be missing
            // from the file.
            if (::write(fd.get(), piece.data(), piece.size()) != static_cast<ssize_t>(piece.size()))
                throw std::runtime_error("write failed");
        });
        return p;
    }();
    return path;
}

void BM_BuildAndEncodeStreaming(benchmark::State& state) {
    (void)dataRoot();
    // Read once the tree exists. The process peak doesn't fall again, so the streaming itself
    // shows only where peakMB rises above this value.
    const double before = peakMegabytes();
    std::uint64_t written = 0;
    for (auto _ : state) {
        const fs::path out = dataRoot().parent_path() / "streamed.json";
        FileDescriptor fd = Files::createNew(out, 0644);
        written = FullLearningBackup::writeBuilt(
            dataRoot(), progress(), {}, Instant{1}, [&](std::string_view piece) {
                if (::write(fd.get(), piece.data(), piece.size()) != static_cast<ssize_t>(piece.size()))
                    throw std::runtime_error("write failed");
            });
        fd.close();
        // Each iteration creates the file anew. Creating, closing and removing it are part of the
        // measured time.
        fs::remove(out);
    }
    state.counters["encodedMB"] = static_cast<double>(written) / 1e6;
    state.counters["peakMB"] = peakMegabytes();
    state.counters["peakBeforeMB"] = before;
}
BENCHMARK(BM_BuildAndEncodeStreaming)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BuildAndEncodeInMemory(benchmark::State& state) {
    (void)dataRoot();
    std::size_t size = 0;
    // The built backup is a temporary that lives to the end of the statement, so the peak covers
    // it together with its encoded text.
    for (auto _ : state)
        size = FullLearningBackup::build(dataRoot(), progress(), {}, Instant{1}).encodedData().size();
    state.counters["encodedMB"] = static_cast<double>(size) / 1e6;
    state.counters["peakMB"] = peakMegabytes();
}
BENCHMARK(BM_BuildAndEncodeInMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DecodeAndValidate(benchmark::State& state) {
    // Reading the file happens outside the timed loop, and the buffer is already part of the peak
    // taken next. It must outlive the decoding, which gets a view of it.
    const Bytes bytes = Files::readCapped(encodedFile(), FullLearningBackup::maximumEncodedBytes);
    const double before = peakMegabytes();
    std::size_t files = 0;
    for (auto _ : state)
        files = FullLearningBackup::decode({reinterpret_cast<const char*>(bytes.data()), bytes.size()})
                    .files.size();
    state.counters["files"] = static_cast<double>(files);
    state.counters["inputMB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["peakMB"] = peakMegabytes();
    state.counters["peakBeforeMB"] = before;
}
BENCHMARK(BM_DecodeAndValidate)->Unit(benchmark::kMillisecond)->Iterations(1);

// The file read as it is decoded, as the restore reads a chosen backup: the document is never
// held whole.
void BM_DecodeFileAndValidate(benchmark::State& state) {
    (void)encodedFile();
    // If this benchmark runs alone, the call above has just generated the tree and its backup, so
    // this peak includes that work. Equal peaks before and after mean that decoding stayed below
    // it.
    const double before = peakMegabytes();
    std::size_t files = 0;
    for (auto _ : state)
        files = FullLearningBackup::decodeFile(encodedFile()).files.size();
    state.counters["files"] = static_cast<double>(files);
    // Taken from the file system, as no buffer here holds the document.
    state.counters["inputMB"] = static_cast<double>(fs::file_size(encodedFile())) / 1e6;
    state.counters["peakMB"] = peakMegabytes();
    state.counters["peakBeforeMB"] = before;
}
BENCHMARK(BM_DecodeFileAndValidate)->Unit(benchmark::kMillisecond)->Iterations(1);

// The reference: the general JSON parser building the same document (file data decoded from
// Base64 as it parses), which the decoder used before its own reader and still uses for
// documents of any other shape.
void BM_GeneralParserReference(benchmark::State& state) {
    const Bytes bytes = Files::readCapped(encodedFile(), FullLearningBackup::maximumEncodedBytes);
    const double before = peakMegabytes();
    for (auto _ : state) {
        const nlohmann::json document =
            parseJsonWithBinary({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, {},
                                [](const std::vector<std::string>& path) {
                                    // Picks the values to be read as binary: the "data" member of
                                    // any entry directly under "files". The middle element may be
                                    // anything, while a shorter or deeper path stays ordinary
                                    // JSON.
                                    return path.size() == 3 && path[0] == "files" && path[2] == "data";
                                });
        benchmark::DoNotOptimize(document.size());
    }
    state.counters["inputMB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["peakMB"] = peakMegabytes();
    state.counters["peakBeforeMB"] = before;
}
BENCHMARK(BM_GeneralParserReference)->Unit(benchmark::kMillisecond)->Iterations(1);

// Shared by both restore benchmarks. The backup is decoded once, before the loop, so its decoding
// is absent from the time but present in peakMB.
void restoreInto(benchmark::State& state, bool identical) {
    // The lambda frees the encoded bytes on return, so they aren't held alongside the decoded
    // backup during the restore.
    const FullLearningBackup backup = [] {
        const Bytes bytes = Files::readCapped(encodedFile(), FullLearningBackup::maximumEncodedBytes);
        return FullLearningBackup::decode({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    }();
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path target = dataRoot().parent_path() / "target";
        // Both restore benchmarks use this path, so whatever an earlier run restored has to go
        // first. Removing and copying happen while the timer is paused.
        Files::removeTree(target);
        // The copy comes from the tree the backup was made of, so the restore meets files that
        // already have the right content. Otherwise the target doesn't exist yet.
        if (identical)
            Files::copyTree(dataRoot(), target);
        state.ResumeTiming();
        backup.restore(
            target, "1.0.0", {}, [](const PreferenceTexts&) {}, [] {}, {}, false);
    }
    state.counters["peakMB"] = peakMegabytes();
}

void BM_RestoreIntoEmptyRoot(benchmark::State& state) {
    restoreInto(state, false);
}
BENCHMARK(BM_RestoreIntoEmptyRoot)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RestoreIntoIdenticalRoot(benchmark::State& state) {
    restoreInto(state, true);
}
BENCHMARK(BM_RestoreIntoIdenticalRoot)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
