#pragma once

#include "core/engine/assessment/PerformanceCapture.h"

#include <cstdint>
#include <map>
#include <vector>

namespace tonemoor {

// The notes of one finished pass of a loop, in beats within that pass.
struct LoopCapturedPass {
    std::int64_t index = 0; // 0-based pass number
    std::vector<PlayedNote> notes;

    bool operator==(const LoopCapturedPass&) const = default;
};

// Keeps one capture per pass of a looped section and hands each pass over once, after it
// has ended, so every pass is judged on its own.
struct LoopPassCapture {
    std::map<std::int64_t, PerformanceCapture> captures; // passes with notes, not yet handed over
    std::map<std::uint8_t, std::int64_t> heldPass;       // pitch → pass its note began in
    std::int64_t nextToFinalize = 0;

    // `beat` is measured within pass `pass`; a release that belongs to a note begun in an
    // earlier pass is carried into that pass beyond its length.
    void record(const MIDIInputEvent& event, std::int64_t pass, double beat, double loopLength);

    // The passes that ended at least `grace` ago and were not handed over yet, in order,
    // empty ones included. `elapsed`, `passLength` and `grace` share one unit.
    std::vector<LoopCapturedPass> finalizePasses(double elapsed, double passLength, double grace);

    bool operator==(const LoopPassCapture&) const = default;
};

} // namespace tonemoor
