/*
 * Checks a curated piece's bundled file against its expected digest, puts it in the learner's
 * library and returns the stored ID. prepare() reads, hashes, imports and then fills in starting
 * choices, in that order, so bytes that fail the digest never reach the library. Standard
 * exceptions from reading or from the library become a Refused message instead of leaving the
 * function.
 */
#include "app/practice/coordinator/CuratedPieceCopy.h"

#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/libraries/StandardMIDIFile.h"

#include <span>

namespace tonemoor::CuratedPieceCopy {

namespace {

Refused openFailure(const std::exception& error) {
    return {openFailurePrefix + std::string(error.what())};
}

// Every note source plays the melody: the first channel in the right hand, the others in
// the left.
std::vector<MIDITrackChoice> startingChoices(const ImportedMIDIFile& file) {
    // The hand follows the channel number, not the place in the list: sources on channels 0 and 3
    // get right and left, while a file using only 1 and 2 gets left for both.
    std::vector<MIDITrackChoice> choices;
    for (const MIDITrackChannel& source : file.noteChannels())
        choices.push_back({source, ImportedPartRole::melody,
                           source.channel == 0 ? NoteHand::right : NoteHand::left, std::nullopt});
    return choices;
}

} // namespace

std::string importName(const CuratedMusicPiece& piece) {
    return piece.title + " · A50 v" + piece.version + ".mid";
}

std::variant<Ready, Refused> prepare(const CuratedMusicPiece& piece,
                                     const std::filesystem::path& catalogueFolder,
                                     const ImportedMIDILibrary& library, Instant now) {
    Bytes bytes;
    try {
        bytes = Files::readOutsideFile(catalogueFolder / piece.midiPath, StandardMIDIFile::byteLimit);
    } catch (const std::exception& error) {
        return openFailure(error);
    }
    const std::span<const std::uint8_t> data(bytes.data(), bytes.size());
    if (ContentHash::sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) !=
        piece.midiSHA256)
        return Refused{mismatch};

    try {
        const StoredMIDIFile stored =
            library.importFile(data, importName(piece), now, ImportedMIDILibrary::Importer::content);
        // The library's ID must equal the digest too, since the caller uses this ID to find the
        // piece's record.
        if (stored.id != piece.midiSHA256)
            return Refused{mismatch};
        // Existing choices mean the record was set up before, so neither they nor the practice
        // settings are overwritten on later calls.
        if (!stored.partChoices) {
            const ImportedMIDILibrary::Loaded loaded = library.load(stored.id);
            library.setPartChoices(startingChoices(loaded.file), ArrangementMode::fullA50, stored.id);
            library.savePracticeSettings(std::nullopt, std::nullopt, 0.75, PracticePart::both,
                                         AssessmentMode::learn, stored.id);
        }
        return Ready{stored.id};
    } catch (const std::exception& error) {
        return openFailure(error);
    }
}

} // namespace tonemoor::CuratedPieceCopy
