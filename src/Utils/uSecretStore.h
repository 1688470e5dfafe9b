#pragma once
// A secret (an API key, a password) kept in the desktop's secret store
// through QtKeychain under (service, account), never in a settings file.
// When no secret store answers (none running, or no answer within the time
// limit) the secret is kept for this session only and SessionOnly() tells
// so; the caller tells the user.
//
// QtKeychain lives in the secrets module (platform/uModules.h): a process
// that never asks for a secret does not map it. Without the module there is
// no store, as above.
//
// Thread rules: UI thread (the store answers through the event loop).
#include <QObject>
#include <QString>

#include <functional>

class TZMSecretStore : public QObject
{
    Q_OBJECT
public:
    TZMSecretStore(const QString &service, const QString &account, QObject *parent = nullptr);

    // Reads the stored secret; Loaded follows (empty when none).
    void Load();
    // Stores the secret (an empty one removes it); Saved follows.
    void Save(const QString &secret);

    QString Key() const { return FKey; }
    bool SessionOnly() const { return FSessionOnly; }
    // Longest wait for the secret store.
    void SetTimeout(int ms) { FTimeoutMs = ms; }

signals:
    void Loaded(const QString &secret);
    void Saved(bool sessionOnly);

private:
    QString FService;
    QString FAccount;
    QString FKey;
    bool FSessionOnly = false;
    int FTimeoutMs = 3000;
};

// One job of the secrets module: read, write or delete (an empty secret).
struct TSecretJobRequest
{
    bool Read = true;
    QString Service, Account, Secret;
    int TimeoutMs = 3000;
};
// How it ended: stored or read (Secret), not there, or no answer in time.
struct TSecretJobOutcome
{
    bool Ok = false;
    bool NotFound = false;
    QString Secret;
};
using TSecretJobDone = std::function<void(const TSecretJobOutcome &outcome)>;

extern "C" {
// The module's entry: runs the job; Done is called once, on Context's thread.
void ZMRunSecretJob(const TSecretJobRequest *request, QObject *context, const TSecretJobDone *done);
}
