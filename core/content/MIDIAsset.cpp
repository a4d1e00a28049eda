/*
 * Checks an asset by parsing it and dropping the result; parser exceptions reach the caller.
 */
#include "core/content/MIDIAsset.h"

#include "core/libraries/StandardMIDIFile.h"

namespace tonemoor {

void MIDIAsset::check(std::span<const std::uint8_t> bytes) {
    StandardMIDIFile::parse(bytes);
}

} // namespace tonemoor
