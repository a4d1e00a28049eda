#include "core/content/MIDIAsset.h"

#include "core/libraries/StandardMIDIFile.h"

namespace tonemoor {

void MIDIAsset::checkSize(std::uint64_t byteCount) {
    if (byteCount > StandardMIDIFile::byteLimit)
        throw MIDIFileImportError::tooLarge();
}

void MIDIAsset::check(std::span<const std::uint8_t> bytes) {
    StandardMIDIFile::parse(bytes);
}

} // namespace tonemoor
