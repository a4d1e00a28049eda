/*
 * Builds the learner's text for a failed MIDI import once, at construction, from the case and its
 * number, and passes it to the Error base.
 */
#include "core/libraries/MIDIFileImportError.h"

#include "core/base/NumberText.h"

#include <string>

namespace tonemoor {

namespace {

// Track indexes are widened to 64 bits before one is added, so the largest int cannot overflow;
// index 0 gives "MIDI track 1".
std::string describe(MIDIFileImportError::Case c, int payload) {
    using Case = MIDIFileImportError::Case;
    // Learners count tracks from one.
    const auto track = [payload] { return "MIDI track " + integerText(std::int64_t{payload} + 1); };
    switch (c) {
    case Case::unsupportedFormat:
        return "MIDI format " + integerText(payload) + " is unsupported; use type 0 or 1.";
    case Case::truncatedTrack:
        return track() + " is incomplete.";
    case Case::invalidEvent:
        return track() + " contains an invalid event.";
    case Case::unclosedNote:
        return track() + " has a note without a release.";
    case Case::tooLarge:
        return "The MIDI file exceeds the 50 MB import limit.";
    case Case::invalidHeader:
        return "The file has no valid Standard MIDI File header.";
    case Case::unsupportedTimeDivision:
        return "SMPTE time division is unsupported; use a PPQ MIDI file.";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace

// The base is initialised before the members, so describe must take the parameters, not case_ and
// payload_.
MIDIFileImportError::MIDIFileImportError(Case c, int payload)
    : Error(describe(c, payload)), case_(c), payload_(payload) {}

} // namespace tonemoor
