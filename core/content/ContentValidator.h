#pragma once

#include "core/model/ContentDiagnostic.h"
#include "core/model/ContentPack.h"

#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

// The meaning of a decoded pack document: identifiers, versions, capability declarations,
// assets and the references between its records. Reports every finding in a fixed order
// and never throws.
namespace ContentValidator {

// Every problem of the pack, each labelled with the given file; empty when the pack is
// acceptable. Repertoire findings keep their own "repertoire" label.
std::vector<ContentDiagnostic> validate(const ContentPack& pack, const std::string& file);

// Findings that do not make the pack unacceptable but that an install preview shows: steps
// of multi-outcome lessons that would credit no skill.
std::vector<ContentDiagnostic> warnings(const ContentPack& pack, const std::string& file);

// Three pieces of ASCII digits 0-9 separated by full stops, each fitting a signed 64-bit
// integer. Leading zeros pass; signs, spaces and every other character do not.
bool isMajorMinorPatch(std::string_view text);

// The skills at which a search in ascending ID order re-enters a prerequisite cycle, in
// ascending order. Prerequisites that name no skill of the list are passed over.
std::vector<std::string> prerequisiteCycleSkills(const std::vector<SkillDefinition>& skills);

} // namespace ContentValidator

} // namespace tonemoor
