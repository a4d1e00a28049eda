// The MIDI practice screen: a change of part or hand with everything it sets off (two record
// writes, a listing of the library, the home dashboard's refresh on the news), the same on a
// file of a million notes with the screen open, whose choices are prepared on a worker, opening
// a saved piece of 5,000 notes, the derived chain with and without its cache, and the
// arrangement identifier of a long imported piece.

#include "app/home/DashboardSnapshot.h"
#include "app/imports/FileReviewView.h"
#include "app/imports/MIDIImportContent.h"
#include "app/imports/MIDIImportModel.h"
#include "app/imports/MIDIImportPage.h"
#include "app/imports/MIDIImportView.h"
#include "app/platform/LocalSettingsStore.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "app/ui/design/Appearance.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "app/ui/toolkit/LibraryEvents.h"
#include "app/workspace/TrackTimingLane.h"
#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/StandardMIDIFile.h"
#include "core/libraries/tests/SMFWriter.h"

#include "bench/EvidenceHistory.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QThreadPool>

#include <chrono>
#include <ctime>

#include <benchmark/benchmark.h>

namespace {

using namespace tonemoor;
using namespace tonemoor::testing;

constexpr double day = 86400;

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_import_screen";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    (void)offscreen;
    // Never destroyed: at exit the input devices it owns would be freed after the registry
    // that lists them, which ends the program with a crash.
    static QApplication* app = [] {
        auto* made = new QApplication(argc, argv);
        Appearance::applyLight(*made); // the window's own style, fonts and slim scroll bars
        return made;
    }();
    return *app;
}

