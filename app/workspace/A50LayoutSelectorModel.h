#pragma once

// The two pickers that copy the A50 display's octave and transpose into the program, which
// cannot read them from the keyboard. Each choice replaces the whole bound mapping.

#include "core/engine/a50/A50PanelMapping.h"

#include <string>
#include <vector>

namespace tonemoor::A50LayoutSelectorModel {

inline constexpr const char* accessibleLabel = "A50 octave and transpose shown on its display";
inline constexpr const char* octaveTitle = "Octave";
inline constexpr const char* transposeTitle = "Transpose";
inline constexpr int octaveWidth = 125;
inline constexpr int transposeWidth = 150;

struct Item {
    int value = 0;
    std::string label;

    bool operator==(const Item&) const = default;
};

// "0", "+2", "-3": as the A50's display shows an octave.
std::string octaveLabel(int value);
// "00", "+5", "-12": the display writes no transpose as two zeros.
std::string transposeLabel(int value);

// −4 to 4 and −12 to 12, ascending.
const std::vector<Item>& octaveItems();
const std::vector<Item>& transposeItems();

A50PanelMapping choosingOctave(const A50PanelMapping& mapping, int octave);
A50PanelMapping choosingTranspose(const A50PanelMapping& mapping, int transpose);

} // namespace tonemoor::A50LayoutSelectorModel
