/*
 * Maps the whole pack document to and from JSON, one key per member. Nested definitions are
 * requested by type, so each keeps its own format.
 */
#include "core/model/ContentPack.h"

namespace tonemoor {

ContentPack JsonCodec<ContentPack>::read(const JsonValue& v) {
    // The values fill the struct by position, so their order must follow the member declarations,
    // not just the key names.
    return {v.required<PackManifest>("manifest"),
            v.required<std::vector<SkillDefinition>>("skills"),
            v.required<std::vector<WorldDefinition>>("worlds"),
            v.required<std::vector<SideQuestDefinition>>("sideQuests"),
            v.required<std::vector<LessonDefinition>>("lessons"),
            v.required<std::vector<TrackDefinition>>("tracks"),
            v.required<std::vector<AssessmentProfileDefinition>>("assessmentProfiles"),
            v.optional<ProgrammeDefinition>("programme"),
            v.optional<std::vector<RepertoirePieceDefinition>>("pieces")};
}

JsonNode JsonCodec<ContentPack>::write(const ContentPack& p) {
    JsonNode node = JsonNode::object();
    // Only programme and pieces use setOptional, mirroring the two optional reads; pieces must
    // keep absent distinct from empty.
    node.set("manifest", p.manifest)
        .set("skills", p.skills)
        .set("worlds", p.worlds)
        .set("sideQuests", p.sideQuests)
        .set("lessons", p.lessons)
        .set("tracks", p.tracks)
        .set("assessmentProfiles", p.assessmentProfiles)
        .setOptional("programme", p.programme)
        .setOptional("pieces", p.pieces);
    return node;
}

} // namespace tonemoor
