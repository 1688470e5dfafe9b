/*
 * Keeps the viewer's settings as text in one map and turns them into typed values only when asked.
 * The key table drives everything: the constructor fills the map from its defaults, loading lays a
 * section's values over fresh defaults, and saving walks the same keys. Numbers, flags and colours
 * are parsed at each call, so a getter's fallback does not change the stored text.
 */
#include "viewer/uFrmViewerIni.h"

#include "Utils/uColorWord.h"
#include "platform/TZMIniFile.h"

#include <QDateTime>

namespace {

struct TKey
{
    const char *Name;
    const char *Default;
};

// Colours are stored as colour words: blue in the high byte, system colours negative.
const TKey KeyTable[] = {
    {"TextGotoMode", "0"},
    {"ModeDetect", "1"},
    {"ModeToUse", "0"},
    {"TextWrap", "0"},
    {"TextWidth", "80"},
    {"TextPrintNonVisible", "0"},
    {"ShowMinimapOnCodeView", "1"},
    {"ShowMinimapOnRight", "1"},
    {"WebOffline", "1"},
    {"TextFontName", "COURIER NEW"},
    {"TextFontSize", "8"},
    {"TextFontColor", "-16777208"},
    {"TextFontStyleBold", "1"},
    {"TextFontStyleItalic", "0"},
    {"TextFontCharset", "1"},
    {"TextFontOemName", "COURIER NEW"},
    {"TextFontOemSize", "8"},
    {"TextFontOemColor", "-16777208"},
    {"TextFontOemStyleBold", "1"},
    {"TextFontOemStyleItalic", "0"},
    {"TextFontOemCharset", "255"},
    {"TextBackColor", "-16777211"},
    {"TextHexColor1", "8388608"},
    {"TextHexColor2", "16711680"},
    {"TextHexColorBack", "-16777211"},
    {"TextWidthFit", "0"},
    {"TextMaxLineLength", "1000"},
    {"ExtText", ""},
    {"ExtInternet", ""},
    {"ExtRTF", ""},
    {"ExtPE", "exe,dll,ocx,drv,vxd,sys,386"},
    {"FindWholeWord", "0"},
    {"CaseSensitive", "0"},
    {"FindHexa", "0"},
    {"FindHighlightAll", "0"},
    {"FindFailColor", "$00FF9999"},
    {"RepeatMultimediaPlaylist", "1"},
    {"PlaylistPanelWidth", "200"},
    {"MMFrameworkOrder", "012"},
    {"MMShowMetadataPane", "1"},
    {"MMAudioVisualType", "2"},
    {"MMAudioVisShowPresetName", "0"},
    {"PluginsHighPriority", "1"},
    {"OpenWithMode", "0"},
    {"CachedTilesLastCleanUpDate", ""},
};

// Reads decimal text or, after a $, hexadecimal: "$00FF9999" gives 16751001. On failure value is
// 0, so a caller with another default must set it itself.
bool ParseColorText(const QString &text, qint64 &value)
{
    bool ok = false;
    const QString t = text.trimmed();
    value = t.startsWith(u'$') ? t.mid(1).toLongLong(&ok, 16) : t.toLongLong(&ok);
    return ok && !t.isEmpty();
}

} // namespace

TFrmViewerIni::TFrmViewerIni()
{
    for (const TKey &key : KeyTable)
        FValues[QString::fromLatin1(key.Name)] = QString::fromLatin1(key.Default);
    // Comes after the loop, which would overwrite it with the table's empty default; a file
    // without this key thus loads with the current time.
    FValues[QStringLiteral("CachedTilesLastCleanUpDate")] = TZMIniFile::DateTimeText(QDateTime::currentDateTime());
}

const QStringList &TFrmViewerIni::Keys()
{
    static const QStringList keys = [] {
        QStringList list;
        for (const TKey &key : KeyTable)
            list << QString::fromLatin1(key.Name);
        return list;
    }();
    return keys;
}

// Starts from fresh defaults, so a key missing from this file does not keep its value from an
// earlier load. An OpenWithMode of "5" is rewritten to "0" in the map, while TextGotoMode keeps
// its text and is limited only by its getter.
void TFrmViewerIni::LoadFromIni(const QString &fileName, const QString &section)
{
    *this = TFrmViewerIni();
    TZMIniFile ini(fileName);
    for (const QString &key : Keys())
        FValues[key] = ini.ReadString(section, key, FValues.value(key));
    // Values the program cannot use fall back to their defaults.
    if (OpenWithMode() != Int(QStringLiteral("OpenWithMode")))
        SetInt(QStringLiteral("OpenWithMode"), 0);
}

void TFrmViewerIni::SaveToIni(const QString &fileName, const QString &section) const
{
    try {
        // Only what changed is written: a viewer closed as it was opened
        // leaves the shared settings file alone.
        TZMIniFile ini(fileName);
        // ValueExists is asked too because a missing key reads as empty here: ExtText, empty in
        // the map and absent from the file, would otherwise look unchanged and not be written.
        for (const QString &key : Keys())
            if (!ini.ValueExists(section, key) || ini.ReadString(section, key, QString()) != FValues.value(key))
                ini.WriteString(section, key, FValues.value(key));
        ini.UpdateFile();
    } catch (...) {
    }
}

int TFrmViewerIni::Int(const QString &key) const { return FValues.value(key).trimmed().toInt(); }

bool TFrmViewerIni::Bool(const QString &key) const
{
    const QString v = FValues.value(key).trimmed().toLower();
    return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("-1");
}

// Text that is no number gives an invalid QColor. "16711680" is 0xFF0000, and with blue in the
// high byte that is pure blue.
QColor TFrmViewerIni::Color(const QString &key) const
{
    qint64 value = 0;
    return ParseColorText(FValues.value(key), value) ? ColorWordToQColor(TColor(value)) : QColor();
}

QColor TFrmViewerIni::FindFailColor() const
{
    qint64 value = 0;
    if (!ParseColorText(FValues.value(QStringLiteral("FindFailColor")), value))
        value = 0x00FF9999;
    return ColorWordToQColor(TColor(value));
}

QStringList TFrmViewerIni::PEExtensions() const
{
    QStringList list;
    // "EXE, dll,,sys" becomes dll, exe, sys.
    for (const QString &ext : FValues.value(QStringLiteral("ExtPE")).split(u',', Qt::SkipEmptyParts))
        list << ext.trimmed().toLower();
    list.sort();
    return list;
}

int TFrmViewerIni::OpenWithMode() const
{
    const int mode = Int(QStringLiteral("OpenWithMode"));
    return mode >= 0 && mode <= 2 ? mode : 0;
}

int TFrmViewerIni::GotoMode() const
{
    const int mode = Int(QStringLiteral("TextGotoMode"));
    return mode >= 0 && mode <= 3 ? mode : 0;
}
