/*
 * Translates one evidence record between its struct and its stored JSON object. Nine members are
 * required and the rest are optional, and reading and writing use the same keys with the same
 * split. Values pass through without defaults or cross-checks, so interpretation such as
 * effectiveKind() stays with the struct.
 */
#include "core/model/LearningEvidence.h"

namespace tonemoor {

LearningEvidence JsonCodec<LearningEvidence>::read(const JsonValue& v) {
    using Text = std::string;
    // Aggregate initialisation matches these values to members by position, not by key. Neighbours
    // often share a type: exchanging noteAccuracy with meanAbsoluteOnsetErrorBeats, or assisted
    // with passed, would compile and silently file values under the wrong member. A member added
    // at the end of the struct but not here would also compile, and would simply stay absent after
    // reading.
    return {v.required<Uuid>("id"),
            v.required<Text>("packID"),
            v.required<Text>("packVersion"),
            v.required<Text>("skillID"),
            v.required<Text>("lessonID"),
            v.required<Instant>("recordedAt"),
            v.required<AssessmentMode>("mode"),
            v.required<bool>("assisted"),
            v.required<bool>("passed"),
            v.optional<LearningEvidenceKind>("kind"),
            v.optional<Uuid>("runID"),
            v.optional<Text>("stepID"),
            v.optional<Uuid>("passID"),
            v.optional<Text>("evaluatorVersion"),
            v.optional<double>("tempoBPM"),
            v.optional<Text>("partID"),
            v.optional<Text>("sectionID"),
            v.optional<double>("noteAccuracy"),
            v.optional<double>("meanAbsoluteOnsetErrorBeats"),
            v.optional<double>("rawMeanAbsoluteOnsetErrorBeats"),
            v.optional<bool>("calibrationApplied"),
            v.optional<Text>("sourcePackID"),
            v.optional<Text>("sourcePackVersion"),
            v.optional<std::vector<Text>>("assistanceReasons"),
            v.optional<double>("playbackSpeed"),
            v.optional<double>("effectiveMinimumTempoBPM"),
            v.optional<double>("effectiveMaximumTempoBPM"),
            v.optional<bool>("completed"),
            v.optional<Text>("idempotencyKey"),
            v.optional<LearningEvidenceSource>("source"),
            v.optional<Text>("programmeTaskID"),
            v.optional<Text>("localDay"),
            v.optional<Text>("timeZoneIdentifier"),
            v.optional<Text>("targetTrackID"),
            v.optional<bool>("practiceSelectionUsed")};
}

// Must name every key that read() asks for, spelled identically, or a stored record would not come
// back equal. The optionals are handed over as they are: an absent kind is not replaced by
// liveNote here, since the record would then compare unequal to its source.
JsonNode JsonCodec<LearningEvidence>::write(const LearningEvidence& e) {
    JsonNode node = JsonNode::object();
    node.set("id", e.id)
        .set("packID", e.packID)
        .set("packVersion", e.packVersion)
        .set("skillID", e.skillID)
        .set("lessonID", e.lessonID)
        .set("recordedAt", e.recordedAt)
        .set("mode", e.mode)
        .set("assisted", e.assisted)
        .set("passed", e.passed)
        .setOptional("kind", e.kind)
        .setOptional("runID", e.runID)
        .setOptional("stepID", e.stepID)
        .setOptional("passID", e.passID)
        .setOptional("evaluatorVersion", e.evaluatorVersion)
        .setOptional("tempoBPM", e.tempoBPM)
        .setOptional("partID", e.partID)
        .setOptional("sectionID", e.sectionID)
        .setOptional("noteAccuracy", e.noteAccuracy)
        .setOptional("meanAbsoluteOnsetErrorBeats", e.meanAbsoluteOnsetErrorBeats)
        .setOptional("rawMeanAbsoluteOnsetErrorBeats", e.rawMeanAbsoluteOnsetErrorBeats)
        .setOptional("calibrationApplied", e.calibrationApplied)
        .setOptional("sourcePackID", e.sourcePackID)
        .setOptional("sourcePackVersion", e.sourcePackVersion)
        .setOptional("assistanceReasons", e.assistanceReasons)
        .setOptional("playbackSpeed", e.playbackSpeed)
        .setOptional("effectiveMinimumTempoBPM", e.effectiveMinimumTempoBPM)
        .setOptional("effectiveMaximumTempoBPM", e.effectiveMaximumTempoBPM)
        .setOptional("completed", e.completed)
        .setOptional("idempotencyKey", e.idempotencyKey)
        .setOptional("source", e.source)
        .setOptional("programmeTaskID", e.programmeTaskID)
        .setOptional("localDay", e.localDay)
        .setOptional("timeZoneIdentifier", e.timeZoneIdentifier)
        .setOptional("targetTrackID", e.targetTrackID)
        .setOptional("practiceSelectionUsed", e.practiceSelectionUsed);
    return node;
}

} // namespace tonemoor
