/*
 * Binds the secret store base class to one fixed pair of names.
 */
#include "hashdup/uVirusTotalKey.h"

TVirusTotalKeyStore::TVirusTotalKeyStore(QObject *parent)
    : TZMSecretStore(QStringLiteral("Zelmarosh"), QStringLiteral("VirusTotalAPIKey"), parent)
{
}
