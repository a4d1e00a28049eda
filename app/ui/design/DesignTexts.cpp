/*
 * Builds the short texts and symbol names that screens show for results, banners and the A50
 * connection, from its arguments and fixed words alone. The symbol names are keys of the Symbols
 * table, so a name changed here needs an entry there, or nothing is drawn for it.
 */
#include "app/ui/design/DesignTexts.h"

#include "core/base/NumberText.h"
#include "core/base/PlatformWords.h"

namespace tonemoor::DesignTexts {

std::string resultLine(std::int64_t matched, std::int64_t total, std::int64_t extras) {
    std::string line = std::to_string(matched) + " of " + std::to_string(total) + " target notes matched";
    if (extras == 0)
        return line + ".";
    return line + "; " + countText(extras, "extra key press", "extra key presses") + ".";
}

std::string resultSymbol(bool passed) {
    return passed ? "checkmark.circle.fill" : "arrow.clockwise.circle";
}

std::string statusBannerSymbol(bool error) {
    return error ? "exclamationmark.triangle.fill" : "info.circle";
}

std::string connectionBadgeTitle(bool connected) {
    return connected ? "A50 connected" : "A50 disconnected";
}

std::string connectionBadgeSymbol(bool connected) {
    return connected ? "checkmark.circle.fill" : "cable.connector.slash";
}

std::string midiSystemOffExplanation() {
    // The explicit std::string gives the first + a string operand, so the rest of the chain joins
    // text from left to right.
    return "The " + std::string(PlatformWords::computer) + "'s MIDI system (the " +
           std::string(PlatformWords::midiSystem) +
           " sequencer) is not running, so Tonemoor cannot hear the A50 even when it is plugged in. Start it "
           "with \u201csudo modprobe snd-seq\u201d, then refresh the connection on the A50 page.";
}

} // namespace tonemoor::DesignTexts
