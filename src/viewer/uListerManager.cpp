/*
 * Starts viewers as separate processes and keeps a record for each in ProcessList. A new process
 * gets the name of our channel server and a random token on its command line; a request carrying
 * that token ties its connection to the record. From then on the viewer pulls state through
 * ExecuteRequest, while Notify pushes short messages, some of which only tell it to ask again.
 * Records leave the list through EndProcess when we close the viewer and through OnFinished when
 * it ends by itself, and both delete the temporary copies the record still owns.
 */
#include "viewer/uListerManager.h"

#include "viewer/frmViewer.h"

#include "platform/uHelperPipes.h"
#include "platform/uLocalChannel.h"
#include "platform/uWindowControl.h"
#include "viewer/ExifTool.h"
#include "viewer/uZMMetadataMM.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <csignal>

namespace {

// How long a viewer told to close may take before it is killed.
constexpr int CloseGraceMs = 300;

// The host window a viewer may put itself into; 0 where windows have no shared ids.
qint64 HostWindowId(QWidget *host)
{
    if (!host || QGuiApplication::platformName() != QLatin1String("xcb"))
        return 0;
    return qint64(host->winId());
}

} // namespace

// ID has three uses: the viewer's token in a request, our process id in an answer, and the message
// name in a notification, as in {"id":"close","values":{"value":""}}.
QByteArray TZMIPCMessage::Encode() const
{
    QJsonObject values;
    for (auto it = Values.cbegin(); it != Values.cend(); ++it)
        values.insert(it.key(), it.value());
    return QJsonDocument(QJsonObject{{QStringLiteral("id"), ID}, {QStringLiteral("values"), values}})
        .toJson(QJsonDocument::Compact);
}

// Bytes that are not a JSON object give an empty ID and no values, and FindById matches no record
// to an empty ID.
TZMIPCMessage TZMIPCMessage::Decode(const QByteArray &bytes)
{
    TZMIPCMessage message;
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    message.ID = object.value(QStringLiteral("id")).toString();
    const QJsonObject values = object.value(QStringLiteral("values")).toObject();
    for (auto it = values.begin(); it != values.end(); ++it)
        message.Values.insert(it.key(), it.value().toString());
    return message;
}

TZMListerManager::TZMListerManager(QObject *parent) : QObject(parent), FServer(std::make_unique<TZMChannelServer>())
{
    // The process id keeps the names of two running programs apart: process 4711 listens as
    // "ZM_4711".
    FServer->Listen(QStringLiteral("ZM_") + QString::number(QCoreApplication::applicationPid()));
    connect(FServer.get(), &TZMChannelServer::NewConnection, this, &TZMListerManager::OnConnection);
}

TZMListerManager::~TZMListerManager()
{
    Clear();
}

// Must run before a viewer is created for that viewer to share the tool, because the pipe numbers
// go on its command line at start. Further calls do nothing.
void TZMListerManager::StartMasterExifToolStayOpen()
{
    if (FMasterExifToolStayOpen)
        return;
    FMasterExifToolStayOpen = std::make_unique<TExifToolStayOpen>();
    FMasterExifToolStayOpen->SetExifToolPath(ZMMetadataReader().ExifToolPath());
    FMasterExifToolStayOpen->StartupET(true);
}

QString TZMListerManager::ServerName() const { return FServer->Name(); }

