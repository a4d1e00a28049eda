#pragma once

#include <cstdint>
#include <span>

namespace tonemoor {

// Whether a pack's MIDI asset reads as a Standard MIDI File. Kept apart from the loader so
// that the MIDI reader's map records and the track records never meet in one file.
namespace MIDIAsset {

// Throws MIDIFileImportError when the bytes are no readable Standard MIDI File.
void check(std::span<const std::uint8_t> bytes);

} // namespace MIDIAsset

} // namespace tonemoor
