#pragma once
// Client of the VirusTotal public API (version 2): one report request for
// many MD5 values, one multipart upload. Requests run on the caller's thread
// through the net module (platform/uZMHttp.h) and answer by signals. The key travels in the
// body of a POST, never in an address; a key that is not 64 hexadecimal
// characters is refused before anything is sent.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class TZMHttpClient;
class TZMHttpReply;

// One report object of an answer.
struct VTObject
{
    QString sha256;
    QString md5;
    int total = 0;
    int positives = 0;
    int response_code = 0; // 1 found, 0 unknown, -2 queued
    QString permalink;
    QString verbose_msg;
    QString resource; // the value asked for
};

struct VTResponse
{
    QList<VTObject> VTObjects;
    int VTResponseCode = 0; // HTTP status of the last request, 0 when none came
};

// Largest file VirusTotal takes through this API.
inline constexpr qint64 VTMaxUploadSize = 33554432;

class TVirusTotal : public QObject
{
    Q_OBJECT
public:
    explicit TVirusTotal(const QString &apiKey, QObject *parent = nullptr);
    ~TVirusTotal() override;

    // The public API host; [HashTool] "VirusTotalHost" replaces it.
    static QUrl DefaultApiHost();
    void SetApiHost(const QUrl &host) { FHost = host; }
    QUrl ApiHost() const { return FHost; }
    static bool IsValidApiKey(const QString &key);

    void AddHashResource(const QString &hashResource);
    QString Resources() const { return FResource; }

    // One report request for every queued resource; false (and no request)
    // when the key is not valid or nothing is queued. ReportDone follows.
    bool Execute();
    // Uploads one file; false (and no request) when the key is not valid or
    // the file cannot be read. SubmitDone follows.
    bool SubmitFile(const QString &filePath);
    void Abort();

    const VTResponse &Response() const { return FResponse; }

    // Objects of a report body: an array gives one per element, an object one;
    // anything else none.
    static QList<VTObject> ParseReport(const QByteArray &body);
    // The multipart body of an upload; the file name is escaped so that it
    // cannot end its header line or its quoted string.
    static QByteArray MultipartBody(const QString &boundary, const QString &apiKey, const QString &fileName,
                                    const QByteArray &content);
    // Whether an address from an answer may be opened: https on the API's site.
    static bool IsTrustedLink(const QUrl &apiHost, const QUrl &url);
    // The guessed report page of a file by its SHA-256.
    static QUrl GuessedReportUrl(const QUrl &apiHost, const QString &sha256);

signals:
    void ReportDone(bool ok);
    void UploadProgress(quint32 done, quint32 total);
    void SubmitDone(int httpStatus, int responseCode, const QString &permalink, const QString &verboseMsg);

private:
    QUrl Endpoint(const QString &path) const;

    QString FApiKey;
    QString FResource;
    QUrl FHost;
    VTResponse FResponse;
    TZMHttpClient *Network();

    TZMHttpClient *FNetwork = nullptr;
    QPointer<TZMHttpReply> FReply;
};
