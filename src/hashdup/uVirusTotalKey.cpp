#include "hashdup/uVirusTotalKey.h"

#include <qt6keychain/keychain.h>

#include <QTimer>

#include <memory>

namespace {

const QString ServiceName = QStringLiteral("Zelmarosh");
const QString KeyName = QStringLiteral("VirusTotalAPIKey");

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

TVirusTotalKeyStore::TVirusTotalKeyStore(QObject *parent) : QObject(parent) {}

void TVirusTotalKeyStore::Load()
{
    if (FSessionOnly) {
        emit Loaded(FKey);
        return;
    }
    auto *job = new QKeychain::ReadPasswordJob(ServiceName);
    job->setKey(KeyName);
    RunKeychainJob(job, FTimeoutMs, this, [this](bool ok, QKeychain::Job *j) {
        if (ok) {
            FKey = static_cast<QKeychain::ReadPasswordJob *>(j)->textData();
        } else if (!j || j->error() != QKeychain::EntryNotFound) {
            FSessionOnly = true; // no store: what the user types lives until the process ends
        }
        emit Loaded(FKey);
    });
}

void TVirusTotalKeyStore::Save(const QString &key)
{
    FKey = key;
    if (FSessionOnly) {
        emit Saved(true);
        return;
    }
    QKeychain::Job *job;
    if (key.isEmpty()) {
        job = new QKeychain::DeletePasswordJob(ServiceName);
    } else {
        auto *write = new QKeychain::WritePasswordJob(ServiceName);
        write->setTextData(key);
        job = write;
    }
    job->setKey(KeyName);
    RunKeychainJob(job, FTimeoutMs, this, [this, key](bool ok, QKeychain::Job *j) {
        if (!ok && !(key.isEmpty() && j && j->error() == QKeychain::EntryNotFound))
            FSessionOnly = true;
        emit Saved(FSessionOnly);
    });
}
