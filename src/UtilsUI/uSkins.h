#pragma once
// Skins: the Fusion style with a palette per skin, its tooltips framed in the
// skin's rule colour.
// The skin manager knows the built-in skins ("Default", "Dark", "Eos") and
// the skins added from files, applies the current one to the application and
// holds the colour choices of the settings ([General] "LastTheme",
// [Colors] "ImmersiveSkin", "UserColor" and the user's list colours).
#include <QColor>
#include <QHash>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <array>

// Element kinds of GetSkinColor.
enum TZMSkinColorKind {
    skText = 0,
    skBackground = 1,
    skSelectedText = 2,
    skSelectedBackground = 3,
    skFocusedText = 4,
    skFocusedBackground = 5,
    skCompressed = 6,
    skOddLines = 7,
    skHotText = 8,
    skButtonFace = 9,
    skButtonBorder = 10,
    skPanel = 11,
    skDisabledText = 12,
};
constexpr int ZMSkinColorKindCount = 13;

// One skin: a colour per element kind (invalid = the skin gives none) and the
// colours of the window frame around them.
struct TZMSkin
{
    QString Name;
    bool Dark = false;
    std::array<QColor, ZMSkinColorKindCount> Colors{};
    QColor Window;    // dialogs, toolbars, status bars
    QColor TitleBar;  // caption strips and headers
    QColor Separator; // rule lines, grid lines
    QString FileName; // empty for a built-in skin

    // The palette of the Fusion style for this skin.
    QPalette Palette() const;
};

class TZMSkinManager : public QObject
{
    Q_OBJECT
public:
    static TZMSkinManager &Instance();

    // Adds (or replaces, by name) a skin read from a file of our own INI form:
    //   [Skin]   Name=..., Dark=0|1, Base=Default|Dark|Eos (colours to start from)
    //   [Colors] Text=#rrggbb, Background=..., Window=..., TitleBar=..., ...
    // Returns false, adding nothing, when the file cannot be read or names no skin.
    bool AddSkinFromFile(const QString &fileName);
    QStringList SkinNames() const;
    bool HasSkin(const QString &name) const;
    const TZMSkin &Skin(const QString &name) const; // "Default" when unknown

    // Selects the skin by name (unknown names select "Default"), applies the
    // Fusion style, its palette and its tooltips' frame to the application,
    // and emits SkinChanged().
    void SetCurrentSkin(const QString &name);
    QString CurrentSkinName() const { return FCurrent; }
    const TZMSkin &CurrentSkin() const { return Skin(FCurrent); }

    // The plain system colours (the Fusion style's own palette).
    QPalette SystemPalette() const { return FSystemPalette; }

    static QString ColorKeyOfKind(int kind); // key of a kind in a skin file

signals:
    void SkinChanged();

private:
    TZMSkinManager();
    QHash<QString, TZMSkin> FSkins; // by lower-cased name
    QString FCurrent = QStringLiteral("Default");
    QPalette FSystemPalette;
};

// Start-up: registers the skin files of the Skins/ folders (LoadSkins) and
// selects the skin of the settings ([General] "LastTheme").
void InitSkins();

// Colour text of a skin file: "#rrggbb" or a name Qt knows; invalid otherwise.
QColor ParseSkinColor(const QString &text);
