#pragma once

// Fits a track's player part to the A50: keeps the protected melody, moves the whole part
// by one number of octaves so the melody fits, and keeps as many other notes as the mode
// allows, recording each move and each omission. The learner chooses the protected notes as
// the piece's main part, so the texts of a refusal call them that.

#include "core/base/EnumTable.h"
#include "core/model/PracticePart.h"
#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

struct ArrangedPitchMove {
    std::string noteID;
    std::int64_t originalPitch = 0;
    std::int64_t arrangedPitch = 0;

    bool operator==(const ArrangedPitchMove&) const = default;
};

struct OmittedArrangementNote {
    std::string noteID;
    std::string reason;

    bool operator==(const OmittedArrangementNote&) const = default;
};

struct ArrangementPreview {
    ArrangementMode mode = ArrangementMode::easy;
    std::optional<TrackDefinition> track;
    std::optional<std::int64_t> uniformShiftSemitones;
    std::vector<ArrangedPitchMove> moves;        // by noteID
    std::vector<OmittedArrangementNote> omitted; // by noteID
    std::optional<std::string> issue;

    bool succeeded() const { return track.has_value(); }

    bool operator==(const ArrangementPreview&) const = default;
};

// "Easy", "Standard", "Full A50": how the learner names a mode.
std::string_view title(ArrangementMode mode);

namespace A50Arrangement {

// The most player notes one arrangement takes: beyond it, a passage of the piece is arranged.
inline constexpr std::int64_t maximumPlayerNotes = 5000;

// How many notes may sound together in a mode, and how wide they may spread.
int simultaneousNoteLimit(ArrangementMode mode);
std::int64_t spanLimitSemitones(ArrangementMode mode);

// `note` moved by `shiftSemitones` when its timing is sound and the moved pitch lies in
// 0…127 and in [lowestPitch, highestPitch]. A spelling survives only whole-octave shifts.
std::optional<TrackNote> movedNote(const TrackNote& note, std::int64_t shiftSemitones,
                                   std::int64_t lowestPitch, std::int64_t highestPitch);

// Whether `candidate` can sound beside the notes already `kept` within the mode's limits.
bool isPlayable(const TrackNote& candidate, const std::vector<TrackNote>& kept, ArrangementMode mode);

ArrangementPreview preview(const TrackDefinition& track, const std::set<std::string>& protectedNoteIDs,
                           ArrangementMode mode, std::int64_t lowestPitch, std::int64_t highestPitch);

} // namespace A50Arrangement

} // namespace tonemoor
