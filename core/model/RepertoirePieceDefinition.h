#pragma once

#include "core/base/Json.h"

#include <string>
#include <vector>

namespace tonemoor {

// A taught section; its ID names the track section with the same bounds.
struct RepertoireSection {
    std::string id;
    std::string title;
    double startBeat = 0;
    double endBeat = 0;

    bool operator==(const RepertoireSection&) const = default;
};

// A declared rest of the player part in which the learner operates the panel.
struct RepertoireControlWindow {
    double startBeat = 0;
    double endBeat = 0;
    std::string purpose;

    bool operator==(const RepertoireControlWindow&) const = default;
};

// One piece of the repertoire with its performance guide. Every field is required.
struct RepertoirePieceDefinition {
    std::string id;
    std::string lessonID;
    std::string trackID;
    std::string stepID;
    std::string title;
    std::string mood;
    std::string colour;
    std::string attribution;
    std::string story;
    std::string setup;
    std::string transition;
    std::string ending;
    std::string variation;
    std::string panelPolicy;
    std::vector<RepertoireSection> sections;
    std::vector<RepertoireControlWindow> controlWindows;

    bool operator==(const RepertoirePieceDefinition&) const = default;
};

template <> struct JsonCodec<RepertoireSection> {
    static RepertoireSection read(const JsonValue& v);
    static JsonNode write(const RepertoireSection& s);
};
template <> struct JsonCodec<RepertoireControlWindow> {
    static RepertoireControlWindow read(const JsonValue& v);
    static JsonNode write(const RepertoireControlWindow& w);
};
template <> struct JsonCodec<RepertoirePieceDefinition> {
    static RepertoirePieceDefinition read(const JsonValue& v);
    static JsonNode write(const RepertoirePieceDefinition& p);
};

} // namespace tonemoor
