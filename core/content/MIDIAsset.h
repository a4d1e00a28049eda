#pragma once

#include <cstdint>
#include <span>

namespace tonemoor {

// Whether a pack's MIDI asset reads as a Standard MIDI File. The loader needs only the
// verdict, never the parsed notes.
namespace MIDIAsset {

// Throws MIDIFileImportError (tooLarge) for a file the MIDI reader would refuse by size
// alone, so that such a file is never read into memory.
void checkSize(std::uint64_t byteCount);

// Throws MIDIFileImportError when the bytes are no readable Standard MIDI File.
void check(std::span<const std::uint8_t> bytes);

} // namespace MIDIAsset

} // namespace tonemoor
