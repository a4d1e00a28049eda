/*
 * Times two library operations on files in a temporary folder: storing part choices with their
 * arrangement for one large piece, and listing a thousand records. The first imports a generated
 * MIDI piece once, outside the timed loop, then sets the same choices on its id again and again.
 * The second skips importing and writes finished records straight to the library's record paths,
 * so only the listing is timed. Both share one set of choices, and both report an error if the
 * library's result is not what the setup should give.
 */
#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/SMFWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using namespace tonemoor;
using namespace tonemoor::testing;
namespace fs = std::filesystem;

constexpr int arrangedNotesPerPart = 1'000;

// A piece of `byteCount` bytes or a little more: a melody and an accompaniment of 1,000 notes
// each for the A50 to arrange, and a third track of notes the learner ignores, which makes
// up the size, as the drums and strings of a full arrangement do.
SMFBytes pieceOfSize(std::size_t byteCount) {
    TrackWriter melody;
    melody.tempo(0, 500'000).timeSignature(0, 4, 2);
    for (int i = 0; i < arrangedNotesPerPart; ++i)
        melody.noteOn(0, 0, 60 + i % 12, 90).noteOff(240, 0, 60 + i % 12);
    melody.endOfTrack();
    TrackWriter accompaniment;
    for (int i = 0; i < arrangedNotesPerPart; ++i)
        accompaniment.noteOn(0, 1, 48 + i % 7, 70).noteOff(240, 1, 48 + i % 7);
    accompaniment.endOfTrack();
    TrackWriter ignored;
    // Eight bytes a note: a note-on and a note-off, each a one-byte delta and three bytes.
    const std::size_t fillerNotes = byteCount / 8;
    // For a byteCount of 1,000,000 this loop writes 125,000 notes. The two arranged tracks come on
    // top with about 18,000 bytes: their delta of 240 needs two bytes, which makes nine bytes a
    // note.
    for (std::size_t i = 0; i < fillerNotes; ++i)
        ignored.noteOn(0, 9, 36 + static_cast<int>(i % 10), 100).noteOff(1, 9, 36 + static_cast<int>(i % 10));
    ignored.endOfTrack();
    return smf({melody, accompaniment, ignored});
}

// Each pair is a track index and a channel, and must match the track order and channels written by
// pieceOfSize: melody on 0, accompaniment on 1, filler on 9.
const std::vector<MIDITrackChoice> choices{
    {{0, 0}, ImportedPartRole::melody, NoteHand::right, std::nullopt},
    {{1, 1}, ImportedPartRole::support, NoteHand::left, std::nullopt},
    {{2, 9}, ImportedPartRole::ignore, std::nullopt, std::nullopt},
};

void BM_SetPartChoicesWithArrangement(benchmark::State& state) {
    const TemporaryFolder folder;
    const ImportedMIDILibrary library(folder.path() / "ImportedMIDI");
    const SMFBytes piece = pieceOfSize(static_cast<std::size_t>(state.range(0)));
    const std::string id = library.importFile(piece, "piece.mid", Instant{0}).id;
    for (auto _ : state)
        library.setPartChoices(choices, ArrangementMode::standard, id);
    // The count must be two however many iterations ran, so setting identical choices again must
    // not add a receipt.
    if (library.metadata(id).workflowReceipts->size() != 2)
        state.SkipWithError("no arrangement was receipted");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(piece.size()));
    state.counters["MB"] = static_cast<double>(piece.size()) / 1e6;
}
// Both sizes hold the same 2,000 notes to arrange, so the gap between the two results comes from
// the ignored track. The larger argument leaves room for the arranged tracks below 50,000,000
// bytes.
BENCHMARK(BM_SetPartChoicesWithArrangement)
    ->Arg(1'000'000)
    ->Arg(49'900'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Records as they look after some practice: choices, settings, twenty takes and receipts.
void BM_ListThousandRecords(benchmark::State& state) {
    const TemporaryFolder folder;
    const ImportedMIDILibrary library(folder.path() / "ImportedMIDI");
    // The folder has to exist first, because an ofstream does not create missing directories and
    // would fail without throwing.
    Files::makeFolders(library.root());
    for (int i = 0; i < 1000; ++i) {
        StoredMIDIFile record;
        record.id = ContentHash::sha256Hex(std::to_string(i));
        record.originalName = "piece-" + std::to_string(i) + ".mid";
        record.importedAt = Instant{double(i)};
        record.byteCount = 4000;
        record.partChoices = choices;
        record.arrangementMode = ArrangementMode::standard;
        record.practiceSpeed = 1.0;
        record.practicePart = PracticePart::both;
        record.practiceMode = AssessmentMode::practice;
        const std::string arrangement = ContentHash::sha256Hex("arrangement");
        std::vector<ImportedPracticeResult> results;
        for (int r = 0; r < 20; ++r)
            results.push_back({"take-" + std::to_string(r), Instant{double(r)}, arrangement, 1, 4, 1.0,
                               PracticePart::both, 30, 32, 1, true, AssessmentMode::practice, true,
                               std::nullopt, std::nullopt, true, "evaluator"});
        record.practiceResults = results;
        record.workflowReceipts = std::vector<ImportWorkflowReceipt>{
            {Uuid::generate(), ImportWorkflowAction::imported, Instant{1}, record.id, std::nullopt},
            {Uuid::generate(), ImportWorkflowAction::partsSelected, Instant{2}, record.id, arrangement},
            {Uuid::generate(), ImportWorkflowAction::rangeReviewed, Instant{3}, record.id, arrangement},
            {Uuid::generate(), ImportWorkflowAction::practiceSaved, Instant{4}, record.id, arrangement}};
        // The temporary stream is closed at the end of this statement, so each record is flushed
        // before the listing reads it. Hashing the loop number gives every record its own id and
        // path.
        std::ofstream(library.recordFilePath(record.id), std::ios::binary) << encodeJson(record);
    }
    for (auto _ : state) {
        const ImportedMIDILibrary::Listing listing = library.list();
        if (listing.files.size() != 1000)
            state.SkipWithError("records were lost");
        benchmark::DoNotOptimize(listing);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ListThousandRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
