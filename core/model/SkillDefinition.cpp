/*
 * Converts skills, worlds and side quests between structs and JSON. The three codecs are
 * independent of one another and connect only through the ID strings they carry, which are copied
 * as written and not resolved or checked for existence. Reads fill the structs by position, so the
 * order of the calls must follow the header. Only SkillDefinition has optional members, and their
 * absence is kept instead of being replaced with a default.
 */
#include "core/model/SkillDefinition.h"

namespace tonemoor {

namespace {
using Texts = std::vector<std::string>;
}

// Six members are optional, and no fallback is chosen here because the planner gives absence its
// meaning. An absent requiredReadinessStepIDs is also a different value from an empty list, and
// the two compare unequal.
SkillDefinition JsonCodec<SkillDefinition>::read(const JsonValue& v) {
    return {v.required<std::string>("id"),
            v.required<Texts>("prerequisites"),
            v.required<Texts>("evidenceRequirements"),
            v.required<Texts>("practiceTags"),
            v.optional<std::int64_t>("refreshAfterDays"),
            v.optional<std::int64_t>("minimumIndependentPasses"),
            v.optional<bool>("requiresPerformPass"),
            v.optional<ReadinessRequirementPolicy>("readinessRequirementPolicy"),
            v.optional<bool>("requiresIndependentReadiness"),
            v.optional<Texts>("requiredReadinessStepIDs")};
}

// The members read as optional must stay with setOptional, so that a field the author left out
// does not come back as an explicit value.
JsonNode JsonCodec<SkillDefinition>::write(const SkillDefinition& s) {
    JsonNode node = JsonNode::object();
    node.set("id", s.id)
        .set("prerequisites", s.prerequisites)
        .set("evidenceRequirements", s.evidenceRequirements)
        .set("practiceTags", s.practiceTags)
        .setOptional("refreshAfterDays", s.refreshAfterDays)
        .setOptional("minimumIndependentPasses", s.minimumIndependentPasses)
        .setOptional("requiresPerformPass", s.requiresPerformPass)
        .setOptional("readinessRequirementPolicy", s.readinessRequirementPolicy)
        .setOptional("requiresIndependentReadiness", s.requiresIndependentReadiness)
        .setOptional("requiredReadinessStepIDs", s.requiredReadinessStepIDs);
    return node;
}

// The last three members are all lists of strings, so a swap would compile and turn lesson IDs
// into outcomes.
WorldDefinition JsonCodec<WorldDefinition>::read(const JsonValue& v) {
    return {v.required<std::string>("id"), v.required<std::string>("title"),
            v.required<Texts>("prerequisiteSkills"), v.required<Texts>("coreLessonIDs"),
            v.required<Texts>("requiredCoreOutcomes")};
}

JsonNode JsonCodec<WorldDefinition>::write(const WorldDefinition& w) {
    JsonNode node = JsonNode::object();
    node.set("id", w.id)
        .set("title", w.title)
        .set("prerequisiteSkills", w.prerequisiteSkills)
        .set("coreLessonIDs", w.coreLessonIDs)
        .set("requiredCoreOutcomes", w.requiredCoreOutcomes);
    return node;
}

// Lessons and outcomes are lists of the same type too; their position alone decides which is
// which.
SideQuestDefinition JsonCodec<SideQuestDefinition>::read(const JsonValue& v) {
    return {v.required<std::string>("id"),      v.required<std::string>("parentWorldID"),
            v.required<std::string>("purpose"), v.required<Texts>("prerequisiteSkills"),
            v.required<Texts>("lessonIDs"),     v.required<Texts>("outcomes")};
}

JsonNode JsonCodec<SideQuestDefinition>::write(const SideQuestDefinition& q) {
    JsonNode node = JsonNode::object();
    node.set("id", q.id)
        .set("parentWorldID", q.parentWorldID)
        .set("purpose", q.purpose)
        .set("prerequisiteSkills", q.prerequisiteSkills)
        .set("lessonIDs", q.lessonIDs)
        .set("outcomes", q.outcomes);
    return node;
}

} // namespace tonemoor
