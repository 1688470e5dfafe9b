#include "Utils/uSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Runs a keychain job and calls done exactly once: with the job's outcome, or
// with a failure when the store does not answer in time.
void RunKeychainJob(QKeychain::Job *job, int timeoutMs, QObject *context,
                    std::function<void(bool ok, QKeychain::Job *job)> done)
{
    auto finished = std::make_shared<bool>(false);
    auto timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context, [=] {
        if (*finished)
            return;
        *finished = true;
        timer->deleteLater();
        done(false, nullptr);
    });
    QObject::connect(job, &QKeychain::Job::finished, context, [=](QKeychain::Job *j) {
        if (*finished)
            return;
        *finished = true;
        timer->stop();
        timer->deleteLater();
        done(j->error() == QKeychain::NoError, j);
    });
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    timer->start(timeoutMs);
    job->start();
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
    auto *job = new QKeychain::ReadPasswordJob(FService);
    job->setKey(FAccount);
    RunKeychainJob(job, FTimeoutMs, this, [this](bool ok, QKeychain::Job *j) {
        if (ok) {
            FKey = static_cast<QKeychain::ReadPasswordJob *>(j)->textData();
        } else if (!j || j->error() != QKeychain::EntryNotFound) {
            FSessionOnly = true; // no store: what the user types lives until the process ends
        }
        emit Loaded(FKey);
    });
}

void TZMSecretStore::Save(const QString &secret)
{
    FKey = secret;
    if (FSessionOnly) {
        emit Saved(true);
        return;
    }
    QKeychain::Job *job;
    if (secret.isEmpty()) {
        job = new QKeychain::DeletePasswordJob(FService);
    } else {
        auto *write = new QKeychain::WritePasswordJob(FService);
        write->setTextData(secret);
        job = write;
    }
    job->setKey(FAccount);
    RunKeychainJob(job, FTimeoutMs, this, [this, secret](bool ok, QKeychain::Job *j) {
        if (!ok && !(secret.isEmpty() && j && j->error() == QKeychain::EntryNotFound))
            FSessionOnly = true;
        emit Saved(FSessionOnly);
    });
}
