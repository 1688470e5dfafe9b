/*
 * Hands reads and writes of one secret to a function in a loadable module and reports the result
 * through signals. FSessionOnly is the shared switch: once a job fails, it stays set, and later
 * Load and Save calls answer at once from FKey without asking the module.
 */
#include "Utils/uSecretStore.h"

#include "platform/uModules.h"

#include <cstdio>

namespace {

// Runs a job through the secrets module; false when the module is missing.
bool RunSecretJob(const TSecretJobRequest &request, QObject *context, const TSecretJobDone &done)
{
    QString error;
    const auto run = ZM_MODULE_FUNCTION("secrets", ZMRunSecretJob, &error);
    if (!run) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    run(&request, context, &done);
    return true;
}

} // namespace

TZMSecretStore::TZMSecretStore(const QString &service, const QString &account, QObject *parent)
    : QObject(parent), FService(service), FAccount(account)
{
}

void TZMSecretStore::Load()
{
    if (FSessionOnly) {
        emit Loaded(FKey);
        return;
    }
    const TSecretJobRequest request{true, FService, FAccount, {}, FTimeoutMs};
    const bool asked = RunSecretJob(request, this, [this](const TSecretJobOutcome &outcome) {
        if (outcome.Ok)
            FKey = outcome.Secret;
        else if (!outcome.NotFound)
            FSessionOnly = true; // no store: what the user types lives until the process ends
        emit Loaded(FKey);
    });
    if (!asked) {
        FSessionOnly = true;
        emit Loaded(FKey);
    }
}

void TZMSecretStore::Save(const QString &secret)
{
    // Set before the store answers, so Key() returns the new secret at once, even if storing it
    // fails.
    FKey = secret;
    if (FSessionOnly) {
        emit Saved(true);
        return;
    }
    const TSecretJobRequest request{false, FService, FAccount, secret, FTimeoutMs};
    const bool asked = RunSecretJob(request, this, [this, secret](const TSecretJobOutcome &outcome) {
        // Removing a secret that was not there counts as success: the wanted state is already
        // reached.
        if (!outcome.Ok && !(secret.isEmpty() && outcome.NotFound))
            FSessionOnly = true;
        emit Saved(FSessionOnly);
    });
    if (!asked) {
        FSessionOnly = true;
        emit Saved(true);
    }
}
