#pragma once

// The compact music notation of course sources. One block holds the lines of a track:
//
//   RH: C4/1q D4q E4q F4q | G4w ||        right-hand player notes ("||" ends a phrase)
//   LH: [C3 E3 G3]h rh | C3w               left-hand player notes, a chord is one group
//   BK: C2w | G2w                          backing notes, played by the computer
//
// Pitch and octave (C4 = MIDI 60, "#"/"b" or "♯"/"♭" accidentals, which become the
// note's spelling), then in any order a finger "/3", a duration ("w" 4, "h" 2, "q" 1,
// "e" 0.5, "s" 0.25 beats, each "." adds half again, or "(3.75)" beats) and a target
// velocity "!40". A note without a duration takes the previous one of its line. "r" is a
// rest; "x4" or "×4" after an item or a "( ... )" group repeats it. A note may run over a
// bar line when the next bar starts with "—" (or "~"). Every bar must add up to the meter.
// A line without a label continues the line above it; "#" at the start of a line is a
// comment.

#include "tools/content-generator/SourceError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor::ContentGenerator {

struct WrittenNote {
    std::int64_t pitch = 0;
    double startBeat = 0;
    double durationBeats = 0;
    std::optional<std::string> spelling; // only for notes written with an accidental
    std::optional<std::int64_t> finger;
    std::optional<std::int64_t> targetVelocity;
    std::optional<std::size_t> chord; // notes of one written chord share the number
    int line = 0;                     // the source line the note was written on

    bool operator==(const WrittenNote&) const = default;
};

enum class VoiceKind { rightHand, leftHand, backing };

// The notes of one labelled line and its continuation lines.
struct WrittenVoice {
    VoiceKind kind = VoiceKind::rightHand;
    int line = 0;
    std::vector<WrittenNote> notes;
    double endBeat = 0;             // the end of its last bar
    std::vector<double> phraseEnds; // where each "||" stands, in beats

    bool operator==(const WrittenVoice&) const = default;
};

// Reads a music block. `barBeats` is the length of one bar in quarter-note beats;
// `firstLine` is the source location of the block's first line. Throws SourceError naming
// the line and bar of the first fault.
std::vector<WrittenVoice> readMusic(std::string_view block, double barBeats, const SourceLocation& firstLine);

} // namespace tonemoor::ContentGenerator
