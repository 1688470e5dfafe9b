#pragma once
// Section [HashTool] of the settings file. The VirusTotal key is not here:
// it lives in the desktop's secret store (uVirusTotalKey.h).
#include "hashdup/uHashAlgorithms.h"

#include <QString>

class TZMIniFile;

struct THashToolSettings
{
    bool RecursiveInFolders = false;
    bool VirusTotal = false;
    QString VirusTotalHost; // the API host; empty for the public one
    QString LegacyApiKey;   // a key older versions kept here, moved to the secret store
    // A key shared by every user of this installation, set by a packager or an
    // organisation ("VirusTotalBuiltInKey"); empty here, so that without a
    // personal key nothing is sent. Read only: the program never writes it.
    QString BuiltInApiKey;
    THashChoice Choice = DefaultHashChoice();
};

inline const QString HashToolSection = QStringLiteral("HashTool");

THashToolSettings ReadHashToolSettings(const TZMIniFile &ini);
void WriteHashToolSettings(TZMIniFile &ini, const THashToolSettings &settings);
