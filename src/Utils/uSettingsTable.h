#pragma once
// The table behind LoadSettings and SaveSettings: one row per key with its
// section, kind, default and the value it fills. Tests walk the same table.
#include "Utils/uSettingParsers.h"

#include <QList>
#include <QString>
#include <QVariant>

class TZMIniFile;

enum class TSettingKind {
    Bool,
    Int,
    Text,
    DateTime,
    Color,
    Pixels,       // int held at screen DPI, stored at 96 DPI
    ColumnWidths, // QList<int> stored as "w1;w2;...;"
};

// Defaults that depend on the moment or on the system.
enum class TSettingDefault {
    Fixed,          // TSettingDef::Default
    Now,            // the moment of loading
    SixtyDaysAgo,   // 60 days before the moment of loading
    SystemFontName, // the application's font
    SystemFontSize,
};

struct TSettingDef
{
    QString Section;
    QString Key; // spelt as it is written
    TSettingKind Kind = TSettingKind::Int;
    void *Value = nullptr; // bool*, int*, QString*, QDateTime*, TColor*, QList<int>*
    QVariant Default;
    TSettingDefault DefaultRule = TSettingDefault::Fixed;
    bool Load = true;
    bool Save = true;
    bool OnlyWithCustomFont = false; // read and written only when GUIFontUseSystem is false
};

const QList<TSettingDef> &SettingsTable();

// The default a row has right now.
QVariant SettingDefaultValue(const TSettingDef &def);
// Current value of a row, and setting it, as a QVariant of the kind's type
// (QList<int> for column widths).
QVariant SettingValue(const TSettingDef &def);
void SetSettingValue(const TSettingDef &def, const QVariant &value);

// One row against an open INI object: a missing or malformed value gives the default.
void ReadSetting(const TZMIniFile &ini, const TSettingDef &def);
// The text a row is stored as.
QString SettingText(const TSettingDef &def);

