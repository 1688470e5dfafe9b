#pragma once
// Where the user's VirusTotal key lives: the desktop's secret store, never
// the settings file (see uSecretStore.h).
#include "Utils/uSecretStore.h"

class TVirusTotalKeyStore : public TZMSecretStore
{
    Q_OBJECT
public:
    explicit TVirusTotalKeyStore(QObject *parent = nullptr);
};
