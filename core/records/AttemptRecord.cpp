/*
 * Converts an attempt record to and from a JSON object, with the same eleven member names on both
 * sides, so a renamed key must change in read and write together.
 */
#include "core/records/AttemptRecord.h"

namespace tonemoor {

AttemptRecord JsonCodec<AttemptRecord>::read(const JsonValue& v) {
    using Text = std::string;
    // The values fill the struct by position, so their order must follow its field declarations.
    // Five neighbouring fields are strings and the last two are both integers, so swapping two of
    // those would still compile and silently exchange their values.
    return {v.required<Uuid>("id"),
            v.required<Instant>("recordedAt"),
            v.required<Text>("packID"),
            v.required<Text>("packVersion"),
            v.required<Text>("lessonID"),
            v.required<Text>("stepID"),
            v.required<Text>("evaluatorVersion"),
            v.required<AttemptRecord::Purpose>("purpose"),
            v.required<AttemptRecord::Outcome>("outcome"),
            v.required<std::int64_t>("acceptedNotes"),
            v.required<std::int64_t>("targetNotes")};
}

JsonNode JsonCodec<AttemptRecord>::write(const AttemptRecord& r) {
    JsonNode node = JsonNode::object();
    node.set("id", r.id)
        .set("recordedAt", r.recordedAt)
        .set("packID", r.packID)
        .set("packVersion", r.packVersion)
        .set("lessonID", r.lessonID)
        .set("stepID", r.stepID)
        .set("evaluatorVersion", r.evaluatorVersion)
        .set("purpose", r.purpose)
        .set("outcome", r.outcome)
        .set("acceptedNotes", r.acceptedNotes)
        .set("targetNotes", r.targetNotes);
    return node;
}

} // namespace tonemoor
