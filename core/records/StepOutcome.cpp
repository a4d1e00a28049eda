/*
 * Converts a step outcome to and from JSON, with the two directions mirroring each other. A field
 * marked required in read is written with set, and one marked optional with setOptional, so key
 * names and optionality have to change in both functions together.
 */
#include "core/records/StepOutcome.h"

namespace tonemoor {

StepOutcome JsonCodec<StepOutcome>::read(const JsonValue& v) {
    using Text = std::string;
    // The braces fill StepOutcome by position, so these lines must follow the order of its members
    // in the header. Neighbours of one type, such as the three optional doubles from noteAccuracy
    // on or the five optional texts from evaluatorVersion on, could be swapped and still compile,
    // putting values in the wrong fields. A member added at the end of the struct but not here
    // would silently keep its default.
    return {v.required<Text>("stepID"),
            v.required<LearningEvidenceKind>("kind"),
            v.required<AssessmentMode>("mode"),
            v.required<bool>("assisted"),
            v.required<bool>("passed"),
            v.required<Instant>("recordedAt"),
            v.required<Uuid>("passID"),
            v.optional<double>("noteAccuracy"),
            v.optional<double>("meanAbsoluteOnsetErrorBeats"),
            v.optional<double>("rawMeanAbsoluteOnsetErrorBeats"),
            v.optional<bool>("calibrationApplied"),
            v.optional<double>("tempoBPM"),
            v.required<Text>("partID"),
            v.optional<Text>("sectionID"),
            v.required<std::vector<Text>>("assistanceReasons"),
            v.optional<double>("playbackSpeed"),
            v.optional<double>("effectiveMinimumTempoBPM"),
            v.optional<double>("effectiveMaximumTempoBPM"),
            v.required<LearningEvidenceSource>("source"),
            v.optional<Text>("evaluatorVersion"),
            v.optional<Text>("programmeTaskID"),
            v.optional<Text>("localDay"),
            v.optional<Text>("timeZoneIdentifier"),
            v.optional<Text>("targetTrackID"),
            v.optional<bool>("practiceSelectionUsed")};
}

JsonNode JsonCodec<StepOutcome>::write(const StepOutcome& o) {
    JsonNode node = JsonNode::object();
    // The chain sets the keys in the order of the struct's members. A field left out here is lost
    // on saving, and if read requires it the written text can no longer be read back.
    node.set("stepID", o.stepID)
        .set("kind", o.kind)
        .set("mode", o.mode)
        .set("assisted", o.assisted)
        .set("passed", o.passed)
        .set("recordedAt", o.recordedAt)
        .set("passID", o.passID)
        .setOptional("noteAccuracy", o.noteAccuracy)
        .setOptional("meanAbsoluteOnsetErrorBeats", o.meanAbsoluteOnsetErrorBeats)
        .setOptional("rawMeanAbsoluteOnsetErrorBeats", o.rawMeanAbsoluteOnsetErrorBeats)
        .setOptional("calibrationApplied", o.calibrationApplied)
        .setOptional("tempoBPM", o.tempoBPM)
        .set("partID", o.partID)
        .setOptional("sectionID", o.sectionID)
        .set("assistanceReasons", o.assistanceReasons)
        .setOptional("playbackSpeed", o.playbackSpeed)
        .setOptional("effectiveMinimumTempoBPM", o.effectiveMinimumTempoBPM)
        .setOptional("effectiveMaximumTempoBPM", o.effectiveMaximumTempoBPM)
        .set("source", o.source)
        .setOptional("evaluatorVersion", o.evaluatorVersion)
        .setOptional("programmeTaskID", o.programmeTaskID)
        .setOptional("localDay", o.localDay)
        .setOptional("timeZoneIdentifier", o.timeZoneIdentifier)
        .setOptional("targetTrackID", o.targetTrackID)
        .setOptional("practiceSelectionUsed", o.practiceSelectionUsed);
    return node;
}

} // namespace tonemoor
