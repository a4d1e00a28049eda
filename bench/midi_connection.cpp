// The MIDI input path from a batch's arrival at the backend to the event published on the GUI
// thread, over the simulated backend: one note, a ten-note chord in one batch, and a steady
// 1,000 notes a second; then a flood of clock and controller traffic, for the input thread's
// CPU and the GUI thread's wake-ups.

#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/SerialExecutor.h"
#include "core/base/SystemClock.h"

#include <QCoreApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_midi_connection";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

std::uint64_t monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL +
           static_cast<std::uint64_t>(now.tv_nsec);
}

MidiSourceInfo keyboard() {
    return MidiSourceInfo{1, "PSS-A50", "PSS-A50", true, "Yamaha Corporation", std::nullopt};
}

class WakeUpCounter : public QObject {
public:
    std::atomic<int> count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};

struct Rig {
    Rig() {
        backend.setSources({keyboard()});
        service = std::make_unique<MIDIService>(LocalSettingsStore{&defaults}, backend, clock);
        QObject::connect(service.get(), &MIDIService::lastInputEventChanged, [this] {
            ++published;
            latencies.push_back(monotonicNow() - service->lastInputEvent()->hostTime);
        });
    }

    // Runs the GUI thread's event loop until `count` events have been published.
    void awaitPublished(std::size_t count) {
        while (published < count)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    InMemoryPreferenceStore defaults;
    SystemClock clock;
    SimulatedMidiBackend backend;
    std::unique_ptr<MIDIService> service;
    std::size_t published = 0;
    std::vector<std::uint64_t> latencies;
};

void reportPercentiles(benchmark::State& state, std::vector<std::uint64_t> samples) {
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double fraction) {
        return static_cast<double>(
                   samples[static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1))]) /
               1000.0;
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = at(1.0);
}

std::vector<std::uint8_t> notes(int count, std::uint8_t velocity) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i)
        bytes.insert(bytes.end(), {0x90, static_cast<std::uint8_t>(48 + i), velocity});
    return bytes;
}

// A batch of `notesPerBatch` notes delivered, then the GUI thread waits for the last of them.
void arrivalToPublication(benchmark::State& state) {
    application();
    Rig rig;
    const int notesPerBatch = static_cast<int>(state.range(0));
    std::vector<std::uint64_t> batchLatencies;
    bool press = true;
    for (auto _ : state) {
        const auto bytes = notes(notesPerBatch, press ? 100 : 0);
        press = !press;
        rig.backend.deliver(1, {MIDITimestampedPacket{monotonicNow(), bytes}});
        rig.awaitPublished(rig.published + static_cast<std::size_t>(notesPerBatch));
        batchLatencies.push_back(rig.latencies.back());
    }
    reportPercentiles(state, batchLatencies);
}
BENCHMARK(arrivalToPublication)->Arg(1)->Arg(10)->Iterations(5000)->UseRealTime();

// One note every millisecond from a reader thread for a second, as a fast player or a
// sequencer playing into the keyboard might send.
void thousandNotesPerSecond(benchmark::State& state) {
    application();
    Rig rig;
    for (auto _ : state) {
        rig.latencies.clear();
        const std::size_t target = rig.published + 1000;
        std::thread reader([&] {
            auto due = std::chrono::steady_clock::now();
            for (int i = 0; i < 1000; ++i) {
                std::this_thread::sleep_until(due);
                const std::uint8_t velocity = i % 2 == 0 ? 100 : 0;
                rig.backend.deliver(1, {MIDITimestampedPacket{monotonicNow(), {0x90, 60, velocity}}});
                due += 1ms;
            }
        });
        rig.awaitPublished(target);
        reader.join();
    }
    reportPercentiles(state, rig.latencies);
}
BENCHMARK(thousandNotesPerSecond)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The calling thread's CPU time so far, in nanoseconds.
double threadCpuNow() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// One second of 24 ppqn clock at 300 BPM (120 a second) and 1,000 controller changes a second,
// each message its own batch, sent from a thread of its own as a backend's reader would.
void floodForOneSecond(const std::function<void(std::vector<std::uint8_t>)>& send) {
    const auto start = std::chrono::steady_clock::now();
    for (int tick = 0; tick < 1000; ++tick) {
        std::this_thread::sleep_until(start + tick * 1ms);
        send({0xB0, 1, static_cast<std::uint8_t>(tick % 128)});
        if (tick % 25 == 0) // three clock ticks every 25 ms
            for (int pulse = 0; pulse < 3; ++pulse)
                send({0xF8});
    }
}

struct FloodFigures {
    double cpuPercent = 0;

    void record(double cpuBefore, double cpuAfter, double seconds) {
        cpuPercent = 100.0 * (cpuAfter - cpuBefore) / 1e9 / seconds;
    }
    void report(benchmark::State& state) const { state.counters["input_cpu_percent"] = cpuPercent; }
};

// None of the flood is a key, so only the throttled diagnostics may wake the GUI thread.
void clockAndControllerFlood(benchmark::State& state) {
    application();
    Rig rig;
    WakeUpCounter wakeUps;
    rig.service->installEventFilter(&wakeUps);
    FloodFigures figures;
    double wakeUpsPerSecond = 0;
    for (auto _ : state) {
        double cpuBefore = 0;
        rig.service->runOnInputThread([&] { cpuBefore = threadCpuNow(); }).wait();
        wakeUps.count = 0;
        const auto started = std::chrono::steady_clock::now();
        bool done = false; // set on the GUI thread
        std::thread reader([&] {
            floodForOneSecond([&](std::vector<std::uint8_t> bytes) {
                rig.backend.deliver(1, {MIDITimestampedPacket{monotonicNow(), std::move(bytes)}});
            });
            // Wakes the GUI thread's loop below once more, to see that the flood is over.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&] { done = true; }, Qt::QueuedConnection);
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        reader.join();
        double cpuAfter = 0;
        rig.service->runOnInputThread([&] { cpuAfter = threadCpuNow(); }).wait();
        QCoreApplication::processEvents();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        figures.record(cpuBefore, cpuAfter, seconds);
        wakeUpsPerSecond = wakeUps.count / seconds;
    }
    figures.report(state);
    state.counters["gui_wakeups_per_s"] = wakeUpsPerSecond;
}
BENCHMARK(clockAndControllerFlood)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor for the flood: the same thread hand-off with nothing done on the far side, so
// what remains is the cost of waking a thread 1,120 times a second on this computer.
void threadWakeUpFloor(benchmark::State& state) {
    SerialExecutor receiver;
    FloodFigures figures;
    for (auto _ : state) {
        double cpuBefore = 0;
        receiver.submit([&] { cpuBefore = threadCpuNow(); }).wait();
        const auto started = std::chrono::steady_clock::now();
        floodForOneSecond([&](std::vector<std::uint8_t> bytes) {
            receiver.submit([bytes = std::move(bytes)] { benchmark::DoNotOptimize(bytes.data()); });
        });
        double cpuAfter = 0;
        receiver.submit([&] { cpuAfter = threadCpuNow(); }).wait();
        figures.record(cpuBefore, cpuAfter,
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    figures.report(state);
}
BENCHMARK(threadWakeUpFloor)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tonemoor
