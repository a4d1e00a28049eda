/*
 * Fuzzes the Standard MIDI File parser with raw bytes. Input may be refused with the import error,
 * but a file that parses must satisfy the invariants in check.
 */
#include "core/libraries/StandardMIDIFile.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace {

using namespace tonemoor;

void require(bool condition) {
    // Aborting ends the process at once, so a broken invariant can't be caught as a refusal.
    if (!condition)
        std::abort();
}

// What every successful reading promises, whatever the bytes.
void check(const ImportedMIDIFile& file) {
    require(file.format == 0 || file.format == 1);
    require(file.pulsesPerQuarter >= 1 && file.pulsesPerQuarter <= 32767);
    require(!file.trackNames.empty() && file.trackNames.size() <= 128);
    require(!file.tempoMap.empty() && file.tempoMap.front().startBeat == 0);
    require(!file.meterMap.empty() && file.meterMap.front().startBeat == 0);
    for (const ImportedMIDINote& note : file.notes) {
        require(note.source.trackIndex >= 0 && static_cast<std::size_t>(note.source.trackIndex) < file.trackNames.size());
        require(note.source.channel < 16 && note.pitch < 128 && note.velocity >= 1 && note.velocity < 128);
        // Equal ticks are allowed, so a note may have zero length.
        require(note.startTick <= note.endTick);
    }
    const auto key = [](const ImportedMIDINote& n) {
        return std::tuple(n.startTick, n.source.trackIndex, n.source.channel, n.pitch);
    };
    // Notes with equal keys may stand in either order, since velocity and end tick take no part in
    // the comparison.
    require(std::is_sorted(file.notes.begin(), file.notes.end(),
                           [&](const auto& a, const auto& b) { return key(a) < key(b); }));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        check(StandardMIDIFile::parse({data, size}));
    } catch (const MIDIFileImportError&) {
        // Refusing the bytes is a correct answer; anything else escaping is a finding.
    }
    return 0;
}
