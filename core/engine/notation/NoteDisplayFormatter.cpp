/*
 * Chooses the text that names a pitch and decides where labels appear. A pitch is split into a
 * pitch class, which indexes the two name tables, and an octave; both round downwards so that
 * negative pitches work too. chosenName settles the spelling for pitchName and alternateName, and
 * noteLabel joins a name with the badge for the hand.
 */
#include "core/engine/notation/NoteDisplayFormatter.h"

#include "core/base/NumberText.h"

#include <array>
#include <string_view>

namespace tonemoor {

namespace {

constexpr std::array<std::string_view, 12> sharpNames{"C",  "C♯", "D",  "D♯", "E",  "F",
                                                      "F♯", "G",  "G♯", "A",  "A♯", "B"};
constexpr std::array<std::string_view, 12> flatNames{"C",  "D♭", "D",  "E♭", "E",  "F",
                                                     "G♭", "G",  "A♭", "A",  "B♭", "B"};

// Pitch class 0...11, also for negative pitches.
std::size_t pitchClassOf(std::int64_t pitch) {
    // The remainder takes the sign of the pitch: -1 gives -1, which becomes 11, a B.
    const std::int64_t remainder = pitch % 12;
    return static_cast<std::size_t>(remainder < 0 ? remainder + 12 : remainder);
}

// floor(pitch / 12) - 1, so that MIDI 60 is octave 4.
std::int64_t octaveOf(std::int64_t pitch) {
    // Division drops the fraction towards zero, so a negative pitch that is not a multiple of 12
    // needs one less. Pitch -1 gives 0, then -1, so octave -2; pitch 60 gives 5, so octave 4.
    std::int64_t quotient = pitch / 12;
    if (pitch % 12 < 0)
        --quotient;
    return quotient - 1;
}

// Written accidentals in ASCII become the musical signs.
std::string withAccidentalSigns(std::string_view text) {
    std::string result;
    // Each sign takes three bytes in UTF-8, so this is enough for any input.
    result.reserve(text.size() * 3);
    for (const char c : text) {
        // Only a lower-case b is a flat, so the note letter survives: "Bb" becomes "B♭".
        if (c == '#')
            result += "♯";
        else if (c == 'b')
            result += "♭";
        else
            result += c;
    }
    return result;
}

// A fixed preference ignores the written spelling. With `automatic` it counts only if it fits the
// pitch class: for class 3, "Eb" gives "E♭", while "Db" falls back to "D♯".
std::string chosenName(std::size_t pitchClass, NoteSpellingPreference preference,
                       const std::optional<std::string>& spelling) {
    switch (preference) {
    case NoteSpellingPreference::sharps:
        return std::string(sharpNames[pitchClass]);
    case NoteSpellingPreference::flats:
        return std::string(flatNames[pitchClass]);
    case NoteSpellingPreference::automatic:
        break;
    }
    if (auto written =
            NoteDisplayFormatter::validatedSpelling(spelling, static_cast<std::int64_t>(pitchClass)))
        return *written;
    return std::string(sharpNames[pitchClass]);
}

} // namespace

std::optional<std::string> NoteDisplayFormatter::validatedSpelling(const std::optional<std::string>& spelling,
                                                                   std::int64_t pitchClass) {
    if (!spelling || pitchClass < 0 || pitchClass > 11)
        return std::nullopt;
    const std::string normalised = withAccidentalSigns(*spelling);
    const auto c = static_cast<std::size_t>(pitchClass);
    // Only names in the two tables pass, so "Cb" is refused for class 11.
    if (normalised == sharpNames[c] || normalised == flatNames[c])
        return normalised;
    return std::nullopt;
}

std::string NoteDisplayFormatter::pitchName(std::int64_t pitch, NoteSpellingPreference preference,
                                            const std::optional<std::string>& spelling, bool showOctave) {
    const std::size_t c = pitchClassOf(pitch);
    std::string name = chosenName(c, preference, spelling);
    // The octave comes from the pitch alone. That agrees with the name because no accepted
    // spelling, such as a B♯ or C♭ would be, crosses the octave line.
    if (showOctave || c == 0)
        name += integerText(octaveOf(pitch));
    return name;
}

std::optional<std::string> NoteDisplayFormatter::alternateName(std::int64_t pitch,
                                                               NoteSpellingPreference preference,
                                                               const std::optional<std::string>& spelling) {
    const std::size_t c = pitchClassOf(pitch);
    // The tables agree exactly on the white keys.
    if (sharpNames[c] == flatNames[c])
        return std::nullopt;
    const std::string chosen = chosenName(c, preference, spelling);
    // Compares with the name in use, so a note shown as "D♭" offers "C♯" and the reverse. The
    // result has no octave.
    return std::string(std::string_view(chosen).starts_with(flatNames[c]) ? sharpNames[c] : flatNames[c]);
}

bool NoteDisplayFormatter::showsKeyLabel(std::int64_t pitch, KeyboardLabelMode mode,
                                         const std::set<std::int64_t>& exercisePitches) {
    switch (mode) {
    case KeyboardLabelMode::all:
        return true;
    case KeyboardLabelMode::exercise:
        return exercisePitches.count(pitch) > 0;
    case KeyboardLabelMode::anchors:
        // Anchors are the Cs.
        return pitchClassOf(pitch) == 0;
    case KeyboardLabelMode::off:
        return false;
    }
    return false;
}

PracticeNoteLabel NoteDisplayFormatter::noteLabel(const TrackNote& note, bool showPitchNames,
                                                  NoteSpellingPreference preference, bool showOctaves) {
    std::optional<std::string> pitch;
    if (showPitchNames)
        pitch = pitchName(note.pitch, preference, note.spelling, showOctaves);
    // Without a hand both hand fields stay empty, though the pitch name may still be there.
    if (!note.hand)
        return {std::move(pitch), std::nullopt, std::nullopt};
    const bool right = *note.hand == NoteHand::right;
    return {std::move(pitch), std::string(right ? "R" : "L"),
            std::string(right ? "Right hand" : "Left hand")};
}

} // namespace tonemoor
