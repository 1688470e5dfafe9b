#pragma once
// The application's style: Fusion, except that its standard icons are read
// from their image files (or the icon theme, where Fusion takes them from it)
// when first drawn. Windows ask for many they show
// only in some layouts (the "more actions" button of every tool bar, the
// media player's buttons in a viewer showing text); reading them eagerly made
// Qt load every image-format plug-in at each start, to find out which one
// reads the style's own PNG files. Tooltips are framed in the skin's colour.
#include <QColor>
#include <QPointer>
#include <QProxyStyle>

class TZMStyle : public QProxyStyle
{
    Q_OBJECT
public:
    TZMStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    // On a dark palette a disabled icon fades into the background: Fusion's
    // greying keeps a light icon light, so it looked enabled.
    QPixmap generatedIconPixmap(QIcon::Mode iconMode, const QPixmap &pixmap, const QStyleOption *option) const override;
    // A tooltip's panel: its palette's tooltip background in a one-pixel
    // frame of the colour set here (the skin's rule colour); without one, as
    // Fusion draws it (framed in the tooltip's text colour).
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void SetToolTipFrame(const QColor &color) { FToolTipFrame = color; }
    // A column caption under the pointer (State_MouseOver) is tinted and its
    // text takes the hot colour set here (the skin's; without one, the
    // palette's highlight); one held down (State_Sunken) is drawn darker.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void SetHeaderHotText(const QColor &color) { FHeaderHotText = color; }
    // The pointer's rest before a hint shows, as SetHintDelays set it.
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

private:
    QColor FToolTipFrame;
    QColor FHeaderHotText;
};

// Installs TZMStyle as the application's style unless it is the style already.
void UseZMStyle();
// How long the pointer rests on a control before its hint shows and how long
// the hint then stays, in milliseconds; a negative value keeps the platform's.
void SetHintDelays(int wakeUpMs, int hideMs);
int HintWakeUpDelay(); // -1: the platform's
int HintHideDelay();
