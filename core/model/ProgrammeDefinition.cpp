/*
 * Converts the programme route between its structs and JSON, one read and write pair per type. A
 * ProgrammeDefinition is the root: its functions and tasks are vectors of types with codecs here,
 * and each function in turn holds three step references. Every read fills an aggregate by
 * position, so its calls must follow the member order in the header, while the key strings must
 * match those used by write. Nothing here checks that an ID refers to something that exists or
 * that a number is in range.
 */
#include "core/model/ProgrammeDefinition.h"

namespace tonemoor {

// The first three members are all strings, so exchanging two of these calls would still compile
// and would put a lesson's ID into packID.
ProgrammeStepReference JsonCodec<ProgrammeStepReference>::read(const JsonValue& v) {
    return {v.required<std::string>("packID"), v.required<std::string>("lessonID"),
            v.required<std::string>("stepID"), v.required<LearningEvidenceKind>("evidenceKind")};
}

JsonNode JsonCodec<ProgrammeStepReference>::write(const ProgrammeStepReference& r) {
    JsonNode node = JsonNode::object();
    node.set("packID", r.packID)
        .set("lessonID", r.lessonID)
        .set("stepID", r.stepID)
        .set("evidenceKind", r.evidenceKind);
    return node;
}

// The three references share one type and are told apart only by position: introduction, guided,
// application, as the struct declares them. The function's own evidenceKind is read separately
// from the one inside each reference.
A50FunctionCoverage JsonCodec<A50FunctionCoverage>::read(const JsonValue& v) {
    return {v.required<std::string>("id"),
            v.required<std::string>("title"),
            v.required<std::string>("sourceURL"),
            v.required<std::int64_t>("sourcePage"),
            v.required<std::string>("guideID"),
            v.required<ProgrammeStepReference>("introduction"),
            v.required<ProgrammeStepReference>("guided"),
            v.required<ProgrammeStepReference>("application"),
            v.required<std::string>("independentTaskID"),
            v.required<std::string>("recallTaskID"),
            v.required<LearningEvidenceKind>("evidenceKind"),
            v.required<std::string>("recovery")};
}

JsonNode JsonCodec<A50FunctionCoverage>::write(const A50FunctionCoverage& f) {
    JsonNode node = JsonNode::object();
    node.set("id", f.id)
        .set("title", f.title)
        .set("sourceURL", f.sourceURL)
        .set("sourcePage", f.sourcePage)
        .set("guideID", f.guideID)
        .set("introduction", f.introduction)
        .set("guided", f.guided)
        .set("application", f.application)
        .set("independentTaskID", f.independentTaskID)
        .set("recallTaskID", f.recallTaskID)
        .set("evidenceKind", f.evidenceKind)
        .set("recovery", f.recovery);
    return node;
}

// The two tempo limits are neighbours of the same type. With 60 and 90 in the JSON, swapped calls
// would yield a minimum of 90 and a maximum of 60 with no compile error.
ProgrammeTaskDefinition JsonCodec<ProgrammeTaskDefinition>::read(const JsonValue& v) {
    return {v.required<std::string>("id"),
            v.required<std::string>("title"),
            v.required<std::string>("brief"),
            v.required<std::string>("recovery"),
            v.required<LearningEvidenceKind>("kind"),
            v.required<std::string>("packID"),
            v.required<std::string>("lessonID"),
            v.optional<std::string>("stepID"),
            v.optional<std::string>("trackID"),
            v.optional<std::string>("guideID"),
            v.optional<double>("minimumTempoBPM"),
            v.optional<double>("maximumTempoBPM"),
            v.required<std::int64_t>("refreshAfterDays"),
            v.optional<bool>("requiresPracticeSelection")};
}

// Members that read takes with optional go through setOptional here, and the two sides have to
// agree. An absent requiresPracticeSelection counts as false when used, yet it compares unequal to
// a stored false, so writing false in its place would change the definition.
JsonNode JsonCodec<ProgrammeTaskDefinition>::write(const ProgrammeTaskDefinition& t) {
    JsonNode node = JsonNode::object();
    node.set("id", t.id)
        .set("title", t.title)
        .set("brief", t.brief)
        .set("recovery", t.recovery)
        .set("kind", t.kind)
        .set("packID", t.packID)
        .set("lessonID", t.lessonID)
        .setOptional("stepID", t.stepID)
        .setOptional("trackID", t.trackID)
        .setOptional("guideID", t.guideID)
        .setOptional("minimumTempoBPM", t.minimumTempoBPM)
        .setOptional("maximumTempoBPM", t.maximumTempoBPM)
        .set("refreshAfterDays", t.refreshAfterDays)
        .setOptional("requiresPracticeSelection", t.requiresPracticeSelection);
    return node;
}

// A member added at the end of the struct but not here would still compile and silently keep its
// default value.
ProgrammeDefinition JsonCodec<ProgrammeDefinition>::read(const JsonValue& v) {
    return {v.required<std::vector<A50FunctionCoverage>>("functions"),
            v.required<std::vector<ProgrammeTaskDefinition>>("tasks"),
            v.required<std::vector<std::string>>("requiredWorldIDs")};
}

JsonNode JsonCodec<ProgrammeDefinition>::write(const ProgrammeDefinition& p) {
    JsonNode node = JsonNode::object();
    node.set("functions", p.functions).set("tasks", p.tasks).set("requiredWorldIDs", p.requiredWorldIDs);
    return node;
}

} // namespace tonemoor
