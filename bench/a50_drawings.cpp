// The A50 drawings are repainted on every key a learner presses: the panel drawing (explorer,
// panel guides, home and lesson pictures) and the keyboard diagram under the practice views.
// Each benchmark paints into an image on the raster engine the widgets use.

#include "app/ui/a50/A50InstrumentDrawing.h"
#include "app/ui/a50/A50KeyboardDiagram.h"
#include "app/ui/a50/A50PanelGuide.h"
#include "app/ui/a50/TeachingDiagrams.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>

#include <benchmark/benchmark.h>

namespace {

using namespace tonemoor;

// The platform has to be chosen before the application object is built, and a value already in the
// environment wins. Qt keeps referring to argc and argv, so they are static like the application
// itself.
QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_a50_drawings";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A new QImage holds undefined pixels, so it is cleared before the first paint blends onto it.
QImage canvas(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A heavy case for the panel: every optional part set here is on at once, and the selected key 13
// is not among the ten held ones, so its mark comes on top of theirs.
A50InstrumentDrawing busyDrawing() {
    A50InstrumentDrawing drawing;
    drawing.highlight = A50ExplorerTopic::tempo;
    drawing.heldIndices = {0, 4, 7, 12, 16, 19, 24, 28, 31, 36};
    drawing.selectedKey = 13;
    drawing.showNames = true;
    return drawing;
}

void BM_PanelPaint(benchmark::State& state, A50InstrumentDrawing drawing) {
    application();
    // The argument is the width and the height is two fifths of it: 1000 gives 400, 2500 gives
    // 1000.
    const QSize size(static_cast<int>(state.range(0)), static_cast<int>(state.range(0) * 2 / 5));
    QImage image = canvas(size);
    for (auto _ : state) {
        QPainter painter(&image);
        drawing.paint(painter, QSizeF(size));
        // Ending the painter inside the loop counts its finishing work in the time and releases
        // the image for the next round's painter.
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK_CAPTURE(BM_PanelPaint, noArguments, A50InstrumentDrawing{})
    ->Arg(1000)
    ->Arg(500)
    ->Arg(2500)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_PanelPaint, namesTenHeldAndRing, busyDrawing())
    ->Arg(1000)
    ->Arg(2500)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// Times building the list of drawing steps without painting it, for comparison with the full paint
// of the same busy drawing above.
void BM_PanelDisplayList(benchmark::State& state) {
    application();
    const A50InstrumentDrawing drawing = busyDrawing();
    for (auto _ : state)
        benchmark::DoNotOptimize(drawing.displayList());
}
BENCHMARK(BM_PanelDisplayList)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

// The expected keys include 72, which is not held, so held and still missing keys are both drawn.
// Hands split at 60: 48, 52 and 55 go to the left, 60 and above to the right.
A50KeyboardDiagram practiceDiagram(double height) {
    A50KeyboardDiagram diagram;
    diagram.height = height;
    diagram.heldPitches = {60, 64, 67};
    diagram.expectedPitches = {60, 64, 67, 72};
    diagram.exercisePitches = {48, 52, 55, 60, 62, 64, 65, 67, 69, 71, 72};
    for (const int pitch : diagram.exercisePitches)
        diagram.noteHands[pitch] = pitch < 60 ? NoteHand::left : NoteHand::right;
    return diagram;
}

void BM_KeyboardDiagramPaint(benchmark::State& state) {
    application();
    const A50KeyboardDiagram diagram = practiceDiagram(static_cast<double>(state.range(1)));
    const QSize size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    QImage image = canvas(size);
    int held = 0;
    for (auto _ : state) {
        // A different key held on every paint, as while playing.
        A50KeyboardDiagram current = diagram;
        // Runs through 48 to 84 and starts again. At 60, 64 and 67 the key is already held, so
        // those rounds paint the three base keys only.
        current.heldPitches.insert(48 + held++ % 37);
        QPainter painter(&image);
        current.paint(painter, QRectF(QPointF(), QSizeF(size)));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_KeyboardDiagramPaint)
    ->Args({880, 132})
    ->Args({1280, 104})
    ->Args({600, 68})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// The widget's path: a changed diagram is drawn into the cache and copied; an unchanged one
// (the practice views repaint at 60 frames a second) is only copied.
void BM_KeyboardDiagramCachedPaint(benchmark::State& state) {
    application();
    const bool changing = state.range(0) != 0;
    const A50KeyboardDiagram diagram = practiceDiagram(132);
    QImage image = canvas(QSize(880, 132));
    // Lives outside the loop, since a cache made anew each round would have nothing to copy from.
    A50KeyboardDiagramCache cache;
    int held = 0;
    for (auto _ : state) {
        A50KeyboardDiagram current = diagram;
        // Each picture differs from the one just before it, even at 60, 64 and 67 where the
        // insertion adds nothing, because the neighbouring rounds hold one key more. A cache of
        // the last picture therefore never matches here.
        if (changing)
            current.heldPitches.insert(48 + held++ % 37);
        QPainter painter(&image);
        cache.paint(painter, current, QRectF(0, 0, 880, 132));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_KeyboardDiagramCachedPaint)
    ->ArgName("changing")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// The same drawing on a thread of Qt's global pool, where the raster engine paints every
// fill itself instead of splitting tall fills across that pool and waiting for it.
void BM_KeyboardDiagramPaintWithoutSplitFills(benchmark::State& state) {
    application();
    const A50KeyboardDiagram diagram = practiceDiagram(132);
    QImage image = canvas(QSize(880, 132));
    constexpr int paintsPerRound = 50;
    for (auto _ : state) {
        QSemaphore done;
        // The job uses the image, the diagram and the semaphore by reference, so this round must
        // not end before the job has.
        QThreadPool::globalInstance()->start([&] {
            for (int i = 0; i < paintsPerRound; ++i) {
                A50KeyboardDiagram current = diagram;
                current.heldPitches.insert(48 + i % 37);
                QPainter painter(&image);
                current.paint(painter, QRectF(0, 0, 880, 132));
            }
            done.release();
        });
        // Blocks until all fifty paints are done; it also keeps two rounds from painting into the
        // same image at once.
        done.acquire();
    }
    // One iteration covers fifty paints, so the items per second, and not the time per iteration,
    // compare with the single paint benchmarks.
    state.SetItemsProcessed(state.iterations() * paintsPerRound);
}
// The measuring thread sleeps while the pool thread paints, so its own processor time would show
// almost nothing; wall time is used instead.
BENCHMARK(BM_KeyboardDiagramPaintWithoutSplitFills)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

void BM_FunctionKeyCropPaint(benchmark::State& state) {
    application();
    QImage image = canvas(QSize(360, 110));
    int index = 0;
    for (auto _ : state) {
        // Moves through indices 0 to 36 so that the result averages over all those crops instead
        // of favouring one position.
        const FunctionKeyCrop crop{index++ % 37, "TRANSPOSE +"};
        QPainter painter(&image);
        crop.paint(painter, QSizeF(360, 110));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FunctionKeyCropPaint)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_HandDiagramPaint(benchmark::State& state) {
    application();
    QImage image = canvas(QSize(220, 190));
    for (auto _ : state) {
        QPainter painter(&image);
        // The list is built anew in each round, so this time covers building and rendering
        // together, unlike the panel, where the list has a benchmark of its own.
        Drawing::render(painter, TeachingDiagrams::handDisplayList(true, {1, 3, 5}, QSizeF(220, 190)));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_HandDiagramPaint)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace
