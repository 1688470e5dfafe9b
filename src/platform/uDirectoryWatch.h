#pragma once
// Change notification for one folder, on inotify: Changed is emitted on the
// UI thread when an entry of the folder is created, deleted, renamed, written
// or has its attributes changed, and when the folder itself goes away.
// Changes of entries (creation, deletion, renaming) are reported at once;
// writes to a file arrive once per write call, so they are gathered and
// reported at most every ContentQuietMs, and a file being appended to does
// not make the pane re-read on every write.
// Rearm() watches the folder anew when the watch lost it (the folder was
// deleted, moved or unmounted), so a folder that was replaced is followed; a
// watch that still holds the folder is kept, as adding one costs the kernel a
// pass over every entry of a big folder. The folder is watched by its bytes, so a folder
// whose name is not UTF-8 is watched too.
// Thread rules: create, use and destroy on one thread with an event loop.
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTimer;

class TDirectoryWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int ContentQuietMs = 250;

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
    void ReadEvents();
    void RemoveWatch();

    int FInotify = -1;
    int FWatchDescriptor = -1;
    QString FWatchedPath;      // what FWatchDescriptor watches
    bool FWatchLost = false;   // the watched folder was deleted, moved or unmounted
    QSocketNotifier *FNotifier = nullptr;
    QTimer *FContentTimer = nullptr;
    QString FDirectory;
    bool FActive = false;
};
