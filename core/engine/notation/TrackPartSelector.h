#pragma once

// Practising one hand of a two-handed track: which parts a track offers, and the track
// prepared for the chosen part.

#include "core/base/EnumTable.h"
#include "core/model/PracticePart.h"
#include "core/model/TrackDefinition.h"

#include <optional>
#include <string_view>
#include <vector>

namespace tonemoor {

std::string_view title(PracticePart part);

namespace TrackPartSelector {

// [both, left, right] when every player note has a hand and both hands occur; otherwise
// [both].
std::vector<PracticePart> availableParts(const TrackDefinition& track);

// For one hand, the other hand's player notes (and player notes without a hand) become
// backing; nothing else changes. No value for a part the track does not offer.
std::optional<TrackDefinition> select(PracticePart part, const TrackDefinition& track);

} // namespace TrackPartSelector

} // namespace tonemoor
