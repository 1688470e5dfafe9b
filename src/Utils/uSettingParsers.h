#pragma once
#include <QString>

// Strict parsers used for every stored number: surrounding blanks allowed,
// anything else makes them fail.
bool ParseSettingInt(const QString &text, int &value);
bool ParseSettingColor(const QString &text, qint32 &value);
