/*
 * Holds the JSON codecs for lessons and the parts nested in them, plus the rule for which skills a
 * step credits. A lesson contains steps, a step may contain a presentation, and a presentation may
 * contain a visual, a flow and an optional practice; each level names only its own keys and
 * requests the next by type. Reads fill structs by position, so key order there follows member
 * declarations.
 */
#include "core/model/LessonDefinition.h"

namespace tonemoor {

namespace {
using Texts = std::vector<std::string>;
using Integers = std::vector<std::int64_t>;
using Labels = std::map<std::string, std::string>;
} // namespace

// Resolves the credit from the step first, then the lesson. With lesson outcomes ["a"], a step
// that lists none of its own credits ["a"]; with ["a", "b"] it credits nothing. Defined out of
// line because the lesson type is only forward-declared where the step is declared.
std::vector<std::string> StepDefinition::creditedSkillIDs(const LessonDefinition& lesson) const {
    // Tests presence, not content, so an explicit empty list returns here and never reaches the
    // lesson's outcome.
    if (outcomeSkills)
        return *outcomeSkills;
    // With several outcomes there is no telling which one the step showed, so only a single
    // outcome is inherited.
    if (lesson.outcomeSkills.size() == 1)
        return lesson.outcomeSkills;
    return {};
}

// Only kind and caption are required. keyIndices and fingers have the same type, so exchanging
// them would go unnoticed by the compiler.
TeachingVisual JsonCodec<TeachingVisual>::read(const JsonValue& v) {
    return {v.required<TeachingVisualKind>("kind"), v.optional<Integers>("keyIndices"),
            v.optional<Labels>("labels"),           v.optional<TeachingHands>("hands"),
            v.optional<Integers>("fingers"),        v.required<std::string>("caption")};
}

JsonNode JsonCodec<TeachingVisual>::write(const TeachingVisual& t) {
    JsonNode node = JsonNode::object();
    node.set("kind", t.kind)
        .setOptional("keyIndices", t.keyIndices)
        .setOptional("labels", t.labels)
        .setOptional("hands", t.hands)
        .setOptional("fingers", t.fingers)
        .set("caption", t.caption);
    return node;
}

LessonFlow JsonCodec<LessonFlow>::read(const JsonValue& v) {
    return {v.required<LessonPhase>("phase"), v.required<LessonFlowPlacement>("placement")};
}

JsonNode JsonCodec<LessonFlow>::write(const LessonFlow& f) {
    JsonNode node = JsonNode::object();
    node.set("phase", f.phase).set("placement", f.placement);
    return node;
}

LessonPracticeOption JsonCodec<LessonPracticeOption>::read(const JsonValue& v) {
    return {v.required<std::string>("trackID"), v.required<std::string>("title")};
}

JsonNode JsonCodec<LessonPracticeOption>::write(const LessonPracticeOption& o) {
    JsonNode node = JsonNode::object();
    node.set("trackID", o.trackID).set("title", o.title);
    return node;
}

// All six members are optional, so an empty object reads as a presentation with nothing set, which
// is still distinct from a step without one.
LessonPresentation JsonCodec<LessonPresentation>::read(const JsonValue& v) {
    return {v.optional<TeachingVisual>("visual"), v.optional<LessonGuidance>("guidance"),
            v.optional<std::string>("prompt"),    v.optional<bool>("showNoteNames"),
            v.optional<LessonFlow>("flow"),       v.optional<LessonPracticeOption>("optionalPractice")};
}

JsonNode JsonCodec<LessonPresentation>::write(const LessonPresentation& p) {
    JsonNode node = JsonNode::object();
    node.setOptional("visual", p.visual)
        .setOptional("guidance", p.guidance)
        .setOptional("prompt", p.prompt)
        .setOptional("showNoteNames", p.showNoteNames)
        .setOptional("flow", p.flow)
        .setOptional("optionalPractice", p.optionalPractice);
    return node;
}

// Several optional strings sit side by side, such as trackID, assessmentProfileID and
// hardwareControlID; a change in their order here would compile and mix up the references.
StepDefinition JsonCodec<StepDefinition>::read(const JsonValue& v) {
    return {v.required<std::string>("id"),
            v.required<StepType>("type"),
            v.required<std::string>("instructions"),
            v.optional<std::string>("trackID"),
            v.optional<std::string>("assessmentProfileID"),
            v.optional<std::string>("hardwareControlID"),
            v.required<std::int64_t>("retryLimit"),
            v.optional<LessonPresentation>("presentation"),
            v.optional<Texts>("outcomeSkills"),
            v.optional<std::string>("programmeTaskID"),
            v.optional<ImportLessonRequirement>("importRequirement"),
            v.optional<std::string>("programmeFunctionID"),
            v.optional<bool>("requiresPracticeSelection")};
}

JsonNode JsonCodec<StepDefinition>::write(const StepDefinition& s) {
    JsonNode node = JsonNode::object();
    // retryLimit is written even when it is 0, because read() requires the key.
    node.set("id", s.id)
        .set("type", s.type)
        .set("instructions", s.instructions)
        .setOptional("trackID", s.trackID)
        .setOptional("assessmentProfileID", s.assessmentProfileID)
        .setOptional("hardwareControlID", s.hardwareControlID)
        .set("retryLimit", s.retryLimit)
        .setOptional("presentation", s.presentation)
        .setOptional("outcomeSkills", s.outcomeSkills)
        .setOptional("programmeTaskID", s.programmeTaskID)
        .setOptional("importRequirement", s.importRequirement)
        .setOptional("programmeFunctionID", s.programmeFunctionID)
        .setOptional("requiresPracticeSelection", s.requiresPracticeSelection);
    return node;
}

// The three text lists share one type, so prerequisites, objectives and outcomes are told apart
// only by their position here.
LessonDefinition JsonCodec<LessonDefinition>::read(const JsonValue& v) {
    return {v.required<std::string>("id"),
            v.required<std::string>("title"),
            v.required<std::int64_t>("estimatedMinutes"),
            v.required<Texts>("prerequisiteSkills"),
            v.required<Texts>("objectives"),
            v.required<Texts>("outcomeSkills"),
            v.required<std::vector<StepDefinition>>("steps")};
}

JsonNode JsonCodec<LessonDefinition>::write(const LessonDefinition& l) {
    JsonNode node = JsonNode::object();
    node.set("id", l.id)
        .set("title", l.title)
        .set("estimatedMinutes", l.estimatedMinutes)
        .set("prerequisiteSkills", l.prerequisiteSkills)
        .set("objectives", l.objectives)
        .set("outcomeSkills", l.outcomeSkills)
        .set("steps", l.steps);
    return node;
}

} // namespace tonemoor
