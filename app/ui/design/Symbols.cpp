/*
 * Turns symbol names into characters of an icon font and paints them. Drawing looks the name up in
 * the table, takes the font at the size that fits, and centres the character; an icon is that same
 * drawing done into pixmaps. The table and the font loading are each set up once, on first use,
 * and last for the rest of the run. The font calls need a running Qt GUI application, while
 * looking up a name does not.
 */
#include "app/ui/design/Symbols.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>

namespace tonemoor::Symbols {

namespace {

// Both the check for an installed font and the QFont below go by this name, so it has to equal the
// family name stored in the font file.
constexpr const char* family = "Material Icons";
constexpr const char* installedFile =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// A local static is initialised once, even with several threads, so the lambda serves as a
// run-once guard. A load that fails is not tried again in the same run.
void ensureLoaded() {
    static const bool loaded = [] {
        if (!QFontDatabase::families().contains(family))
            QFontDatabase::addApplicationFont(installedFile);
        return true;
    }();
    (void)loaded;
}

} // namespace

// Each code fits in a single char16_t, which lets glyph() return one QChar; a code point above
// 0xffff would need two. Different names may share a glyph, as the two checkmark.seal entries do.
// The map is static, so the returned reference stays valid.
const std::map<std::string, char16_t>& table() {
    // Every symbol name a screen uses; the glyph chosen for each is the icon font's nearest.
    static const std::map<std::string, char16_t> symbols{
        {"arrow.clockwise.circle", 0xe042},        // replay
        {"arrow.left.and.right", 0xe8d4},          // swap_horiz
        {"arrow.right", 0xe5c8},                   // arrow_forward
        {"arrow.up.right", 0xe89e},                // open_in_new
        {"book", 0xe865},                          // book
        {"book.closed", 0xea19},                   // menu_book
        {"books.vertical", 0xe02f},                // library_books
        {"cable.connector", 0xe1e0},               // usb
        {"cable.connector.slash", 0xe4fa},         // usb_off
        {"checkmark.circle", 0xe92d},              // check_circle_outline
        {"checkmark.circle.fill", 0xe86c},         // check_circle
        {"checkmark.seal", 0xef76},                // verified
        {"checkmark.seal.fill", 0xef76},           // verified
        {"chevron.down", 0xe5cf},                  // expand_more
        {"chevron.left", 0xe5cb},                  // chevron_left
        {"chevron.right", 0xe5cc},                 // chevron_right
        {"circle", 0xe836},                        // radio_button_unchecked
        {"circle.dotted.circle", 0xe39e},          // adjust
        {"circle.fill", 0xef4a},                   // circle
        {"digitalcrown.horizontal.press", 0xe913}, // touch_app
        {"ellipsis.circle", 0xe5d3},               // more_horiz
        {"exclamationmark.circle", 0xe001},        // error_outline
        {"exclamationmark.triangle", 0xf083},      // warning_amber
        {"exclamationmark.triangle.fill", 0xe002}, // warning
        {"externaldrive", 0xe1db},                 // storage
        {"flame", 0xef55},                         // local_fire_department
        {"gearshape", 0xe8b8},                     // settings
        {"house", 0xe88a},                         // home
        {"info.circle", 0xe88f},                   // info_outline
        {"l.circle.fill", 0xe400},                 // looks_one
        {"lightbulb", 0xe90f},                     // lightbulb_outline
        {"lock", 0xe897},                          // lock
        {"magnifyingglass", 0xe8b6},               // search
        {"metronome", 0xe425},                     // timer
        {"music.note", 0xe405},                    // music_note
        {"pianokeys", 0xe521},                     // piano
        {"play.circle", 0xe039},                   // play_circle_outline
        {"play.fill", 0xe037},                     // play_arrow
        {"power", 0xe8ac},                         // power_settings_new
        {"record.circle", 0xe837},                 // radio_button_checked
        {"slider.horizontal.3", 0xe429},           // tune
        {"speaker.wave.2", 0xe050},                // volume_up
        {"stop.fill", 0xe047},                     // stop
        {"testtube.2", 0xea4b},                    // science
        {"waveform", 0xe176},                      // waves
        {"waveform.path", 0xe1b8},                 // graphic_eq
    };
    return symbols;
}

// The match is exact: "circle" and "circle.fill" are separate entries, and a name without its
// suffix does not fall back to the other.
std::optional<QChar> glyph(const std::string& name) {
    const auto found = table().find(name);
    if (found == table().end())
        return std::nullopt;
    return QChar(found->second);
}

QFont font(int pixelSize) {
    ensureLoaded();
    QFont result(family);
    // Qt accepts only pixel sizes above 0, so callers need to pass at least 1.
    result.setPixelSize(pixelSize);
    result.setStyleStrategy(QFont::NoFontMerging); // never a look-alike from another font
    return result;
}

bool fontHasGlyph(char16_t codePoint) {
    // The size of 24 has no bearing on the answer, since a font covers the same code points at
    // every size.
    return QRawFont::fromFont(font(24)).supportsCharacter(QChar(codePoint));
}

void draw(QPainter& painter, const QRectF& rect, const std::string& name, const QColor& colour) {
    const auto character = glyph(name);
    if (!character)
        return;
    painter.save();
    // The shorter side sets the size and the fraction is cut off: a rectangle of 30 by 18.7 gives
    // an 18 pixel glyph.
    painter.setFont(font(static_cast<int>(std::min(rect.width(), rect.height()))));
    painter.setPen(colour);
    painter.drawText(rect, Qt::AlignCenter, QString(*character));
    painter.restore();
}

// An unknown name gives an icon of transparent pixmaps, not a null icon, so it still takes up its
// space.
QIcon icon(const std::string& name, const QColor& colour, int pixelSize) {
    QIcon result;
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pixmap(QSize(pixelSize, pixelSize) * scale);
        // With the ratio set, the painter works in logical units: for a size of 20 the second
        // pixmap has 40 by 40 pixels, yet the symbol is still drawn into 0 to 20.
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap's contents are undefined until it is filled.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, QRectF(0, 0, pixelSize, pixelSize), name, colour);
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace tonemoor::Symbols
