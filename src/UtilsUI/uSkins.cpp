/*
 * Holds the colour skins and turns the current one into the application's palette. TZMSkinManager
 * starts with three built-in skins, and AddSkinFromFile adds or replaces one under its lower-case
 * name. TZMSkin::Palette builds on the system palette, which shows through where a skin leaves a
 * colour invalid. SetCurrentSkin applies the result to the application, tooltips and style, then
 * raises SkinChanged. InitSkins keeps the start-up order: file loader, skins, then the saved
 * theme.
 */
#include "UtilsUI/uSkins.h"

#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "UtilsUI/uZMStyle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>

#include <memory>

namespace {

// Looked up by colour kind, so the order must follow the numbers of the kinds; AddSkinFromFile
// reads a skin's colours under these keys.
const char *const KindKeys[ZMSkinColorKindCount] = {
    "Text", "Background", "SelectedText", "SelectedBackground", "FocusedText", "FocusedBackground",
    "Compressed", "OddLines", "HotText", "ButtonFace", "ButtonBorder", "Panel", "DisabledText",
};

// Colours in the settings' encoding 0x00BBGGRR.
QColor Bgr(quint32 value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

TZMSkin DefaultSkin()
{
    TZMSkin skin;
    skin.Name = QStringLiteral("Default");
    // The default skin gives no colours of its own: lookups fall back to the
    // system colours. Only the tooltips' frame colour is set.
    skin.Separator = QColor(0xDF, 0xDF, 0xDF);
    return skin;
}

TZMSkin DarkSkin()
{
    TZMSkin skin;
    skin.Name = QStringLiteral("Dark");
    skin.Dark = true;
    const QColor text = Bgr(0x00D5D5D5), panel = Bgr(0x00363535), window = Bgr(0x00282727);
    skin.Colors[skText] = text;
    skin.Colors[skBackground] = panel;
    skin.Colors[skSelectedText] = QColor(0xFF, 0xFF, 0xFF);
    skin.Colors[skSelectedBackground] = Bgr(0x007A7B7B);
    skin.Colors[skFocusedText] = text;
    skin.Colors[skFocusedBackground] = Bgr(0x00494949);
    // Bgr takes the low byte as red: 0x00CA9930 is red 0x30, green 0x99, blue 0xCA.
    skin.Colors[skCompressed] = Bgr(0x00CA9930);
    skin.Colors[skOddLines] = panel;
    skin.Colors[skHotText] = QColor(0x9C, 0xC4, 0xFF);
    skin.Colors[skButtonFace] = Bgr(0x00494949);
    skin.Colors[skButtonBorder] = Bgr(0x00666666);
    skin.Colors[skPanel] = panel;
    skin.Colors[skDisabledText] = Bgr(0x00808080);
    skin.Window = window;
    skin.TitleBar = Bgr(0x00191919);
    skin.Separator = Bgr(0x00666666);
    return skin;
}

TZMSkin EosSkin()
{
    // What isn't set below stays as in the dark skin: the dark flag, the button colours, the
    // separator and others.
    TZMSkin skin = DarkSkin();
    skin.Name = QStringLiteral("Eos");
    const QColor text = Bgr(0x00EEEEEE), panel = QColor(0x3A, 0x3F, 0x47);
    skin.Colors[skText] = text;
    skin.Colors[skFocusedText] = text;
    skin.Colors[skBackground] = panel;
    skin.Colors[skOddLines] = panel;
    skin.Colors[skPanel] = panel;
    // darker(180) divides the brightness by 1.8, here from 230 to about 128.
    skin.Colors[skSelectedBackground] = Bgr(0x0068CAE6).darker(180);
    skin.Colors[skHotText] = Bgr(0x0068CAE6);
    skin.Colors[skDisabledText] = Bgr(0x0066665A);
    skin.Window = QColor(0x2E, 0x32, 0x38);
    skin.TitleBar = QColor(0x22, 0x25, 0x2A);
    return skin;
}

} // namespace

QColor ParseSkinColor(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // Reads #RRGGBB or a colour name, red first, unlike the built-in values that go through Bgr.
    QColor c = QColor::fromString(t);
    return c.isValid() ? c : QColor();
}

QPalette TZMSkin::Palette() const
{
    // Starting from the stored system palette, not the application's present one, keeps a former
    // skin's colours from showing through.
    QPalette p = TZMSkinManager::Instance().SystemPalette();
    auto setAll = [&](QPalette::ColorRole role, const QColor &c) {
        if (c.isValid())
            p.setColor(role, c);
    };
    setAll(QPalette::Window, Window);
    setAll(QPalette::WindowText, Colors[skText]);
    // Dark skins give entry fields and check marks the button face, so they
    // stand out from the panels they sit on; lists take the skin background
    // through ApplySkinToControlTree.
    setAll(QPalette::Base, Dark ? Colors[skButtonFace] : Colors[skBackground]);
    setAll(QPalette::AlternateBase, Colors[skOddLines].isValid() ? Colors[skOddLines].lighter(108) : QColor());
    setAll(QPalette::Text, Colors[skText]);
    setAll(QPalette::Button, Colors[skButtonFace]);
    setAll(QPalette::ButtonText, Colors[skText]);
    setAll(QPalette::Highlight, Colors[skSelectedBackground]);
    setAll(QPalette::HighlightedText, Colors[skSelectedText]);
    setAll(QPalette::ToolTipBase, Colors[skFocusedBackground]);
    setAll(QPalette::ToolTipText, Colors[skFocusedText]);
    setAll(QPalette::Link, Colors[skHotText]);
    setAll(QPalette::PlaceholderText, Colors[skDisabledText]);
    setAll(QPalette::BrightText, Colors[skHotText]);
    if (Colors[skButtonBorder].isValid()) {
        // Edge shades are derived only for a skin with a border colour. A grey face of 0x49 (73)
        // gives a Light of about 95.
        p.setColor(QPalette::Light, Colors[skButtonFace].lighter(130));
        p.setColor(QPalette::Midlight, Colors[skButtonFace].lighter(115));
        p.setColor(QPalette::Mid, Colors[skButtonBorder]);
        p.setColor(QPalette::Dark, Window.darker(130));
        p.setColor(QPalette::Shadow, Qt::black);
    }
    if (Colors[skDisabledText].isValid()) {
        // setAll has filled the disabled group too, so these have to come after it.
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(QPalette::Disabled, role, Colors[skDisabledText]);
        p.setColor(QPalette::Disabled, QPalette::Base, Window);
    }
    return p;
}

TZMSkinManager &TZMSkinManager::Instance()
{
    static TZMSkinManager manager;
    return manager;
}

TZMSkinManager::TZMSkinManager()
{
    // The style is made only to read its standard palette and is deleted when the constructor
    // ends; without Fusion a plain QPalette serves.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    FSystemPalette = fusion ? fusion->standardPalette() : QPalette();
    for (const TZMSkin &skin : {DefaultSkin(), DarkSkin(), EosSkin()})
        FSkins.insert(skin.Name.toLower(), skin);
}

QString TZMSkinManager::ColorKeyOfKind(int kind)
{
    return kind >= 0 && kind < ZMSkinColorKindCount ? QString::fromLatin1(KindKeys[kind]) : QString();
}

// Reads the [skin] and [colors] sections over a copy of the base skin; false when the file can't
// be opened or gives no name. The base has to be registered already, or the default skin is used.
// Replacing the skin in use changes nothing on screen until SetCurrentSkin runs again.
bool TZMSkinManager::AddSkinFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QHash<QString, QString> skinKeys, colorKeys;
    QString section;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            section = line.mid(1).chopped(line.endsWith(u']') ? 1 : 0).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines without an equals sign or without a key are skipped. Only the first sign splits,
        // and a repeated key keeps its last value.
        if (eq <= 0)
            continue;
        auto &target = section == u"skin" ? skinKeys : colorKeys;
        // Keys in other sections, or before the first one, are dropped.
        if (section == u"skin" || section == u"colors")
            target.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    const QString name = skinKeys.value(QStringLiteral("name"));
    if (name.isEmpty())
        return false;
    TZMSkin skin = Skin(skinKeys.value(QStringLiteral("base"), QStringLiteral("Default")));
    skin.Name = name;
    skin.FileName = fileName;
    if (skinKeys.contains(QStringLiteral("dark")))
        skin.Dark = skinKeys.value(QStringLiteral("dark")) == u"1";
    for (int kind = 0; kind < ZMSkinColorKindCount; ++kind) {
        const QString key = ColorKeyOfKind(kind).toLower();
        // A key that is present decides: an empty or unreadable value clears the base skin's
        // colour, so the system's is used. The three colours below keep the base's in that case.
        if (colorKeys.contains(key))
            skin.Colors[kind] = ParseSkinColor(colorKeys.value(key));
    }
    for (auto [key, field] : {std::pair{"window", &skin.Window}, {"titlebar", &skin.TitleBar}, {"separator", &skin.Separator}}) {
        const QColor c = ParseSkinColor(colorKeys.value(QString::fromLatin1(key)));
        if (c.isValid())
            *field = c;
    }
    FSkins.insert(name.toLower(), skin);
    return true;
}

