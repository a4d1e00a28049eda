#pragma once

// The vocabulary the A50 explorer shares: the twelve control topics of the front panel, the
// explorer's three tabs and the request to open a topic's sheet. Plain tables, no widgets.

#include "core/base/EnumTable.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

struct A50ReferenceCatalogue;

enum class A50ExplorerTopic {
    power,
    volume,
    octave,
    voice,
    arpeggio,
    motion,
    sustain,
    phrase,
    tempo,
    shift,
    display,
    speaker
};
template <>
inline constexpr EnumTable<A50ExplorerTopic, 12> enumTable<A50ExplorerTopic>{
    {{"power", "volume", "octave", "voice", "arpeggio", "motion", "sustain", "phrase", "tempo", "shift",
      "display", "speaker"}}};

// A point in the panel drawing's 1000 × 400 design space.
struct A50DesignPoint {
    double x = 0;
    double y = 0;
    bool operator==(const A50DesignPoint&) const = default;
};

namespace A50ExplorerTopics {

std::string_view title(A50ExplorerTopic topic);
// A symbol name of the symbol table.
std::string_view symbol(A50ExplorerTopic topic);
std::string summary(A50ExplorerTopic topic);

// The control-guide IDs the topic covers, in order, then the additional controls of the shared
// reference catalogue (read at the call), or of the catalogue given, that belong to it: a
// known control that is not a SHIFT function (the display, the jacks, the drum voices…)
// belongs to its own topic, every other one to shift.
std::vector<std::string> guideIDs(A50ExplorerTopic topic);
std::vector<std::string> guideIDs(A50ExplorerTopic topic, const A50ReferenceCatalogue& catalogue);

// The centre of the topic's printed label on the panel drawing.
A50DesignPoint labelAnchor(A50ExplorerTopic topic);

// The first topic, in declaration order, whose guide IDs hold this ID exactly.
std::optional<A50ExplorerTopic> forControl(std::string_view controlID);
std::optional<A50ExplorerTopic> forControl(std::string_view controlID,
                                           const A50ReferenceCatalogue& catalogue);

// The chip rows shown above and below the interactive picture; together every topic once.
const std::array<A50ExplorerTopic, 6>& upperRow();
const std::array<A50ExplorerTopic, 6>& lowerRow();

} // namespace A50ExplorerTopics

// The explorer page's tabs; the raw value is the tab's title.
enum class A50ExplorerTab { keyboard, guide, sounds };
template <>
inline constexpr EnumTable<A50ExplorerTab, 3> enumTable<A50ExplorerTab>{
    {{"Interactive keyboard", "Control guide", "Functions & sounds"}}};

namespace A50ExplorerTabs {
inline std::string_view title(A50ExplorerTab tab) {
    return toRaw(tab);
}
} // namespace A50ExplorerTabs

// A request to show a topic's sheet, opened on one control or on the sheet's own choice.
struct A50GuideSelection {
    A50ExplorerTopic topic = A50ExplorerTopic::power;
    std::optional<std::string> controlID;

    // The topic's raw value directly followed by the control ID: a new identity replaces the sheet.
    std::string id() const;

    bool operator==(const A50GuideSelection&) const = default;
};

} // namespace tonemoor
