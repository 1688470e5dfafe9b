#pragma once
// The update check: the web site's small information file (lines carrying a
// META NAME and a CONTENT attribute) names the newest version; the dialog
// offers the download page when it is newer than ours. Nothing is ever
// downloaded or started by the program itself: the user gets the address.
//
// Automatic checks run when the frequency setting says one is due; a manual
// check always runs. One check at a time per process. Everything runs on the
// UI thread; the download is asynchronous.
#include "app/frmAutoUpdate.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class TZMHttpClient;
class QWidget;

// The tags of an information file ("mxVersion", "mxDownload", ...) with their
// contents; lines without both attributes are skipped.
QHash<QString, QString> ParseUpdateInfo(const QByteArray &text);
// Dotted numbers, each part compared as a number, missing parts as 0
// ("1.10" > "1.9", "2.0" == "2"). Nothing when either is not such a version.
std::optional<int> CompareDottedVersions(const QString &a, const QString &b);
// Whether an automatic check is due: the last check lies in the past, the
// postponement is over and a whole day, week or month (frequency 0, 1, 2)
// has passed; never with frequency 3.
bool AutomaticCheckDue(const QDateTime &now, const QDateTime &lastChecked, const QDateTime &dontAskBefore,
                       int frequency);

class TUpdateCheck : public QObject
{
    Q_OBJECT
public:
    // Messages and the dialog open over the window.
    explicit TUpdateCheck(QWidget *window);
    ~TUpdateCheck() override;

    // Starts a check unless one runs; an automatic one only when it is due.
    // True when a check started.
    bool CheckForUpdates(bool manual);
    // A check of this process is running.
    static bool Busy();
    // The dialog, made at the first newer version and kept.
    TfrmAutoUpdate *Dialog() const { return FDialog; }

signals:
    // The check is over and its dates are written.
    void CheckEnded();

private:
    void InfoArrived(bool manual, const QByteArray &body, const QString &error);
    void EndCheck();

    QPointer<QWidget> FWindow;
    TZMHttpClient *FNetwork = nullptr;
    QPointer<TfrmAutoUpdate> FDialog;
    bool FRunning = false; // this object's check holds the process's busy flag
};