// A piece with `melodyNotes` quarter notes for the right hand over a left hand of half as many
// half notes (one fewer, so 3,334 melody notes make 5,000 with the bass, the most the A50
// arrangement takes), and `controllerEvents` expression changes on a track of their own (files
// from sequencers carry many), at 480 ticks per beat. Every choice keeps all notes in Full A50;
// `variant` makes other bytes.
SMFBytes piece(int melodyNotes, int controllerEvents, int variant = 0) {
    TrackWriter right;
    right.tempo(0, static_cast<std::uint32_t>(500'000 + variant)).timeSignature(0, 4, 2).name(0, "Melody");
    const int line[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int i = 0; i < melodyNotes; ++i) {
        const int pitch = line[i % 8];
        right.noteOn(0, 0, pitch, 90).noteOff(480, 0, pitch);
    }
    right.endOfTrack();
    TrackWriter left;
    left.name(0, "Bass");
    for (int i = 0; i < melodyNotes / 2 - 1; ++i) {
        const int pitch = 48 + (i % 4) * 2;
        left.noteOn(0, 1, pitch, 70).noteOff(960, 1, pitch);
    }
    left.endOfTrack();
    TrackWriter expression;
    expression.name(0, "Expression");
    for (int i = 0; i < controllerEvents; ++i)
        expression.event(12, {0xB0 | 2, 11, 40 + i % 80});
    expression.endOfTrack();
    return smf({right, left, expression});
}

std::vector<MIDITrackChoice> bothHands() {
    return {{{0, 0}, ImportedPartRole::melody, NoteHand::right, std::nullopt},
            {{1, 1}, ImportedPartRole::support, NoteHand::left, std::nullopt}};
}

// A support root holding `files` stored pieces with choices and the most results a record
// keeps, the first of them the 5,000-note piece.
struct Library {
    explicit Library(int files) {
        application();
        const ImportedMIDILibrary library(supportRoot() / "ImportedMIDI");
        for (int i = 0; i < files; ++i) {
            const SMFBytes bytes = i == 0 ? piece(3334, 39'000) : piece(64, 0, i);
            const std::string id = library
                                       .importFile(bytes, "piece-" + std::to_string(i) + ".mid",
                                                   now.advanced(-day * (files - i)))
                                       .id;
            library.setPartChoices(bothHands(), ArrangementMode::fullA50, id);
            if (i == 0) {
                opened = id;
                continue;
            }
            std::vector<ImportedPracticeResult> results;
            for (int r = 0; r < 50; ++r)
                results.push_back({"take-" + std::to_string(r), now.advanced(-day * r), std::string(64, 'a'),
                                   1, 4, 1.0, PracticePart::both, 30, 32, 1, true, AssessmentMode::practice,
                                   true, std::nullopt, std::nullopt, true, "evaluator"});
            library.recordPracticeResults(results, id);
        }
    }

    std::filesystem::path supportRoot() const { return folder / "support"; }

    TemporaryFolder folder;
    Instant now = Instant::now();
    std::string opened;
};

struct Screen {
    explicit Screen(const Library& library)
        : coordinator(clock, std::make_unique<OfflineOutput>(), library.supportRoot()),
          midi(LocalSettingsStore{&defaults}, backend, clock) {
        coordinator.markLibraryReady();
        coordinator.attachMIDI(midi);
        model = std::make_unique<MIDIImportModel>(MIDIImportInputs{library.opened, std::nullopt, true},
                                                  coordinator, midi, nullptr,
                                                  [](std::function<void()> job) { job(); });
        model->appear();
    }

    ManualClock clock;
    InMemoryPreferenceStore defaults;
    SimulatedMidiBackend backend;
    PracticeSessionController coordinator;
    MIDIService midi;
    std::unique_ptr<MIDIImportModel> model;
};

// The home dashboard as the root window rebuilds it on the library's news: the imported
// pieces listed again, then the whole snapshot over the shipped course and a thousand records.
struct Dashboard {
    explicit Dashboard(const std::filesystem::path& supportRoot) : supportRoot(supportRoot) {
        for (int world = 1; world <= 9; ++world) {
            const std::filesystem::path folder = std::filesystem::path(TONEMOOR_SOURCE_DIR) /
                                                 "app/resources/Packs" / ("World0" + std::to_string(world));
            const Bytes bytes = Files::readCapped(folder / "pack.json", 50'000'000);
            packs.push_back({decodeJson<ContentPack>(
                                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())),
                             folder});
        }
        for (const InstalledContentPack& installed : packs)
            playable.insert(installed.pack.manifest.id);
        evidence = bench::evidenceHistory(packs, Instant::now(), 1'000);
    }

    void refresh() {
        const std::vector<StoredMIDIFile>& files = reader.list(supportRoot);
        const DashboardSources sources{
            .installedPacks = packs,
            .playablePackIDs = playable,
            .learningEvidence = evidence,
            .storeIssues = {},
            .pendingImportQueueIssue = std::nullopt,
            .importedFiles = files,
            .lessonKey = [](const std::string& pack, const std::string& lesson,
                            const std::string& version) { return pack + ":" + lesson + "@" + version; },
            .checkpointStatus = [](const std::string&, const LessonDefinition&,
                                   const std::string&) { return DashboardCheckpointStatus{}; },
        };
        snapshot = computeDashboard(sources, Instant::now(), calendar);
        ++refreshes;
    }

    std::filesystem::path supportRoot;
    std::vector<InstalledContentPack> packs;
    std::set<std::string> playable;
    std::vector<LearningEvidence> evidence;
    Calendar calendar = Calendar::current();
    ImportedPiecesReader reader;
    DashboardSnapshot snapshot;
    int refreshes = 0;
};

// A hand chosen and taken back, each a change the screen writes at once.
void BM_PartChangeRoundTrip(benchmark::State& state) {
    const Library library(static_cast<int>(state.range(0)));
    Screen screen(library);
    Dashboard dashboard(library.supportRoot());
    dashboard.reader.list(library.supportRoot());
    QObject::connect(&LibraryEvents::shared(), &LibraryEvents::libraryChanged, &screen.coordinator,
                     [&dashboard] { dashboard.refresh(); });
    const MIDITrackChannel bass{1, 1};
    bool toRight = true;
    for (auto _ : state) {
        screen.model->setHand(bass, toRight ? NoteHand::right : NoteHand::left);
        toRight = !toRight;
    }
    if (screen.model->issue() || dashboard.refreshes < static_cast<int>(state.iterations()))
        state.SkipWithError("a change was not written or not announced");
    state.counters["files"] = static_cast<double>(screen.model->savedImports().size());
}
BENCHMARK(BM_PartChangeRoundTrip)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// A hand chosen and taken back on an 8 MB file of a million notes (the reader takes files up
// to 50 MB) with the real screen open offscreen at 1280 × 860 in the program's appearance, as
// the learner makes it: the hand picker of the review activated, then the window's events run
// until the choice has been written and its tracks derived on the screen's pool, the review
// shown again with them, and nothing is left to do. The time is the GUI thread's own processor
// time from the choice until the window is idle; `call_ms` is the wall time until the choice
// returned, `idle_ms` until the window was idle again.
void BM_ChoiceOnAMillionNoteFile(benchmark::State& state) {
    application();
    TemporaryFolder folder;
    const ImportedMIDILibrary library(folder.path() / "support" / "ImportedMIDI");
    const SMFBytes bytes = piece(666'667, 0);
    const std::string id = library.importFile(bytes, "long.mid", Instant::now()).id;
    library.setPartChoices(bothHands(), ArrangementMode::fullA50, id);
    ManualClock clock;
    InMemoryPreferenceStore defaults;
    SimulatedMidiBackend backend;
    PracticeSessionController coordinator(clock, std::make_unique<OfflineOutput>(),
                                          folder.path() / "support");
    MIDIService midi(LocalSettingsStore{&defaults}, backend, clock);
    coordinator.markLibraryReady();
    coordinator.attachMIDI(midi);
    InMemoryPreferenceStore settingsStore;
    DisplaySettings display(settingsStore);
    AccessibilityPreferences accessibility;
    MIDIImportView view(MIDIImportInputs{id, std::nullopt, true}, coordinator,
                        PracticeEnvironment{midi, display, accessibility, clock});
    view.resize(1280, 860);
    view.show();
    MIDIImportModel& model = view.model();
    // Runs the window's events until the choice's tracks are shown and nothing is left to do.
    const auto untilIdle = [&model] {
        while (model.isPreparingChoices())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        while (QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents)) {
        }
    };
    while (!model.imported())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    untilIdle();
    QComboBox* bassHand = view.page()->review()->handPicker(1);
    const auto threadSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    };
    const auto since = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    const auto choose = [bassHand](bool right) {
        const int index = bassHand->findText(right ? "Right hand" : "Left hand");
        bassHand->setCurrentIndex(index);
        emit bassHand->activated(index);
    };
    // One choice untimed: the window's first meets the glyphs and layouts of the states it
    // shows, made once per program whatever the file.
    choose(true);
    untilIdle();
    bool toRight = false;
    double call = 0, idle = 0;
    for (auto _ : state) {
        const double cpu = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        choose(toRight);
        call += since(start);
        untilIdle();
        idle += since(start);
        state.SetIterationTime(threadSeconds() - cpu);
        toRight = !toRight;
    }
    // The tracks freed on the pool after the last choice.
    QThreadPool::globalInstance()->waitForDone();
    const auto* lane = view.findChild<TrackTimingLane*>("import-original-lane");
    if (model.issue() || !model.imported() || model.imported()->notes.size() < 999'000 ||
        !model.importedPracticeTrack() || !lane || lane->notes() != model.chain().practiceLane() ||
        model.hand({1, 1}) != (toRight ? NoteHand::left : NoteHand::right))
        state.SkipWithError("the file was not opened whole, a choice was not written or not shown");
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["call_ms"] = call / iterations;
    state.counters["idle_ms"] = idle / iterations;
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_ChoiceOnAMillionNoteFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

// Opening a saved 200 KB piece of 5,000 notes from another, with its chain: the record and the
// bytes read, hashed and parsed, the choices restored, the practice track arranged.
void BM_OpenSavedImport(benchmark::State& state) {
    const Library library(2);
    Screen screen(library);
    const std::string other = screen.model->savedImports().front().id == library.opened
                                  ? screen.model->savedImports().back().id
                                  : screen.model->savedImports().front().id;
    const std::uint64_t bytes = std::filesystem::file_size(
        ImportedMIDILibrary(library.supportRoot() / "ImportedMIDI").midiFilePath(library.opened));
    for (auto _ : state) {
        state.PauseTiming();
        screen.model->openSavedImport(other);
        state.ResumeTiming();
        screen.model->openSavedImport(library.opened);
        benchmark::DoNotOptimize(screen.model->chain().arrangementID());
        benchmark::DoNotOptimize(screen.model->selectedPracticeTrack());
    }
    if (screen.model->currentSavedID() != library.opened || !screen.model->chain().arrangementID())
        state.SkipWithError("the piece did not open");
    state.counters["kilobytes"] = static_cast<double>(bytes) / 1000;
    state.counters["notes"] = static_cast<double>(screen.model->imported()->notes.size());
}
BENCHMARK(BM_OpenSavedImport)->Unit(benchmark::kMillisecond)->UseRealTime();

PieceChoices choicesOf(bool splitMelody) {
    PieceChoices choices;
    choices.roles = {{{0, 0}, ImportedPartRole::melody}, {{1, 1}, ImportedPartRole::support}};
    choices.hands = {{{1, 1}, NoteHand::left}};
    if (splitMelody)
        choices.splitPitches = {{{0, 0}, 66}};
    else
        choices.hands[{0, 0}] = NoteHand::right;
    return choices;
}

// Everything the review and the player read.
void readChain(PracticeChain& chain) {
    benchmark::DoNotOptimize(chain.practiceTrack());
    benchmark::DoNotOptimize(chain.arrangementReport());
    benchmark::DoNotOptimize(chain.arrangementID());
    benchmark::DoNotOptimize(chain.availableParts());
    benchmark::DoNotOptimize(chain.bars());
    benchmark::DoNotOptimize(chain.selectedPracticeTrack());
}

// The chain for 5,000 player notes (3,334 melody, 1,666 bass) over 834 bars, from a change of
// part choices: practice track, arrangement, identifier, hands and bars.
void BM_DerivedChainUncached(benchmark::State& state) {
    const SMFBytes bytes = piece(3334, 0);
    const auto file = std::make_shared<const ImportedMIDIFile>(StandardMIDIFile::parse(std::span(bytes)));
    PracticeChain chain;
    chain.setPiece(file, std::nullopt);
    chain.setArrangementMode(ArrangementMode::fullA50);
    chain.setRange(false, 200, 208);
    bool split = false;
    for (auto _ : state) {
        chain.setChoices(choicesOf(split));
        split = !split;
        readChain(chain);
    }
    if (!chain.selectedPracticeTrack())
        state.SkipWithError("no passage");
    state.counters["recomputations"] =
        static_cast<double>(chain.computations().practiceTrack) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DerivedChainUncached)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same reads with nothing changed, as every paint makes them.
void BM_DerivedChainCached(benchmark::State& state) {
    const SMFBytes bytes = piece(3334, 0);
    const auto file = std::make_shared<const ImportedMIDIFile>(StandardMIDIFile::parse(std::span(bytes)));
    PracticeChain chain;
    chain.setPiece(file, std::nullopt);
    chain.setArrangementMode(ArrangementMode::fullA50);
    chain.setRange(false, 200, 208);
    const PieceChoices choices = choicesOf(false);
    chain.setChoices(choices);
    readChain(chain);
    for (auto _ : state) {
        chain.setPiece(file, std::nullopt);
        chain.setChoices(choices);
        chain.setArrangementMode(ArrangementMode::fullA50);
        chain.setPart(PracticePart::both);
        chain.setRange(false, 200, 208);
        readChain(chain);
    }
    if (chain.computations().practiceTrack != 1)
        state.SkipWithError("the chain was computed again");
}
BENCHMARK(BM_DerivedChainCached)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A long imported piece's practice track: 27,685 notes, player and backing.
TrackDefinition longTrack() {
    const SMFBytes bytes = piece(18'458, 0);
    const ImportedMIDIFile file = StandardMIDIFile::parse(std::span(bytes));
    PieceChoices choices = choicesOf(false);
    choices.roles[{1, 1}] = ImportedPartRole::backing;
    return *PracticeChainRules::practiceTrack(file, choices).track;
}

void BM_ArrangementID(benchmark::State& state) {
    const TrackDefinition track = longTrack();
    for (auto _ : state)
        benchmark::DoNotOptimize(ImportedMIDILibrary::arrangementID(track));
    state.counters["notes"] = static_cast<double>(track.notes.size());
}
BENCHMARK(BM_ArrangementID)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same bytes through the codecs' node tree and the canonical writer.
void BM_ArrangementIDThroughTheNodeTree(benchmark::State& state) {
    const TrackDefinition track = longTrack();
    if (encodeJson(track, JsonStyle::canonical) != track.canonicalJSON())
        state.SkipWithError("the writers disagree");
    for (auto _ : state)
        benchmark::DoNotOptimize(ContentHash::sha256Hex(encodeJson(track, JsonStyle::canonical)));
}
BENCHMARK(BM_ArrangementIDThroughTheNodeTree)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hash alone, the floor of the identifier.
void BM_ArrangementIDHashAlone(benchmark::State& state) {
    const std::string bytes = longTrack().canonicalJSON();
    for (auto _ : state)
        benchmark::DoNotOptimize(ContentHash::sha256Hex(bytes));
    state.counters["megabytes"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_ArrangementIDHashAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where the round trip's time goes, at 100 stored files: one record write of each kind, the
// screen's listing, the dashboard's refresh.
void BM_RoundTripPartsWrite(benchmark::State& state) {
    const Library library(100);
    const ImportedMIDILibrary imported(library.supportRoot() / "ImportedMIDI");
    bool toRight = false;
    for (auto _ : state) {
        std::vector<MIDITrackChoice> choices = bothHands();
        choices[1].hand = toRight ? NoteHand::right : NoteHand::left;
        toRight = !toRight;
        imported.setPartChoices(choices, ArrangementMode::fullA50, library.opened);
    }
}
BENCHMARK(BM_RoundTripPartsWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoundTripSettingsWrite(benchmark::State& state) {
    const Library library(100);
    const ImportedMIDILibrary imported(library.supportRoot() / "ImportedMIDI");
    for (auto _ : state)
        imported.savePracticeSettings(std::nullopt, std::nullopt, 1.0, PracticePart::both,
                                      AssessmentMode::practice, library.opened);
}
BENCHMARK(BM_RoundTripSettingsWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoundTripListing(benchmark::State& state) {
    const Library library(100);
    const ImportedMIDILibrary imported(library.supportRoot() / "ImportedMIDI");
    for (auto _ : state)
        benchmark::DoNotOptimize(imported.list());
}
BENCHMARK(BM_RoundTripListing)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoundTripDashboard(benchmark::State& state) {
    const Library library(100);
    Dashboard dashboard(library.supportRoot());
    dashboard.refresh();
    for (auto _ : state)
        dashboard.refresh();
}
BENCHMARK(BM_RoundTripDashboard)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
