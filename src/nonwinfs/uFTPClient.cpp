/*
 * Hands out FTP sessions without tying the program to the client's libraries. Create looks up the
 * factory in the ftp module at run time; when the lookup yields nothing, the caller still gets an
 * object, whose operations fail and whose LastError holds the reason. Callers can thus treat a
 * missing module like a failed login.
 */
#include "nonwinfs/uFTPClient.h"

#include "platform/uModules.h"
#include "platform/uPathBytes.h"

#include <utility>

namespace {

// The session of a program whose ftp module cannot be loaded: it says why
// at the login and does nothing else.
class TFTPSessionWithoutModule final : public TZMFTPSend
{
public:
    TFTPSessionWithoutModule(TFTPConnectOptions options, const QString &error) : TZMFTPSend(std::move(options))
    {
        // Set in the body because the field belongs to the base class, whose constructor takes
        // only the options.
        FLastError = error;
    }
    bool Login() override { return false; }
    bool IsConnected() const override { return false; }
    void Logout() override {}
    void Abandon() override {}
    bool Command(const QByteArray &, const QString &, TFTPReply &) override { return false; }
    bool Expect2xx(const QByteArray &, const QString &) override { return false; }
    bool PrintDir(QString &) override { return false; }
    bool Rename(const QString &, const QString &) override { return false; }
    qint64 FileSize(const QString &) override { return -1; }
    bool List(const QString &, TFTPListing &) override { return false; }
    bool UsesMLSD() const override { return false; }
    bool ListLinks(QSet<QString> &) override { return false; }
    bool Retrieve(const QString &, const std::function<bool(const char *, qint64)> &) override { return false; }
    bool Store(const QString &, qint64, const std::function<qint64(char *, qint64)> &) override { return false; }
};

} // namespace

TZMFTPSend::TZMFTPSend(TFTPConnectOptions options) : FOptions(std::move(options)) {}

TZMFTPSend::~TZMFTPSend() = default;

std::unique_ptr<TZMFTPSend> TZMFTPSend::Create(TFTPConnectOptions options)
{
    QString error;
    if (const auto create = ZM_MODULE_FUNCTION("ftp", ZMNewFTPSession, &error))
        return std::unique_ptr<TZMFTPSend>(create(&options));
    // The options are moved only here, once the module's entry, which takes them by pointer, is
    // ruled out.
    return std::make_unique<TFTPSessionWithoutModule>(std::move(options), error);
}

bool TZMFTPSend::TlsAvailable()
{
    const auto available = ZM_MODULE_FUNCTION("ftp", ZMFTPTlsAvailable, nullptr);
    // Without the module the answer is false, and the null pointer is not called.
    return available && available();
}

QString TZMFTPSend::LogTime() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

bool TZMFTPSend::IsSafeArgument(const QString &text)
{
    // A line break inside an argument would end the command early: "a\r\nDELE b" would reach the
    // server as two commands.
    const QByteArray bytes = ZMPathToBytes(text);
    return !bytes.contains('\r') && !bytes.contains('\n') && !bytes.contains('\0');
}
