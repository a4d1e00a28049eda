#pragma once

#include "core/model/LearningEvidence.h"
#include "core/model/PackManifest.h"

#include <set>
#include <string>

namespace tonemoor {

// Tells the content that exists to check the engine (acceptance runs, authoring proofs,
// templates) from the learner's own, so that engineering runs never show up as learning.
namespace ContentClassification {

// Matched by exact text: no case folding and no prefixes.
const std::set<std::string>& engineeringPackIDs();
// SHA-256 digests, as imported MIDI files are identified, of the engineering MIDI files.
const std::set<std::string>& engineeringMIDIDigests();

bool isLearnerPack(const PackManifest& manifest);
// The two evidence tests are not complements: a record that mixes a learner pack with an
// engineering source pack (or the reverse) passes neither.
bool isLearnerEvidence(const LearningEvidence& evidence);
bool isEngineeringEvidence(const LearningEvidence& evidence);

} // namespace ContentClassification

} // namespace tonemoor
