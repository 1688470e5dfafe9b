#pragma once
// Colour words as the settings files store them: 0x00BBGGRR for a plain
// colour, 0xFF0000nn for system colour nn (written as the negative decimal of
// that 32-bit pattern).
#include <QColor>
#include <QPalette>
#include <QtGlobal>

using TColor = qint32;

constexpr TColor SystemColorWord(int index)
{
    return static_cast<TColor>(0xFF000000u | static_cast<quint32>(index & 0xFF));
}
constexpr bool IsSystemColorWord(TColor color)
{
    return (static_cast<quint32>(color) & 0xFF000000u) == 0xFF000000u;
}
constexpr TColor RGBColorWord(int red, int green, int blue)
{
    return static_cast<TColor>((blue & 0xFF) << 16 | (green & 0xFF) << 8 | (red & 0xFF));
}

// The system colours the settings use by default.
constexpr TColor clWindow = SystemColorWord(5);
constexpr TColor clWindowText = SystemColorWord(8);
constexpr TColor clHighlight = SystemColorWord(13);
constexpr TColor clHighlightText = SystemColorWord(14);
constexpr TColor clBtnFace = SystemColorWord(15);

// System colours come from the application palette, or from the palette given.
QColor ColorWordToQColor(TColor color);
QColor ColorWordToQColor(TColor color, const QPalette &systemColors);
TColor QColorToColorWord(const QColor &color);
