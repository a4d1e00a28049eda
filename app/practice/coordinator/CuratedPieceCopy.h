#pragma once

// The curated piece's own copy in the learner's imported-MIDI library, where its takes are
// kept: the bundled MIDI file is checked against its reviewed digest, imported, and on first
// use given the parts and settings the curated sheet starts from.

#include "core/base/Instant.h"
#include "core/libraries/CuratedMusicLibrary.h"
#include "core/libraries/ImportedMIDILibrary.h"

#include <filesystem>
#include <string>
#include <variant>

namespace tonemoor::CuratedPieceCopy {

inline constexpr const char* openFailurePrefix = "Could not open this bundled piece: ";
inline constexpr const char* mismatch = "The bundled music does not match its reviewed arrangement.";

struct Ready {
    std::string fileID;
};
struct Refused {
    std::string message;
};

// The name the piece's copy is imported under: its title, " · A50 v", its version and ".mid".
std::string importName(const CuratedMusicPiece& piece);

// The stored file's ID, or why the piece cannot be practised. A copy that already has part
// choices keeps them and its settings; what was written before a later step failed stays.
std::variant<Ready, Refused> prepare(const CuratedMusicPiece& piece,
                                     const std::filesystem::path& catalogueFolder,
                                     const ImportedMIDILibrary& library, Instant now);

} // namespace tonemoor::CuratedPieceCopy
