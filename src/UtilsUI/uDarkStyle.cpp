/*
 * Picks a colour for an element kind and puts such colours into widget palettes. GetSkinColor()
 * checks the kind's range, then takes one of three sources: skin, user settings or system palette.
 * ApplySkinToControl() sorts a widget into window, list or editor, or panel, and
 * ApplySkinToControlTree() repeats that down the children. The paths of recoloured panels are kept
 * for the whole run, so that a later skin change can tell them from panels coloured by their form.
 * The pixel scaling rests on one stored resolution, read from the primary screen if none was set
 * before.
 */
#include "UtilsUI/uDarkStyle.h"

#include "Utils/uSettings.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSet>
#include <QTextEdit>

#include <cmath>

namespace {

QSet<QString> &RecoloredPanelSet()
{
    static QSet<QString> paths;
    return paths;
}

// 0 means not set yet; ScreenDpi() fills it on first use.
int &CurrentDpi()
{
    static int dpi = 0;
    return dpi;
}

bool SkinGivesColors(const QString &name)
{
    return name.compare(u"Default", Qt::CaseInsensitive) != 0 && name.compare(u"Windows Classic", Qt::CaseInsensitive) != 0;
}

// The skin's colour or, when it has none, the fallback column.
QColor SkinColor(int kind)
{
    const TZMSkinManager &sm = TZMSkinManager::Instance();
    const TZMSkin &skin = sm.CurrentSkin();
    // This kind has fixed blues and ignores the skin's own entry, the lighter one being for dark
    // skins.
    if (kind == skCompressed)
        return skin.Dark ? QColor(0x30, 0x99, 0xCA) : QColor(0, 0, 0xFF);
    if (skin.Colors[kind].isValid())
        return skin.Colors[kind];
    const QPalette sys = sm.SystemPalette();
    switch (kind) {
    case skText: case skFocusedText: case skHotText: case skButtonFace: return sys.color(QPalette::WindowText);
    case skBackground: case skFocusedBackground: case skOddLines: case skButtonBorder: return sys.color(QPalette::Base);
    case skSelectedText: return sys.color(QPalette::HighlightedText);
    case skSelectedBackground: return sys.color(QPalette::Highlight);
    case skPanel: return sys.color(QPalette::Button);
    case skDisabledText: return sys.color(QPalette::Disabled, QPalette::Text);
    }
    return {};
}

QColor SystemColor(int kind)
{
    const QPalette sys = TZMSkinManager::Instance().SystemPalette();
    switch (kind) {
    case skText: case skFocusedText: case skButtonFace: case skDisabledText: return sys.color(QPalette::WindowText);
    case skBackground: case skOddLines: case skButtonBorder: return sys.color(QPalette::Base);
    case skSelectedText: return sys.color(QPalette::HighlightedText);
    case skSelectedBackground: return sys.color(QPalette::Highlight);
    // lighter(170) multiplies the HSV value by 1.7: a value of 100 becomes 170.
    case skFocusedBackground: return sys.color(QPalette::Highlight).lighter(170);
    case skCompressed: return QColor(0, 0, 0xFF);
    }
    return {}; // hot text and panel: none
}

// The user's colour column: only the list colours have one; the button kinds
// fall back to the system colours, the others to none.
QColor UserColorOf(int kind)
{
    using namespace ZMSettings;
    // Indexed by kind up to skOddLines, so the entries must stand in the order of those constants.
    const TColor userColors[] = {ColorTexte, ColorBackground, ColorSelection, ColorBackgrSelection,
                                 ColorCurrTexte, ColorCurrBckGrTexte, ColorCompressed, ColorOdd};
    // A system colour among them (the defaults) is the system's, as the
    // scheme's own column shows it: never the skin's, which would mix a dark
    // skin's light text with the user's light background.
    if (kind <= skOddLines)
        return ColorWordToQColor(userColors[kind], TZMSkinManager::Instance().SystemPalette());
    if (kind == skButtonFace || kind == skButtonBorder)
        return SystemColor(kind);
    return {};
}

QString ControlPath(const QWidget *w)
{
    QStringList names;
    for (; w; w = w->parentWidget()) {
        names.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
        // Stops at the first window, so a dialog's path does not take in the window that owns it.
        // An unnamed QFrame in a window named "main" gives "main.QFrame".
        if (w->isWindow())
            break;
    }
    return names.join(u'.');
}

// Only the Active and Inactive groups are set; the Disabled colours stay as they were, and so does
// a role whose kind has no colour.
void SetListColors(QWidget *w)
{
    QPalette p = w->palette();
    auto set = [&](QPalette::ColorRole role, int kind) {
        const QColor c = GetSkinColor(kind);
        if (c.isValid())
            p.setColor(QPalette::Active, role, c), p.setColor(QPalette::Inactive, role, c);
    };
    set(QPalette::Base, skBackground);
    set(QPalette::Text, skText);
    set(QPalette::AlternateBase, skOddLines);
    set(QPalette::Highlight, skSelectedBackground);
    set(QPalette::HighlightedText, skSelectedText);
    w->setPalette(p);
}

// A scroll area is a QFrame too but is not a panel; a QLabel that fills its background counts as
// one.
bool IsPanel(const QWidget *w)
{
    return qobject_cast<const QFrame *>(w) && !qobject_cast<const QAbstractScrollArea *>(w) && w->autoFillBackground();
}

} // namespace

