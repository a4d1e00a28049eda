/*
 * Builds the palette's colours, the font and the note colours that widgets paint with, and holds
 * the process-wide contrast flag. Each palette function makes its colour on the first call and
 * hands out a reference to it from then on. Note colours come from the palette, or in monochrome
 * from white at falling opacities, so those are translucent.
 */
#include "app/ui/design/A50Visual.h"

#include <atomic>

namespace tonemoor {

namespace A50Visual {

namespace {

// Atomic, so it can be read and set from different threads without a lock.
std::atomic<bool> strongerOutlines{false};

} // namespace

// A static inside a function is made on first use, so code that runs before main() can ask for a
// colour too.
#define TONEMOOR_PALETTE_COLOUR(name, rgb)                                                                   \
    const QColor& name() {                                                                                   \
        static const QColor colour = hexColor(rgb);                                                          \
        return colour;                                                                                       \
    }

TONEMOOR_PALETTE_COLOUR(canvas, 0xF7F9FC)
TONEMOOR_PALETTE_COLOUR(sidebar, 0xE9EDF4)
TONEMOOR_PALETTE_COLOUR(surface, 0xFFFFFF)
TONEMOOR_PALETTE_COLOUR(neutralSoft, 0xF1F5FA)
TONEMOOR_PALETTE_COLOUR(accentWash, 0xEDF5FF)
TONEMOOR_PALETTE_COLOUR(accentWashDeep, 0xE3EEFF)
TONEMOOR_PALETTE_COLOUR(ink, 0x101828)
TONEMOOR_PALETTE_COLOUR(secondaryInk, 0x52627B)
TONEMOOR_PALETTE_COLOUR(hairline, 0xD9E1EC)
TONEMOOR_PALETTE_COLOUR(accent, 0x1762DC)
TONEMOOR_PALETTE_COLOUR(accentSoft, 0xDCE7FC)
TONEMOOR_PALETTE_COLOUR(stageFill, 0xEDF3FA)
TONEMOOR_PALETTE_COLOUR(success, 0x20764F)
TONEMOOR_PALETTE_COLOUR(successSoft, 0xE5F4EC)
TONEMOOR_PALETTE_COLOUR(warning, 0x8A5700)
TONEMOOR_PALETTE_COLOUR(danger, 0xB42318)
TONEMOOR_PALETTE_COLOUR(slate, 0x334A6B)

#undef TONEMOOR_PALETTE_COLOUR

QColor hexColor(std::uint32_t rgb) {
    // 0x1762DC gives red 23, green 98 and blue 220; bits above the lowest 24 are dropped.
    return QColor::fromRgb(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                           static_cast<int>(rgb & 0xFF));
}

QColor pressedAccent() {
    return hexColor(0x104EB6);
}

bool increasedContrast() {
    return strongerOutlines.load();
}

void setIncreasedContrast(bool increased) {
    strongerOutlines.store(increased);
}

QFont font(int pixelSize, QFont::Weight weight) {
    QFont result("Inter");
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

} // namespace A50Visual

namespace NoteRolePalette {

namespace {

QColor whiteAt(double opacity) {
    QColor white(Qt::white);
    white.setAlphaF(static_cast<float>(opacity));
    return white;
}

} // namespace

QColor rightHand(bool monochrome) {
    static const QColor colour = A50Visual::accent();
    return monochrome ? whiteAt(0.9) : colour;
}

QColor leftHand(bool monochrome) {
    return monochrome ? whiteAt(0.76) : A50Visual::success();
}

QColor unknownHand(bool monochrome) {
    static const QColor colour = A50Visual::hexColor(0x52627B);
    return monochrome ? whiteAt(0.54) : colour;
}

QColor color(std::optional<NoteHand> hand, bool monochrome) {
    // Without a hand the note gets the colour of an unknown one, the faintest in monochrome: 0.54
    // against 0.76 for left and 0.9 for right.
    if (!hand)
        return unknownHand(monochrome);
    return *hand == NoteHand::left ? leftHand(monochrome) : rightHand(monochrome);
}

} // namespace NoteRolePalette

} // namespace tonemoor
