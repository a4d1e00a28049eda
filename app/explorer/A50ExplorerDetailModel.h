#pragma once

// What a control topic's sheet shows: the display page for the display topic, the connection
// page for "Sound & connection", a picker when the topic covers several controls, and the
// focused guide of the control chosen.

#include "app/ui/a50/A50ExplorerTopic.h"
#include "core/engine/a50/A50ControlGuide.h"

#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

struct A50ExplorerDetailModel {
    struct Option {
        std::string controlID;
        std::string label;
        bool operator==(const Option&) const = default;
    };
    // The display page's lines, each with its symbol.
    struct DisplayLine {
        const char* text;
        const char* symbol;
    };

    A50ExplorerTopic topic = A50ExplorerTopic::power;
    std::string controlID;
    bool showsDisplayPage = false;
    bool showsConnectionPage = false;
    // Empty unless the topic covers two or more controls; a control without a guide gives none.
    std::vector<Option> pickerOptions;
    std::optional<A50ControlGuide> focusedGuide;

    bool showsPicker() const { return !pickerOptions.empty(); }

    static A50ExplorerDetailModel build(A50ExplorerTopic topic, const std::string& controlID);
    static const std::vector<DisplayLine>& displayLines();
    // A computer without its MIDI system hears no keyboard, whatever is plugged in.
    static std::string connectionTitle(bool connected, bool midiSystemAvailable);

    bool operator==(const A50ExplorerDetailModel&) const = default;
};

} // namespace tonemoor
