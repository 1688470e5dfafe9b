#pragma once
// A secret (an API key, a password) kept in the desktop's secret store
// through QtKeychain under (service, account), never in a settings file.
// When no secret store answers (none running, or no answer within the time
// limit) the secret is kept for this session only and SessionOnly() tells
// so; the caller tells the user.
//
// Thread rules: UI thread (the store answers through the event loop).
#include <QObject>
#include <QString>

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
