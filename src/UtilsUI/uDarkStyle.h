#pragma once
// Colours by element kind, theming of a window and its children, pixel sizes
// scaled to the screen, and the glyphs of small caption-style buttons.
#include "UtilsUI/uSkins.h"

#include <QChar>
#include <QColor>
#include <QFont>
#include <QStringList>

class QWidget;

// Colour of an element kind: the current skin's when forceSkin is set or when
// the skin is neither "Default" nor "Windows Classic" and "ImmersiveSkin" is
// on; else the user's colour when "UserColor" is on; else the system colour.
// An invalid colour means "none" (the kind has no colour there).
QColor GetSkinColor(int kind, bool forceSkin = false);
bool IsDarkSkin();

// Themes one control by its kind (lists, editors and views take the list
// colours; panels without a colour of their own take the panel colour).
void ApplySkinToControl(QWidget *control);
// ApplySkinToControl on the control and every child, depth first. Forms call
// it after creation and after a skin change.
void ApplySkinToControlTree(QWidget *control);
// Paths ("form.panel") of the panels recoloured so far; they follow every skin
// change although they now have a colour.
QStringList RecoloredPanels();

// Entry i holds i + 1 pixels at 96 DPI scaled to the screen: ScaledPx(9) is
// 10 px at 96 DPI and 15 px at 144 DPI.
int ScaledPx(int i);
// Fixes the resolution the table scales to (start-up reads the primary screen).
void InitScaledPx(int dotsPerInch);
int ScreenDpi();

// Glyphs of small window-style buttons, drawn with CaptionGlyphFont().
struct TCaptionGlyphs
{
    QChar Minimize, Maximize, Restore, Close, LeftArrow, RightArrow, UpArrow, DownArrow;
};
const TCaptionGlyphs &CaptionGlyphs();
QFont CaptionGlyphFont(int pointSize = 9);
