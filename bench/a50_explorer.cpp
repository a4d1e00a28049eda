// The A50 explorer: a burst of 200 key events 1 ms apart under a confirmed layout, counting
// the picture's repaints against the frames that passed; a keystroke in the control search
// with 300 additional controls in the reference catalogue; a keystroke in the preset
// reference's filter with 1,000 records in every category.

#include "app/explorer/A50ExplorerModel.h"
#include "app/explorer/A50ExplorerView.h"
#include "app/explorer/A50InstrumentView.h"
#include "app/explorer/A50ReferenceModel.h"
#include "app/explorer/A50ReferenceView.h"
#include "app/platform/LocalSettingsStore.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"

#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace tonemoor;
using namespace std::chrono_literals;

// The offscreen platform is set whatever the environment says. The static flag makes that happen
// once, and it must stay above the application, which reads the setting when it is built.
QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_a50_explorer";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    (void)offscreen;
    static QApplication app(argc, argv);
    return app;
}

void BM_KeyBurstRepaints(benchmark::State& state) {
    application();
    ManualClock clock{5'000'000'000};
    InMemoryPreferenceStore preferences;
    SimulatedMidiBackend backend;
    backend.setSources({MidiSourceInfo{1, "A50", "PSS-A50 MIDI 1", true, "Yamaha Corporation", std::nullopt}});
    MIDIService midi(LocalSettingsStore{&preferences}, backend, clock);
    midi.setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
    A50ExplorerView view(midi, &clock, {});
    view.resize(1100, 900);
    view.show();
    // Gets the first layout and paint out of the way, so that they are not counted in the first
    // burst.
    QApplication::processEvents();
    long repaints = 0;
    long frames = 0;
    for (auto _ : state) {
        const int before = view.picture()->repaintRequests();
        const HostTime start = clock.hostTime();
        for (int i = 0; i < 200; ++i) {
            // Two events share a pitch, a press and then its release: events 0 and 1 use 48,
            // events 2 and 3 use 49. After 84 at event 73 the run starts again at 48, which makes
            // 100 presses in a burst.
            const auto pitch = static_cast<std::uint8_t>(48 + (i / 2) % 37);
            backend.deliver(1, {{clock.hostTime(), {static_cast<std::uint8_t>(i % 2 == 0 ? 0x90 : 0x80), pitch, 90}}});
            // Waiting for an empty job lets the input thread catch up with the event just
            // delivered, so that what it posts to this thread is there for the next line to send.
            midi.runOnInputThread([] {}).wait();
            QCoreApplication::sendPostedEvents();
            clock.advance(1ms);
        }
        // A little more than one frame at 60 per second, so that a repaint held back for the next
        // frame can fall due and is counted in this burst.
        clock.advance(17ms);
        QApplication::processEvents();
        repaints += view.picture()->repaintRequests() - before;
        // A burst lasts 200 ms plus 17 ms, which is 13 whole frames; the division drops the rest.
        frames += (clock.hostTime() - start) / 16'666'667;
    }
    // The totals run over all bursts, and this flag divides them by the number of iterations.
    // Repaints well above the frame count would mean that events are not being gathered into
    // frames.
    state.counters["repaints_per_burst"] = benchmark::Counter(static_cast<double>(repaints), benchmark::Counter::kAvgIterations);
    state.counters["frames_per_burst"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KeyBurstRepaints)->Unit(benchmark::kMillisecond)->Iterations(20);

// Gives what the field holds after each keystroke: "m", "me" and so on to the full query. The list
// is shared by all calls and the next call rewrites it, so callers copy it. An empty query gives
// an empty list, which the callers' modulo could not take.
const std::vector<std::string>& prefixes(const std::string& query) {
    static std::vector<std::string> all;
    all.clear();
    for (std::size_t n = 1; n <= query.size(); ++n)
        all.push_back(query.substr(0, n));
    return all;
}

// Works on a copy, so the shared catalogue keeps its own controls. Ids and labels are unique, but
// the printed labels repeat every 37, so extras 0, 37 and 74 all read "EXTRA 0".
A50ReferenceCatalogue withExtraControls() {
    A50ReferenceCatalogue catalogue = A50ReferenceCatalogue::shared();
    for (int i = 0; i < 300; ++i) {
        A50ControlGuide extra;
        extra.id = "extra_" + std::to_string(i);
        extra.label = "Extra function " + std::to_string(i);
        extra.printedLabel = "EXTRA " + std::to_string(i % 37);
        extra.purpose = "A further setting reached with SHIFT and key " + std::to_string(i % 37) + ".";
        catalogue.additionalControls.push_back(extra);
    }
    return catalogue;
}

// The model's pass alone.
void BM_ControlSearchKeystroke(benchmark::State& state) {
    application();
    // Built before the guides are first read and kept to the end of the function, so it outlasts
    // the loop and the counter below.
    const A50ReferenceFixture fixture(withExtraControls());
    const std::vector<std::string> typed = prefixes("metronome ");
    std::size_t at = 0;
    for (auto _ : state) {
        // The ten prefixes take turns, so the average mixes the short queries that match much with
        // the long ones that match little.
        auto sections = A50ExplorerPage::guideSections(A50ControlGuide::all(), A50ControlGuide::topicGroups(),
                                                       typed[at++ % typed.size()]);
        benchmark::DoNotOptimize(sections);
    }
    // Reports how many guides were searched, since the time only means something next to that
    // number.
    state.counters["guides"] = static_cast<double>(A50ControlGuide::all().size());
}
BENCHMARK(BM_ControlSearchKeystroke)->Unit(benchmark::kMicrosecond);

// A keystroke in the page's search field: the pass, every row shown or hidden, and the page
// laid out and painted again.
void BM_ControlSearchKeystrokeOnPage(benchmark::State& state) {
    application();
    const A50ReferenceFixture fixture(withExtraControls());
    ManualClock clock;
    InMemoryPreferenceStore preferences;
    SimulatedMidiBackend backend;
    MIDIService midi(LocalSettingsStore{&preferences}, backend, clock);
    A50ExplorerView view(midi, &clock, {});
    view.resize(1100, 900);
    view.model().setTab(A50ExplorerTab::guide);
    view.refresh();
    view.show();
    QApplication::processEvents();
    // Found by its object name. If the field is renamed, this gives null and the loop below fails.
    auto* search = view.findChild<QLineEdit*>("explorer-search");
    const std::vector<std::string> typed = prefixes("metronome ");
    std::size_t at = 0;
    for (auto _ : state) {
        const QString text = QString::fromStdString(typed[at++ % typed.size()]);
        search->setText(text);
        // In Qt, setText emits textChanged but not textEdited, which is kept for typing by the
        // user, so the signal is sent by hand to stand for a keystroke.
        emit search->textEdited(text);
        // With argument 0 only the work done directly in the signal is timed; with 1 the pending
        // layout and painting are included, and the difference is their cost.
        if (state.range(0))
            QApplication::processEvents();
    }
}
BENCHMARK(BM_ControlSearchKeystrokeOnPage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Names are unique within a category, while the groups are coarse: two thirds of the voices are
// PIANO, so a search for "piano" keeps a large share of them. Drum numbers wrap at 128 and
// therefore repeat.
A50ReferenceCatalogue thousandPerCategory() {
    A50ReferenceCatalogue catalogue;
    for (int i = 1; i <= 1000; ++i) {
        const std::string n = std::to_string(i);
        catalogue.voices.push_back({i, "Voice " + n, i % 3 ? "PIANO" : "STRINGS", 0, 112, i % 128 + 1, 14});
        catalogue.patterns.push_back({i, "Pattern " + n, "ACOUSTIC PIANO", 16});
        catalogue.effects.push_back({"A" + n, "Effect " + n, "Filter", 17});
        catalogue.drums.push_back({i % 128, i % 128 - 12, "Drum " + n, std::string("Dance " + n), 15});
    }
    return catalogue;
}

// The model's filter alone.
void BM_PresetFilterKeystroke(benchmark::State& state) {
    const A50ReferenceCatalogue catalogue = thousandPerCategory();
    A50ReferenceModel model(catalogue);
    const std::vector<std::string> typed = prefixes("piano 12");
    const char* categories[] = {"Voices", "Arpeggios", "Motion Effect", "Drum keys"};
    std::size_t at = 0;
    for (auto _ : state) {
        // The category changes after each full run of the eight prefixes: keystrokes 0 to 7 filter
        // Voices, 8 to 15 Arpeggios, and Voices return at 32. The switch is timed with the first
        // keystroke of its run. The counter must not move until the next line, as both read it.
        if (at % typed.size() == 0)
            model.setCategory(categories[(at / typed.size()) % 4]);
        model.setSearch(typed[at++ % typed.size()]);
        benchmark::DoNotOptimize(model.rows().data());
    }
}
BENCHMARK(BM_PresetFilterKeystroke)->Unit(benchmark::kMicrosecond);

// A keystroke in the sheet's search field, with the visible rows laid out and painted again.
void BM_PresetFilterKeystrokeOnSheet(benchmark::State& state) {
    application();
    const A50ReferenceCatalogue catalogue = thousandPerCategory();
    A50ReferenceView sheet(catalogue);
    // The sheet is shown and painted once before timing starts. The category is never changed
    // here, so every keystroke filters the one the sheet opens with.
    sheet.show();
    QApplication::processEvents();
    const std::vector<std::string> typed = prefixes("piano 12");
    std::size_t at = 0;
    for (auto _ : state) {
        sheet.setSearch(typed[at++ % typed.size()]);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PresetFilterKeystrokeOnSheet)->Unit(benchmark::kMicrosecond);

} // namespace
