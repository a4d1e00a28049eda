// The Pieces page over a full library: the nine shipped worlds (four course pieces), the eight
// curated pieces each with a long practice history in the imported-MIDI library, and 10,000
// evidence records. Its first build, a refresh with nothing changed (as every publish of the
// engine or the coordinator causes), a course piece's detail, and the rehearsal sheet with its
// falling view, all on the offscreen platform.

#include "app/pieces/PiecesView.h"
#include "app/pieces/RepertoireRehearsalView.h"
#include "app/platform/LocalSettingsStore.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "app/workspace/FallingPracticeView.h"
#include "core/base/Files.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/Json.h"
#include "core/base/ManualClock.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/libraries/ImportedMIDILibrary.h"

#include <QApplication>

#include "bench/EvidenceHistory.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tonemoor;
using namespace tonemoor::testing;

constexpr int evidenceCount = 10'000;
// Takes stored for each curated piece, so eight pieces bring 8,000 results.
constexpr int resultsPerPiece = 1'000;

// Makes the QApplication on the first call. The platform variable has to be set before the
// application is constructed, which the order of the statics ensures. Qt keeps references to argc
// and argv, so these must live as long as the application.
QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_pieces_page";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    (void)offscreen;
    return app;
}

std::filesystem::path sourceDir() {
    return TONEMOOR_SOURCE_DIR;
}

std::vector<InstalledContentPack> shippedWorlds() {
    std::vector<InstalledContentPack> packs;
    for (int world = 1; world <= 9; ++world) {
        // The leading zero is part of the text, so the names run from World01 to World09 and the
        // scheme holds for single digits only.
        const auto folder = sourceDir() / "app/resources/Packs" / ("World0" + std::to_string(world));
        const Bytes bytes = Files::readCapped(folder / "pack.json", 50'000'000);
        packs.push_back({decodeJson<ContentPack>(
                             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())),
                         folder});
    }
    return packs;
}

// The state that all the benchmarks share. Members are set up in the order of their declaration,
// not of the initializer list: the clock and the worlds must come before the evidence, which is
// built from both, and the preferences before the MIDI service and the display settings. The
// controller is declared last and so is destroyed first, while the clock, the preferences and the
// MIDI service it was given still exist.
struct Library {
    Library()
        : worlds(shippedWorlds()), evidence(bench::evidenceHistory(worlds, clock.now(), evidenceCount)),
          catalogue(CuratedMusicLibrary::loadBundled(sourceDir() / "app/resources/Library")),
          midi(LocalSettingsStore{&defaults}, backend, clock), display(defaults) {
        // The benchmarks never ask for the application themselves; they get it by calling
        // library(), so it has to be made here before the first widget.
        application();
        practice = std::make_unique<PracticeSessionController>(clock, std::make_unique<OfflineOutput>(),
                                                               folder.path(), &defaults);
        practice->markLibraryReady();
        practice->attachMIDI(midi);
        for (const auto& world : worlds)
            packs.push_back(world.pack);
        // Every course piece's lesson open: a passed take of the skill they need.
        LearningEvidence pass = evidence.front();
        // The pass starts as a copy of an existing record, so it needs an ID of its own.
        pass.id = Uuid::generate();
        pass.packID = "a50.curriculum.independence";
        pass.skillID = "s09_rehearsal";
        pass.lessonID = "w09_rehearsal_plan";
        pass.passed = true;
        // The copied record may name a part or a section; clearing both leaves a take that is tied
        // to neither.
        pass.partID.reset();
        pass.sectionID.reset();
        evidence.push_back(pass);
        // Made only after the pass has been added, as the shared list is a copy and would
        // otherwise lack it. The inputs then carry a pointer instead of copying thousands of
        // records each time.
        sharedPacks = std::make_shared<const std::vector<ContentPack>>(packs);
        sharedEvidence = std::make_shared<const std::vector<LearningEvidence>>(evidence);

        // Each curated piece stored with a long history of takes of its written track.
        const ImportedMIDILibrary library(folder.path() / "ImportedMIDI");
        for (const CuratedMusicPiece& piece : catalogue.pieces) {
            const Bytes bytes = Files::readCapped(sourceDir() / "app/resources/Library" / piece.midiPath, 10'000'000);
            const StoredMIDIFile stored = library.importFile(bytes, piece.id + ".mid", clock.now());
            std::vector<ImportedPracticeResult> results;
            // Take 0 is the newest and each later number lies further back in time. The flag r % 3
            // == 0 holds for takes 0, 3, 6 and so on up to 999, which makes 334 of the 1,000.
            for (int r = 0; r < resultsPerPiece; ++r)
                results.push_back({"take-" + std::to_string(r), clock.now().advanced(-r), *piece.arrangementID(),
                                   std::nullopt, std::nullopt, 1.0, PracticePart::both, 30, 32, 1, r % 3 == 0,
                                   AssessmentMode::perform, true, std::nullopt, std::nullopt, true, "evaluator"});
            library.recordPracticeResults(results, stored.id);
        }
    }

    // Gathers what the page's model is given. The one number serves as content, evidence and
    // library revision, so a caller that passes a new one marks all three as changed although the
    // data is the same.
    PiecesInputs inputs(std::uint64_t revision = 1) const {
        PiecesInputs made;
        for (const auto& world : worlds)
            if (world.pack.pieces)
                for (const auto& definition : *world.pack.pieces)
                    made.pieces.push_back({world, definition});
        made.curatedPieces = catalogue.pieces;
        made.curatedDirectory = sourceDir() / "app/resources/Library";
        made.packs = sharedPacks;
        made.evidence = sharedEvidence;
        made.contentRevision = revision;
        made.evidenceRevision = revision;
        made.libraryRevision = revision;
        // Must be the folder the constructor imported into, or the page would not find the
        // practice histories.
        made.importedLibraryFolder = folder.path() / "ImportedMIDI";
        return made;
    }

