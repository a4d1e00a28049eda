#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>

#include <map>
#include <optional>
#include <string>

class QPainter;

namespace tonemoor {

// The one table of the symbols the screens name, each drawn with a glyph of the installed
// Material Icons font (Debian's fonts-material-design-icons-iconfont).
namespace Symbols {

// Symbol name to the icon font's code point.
const std::map<std::string, char16_t>& table();
std::optional<QChar> glyph(const std::string& name);

// The icon font at a pixel size; loaded from the installed file on first use when the font
// system does not list it.
QFont font(int pixelSize);
// Whether the installed icon font holds a glyph for this code point.
bool fontHasGlyph(char16_t codePoint);

// Draws the symbol centred in the rectangle, sized to fit it. An unknown name draws nothing.
void draw(QPainter& painter, const QRectF& rect, const std::string& name, const QColor& colour);
// The symbol as an icon for buttons and actions.
QIcon icon(const std::string& name, const QColor& colour, int pixelSize = 20);

} // namespace Symbols

} // namespace tonemoor
