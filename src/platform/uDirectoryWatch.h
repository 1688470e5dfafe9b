#pragma once
// Change notification for one folder (inotify through QFileSystemWatcher):
// Changed is emitted on the UI thread when an entry of the folder is created,
// deleted, renamed or written. Rearm() watches the folder anew, so a folder
// that was replaced (deleted and created again) is followed.
#include <QObject>
#include <QString>

class QFileSystemWatcher;

class TDirectoryWatch : public QObject
{
    Q_OBJECT
public:
    explicit TDirectoryWatch(QObject *parent = nullptr);
    ~TDirectoryWatch() override;

    QString Directory() const { return FDirectory; }
    void SetDirectory(const QString &path);
    bool Active() const { return FActive; }
    void SetActive(bool value);
    void Rearm();

signals:
    void Changed();

private:
    QFileSystemWatcher *FWatcher;
    QString FDirectory;
    bool FActive = false;
};