bool TZMListerManager::CreateNewZMLister(const QStringList &fileList, const QString &searchParams, QWidget *embedParent,
                                         bool deleteFilesOnExit)
{
    FSearchParams = searchParams;
    // A host holds one viewer, so an earlier one is ended first. The loop runs backwards because
    // EndProcess takes the entry out of the list.
    if (embedParent)
        for (int i = int(ProcessList.size()) - 1; i >= 0; --i)
            if (ProcessList[i]->EmbedParent == embedParent)
                EndProcess(i);
    auto *record = new TIPCProcess;
    record->ID = ZMRandomToken();
    record->FileList = fileList;
    record->EmbedParent = embedParent;
    record->DeleteFileOnExit = deleteFilesOnExit;
    if (deleteFilesOnExit)
        record->Copies = fileList;
    record->EmbedFilename = embedParent && !fileList.isEmpty() ? fileList.first() : QString();
    record->JvProcess = std::make_unique<QProcess>();
    QProcess *process = record->JvProcess.get();
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // The arguments have no names, so their order is their meaning: an embedded viewer with
    // nothing to delete starts as -ZMViewerIPC 0 ZM_4711 TOKEN 1. Exiftool's process and pipe
    // numbers follow only when both ends are open.
    QStringList arguments = {QStringLiteral("-ZMViewerIPC"), deleteFilesOnExit ? QStringLiteral("-1") : QStringLiteral("0"),
                             ServerName(), record->ID, embedParent ? QStringLiteral("1") : QStringLiteral("0")};
    // The shared exiftool's pipe ends pass to the viewer under the same numbers.
    const int toExifTool = FMasterExifToolStayOpen ? FMasterExifToolStayOpen->PipeToWriteTo() : -1;
    const int fromExifTool = FMasterExifToolStayOpen ? FMasterExifToolStayOpen->PipeToReadFrom() : -1;
    if (toExifTool >= 0 && fromExifTool >= 0)
        arguments << QString::number(FMasterExifToolStayOpen->InternalProcess()) << QString::number(toExifTool)
                  << QString::number(fromExifTool);
    // Runs in the child between fork and exec, where little more than plain system calls is
    // allowed; hence the two numbers are captured by value and the manager is not touched. A
    // descriptor marked close-on-exec would be gone before the viewer could use it.
    process->setChildProcessModifier([toExifTool, fromExifTool] {
        ZMDieWithParent();
        if (toExifTool >= 0 && fromExifTool >= 0) {
            ZMKeepAcrossExec(toExifTool);
            ZMKeepAcrossExec(fromExifTool);
        }
    });
    connect(process, &QProcess::finished, this, [this, process] { OnFinished(process); });
    ProcessList << record;
    process->start(ExecutablePath.isEmpty() ? QCoreApplication::applicationFilePath() : ExecutablePath, arguments);
    return true;
}

int TZMListerManager::ContainedChildIdx(const QWidget *parent) const
{
    // A null parent matches nothing; without the test it would find the first viewer that has no
    // host.
    for (int i = 0; i < ProcessList.size(); ++i)
        if (parent && ProcessList[i]->EmbedParent == parent)
            return i;
    return -1;
}

int TZMListerManager::IndexOfID(const QString &id) const
{
    for (int i = 0; i < ProcessList.size(); ++i)
        if (ProcessList[i]->ID == id)
            return i;
    return -1;
}

const TIPCProcess *TZMListerManager::Process(int index) const
{
    return index >= 0 && index < ProcessList.size() ? ProcessList[index] : nullptr;
}

bool TZMListerManager::IsProcessEmbedded(int index) const
{
    const TIPCProcess *record = Process(index);
    return record && record->Embedded;
}

