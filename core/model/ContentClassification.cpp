/*
 * Sorts packs and learning evidence into engineering and learner content by looking up pack IDs in
 * a fixed set. A pack is judged by its kind and ID, evidence by its pack ID and its source pack ID
 * together.
 */
#include "core/model/ContentClassification.h"

namespace tonemoor {
namespace {

bool isEngineeringPackID(const std::string& id) {
    return ContentClassification::engineeringPackIDs().contains(id);
}

// Evidence that names no source pack counts as coming from its own pack, so both evidence tests
// then look at one ID twice.
const std::string& sourcePackID(const LearningEvidence& evidence) {
    return evidence.sourcePackID ? *evidence.sourcePackID : evidence.packID;
}

} // namespace

const std::set<std::string>& ContentClassification::engineeringPackIDs() {
    static const std::set<std::string> ids{
        "a50.acceptance",           "a50.acceptance.matrix",    "a50.engineering.authoringproof",
        "a50.execution.acceptance", "a50.execution.worldone",   "a50.execution.worldtwo",
        "a50.execution.latequest",  "a50.template.firstphrase",
    };
    return ids;
}

const std::set<std::string>& ContentClassification::engineeringMIDIDigests() {
    // three-note-phrase.mid and count-in-phrase.mid, written by tools/make-engineering-midi.py.
    static const std::set<std::string> digests{
        "750d35edd8d955f0c4901bde7d531d4e379dc569c42c6edd4d288d1f2776f463",
        "2f9a51178dfddf6174e4b315799e630bdf68f333646a905b4321c44470c8c20a",
    };
    return digests;
}

// Either sign is enough to exclude a pack: a listed ID is refused even when the manifest gives
// another kind.
bool ContentClassification::isLearnerPack(const PackManifest& manifest) {
    return manifest.kind != ContentPackKind::engineering && !isEngineeringPackID(manifest.id);
}

bool ContentClassification::isLearnerEvidence(const LearningEvidence& evidence) {
    return !isEngineeringPackID(evidence.packID) && !isEngineeringPackID(sourcePackID(evidence));
}

// Both IDs must be listed. A record from a50.acceptance with no source pack passes; with a learner
// source pack it does not.
bool ContentClassification::isEngineeringEvidence(const LearningEvidence& evidence) {
    return isEngineeringPackID(evidence.packID) && isEngineeringPackID(sourcePackID(evidence));
}

} // namespace tonemoor
