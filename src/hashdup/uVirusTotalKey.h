#pragma once
// Where the user's VirusTotal key lives: the desktop's secret store through
// QtKeychain, never the settings file. When no secret store answers (none
// running, or no answer within the time limit) the key is kept for this
// session only and SessionOnly() tells so.
#include <QObject>
#include <QString>

class TVirusTotalKeyStore : public QObject
{
    Q_OBJECT
public:
    explicit TVirusTotalKeyStore(QObject *parent = nullptr);

    // Reads the stored key; Loaded follows (empty key when none).
    void Load();
    // Stores the key (an empty key removes it); Saved follows.
    void Save(const QString &key);

    QString Key() const { return FKey; }
    bool SessionOnly() const { return FSessionOnly; }
    // Longest wait for the secret store.
    void SetTimeout(int ms) { FTimeoutMs = ms; }

signals:
    void Loaded(const QString &key);
    void Saved(bool sessionOnly);

private:
    QString FKey;
    bool FSessionOnly = false;
    int FTimeoutMs = 3000;
};