    PracticeEnvironment environment() { return {midi, display, accessibility, clock}; }

    TemporaryFolder folder;
    ManualClock clock{5'000'000'000, Instant::now()};
    std::vector<InstalledContentPack> worlds;
    std::vector<ContentPack> packs;
    std::vector<LearningEvidence> evidence;
    std::shared_ptr<const std::vector<ContentPack>> sharedPacks;
    std::shared_ptr<const std::vector<LearningEvidence>> sharedEvidence;
    CuratedMusicLibrary catalogue;
    InMemoryPreferenceStore defaults;
    SimulatedMidiBackend backend;
    MIDIService midi;
    DisplaySettings display;
    AccessibilityPreferences accessibility;
    std::unique_ptr<PracticeSessionController> practice;
};

// The application is fully constructed while this object is still being made, so at exit the
// library is destroyed first and its Qt objects never outlive the application.
Library& library() {
    static Library made;
    return made;
}

// One page with its model. The view is declared after the model it is built on and so is destroyed
// before it.
struct Page {
    explicit Page(Library& library, const PiecesInputs& inputs)
        : model(*library.practice, [](const std::string&) {}, [](const std::optional<std::string>&) {}) {
        model.setInputs(inputs);
        // Delivers the change at once, so that the view below is built from a model that already
        // has its inputs.
        model.deliverPendingChange();
        page = std::make_unique<PiecesView>(model, library.environment());
        page->resize(1000, 860);
        page->show();
        // Handles the events that show() has queued, so that this work falls inside the
        // constructor and not in a later measurement.
        QApplication::processEvents();
    }
    PiecesViewModel model;
    std::unique_ptr<PiecesView> page;
};

// The page made and shown for the first time: every status read from the library and the
// evidence, every card built and laid out.
void BM_FirstBuild(benchmark::State& state) {
    Library& lib = library();
    std::uint64_t revision = 1;
    for (auto _ : state) {
        // The revision goes up before use, so the first pass has 2 and no two passes share a
        // number. Gathering the inputs and destroying the page are part of the measured time.
        const PiecesInputs inputs = lib.inputs(++revision);
        Page page(lib, inputs);
        benchmark::DoNotOptimize(page.page->cards().size());
    }
}
BENCHMARK(BM_FirstBuild)->Unit(benchmark::kMillisecond)->Iterations(20);

// The host hands the same inputs again, as after a publish that changes nothing the page shows.
void BM_UnchangedRefresh(benchmark::State& state) {
    Library& lib = library();
    // Built once, so every refresh passes the same revisions and the same shared lists. The page's
    // first build also stays outside the loop.
    const PiecesInputs inputs = lib.inputs();
    Page page(lib, inputs);
    for (auto _ : state) {
        page.model.setInputs(inputs);
        page.model.deliverPendingChange();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_UnchangedRefresh)->Unit(benchmark::kMillisecond)->Iterations(200);

// A course piece's detail opened from the grid, its lesson's unlock worked out afresh.
void BM_CourseDetail(benchmark::State& state) {
    Library& lib = library();
    PiecesInputs inputs = lib.inputs();
    Page page(lib, inputs);
    const std::string id = inputs.pieces.front().id();
    // Starts well above the revision 1 of the first build, so each pass, from 101 on, has a number
    // the model has not been given before. Only the evidence revision moves; the records stay the
    // same.
    std::uint64_t revision = 100;
    for (auto _ : state) {
        state.PauseTiming();
        // Goes back to the grid with the clock stopped, since every pass must begin with nothing
        // selected. The events are handled before timing resumes, or their cost would be charged
        // to opening the detail.
        page.model.setSelectedID(std::nullopt);
        inputs.evidenceRevision = ++revision;
        page.model.setInputs(inputs);
        page.model.deliverPendingChange();
        QApplication::processEvents();
        state.ResumeTiming();
        page.model.selectCourse(id);
        page.model.deliverPendingChange();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_CourseDetail)->Unit(benchmark::kMillisecond)->Iterations(20);

// A section's rehearsal opened: the request made, the sheet with its falling view built and shown.
void BM_RehearsalSheet(benchmark::State& state) {
    Library& lib = library();
    const PiecesInputs inputs = lib.inputs();
    // Refers into inputs, which therefore has to outlive the loop.
    const InstalledRepertoirePiece& piece = inputs.pieces.front();
    for (auto _ : state) {
        if (!lib.practice->startRepertoireRehearsal(piece.definition, piece.installed.pack, *inputs.packs,
                                                    *inputs.evidence, piece.definition.sections.front().id)) {
            state.SkipWithError("the rehearsal did not open");
            // Leaves the loop before a sheet is built for a rehearsal that did not open.
            break;
        }
        RepertoireRehearsalView sheet(*lib.practice, lib.environment());
        // The sheet lives on the stack, so Qt must not delete it when it closes.
        sheet.setAttribute(Qt::WA_DeleteOnClose, false);
        sheet.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(sheet.fallingView());
        state.PauseTiming();
        // The sheet is closed before the rehearsal it shows, and the rehearsal before the next
        // pass starts another. Both are untimed, but the sheet's destructor runs after timing
        // resumes and is counted.
        sheet.closeQuietly();
        lib.practice->closeRepertoireRehearsal();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RehearsalSheet)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
