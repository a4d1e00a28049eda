#pragma once

#include "core/model/ContentDiagnostic.h"
#include "core/model/ContentPack.h"

#include <set>
#include <string>
#include <vector>

namespace tonemoor {

// Whether a pack's pieces form the complete, performable repertoire: the four expected
// pieces, each with a release-scored Perform step, a form of the right length, a complete
// guide, taught sections that tile the form, real rests and manageable hand positions.
namespace RepertoireValidator {

// window_light, pulse_glass, cloud_room and loop_window.
const std::set<std::string>& expectedPieceIDs();

// Every finding, labelled "repertoire"; empty when the repertoire passes or the pack has
// no pieces list at all. Never throws.
std::vector<ContentDiagnostic> validate(const ContentPack& pack);

} // namespace RepertoireValidator

} // namespace tonemoor
