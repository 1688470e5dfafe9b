/*
 * Moves the hash tool's options between the settings file and THashToolSettings, with one on/off
 * key per row of HashAlgoTable. Reading fills in every field; writing leaves out the API host and
 * the built-in key. Writing also deletes the old plain key, so LegacyApiKey has to be read and
 * moved before the first write.
 */
#include "hashdup/uHashSettings.h"

#include "platform/TZMIniFile.h"

THashToolSettings ReadHashToolSettings(const TZMIniFile &ini)
{
    THashToolSettings settings;
    settings.RecursiveInFolders = ini.ReadBool(HashToolSection, QStringLiteral("RecursiveInFolders"), false);
    settings.VirusTotal = ini.ReadBool(HashToolSection, QStringLiteral("VirusTotal"), false);
    settings.VirusTotalHost = ini.ReadString(HashToolSection, QStringLiteral("VirusTotalHost"), QString());
    settings.LegacyApiKey = ini.ReadString(HashToolSection, QStringLiteral("VirusTotalAPIKey"), QString());
    settings.BuiltInApiKey = ini.ReadString(HashToolSection, QStringLiteral("VirusTotalBuiltInKey"), QString()).trimmed();
    // An algorithm without a key in the file takes the table's own default.
    for (const THashAlgoInfo &info : HashAlgoTable())
        Choose(settings.Choice, info.Algo, ini.ReadBool(HashToolSection, QLatin1String(info.Key), info.Default));
    return settings;
}

void WriteHashToolSettings(TZMIniFile &ini, const THashToolSettings &settings)
{
    ini.WriteBool(HashToolSection, QStringLiteral("RecursiveInFolders"), settings.RecursiveInFolders);
    ini.WriteBool(HashToolSection, QStringLiteral("VirusTotal"), settings.VirusTotal);
    // A key an older version kept in the clear goes away.
    ini.DeleteKey(HashToolSection, QStringLiteral("VirusTotalAPIKey"));
    for (const THashAlgoInfo &info : HashAlgoTable())
        ini.WriteBool(HashToolSection, QLatin1String(info.Key), IsChosen(settings.Choice, info.Algo));
}
