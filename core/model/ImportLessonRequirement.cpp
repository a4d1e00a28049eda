/*
 * Converts an import requirement to and from a three-key JSON object.
 */
#include "core/model/ImportLessonRequirement.h"

namespace tonemoor {

ImportLessonRequirement JsonCodec<ImportLessonRequirement>::read(const JsonValue& v) {
    // Positional: swapping the two strings would still compile but exchange asset ID and digest.
    return {v.required<std::string>("assetID"), v.required<std::string>("fileSHA256"),
            v.required<ImportLessonStage>("stage")};
}

JsonNode JsonCodec<ImportLessonRequirement>::write(const ImportLessonRequirement& r) {
    JsonNode node = JsonNode::object();
    node.set("assetID", r.assetID).set("fileSHA256", r.fileSHA256).set("stage", r.stage);
    return node;
}

} // namespace tonemoor
