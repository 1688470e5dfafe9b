#pragma once
// The main instance's side of its viewer processes: it starts them
// ("-ZMViewerIPC"), answers their requests over the local channel (files,
// search parameters, host window, file changes, skin), tells them about
// changes, and ends them.
//
// Each viewer is known by a random 128-bit token handed on its command line;
// a request with a token that names no viewer gets an empty answer, so no
// other process reads a viewer's files or is handed a window.
//
// Thread rules: UI thread only; the channel's server runs on it.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class QProcess;
class TExifToolStayOpen;
class QWidget;
class TZMChannelConnection;
class TZMChannelServer;

// Requests are a token and named values; a name that is absent reads empty.
struct TZMIPCMessage
{
    QString ID;
    QHash<QString, QString> Values;

    QByteArray Encode() const;
    static TZMIPCMessage Decode(const QByteArray &bytes);
};

struct TIPCProcess
{
    QString ID; // the viewer's token
    std::unique_ptr<QProcess> JvProcess;
    QStringList FileList;
    qint64 ProcessMainformHandle = 0;
    QPointer<QWidget> EmbedParent;
    bool Embedded = false;
    QString EmbedFilename;
    bool DeleteFileOnExit = false;
    // Copies made for this viewer alone (entries of an archive or a server),
    // deleted once it shows another file or ends.
    QStringList Copies;
    QPointer<TZMChannelConnection> Connection;
};

class TZMListerManager : public QObject
{
    Q_OBJECT
public:
    explicit TZMListerManager(QObject *parent = nullptr);
    ~TZMListerManager() override;

    QString ServerName() const;
    // Starts a viewer of the files; with a host, the host's other viewers end first.
    bool CreateNewZMLister(const QStringList &fileList, const QString &searchParams, QWidget *embedParent,
                           bool deleteFilesOnExit);
    bool ContainsChild(const QWidget *parent) const { return ContainedChildIdx(parent) >= 0; }
    int ContainedChildIdx(const QWidget *parent) const;
    // The place in the list of the viewer with that token; -1 once it has ended.
    int IndexOfID(const QString &id) const;
    // The host's viewer shows the file (none: it lets go of its file); a copy
    // made for it is deleted when the viewer is done with it.
    void EmbeddedChangeFile(const QWidget *host, const QString &fileName, bool deleteFileOnExit = false);
    void EmbeddedOnActivate(const QWidget *host);
    // Fits the viewer living inside the host to the host's size (where it lives inside it).
    void ResizeHandle(QWidget *host);
    // Tells the host's viewer something ("appcommand" and the command's number, ...).
    void PostMessageToProcessByHost(const QString &message, const QString &value, const QWidget *host);
    // The same for the viewer at that place of the list; nothing past its end.
    void PostMessageToProcessByIndice(const QString &message, const QString &value, int index);
    void UpdateSkin(const QString &skinName);
    void UpdateLang(int languageId);
    // Ends the viewers showing the file (an embedded one only lets go of it when asked).
    void DeleteProcess(const QString &fileName, bool justCloseIfEmbedded);
    void DeleteProcess(int index, bool justCloseIfEmbedded);
    void Clear();
    void ClearButEmbedded();
    int Count() const { return int(ProcessList.size()); }
    bool IsProcessEmbedded(int index) const;
    // The title of the viewer's window as its window system holds it (at
    // most 255 characters); empty past the end or where it cannot be read.
    QString GetProcessMainformTitle(int index) const;
    QString GetProcessFilenameInHost(const QWidget *host, bool fullPath) const;
    const TIPCProcess *Process(int index) const;
    QString SkinName;

    // Once: starts an exiftool of this process that the viewers started
    // afterwards share (they get its pipe ends and process id).
    void StartMasterExifToolStayOpen();
    TExifToolStayOpen *MasterExifTool() const { return FMasterExifToolStayOpen.get(); }

    // The executable started (tests point it elsewhere); this program by default.
    QString ExecutablePath;

signals:
    void OnProcessTerminatedUI();
    void OnEmbeddedProcessTerminate(QWidget *host);
    void OnEmbeddedProcessCloseQuery(QWidget *host);

private:
    void OnConnection(TZMChannelConnection *connection);
    TZMIPCMessage ExecuteRequest(TZMChannelConnection *connection, const TZMIPCMessage &request);
    TIPCProcess *FindById(const QString &id);
    void Notify(TIPCProcess &record, const QString &what, const QString &value = {});
    void EndProcess(int index);
    // Deletes the copies the viewer was given; it may have ended without doing it.
    static void DeleteCopies(TIPCProcess &record, const QString &keep = {});
    void OnFinished(QProcess *process);

    std::unique_ptr<TZMChannelServer> FServer;
    QList<TIPCProcess *> ProcessList;
    QString FSearchParams;
    std::unique_ptr<TExifToolStayOpen> FMasterExifToolStayOpen;
};

// The main instance's one manager, made on first use.
TZMListerManager &GetListerManager();