QColor GetSkinColor(int kind, bool forceSkin)
{
    if (kind < 0 || kind >= ZMSkinColorKindCount)
        return {};
    const TZMSkinManager &sm = TZMSkinManager::Instance();
    if (forceSkin || (SkinGivesColors(sm.CurrentSkinName()) && ZMSettings::ImmersiveSkin))
        return SkinColor(kind);
    if (ZMSettings::UserColor)
        return UserColorOf(kind);
    return SystemColor(kind);
}

bool IsDarkSkin()
{
    static const QStringList darkNames = {QStringLiteral("Dark"), QStringLiteral("Eos"), QStringLiteral("Hacker BW"),
                                          QStringLiteral("Office 2007 Black"), QStringLiteral("Office 2010 Black"),
                                          QStringLiteral("WMP11")};
    const TZMSkin &skin = TZMSkinManager::Instance().CurrentSkin();
    return skin.Dark || darkNames.contains(skin.Name, Qt::CaseInsensitive);
}

void ApplySkinToControl(QWidget *control)
{
    if (!control)
        return;
    if (control->isWindow() && (qobject_cast<QDialog *>(control) || qobject_cast<QMainWindow *>(control))) {
        // A form follows the application palette; drop colours set by an earlier skin.
        control->setPalette(QPalette());
        return;
    }
    if (qobject_cast<QAbstractItemView *>(control) || qobject_cast<QLineEdit *>(control) ||
        qobject_cast<QPlainTextEdit *>(control) || qobject_cast<QTextEdit *>(control) || qobject_cast<QComboBox *>(control)) {
        SetListColors(control);
        return;
    }
    if (IsPanel(control)) {
        const QString path = ControlPath(control);
        // WA_SetPalette says the control has a palette set on it, and the mask bit that its Window
        // colour in the Active group was set; a panel given only a text colour is still
        // recoloured.
        const bool ownColor = control->testAttribute(Qt::WA_SetPalette) &&
                              (control->palette().resolveMask() & (quint64(1) << QPalette::Window));
        if (ownColor && !RecoloredPanelSet().contains(path))
            return; // a colour set by its form stays under every skin
        QPalette p = control->palette();
        // Forced, so panels take the skin's colours even when the lists use the user's or the
        // system's.
        p.setColor(QPalette::Window, GetSkinColor(skPanel, true));
        p.setColor(QPalette::WindowText, GetSkinColor(skText, true));
        control->setPalette(p);
        // setPalette() above makes the panel look like one coloured by its form; without this
        // entry the next skin change would skip it.
        RecoloredPanelSet().insert(path);
    }
}

void ApplySkinToControlTree(QWidget *control)
{
    if (!control)
        return;
    ApplySkinToControl(control);
    // children() also holds layouts and other objects that are no widgets; the cast leaves them
    // out.
    for (QObject *child : control->children()) {
        if (auto *w = qobject_cast<QWidget *>(child))
            ApplySkinToControlTree(w);
    }
}

QStringList RecoloredPanels()
{
    QStringList list(RecoloredPanelSet().begin(), RecoloredPanelSet().end());
    list.sort();
    return list;
}

void InitScaledPx(int dotsPerInch) { CurrentDpi() = dotsPerInch > 0 ? dotsPerInch : 96; }

int ScreenDpi()
{
    if (CurrentDpi() == 0) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        InitScaledPx(screen ? int(std::lround(screen->logicalDotsPerInch())) : 96);
    }
    return CurrentDpi();
}

int ScaledPx(int i)
{
    const int px = i + 1;
    // Adding 48, half of 96, rounds to the nearest pixel: ScaledPx(9) at 120 DPI is (1200 + 48) /
    // 96 = 13. The 64-bit product cannot overflow.
    return int((qint64(px) * ScreenDpi() + 48) / 96);
}

const TCaptionGlyphs &CaptionGlyphs()
{
    // Filled by position, so the characters must keep the order of the struct's fields.
    static const TCaptionGlyphs glyphs{QChar(0x2212), QChar(0x25A1), QChar(0x2750), QChar(0x2715),
                                       QChar(0x25C2), QChar(0x25B8), QChar(0x25B4), QChar(0x25BE)};
    return glyphs;
}

QFont CaptionGlyphFont(int pointSize)
{
    QFont font(QStringLiteral("DejaVu Sans"), pointSize);
    // Lets Qt pick another sans-serif font where DejaVu Sans is not installed.
    font.setStyleHint(QFont::SansSerif);
    return font;
}
