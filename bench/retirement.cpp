/*
 * Times one complete retirement of learner content over a large data root and reports the sizes
 * and peak memory involved. Setting builds an untouched root once, together with the backup and
 * evidence that describe it. The benchmark copies that root with the timer paused and retires the
 * copy, so the original stays whole for another run. The counters are read from the receipt and
 * the folders after the loop.
 */
#include "core/backup/LearnerContentRetirement.h"
#include "core/backup/tests/RetirementFixtures.h"
#include "core/base/Files.h"

#include "bench/DataRootFixtures.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// The whole retirement over a data root of about 300 MB: inventory and plan, the rehearsed
// restore into the temporary folder, the archive with its read-back, and the removal.

namespace {

using namespace tonemoor;
using namespace tonemoor::testing;
using namespace tonemoor::benchmarks;
namespace fs = std::filesystem;

constexpr std::size_t midiFiles = 450;
constexpr std::size_t recordings = 3;
// Three recordings give 255 MB, so they make up most of the root.
constexpr std::size_t recordingBytes = 85'000'000;
constexpr std::size_t evidenceRecords = 5'000;

// The retirement fixture's root, grown to about 300 MB with the learner's imported pieces and
// three recordings, and 5,000 evidence records of which a fifth are engineering runs.
struct Setting {
    TemporaryFolder folder;
    // Initialised from folder, so it has to be declared after it.
    fs::path pristine = Files::canonical(folder.path()) / "pristine";
    FullLearningBackup backup;
    std::vector<LearningEvidence> evidence;

    Setting() {
        buildRetirementRoot(pristine);
        const ImportedMIDILibrary library(pristine / "ImportedMIDI", [] { return Instant{100}; });
        for (std::size_t i = 0; i < midiFiles; ++i)
            library.importFile(midiPiece(i), numbered("piece-", i, ".mid"), Instant{100});
        // An output stream does not create folders, so AudioSources must already exist here.
        for (std::size_t i = 0; i < recordings; ++i)
            std::ofstream(pristine / "ImportedMIDI/AudioSources" / numbered("take-", i, ".caf"),
                          std::ios::binary)
                << randomBytes(recordingBytes, static_cast<std::uint32_t>(i));
        LearningBackup progress = retirementProgress();
        for (std::size_t i = 0; i < evidenceRecords; ++i) {
            LearningEvidence e = learnerEvidence(static_cast<std::uint32_t>(1'000 + i));
            // Indexes 0, 5, 10 and so on move to the acceptance pack, which makes 1,000 of the
            // 5,000 added records.
            if (i % 5 == 0)
                e.packID = acceptancePack;
            progress.evidence.push_back(e);
        }
        evidence = progress.evidence;
        // Built last, once the root has all its files, and from the same progress whose evidence
        // was just kept, so the backup and the stores handed to retire agree.
        backup = FullLearningBackup::build(pristine, progress, {{"metronomeGain", "0.25"}}, Instant{5});
    }
};

Setting& setting() {
    static Setting s;
    return s;
}

std::uint64_t folderBytes(const fs::path& folder) {
    std::uint64_t total = 0;
    for (const FileEntry& entry : Files::regularFiles(folder))
        total += entry.size;
    return total;
}

void BM_RetireThreeHundredMegabytes(benchmark::State& state) {
    Setting& s = setting();
    // Read after the setting is built. The peak never falls, so if both peak counters come out
    // equal, the retirement needed no more memory than the setup did.
    const double before = peakMegabytes();
    const fs::path root = s.pristine.parent_path() / "root";
    TemporaryDirectoryScope temporary(s.pristine.parent_path() / "tmp");
    RetirementReceipt receipt;
    for (auto _ : state) {
        state.PauseTiming();
        // A recursive copy without an overwrite option fails on files that already exist, so the
        // root of an earlier run has to go first.
        Files::removeTree(root);
        fs::copy(s.pristine, root, fs::copy_options::recursive);
        // Made anew for each run from a copy of the evidence, so a run starts with full stores.
        RetirementStores stores{s.evidence, {uuidNumber(900)}, {}};
        state.ResumeTiming();
        receipt = LearnerContentRetirement::retire(root, s.backup, retirementInputs(), stores.operations());
    }
    state.counters["dataRootMB"] = static_cast<double>(folderBytes(s.pristine)) / 1e6;
    state.counters["archiveMB"] = static_cast<double>(folderBytes(receipt.archivePath)) / 1e6;
    state.counters["removedFiles"] = static_cast<double>(receipt.removedFiles.size());
    state.counters["peakMB"] = peakMegabytes();
    state.counters["peakBeforeMB"] = before;
}
BENCHMARK(BM_RetireThreeHundredMegabytes)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
