/*
 * Builds the value and label pairs that the two pickers offer, and makes a new mapping from one
 * changed half and one kept half.
 */
#include "app/workspace/A50LayoutSelectorModel.h"

#include "core/base/NumberText.h"

namespace tonemoor::A50LayoutSelectorModel {

namespace {

std::string signedLabel(int value, const char* zero) {
    if (value == 0)
        return zero;
    // Only the plus is added here, as a negative number's text brings its own minus: 5 gives "+5",
    // -3 gives "-3".
    std::string label(value > 0 ? "+" : "");
    label += integerText(value);
    return label;
}

// Both ends are included, so -4 to 4 gives nine items.
std::vector<Item> items(int lowest, int highest, std::string (*label)(int)) {
    std::vector<Item> list;
    for (int value = lowest; value <= highest; ++value)
        list.push_back({value, label(value)});
    return list;
}

} // namespace

std::string octaveLabel(int value) {
    return signedLabel(value, "0");
}

std::string transposeLabel(int value) {
    return signedLabel(value, "00");
}

const std::vector<Item>& octaveItems() {
    // Built on the first call and kept, so the returned reference stays good.
    static const std::vector<Item> list = items(-4, 4, &octaveLabel);
    return list;
}

const std::vector<Item>& transposeItems() {
    static const std::vector<Item> list = items(-12, 12, &transposeLabel);
    return list;
}

A50PanelMapping choosingOctave(const A50PanelMapping& mapping, int octave) {
    // When create() yields no mapping for the pair, the old one comes back unchanged.
    return A50PanelMapping::create(octave, mapping.transposeSemitones).value_or(mapping);
}

A50PanelMapping choosingTranspose(const A50PanelMapping& mapping, int transpose) {
    return A50PanelMapping::create(mapping.octaveShift, transpose).value_or(mapping);
}

} // namespace tonemoor::A50LayoutSelectorModel
