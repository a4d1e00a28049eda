/*
 * Stores a lesson in progress as JSON and answers questions about stored bytes without handing out
 * the decoded state. The two codecs mirror each other member by member, the visible result being
 * nested inside the checkpoint. Decoding turns any Error into an empty result, and the two static
 * queries build on that, each giving its own meaning to bytes that cannot be read.
 */
#include "core/records/InstalledLessonCheckpoint.h"

namespace tonemoor {

LessonVisibleResult JsonCodec<LessonVisibleResult>::read(const JsonValue& v) {
    // Filled by position, so the order must follow the struct; the two note counts have the same
    // type and could be swapped unnoticed.
    return {v.required<std::string>("stepID"), v.required<std::string>("summary"), v.required<bool>("passed"),
            v.optional<double>("accuracy"), v.optional<std::int64_t>("matchedNotes"),
            v.optional<std::int64_t>("writtenNotes")};
}

JsonNode JsonCodec<LessonVisibleResult>::write(const LessonVisibleResult& r) {
    JsonNode node = JsonNode::object();
    node.set("stepID", r.stepID)
        .set("summary", r.summary)
        .set("passed", r.passed)
        .setOptional("accuracy", r.accuracy)
        .setOptional("matchedNotes", r.matchedNotes)
        .setOptional("writtenNotes", r.writtenNotes);
    return node;
}

namespace {

std::set<std::string> readStringSet(const JsonValue& v) {
    // Read as a list first, then put in a set, so repeated texts collapse into one and the stored
    // order is not kept.
    const auto texts = v.as<std::vector<std::string>>();
    return {texts.begin(), texts.end()};
}

} // namespace

InstalledLessonCheckpoint JsonCodec<InstalledLessonCheckpoint>::read(const JsonValue& v) {
    using Text = std::string;
    // Positional as well: a field added in the middle of the struct needs its value at the same
    // place here.
    return {v.required<Text>("key"),
            v.required<Text>("packVersion"),
            v.required<LessonRunCheckpoint>("run"),
            v.required<Uuid>("activeRunID"),
            v.required<std::vector<StepOutcome>>("outcomes"),
            v.required<std::int64_t>("materializedOutcomeCount"),
            v.required<std::vector<LearningEvidence>>("pendingEvidence"),
            v.required<bool>("hasSavedEvidence"),
            v.required<PracticePart>("selectedPart"),
            v.optional<Text>("selectedSectionID"),
            v.optional<double>("selectedStartBeat"),
            v.required<double>("playbackSpeed"),
            v.required<bool>("showTargets"),
            readStringSet(v.requiredMember("assistanceReasons")),
            v.optional<Text>("presentationStepID"),
            v.optional<LessonVisibleResult>("visibleResult"),
            v.optional<Text>("examplePlayedStepID"),
            v.optional<bool>("didSelectPracticeScope")};
}

JsonNode JsonCodec<InstalledLessonCheckpoint>::write(const InstalledLessonCheckpoint& c) {
    JsonNode node = JsonNode::object();
    // Members written with setOptional are those that read takes as optional; the others are
    // required there, so leaving one out would make the checkpoint undecodable.
    node.set("key", c.key)
        .set("packVersion", c.packVersion)
        .set("run", c.run)
        .set("activeRunID", c.activeRunID)
        .set("outcomes", c.outcomes)
        .set("materializedOutcomeCount", c.materializedOutcomeCount)
        .set("pendingEvidence", c.pendingEvidence)
        .set("hasSavedEvidence", c.hasSavedEvidence)
        .set("selectedPart", c.selectedPart)
        .setOptional("selectedSectionID", c.selectedSectionID)
        .setOptional("selectedStartBeat", c.selectedStartBeat)
        .set("playbackSpeed", c.playbackSpeed)
        .set("showTargets", c.showTargets)
        .set("assistanceReasons",
             std::vector<std::string>(c.assistanceReasons.begin(), c.assistanceReasons.end()))
        .setOptional("presentationStepID", c.presentationStepID)
        .setOptional("visibleResult", c.visibleResult)
        .setOptional("examplePlayedStepID", c.examplePlayedStepID)
        .setOptional("didSelectPracticeScope", c.didSelectPracticeScope);
    return node;
}

// Only Error is caught, so other exceptions, such as running out of memory, still reach the caller
// instead of passing for a damaged checkpoint.
std::optional<InstalledLessonCheckpoint> InstalledLessonCheckpoint::decode(std::string_view bytes) {
    try {
        return decodeJson<InstalledLessonCheckpoint>(bytes, {.byteLimit = byteLimit});
    } catch (const Error&) { // a malformed UUID or an unreadable number as well
        return std::nullopt;
    }
}

std::string InstalledLessonCheckpoint::encoded() const {
    return encodeJson(*this);
}

// Work is unsaved while evidence is pending or some outcomes are not yet materialized: with 3
// outcomes and a count of 2 it is true even if nothing is pending. The size is cast to signed so
// that a negative count compares as smaller, not as a huge unsigned number.
bool InstalledLessonCheckpoint::holdsUnsavedWork() const {
    return !pendingEvidence.empty() || materializedOutcomeCount < static_cast<std::int64_t>(outcomes.size());
}

bool InstalledLessonCheckpoint::hasUnsavedWork(std::string_view bytes) {
    const auto checkpoint = decode(bytes);
    // Bytes that cannot be decoded count as unsaved work, so a caller is not told that nothing
    // would be lost.
    return !checkpoint || checkpoint->holdsUnsavedWork();
}

std::optional<std::string> InstalledLessonCheckpoint::packVersionOf(std::string_view bytes) {
    // The whole checkpoint is decoded for this one field, so damage elsewhere in it also gives no
    // version. It is not const, so that the text can be moved out below.
    auto checkpoint = decode(bytes);
    if (!checkpoint)
        return std::nullopt;
    return std::move(checkpoint->packVersion);
}

} // namespace tonemoor
