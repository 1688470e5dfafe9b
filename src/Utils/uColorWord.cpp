/*
 * Translates stored colour words to QColor and back. A system colour is looked up in a palette at
 * each call, so it follows the palette, whereas QColorToColorWord gives plain colours only.
 */
#include "Utils/uColorWord.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

QPalette::ColorRole RoleOfSystemColor(int index)
{
    // An index not listed, up to 255, gets the Window role, so every system word finds a role.
    switch (index) {
    case 5: return QPalette::Base;              // window
    case 6: return QPalette::Dark;              // window frame
    case 7: return QPalette::WindowText;        // menu text
    case 8: return QPalette::Text;              // window text
    case 9: return QPalette::WindowText;        // caption text
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 15: return QPalette::Button;           // button face
    case 16: return QPalette::Dark;             // button shadow
    case 17: return QPalette::PlaceholderText;  // grey text
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light;            // button highlight
    case 21: return QPalette::Shadow;           // 3-D dark shadow
    case 22: return QPalette::Midlight;         // 3-D light
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    case 26: return QPalette::Link;             // hot-tracked item
    default: return QPalette::Window;           // desktop, menus, captions, ...
    }
}

} // namespace

QColor ColorWordToQColor(TColor color) { return ColorWordToQColor(color, QGuiApplication::palette()); }

QColor ColorWordToQColor(TColor color, const QPalette &systemColors)
{
    const quint32 word = static_cast<quint32>(color);
    // Tested first: 0xFF000005 taken as a plain colour would be red 5.
    if (IsSystemColorWord(color))
        return systemColors.color(RoleOfSystemColor(static_cast<int>(word & 0xFF)));
    // Red is the lowest byte: 0x00FF8040 gives red 64, green 128, blue 255.
    return QColor(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF);
}

TColor QColorToColorWord(const QColor &color)
{
    // Alpha is dropped; the top byte stays 0, as 0xFF there marks a system colour.
    const QColor rgb = color.toRgb();
    return RGBColorWord(rgb.red(), rgb.green(), rgb.blue());
}
