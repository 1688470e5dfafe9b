#pragma once
#include <QString>

// Section names of the settings file that more than one reader writes into.
namespace ZMSettingsSections {
inline const QString SecFiles = QStringLiteral("Files");
inline const QString SecQuickView = QStringLiteral("QuickView");
} // namespace ZMSettingsSections
