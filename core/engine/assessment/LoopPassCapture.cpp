/*
 * Sorts live key events into one capture per loop pass and hands out ended passes in order. A
 * release follows its press into the pass where the note began, found through heldPass. Both
 * methods share nextToFinalize: finalizePasses moves it forward, and record drops notes of passes
 * below it.
 */
#include "core/engine/assessment/LoopPassCapture.h"

#include <cmath>

namespace tonemoor {

void LoopPassCapture::record(const MIDIInputEvent& event, std::int64_t pass, double beat, double loopLength) {
    // The negated test refuses a NaN length too.
    if (pass < 0 || !(loopLength > 0) || !isLiveKeyNote(event))
        return;
    const MIDIMessage& message = event.message;
    const std::uint8_t pitch = *message.data1;

    if (message.kind == MIDIMessageKind::noteOff) {
        const auto open = heldPass.find(pitch);
        if (open == heldPass.end())
            return;
        const std::int64_t startPass = open->second;
        heldPass.erase(open);
        // The key is already freed here, so it can be struck again even though this release is
        // dropped.
        if (startPass < nextToFinalize)
            return;
        // Both pass numbers are non-negative, so their difference cannot overflow.
        const double carried = beat + loopLength * static_cast<double>(pass - startPass);
        // Struck in pass 2 of an 8-beat loop and released at beat 0.5 of pass 3, a note ends at
        // 8.5.
        captures[startPass].record(event, carried);
        return;
    }

    if (heldPass.contains(pitch) || pass < nextToFinalize)
        return;
    heldPass.emplace(pitch, pass);
    captures[pass].record(event, beat);
}

std::vector<LoopCapturedPass> LoopPassCapture::finalizePasses(double elapsed, double passLength,
                                                              double grace) {
    if (!std::isfinite(elapsed) || !std::isfinite(passLength) || !std::isfinite(grace) || !(passLength > 0) ||
        !(grace >= 0))
        return {};
    // With 25 elapsed, grace 0.5 and length 8, floor(24.5 / 8) is 3, so passes 0 to 2 have ended.
    const double ended = std::floor((elapsed - grace) / passLength);
    // 2^63 is the first value that no longer fits; a count beyond it, or one that is not
    // finite, says nothing usable.
    if (!(ended >= 0) || ended >= 9223372036854775808.0)
        return {};
    const auto count = static_cast<std::int64_t>(ended);
    if (count <= nextToFinalize)
        return {};

    std::vector<LoopCapturedPass> passes;
    for (std::int64_t index = nextToFinalize; index < count; ++index) {
        LoopCapturedPass pass{index, {}};
        if (const auto found = captures.find(index); found != captures.end()) {
            pass.notes = std::move(found->second.notes);
            captures.erase(found);
        }
        passes.push_back(std::move(pass));
    }
    nextToFinalize = count;
    return passes;
}

} // namespace tonemoor
