/*
 * Converts a repertoire piece and its performance guide between structs and JSON. The piece codec
 * is the outer one; its sections and control windows are vectors whose elements have their own
 * codecs here. All fields go through required on reading and set on writing, so none has an absent
 * state. Each read fills its struct by position, which ties the order of the calls to the header.
 * Beats pass through unchecked, without comparing start with end.
 */
#include "core/model/RepertoirePieceDefinition.h"

namespace tonemoor {

// Start and end are both doubles, so only their order keeps them apart: a section from beat 0 to
// 16 would become 16 to 0 if the last two calls were exchanged.
RepertoireSection JsonCodec<RepertoireSection>::read(const JsonValue& v) {
    return {v.required<std::string>("id"), v.required<std::string>("title"), v.required<double>("startBeat"),
            v.required<double>("endBeat")};
}

JsonNode JsonCodec<RepertoireSection>::write(const RepertoireSection& s) {
    JsonNode node = JsonNode::object();
    node.set("id", s.id).set("title", s.title).set("startBeat", s.startBeat).set("endBeat", s.endBeat);
    return node;
}

// The beats come first here and the text last, unlike in a section, because that is how the struct
// declares them.
RepertoireControlWindow JsonCodec<RepertoireControlWindow>::read(const JsonValue& v) {
    return {v.required<double>("startBeat"), v.required<double>("endBeat"),
            v.required<std::string>("purpose")};
}

JsonNode JsonCodec<RepertoireControlWindow>::write(const RepertoireControlWindow& w) {
    JsonNode node = JsonNode::object();
    node.set("startBeat", w.startBeat).set("endBeat", w.endBeat).set("purpose", w.purpose);
    return node;
}

// Fourteen string members stand in a row before the two vectors. The compiler can't notice two of
// them changing places, so check any edit against the struct line by line.
RepertoirePieceDefinition JsonCodec<RepertoirePieceDefinition>::read(const JsonValue& v) {
    return {v.required<std::string>("id"),
            v.required<std::string>("lessonID"),
            v.required<std::string>("trackID"),
            v.required<std::string>("stepID"),
            v.required<std::string>("title"),
            v.required<std::string>("mood"),
            v.required<std::string>("colour"),
            v.required<std::string>("attribution"),
            v.required<std::string>("story"),
            v.required<std::string>("setup"),
            v.required<std::string>("transition"),
            v.required<std::string>("ending"),
            v.required<std::string>("variation"),
            v.required<std::string>("panelPolicy"),
            v.required<std::vector<RepertoireSection>>("sections"),
            v.required<std::vector<RepertoireControlWindow>>("controlWindows")};
}

JsonNode JsonCodec<RepertoirePieceDefinition>::write(const RepertoirePieceDefinition& p) {
    JsonNode node = JsonNode::object();
    node.set("id", p.id)
        .set("lessonID", p.lessonID)
        .set("trackID", p.trackID)
        .set("stepID", p.stepID)
        .set("title", p.title)
        .set("mood", p.mood)
        .set("colour", p.colour)
        .set("attribution", p.attribution)
        .set("story", p.story)
        .set("setup", p.setup)
        .set("transition", p.transition)
        .set("ending", p.ending)
        .set("variation", p.variation)
        .set("panelPolicy", p.panelPolicy)
        .set("sections", p.sections)
        .set("controlWindows", p.controlWindows);
    return node;
}

} // namespace tonemoor
