#pragma once

#include "core/base/Json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

struct A50ReferenceCatalogue;

// How to find and operate one physical control of the A50. Its id is the vocabulary by
// which content packs name the control.
struct A50ControlGuide {
    std::string id;
    std::string label;
    std::string purpose;
    // One instruction per line.
    std::string action;
    std::optional<std::string> expectedDisplay;
    std::string printedLabel;
    std::string locator;
    int manualPage = 0;
    // The key pressed together with SHIFT, for functions printed above the keys.
    std::optional<int> physicalKeyIndex;

    // A titled list of control IDs, shown together.
    struct TopicGroup {
        std::string title;
        std::vector<std::string> controlIDs;
        bool operator==(const TopicGroup&) const = default;
    };

    // The action's lines, in order.
    std::vector<std::string> actionSteps() const;

    // The guides built into the library, in their fixed order.
    static const std::vector<A50ControlGuide>& builtIn();
    // The built-in guides followed by the shared reference catalogue's additional ones.
    // Nothing is merged: a repeated ID stays listed.
    static const std::vector<A50ControlGuide>& all();
    // The first guide in all() with exactly this id.
    static std::optional<A50ControlGuide> guide(std::string_view id);
    static const std::vector<TopicGroup>& topicGroups();

    // The same lists for a given catalogue in place of the shared one.
    static std::vector<A50ControlGuide> all(const A50ReferenceCatalogue& catalogue);
    static std::optional<A50ControlGuide> guide(std::string_view id,
                                                const std::vector<A50ControlGuide>& guides);
    static std::vector<TopicGroup> topicGroups(const A50ReferenceCatalogue& catalogue);

    bool operator==(const A50ControlGuide&) const = default;
};

template <> struct JsonCodec<A50ControlGuide> {
    static A50ControlGuide read(const JsonValue& v);
    static JsonNode write(const A50ControlGuide& g);
};

} // namespace tonemoor