QString TZMListerManager::GetProcessMainformTitle(int index) const
{
    const TIPCProcess *record = Process(index);
    // Another process's window is read where windows have shared ids (X11).
    if (!record || record->ProcessMainformHandle <= 0 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    return ZMWindowControl::WindowTitle(quint32(record->ProcessMainformHandle)).left(255);
}

QString TZMListerManager::GetProcessFilenameInHost(const QWidget *host, bool fullPath) const
{
    const TIPCProcess *record = Process(ContainedChildIdx(host));
    if (!record)
        return {};
    return fullPath ? record->EmbedFilename : record->EmbedFilename.mid(record->EmbedFilename.lastIndexOf(u'/') + 1);
}

void TZMListerManager::Notify(TIPCProcess &record, const QString &what, const QString &value)
{
    // Until the viewer's first accepted request there is no connection and the message is dropped.
    // An embedded viewer still catches up, since "list" and "filename" are answered from the
    // record's present state.
    if (record.Connection)
        record.Connection->Send(TZMChannelConnection::Notification,
                                TZMIPCMessage{what, {{QStringLiteral("value"), value}}}.Encode());
}

void TZMListerManager::EmbeddedChangeFile(const QWidget *host, const QString &fileName, bool deleteFileOnExit)
{
    const int index = ContainedChildIdx(host);
    if (index < 0)
        return;
    TIPCProcess &record = *ProcessList[index];
    // The old copies go first, except the file about to be shown. The record is complete before
    // the notice, which carries no name: a "filename" request reads it. An empty name leaves the
    // viewer running without a file.
    DeleteCopies(record, fileName);
    record.EmbedFilename = fileName;
    record.DeleteFileOnExit = deleteFileOnExit && !fileName.isEmpty();
    if (record.DeleteFileOnExit)
        record.Copies = {fileName};
    Notify(*ProcessList[index], QStringLiteral("filechanged"));
}

void TZMListerManager::ResizeHandle(QWidget *host)
{
    // Sends for example "800 600", and nothing until the viewer has reported itself embedded.
    const int index = ContainedChildIdx(host);
    if (index >= 0 && ProcessList[index]->Embedded && HostWindowId(host) != 0)
        Notify(*ProcessList[index], QStringLiteral("resize"),
               QStringLiteral("%1 %2").arg(host->width()).arg(host->height()));
}

void TZMListerManager::PostMessageToProcessByHost(const QString &message, const QString &value, const QWidget *host)
{
    const int index = ContainedChildIdx(host);
    if (index >= 0)
        Notify(*ProcessList[index], message, value);
}

void TZMListerManager::PostMessageToProcessByIndice(const QString &message, const QString &value, int index)
{
    if (index >= 0 && index < ProcessList.size())
        Notify(*ProcessList[index], message, value);
}

void TZMListerManager::EmbeddedOnActivate(const QWidget *host)
{
    const int index = ContainedChildIdx(host);
    if (index >= 0)
        Notify(*ProcessList[index], QStringLiteral("hostactivated"));
}

// The name is stored first because the notice carries none; a "skin" request reads it, also from
// viewers started later.
void TZMListerManager::UpdateSkin(const QString &skinName)
{
    SkinName = skinName;
    for (TIPCProcess *record : ProcessList)
        Notify(*record, QStringLiteral("skinchanged"));
}

void TZMListerManager::UpdateLang(int languageId)
{
    for (TIPCProcess *record : ProcessList)
        Notify(*record, QStringLiteral("languagechanged"), QString::number(languageId));
}

void TZMListerManager::DeleteProcess(const QString &fileName, bool justCloseIfEmbedded)
{
    for (int i = int(ProcessList.size()) - 1; i >= 0; --i) {
        const TIPCProcess *record = ProcessList[i];
        if ((!record->FileList.isEmpty() && record->FileList.first() == fileName) || record->EmbedFilename == fileName)
            DeleteProcess(i, justCloseIfEmbedded);
    }
}

void TZMListerManager::DeleteProcess(int index, bool justCloseIfEmbedded)
{
    if (index < 0 || index >= ProcessList.size())
        return;
    // An embedded viewer is only emptied, so its host keeps it for the next file.
    if (justCloseIfEmbedded && ProcessList[index]->Embedded) {
        EmbeddedChangeFile(ProcessList[index]->EmbedParent, QString());
        return;
    }
    EndProcess(index);
}

void TZMListerManager::Clear()
{
    for (int i = int(ProcessList.size()) - 1; i >= 0; --i)
        EndProcess(i);
}

void TZMListerManager::ClearButEmbedded()
{
    for (int i = int(ProcessList.size()) - 1; i >= 0; --i)
        if (!ProcessList[i]->Embedded)
            EndProcess(i);
}

// Copies ends up empty in any case, so a kept file is no longer the record's to delete unless the
// caller lists it again.
void TZMListerManager::DeleteCopies(TIPCProcess &record, const QString &keep)
{
    record.Copies.removeAll(keep);
    // Only files of this program's temporary folder are ever deleted.
    if (!record.Copies.isEmpty())
        DeleteTempFiles(record.Copies);
    record.Copies.clear();
}

// Takes the record out at once, while the process may live on a little without it. The QProcess is
// released from the record first, since destroying it would kill the viewer and wait for its end.
void TZMListerManager::EndProcess(int index)
{
    TIPCProcess *record = ProcessList.takeAt(index);
    // Asked to close first; killed when it has not ended a moment later.
    Notify(*record, QStringLiteral("close"));
    DeleteCopies(*record);
    QProcess *process = record->JvProcess.release();
    delete record;
    if (!process)
        return;
    // OnFinished is not called from here on, so a viewer we end ourselves raises neither
    // termination signal.
    disconnect(process, nullptr, this, nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Ownership passes to the manager: should it be destroyed before the timer fires, QProcess's
    // destructor kills the viewer.
    process->setParent(this);
    const qint64 pid = process->processId();
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // The process object is the timer's context, so the timer is dropped once that object is
    // deleted and the pid is not signalled afterwards.
    QTimer::singleShot(CloseGraceMs, process, [process, pid] {
        if (process->state() != QProcess::NotRunning)
            ZMSignalProcess(pid, SIGKILL);
    });
}

void TZMListerManager::OnFinished(QProcess *process)
{
    for (int i = 0; i < ProcessList.size(); ++i) {
        if (ProcessList[i]->JvProcess.get() != process)
            continue;
        // The record is out of the list and deleted before the signal, so a slot may already start
        // a new viewer for the same host. The process object needs deleteLater because this runs
        // inside its own signal.
        TIPCProcess *record = ProcessList.takeAt(i);
        DeleteCopies(*record);
        QWidget *host = record->EmbedParent;
        const bool hadHost = host != nullptr;
        record->JvProcess.release()->deleteLater();
        delete record;
        if (hadHost)
            emit OnEmbeddedProcessTerminate(host);
        else
            emit OnProcessTerminatedUI();
        return;
    }
}

TIPCProcess *TZMListerManager::FindById(const QString &id)
{
    for (TIPCProcess *record : ProcessList)
        if (!id.isEmpty() && record->ID == id)
            return record;
    return nullptr;
}

void TZMListerManager::OnConnection(TZMChannelConnection *connection)
{
    // Each request gets one answer, an empty one when it is refused.
    connect(connection, &TZMChannelConnection::RequestReceived, this, [this, connection](const QByteArray &payload) {
        const TZMIPCMessage answer = ExecuteRequest(connection, TZMIPCMessage::Decode(payload));
        connection->Send(TZMChannelConnection::Answer, answer.Encode());
    });
}

// A request with a known token binds the connection, whatever else it asks. "myhandle" has to come
// before "embedded", which marks the viewer as embedded only when its window handle is known.
TZMIPCMessage TZMListerManager::ExecuteRequest(TZMChannelConnection *connection, const TZMIPCMessage &request)
{
    TZMIPCMessage answer;
    TIPCProcess *record = FindById(request.ID);
    const auto is = [&](const char *key, const char *value) {
        return request.Values.value(QString::fromLatin1(key)) == QLatin1String(value);
    };
    // Keys that need no viewer record.
    answer.ID = QString::number(QCoreApplication::applicationPid());
    if (is("skin", "ready")) {
        answer.Values.insert(QStringLiteral("skin"), SkinName);
        return answer;
    }
    if (is("searchparams", "ready")) {
        answer.Values.insert(QStringLiteral("searchparams"), FSearchParams);
        return answer;
    }
    if (!record)
        return {}; // an unknown token gets nothing
    // The first request binds the connection to its viewer; another connection
    // cannot take the viewer over afterwards.
    if (record->Connection && record->Connection != connection)
        return {};
    record->Connection = connection;
    if (is("list", "ready")) {
        // A host's viewer shows the host's latest file: a change made before
        // the viewer could be told is not lost.
        const QStringList files = record->EmbedParent
                                      ? (record->EmbedFilename.isEmpty() ? QStringList() : QStringList{record->EmbedFilename})
                                      : record->FileList;
        // Two files become list_0 and list_1. The number carries the order, since QJsonObject
        // sorts its keys and puts list_10 before list_2.
        for (int i = 0; i < files.size(); ++i)
            answer.Values.insert(QStringLiteral("list_%1").arg(i), files.at(i));
    } else if (request.Values.contains(QStringLiteral("myhandle"))) {
        record->ProcessMainformHandle = request.Values.value(QStringLiteral("myhandle")).toLongLong();
        answer.Values.clear();
    } else if (is("embedded", "True")) {
        answer.Values.insert(QStringLiteral("parenthandle"), QString::number(HostWindowId(record->EmbedParent)));
        if (record->ProcessMainformHandle && record->EmbedParent) {
            // Must be set before ResizeHandle, which otherwise sends nothing. That notice leaves
            // before the answer to this request does.
            record->Embedded = true;
            // Read once the viewer has put itself into the host.
            ResizeHandle(record->EmbedParent);
        }
    } else if (is("detachingembeddedwindow", "ready")) {
        // The host is remembered because the fields are cleared before the signal, so that slots
        // no longer find this viewer in it. The process runs on as a separate viewer and stays in
        // the list.
        QWidget *host = record->EmbedParent;
        record->Embedded = false;
        record->EmbedParent = nullptr;
        record->EmbedFilename.clear();
        emit OnEmbeddedProcessTerminate(host);
        answer.Values.insert(QStringLiteral("detachingembeddedwindow"), QStringLiteral("True"));
    } else if (is("closequery", "ready")) {
        // Inside a host the host decides; a separate viewer is told to close, and its record stays
        // until OnFinished.
        if (record->Embedded && record->EmbedParent)
            emit OnEmbeddedProcessCloseQuery(record->EmbedParent);
        else
            Notify(*record, QStringLiteral("close"));
        answer.Values.insert(QStringLiteral("closequery"), QStringLiteral("True"));
    } else if (is("filename", "ready")) {
        answer.Values.insert(QStringLiteral("filename"), record->EmbedFilename);
        answer.Values.insert(QStringLiteral("delete"), record->DeleteFileOnExit ? QStringLiteral("1") : QStringLiteral("0"));
    }
    return answer;
}

TZMListerManager &GetListerManager()
{
    // Belongs to the application object, which must exist at the first call and destroys the
    // manager, and with it the viewers, at its own end.
    static TZMListerManager *manager = new TZMListerManager(qApp);
    return *manager;
}
