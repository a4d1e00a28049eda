#pragma once

// Note names under the learner's spelling preference, which keys of the keyboard diagram
// carry a label, and the labels of falling notes with their hand badges.

#include "core/base/EnumTable.h"
#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace tonemoor {

enum class NoteSpellingPreference { automatic, sharps, flats };
template <>
inline constexpr EnumTable<NoteSpellingPreference, 3> enumTable<NoteSpellingPreference>{
    {{"automatic", "sharps", "flats"}}};

enum class KeyboardLabelMode { all, exercise, anchors, off };
template <>
inline constexpr EnumTable<KeyboardLabelMode, 4> enumTable<KeyboardLabelMode>{
    {{"all", "exercise", "anchors", "off"}}};

struct PracticeNoteLabel {
    std::optional<std::string> pitch;          // none when names are hidden
    std::optional<std::string> handBadge;      // "R" or "L"; none without a hand
    std::optional<std::string> accessibleHand; // the hand in words for assistive technology

    bool operator==(const PracticeNoteLabel&) const = default;
};

namespace NoteDisplayFormatter {

// The written spelling with "#" and "b" turned into "♯" and "♭", when it is the sharp or
// flat name of the pitch class (0...11); otherwise none.
std::optional<std::string> validatedSpelling(const std::optional<std::string>& spelling,
                                             std::int64_t pitchClass);

// The note's name ("C♯", "D♭4"); a C always carries its octave, other notes only on
// request. MIDI 60 is C4.
std::string pitchName(std::int64_t pitch, NoteSpellingPreference preference,
                      const std::optional<std::string>& spelling, bool showOctave);

// The other spelling of a black key; none for a white key.
std::optional<std::string> alternateName(std::int64_t pitch, NoteSpellingPreference preference,
                                         const std::optional<std::string>& spelling);

bool showsKeyLabel(std::int64_t pitch, KeyboardLabelMode mode, const std::set<std::int64_t>& exercisePitches);

PracticeNoteLabel noteLabel(const TrackNote& note, bool showPitchNames, NoteSpellingPreference preference,
                            bool showOctaves);

} // namespace NoteDisplayFormatter

} // namespace tonemoor
