#pragma once
// The viewer's settings, read from and written to one section of the settings
// file ("QuickView" in the viewer process). Every key of the table is read
// with its default and written back at close, also those this build only keeps.
#include <QColor>
#include <QMap>
#include <QString>
#include <QStringList>

class TFrmViewerIni
{
public:
    // Every default.
    TFrmViewerIni();
    void LoadFromIni(const QString &fileName, const QString &section);
    // Failures are swallowed: a settings file that cannot be written loses nothing else.
    void SaveToIni(const QString &fileName, const QString &section) const;

    // Key names as stored; the value as text.
    static const QStringList &Keys();
    QString Value(const QString &key) const { return FValues.value(key); }
    void SetValue(const QString &key, const QString &value) { FValues[key] = value; }

    int Int(const QString &key) const;
    bool Bool(const QString &key) const;
    void SetInt(const QString &key, qint64 value) { SetValue(key, QString::number(value)); }
    void SetBool(const QString &key, bool value) { SetValue(key, value ? QStringLiteral("1") : QStringLiteral("0")); }
    QColor Color(const QString &key) const; // a colour word as stored
    // The search box's colour when nothing was found.
    QColor FindFailColor() const;
    // "ExtPE": lower-case extensions.
    QStringList PEExtensions() const;
    int OpenWithMode() const; // 0..2
    int GotoMode() const;     // 0..3

private:
    QMap<QString, QString> FValues;
};