QStringList TZMSkinManager::SkinNames() const
{
    QStringList names;
    for (const TZMSkin &skin : FSkins)
        names << skin.Name;
    names.sort(Qt::CaseInsensitive);
    return names;
}

bool TZMSkinManager::HasSkin(const QString &name) const { return FSkins.contains(name.toLower()); }

// An unknown name gives the default skin, which the constructor put in. The reference points into
// FSkins, so it must not be kept across AddSkinFromFile.
const TZMSkin &TZMSkinManager::Skin(const QString &name) const
{
    auto it = FSkins.constFind(name.toLower());
    return it != FSkins.constEnd() ? it.value() : FSkins.find(QStringLiteral("default")).value();
}

void TZMSkinManager::SetCurrentSkin(const QString &name)
{
    // The name of the skin found is stored, so an unknown one turns into the default's. Without a
    // QApplication only this and the signal happen.
    FCurrent = Skin(name).Name;
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        UseZMStyle();
        const QPalette palette = CurrentSkin().Palette();
        QApplication::setPalette(palette);
        // The widgets take the new palette from a posted event: now, so that
        // they show it, and the handlers of SkinChanged read it, at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
        // Tooltips take the skin's colours even where the platform gives
        // them a palette of their own, and the style frames them. A style
        // sheet would say the same, but then every widget's polish, size and
        // paint would go through Qt's style-sheet style, at each start.
        QToolTip::setPalette(palette);
        if (auto *style = qobject_cast<TZMStyle *>(QApplication::style())) {
            style->SetToolTipFrame(CurrentSkin().Separator);
            style->SetHeaderHotText(CurrentSkin().Colors[skHotText]);
        }
    }
    emit SkinChanged();
}

void InitSkins()
{
    // The loader has to be set before LoadSkins, and the skins read before the saved theme is
    // looked up, or a theme from a file would fall back to the default.
    SetSkinFileLoader([](const QString &skinFile) { TZMSkinManager::Instance().AddSkinFromFile(skinFile); });
    LoadSkins();
    TZMSkinManager::Instance().SetCurrentSkin(ZMSettings::LastTheme);
}
