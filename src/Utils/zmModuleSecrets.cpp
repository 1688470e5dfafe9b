// The secrets module's entry (uSecretStore.h): the jobs run through QtKeychain.
#include "Utils/uSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QTimer>

#include <memory>

namespace {

// Runs a keychain job and calls done exactly once: with the job's outcome, or
// with a failure when the store does not answer in time.
void RunKeychainJob(QKeychain::Job *job, int timeoutMs, QObject *context,
                    std::function<void(bool ok, QKeychain::Job *job)> done)
{
    // Both handlers hold this one flag, so whichever comes first reports and the other does
    // nothing. They run on context's thread, hence the plain bool.
    auto finished = std::make_shared<bool>(false);
    // A child of context, so this must be called on context's thread. If context is destroyed
    // first, the timer and both connections go with it and done is not called.
    auto timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context, [=] {
        if (*finished)
            return;
        *finished = true;
        timer->deleteLater();
        // The job is not stopped here: it may still complete later, and its result is then
        // ignored.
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
    // The job deletes itself after finishing, so done must copy what it needs.
    job->setAutoDelete(true);
    // Without a secure store the job fails rather than keep the secret in plain text.
    job->setInsecureFallback(false);
    timer->start(timeoutMs);
    job->start();
}

} // namespace

void ZMRunSecretJob(const TSecretJobRequest *request, QObject *context, const TSecretJobDone *done)
{
    QKeychain::Job *job;
    if (request->Read) {
        // Writing an empty secret means deleting the entry.
        job = new QKeychain::ReadPasswordJob(request->Service);
    } else if (request->Secret.isEmpty()) {
        job = new QKeychain::DeletePasswordJob(request->Service);
    } else {
        auto *write = new QKeychain::WritePasswordJob(request->Service);
        write->setTextData(request->Secret);
        job = write;
    }
    job->setKey(request->Account);
    const bool read = request->Read;
    // The callback runs after this function may have returned, so it holds copies and never
    // touches request or the done pointer.
    RunKeychainJob(job, request->TimeoutMs, context, [read, done = *done](bool ok, QKeychain::Job *j) {
        TSecretJobOutcome outcome;
        outcome.Ok = ok;
        // j is null after a timeout, which thus counts as a failure, not as a missing entry.
        outcome.NotFound = j && j->error() == QKeychain::EntryNotFound;
        // The cast holds because read is set only when a ReadPasswordJob was created above.
        if (ok && read)
            outcome.Secret = static_cast<QKeychain::ReadPasswordJob *>(j)->textData();
        done(outcome);
    });
}
