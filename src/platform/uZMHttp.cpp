/*
 * Hands out HTTP clients from the "net" module, looked up by function name when one is asked for.
 * If that lookup fails, the caller gets a client whose requests all end with the lookup's error.
 * Callers therefore need no null check and learn of the failure through Finished and ErrorString,
 * as with a failed transfer.
 */
#include "platform/uZMHttp.h"

#include "platform/uModules.h"

#include <QTimer>

TZMHttpReply::~TZMHttpReply() = default;
TZMHttpClient::~TZMHttpClient() = default;

namespace {

// The answer of a client whose module is missing: the reason, once the
// caller has connected to it.
class TFailedHttpReply final : public TZMHttpReply
{
public:
    TFailedHttpReply(const QString &error, QObject *parent) : TZMHttpReply(parent), FError(error)
    {
        // With this as the timer's context, a reply deleted before the event loop runs is not
        // called.
        QTimer::singleShot(0, this, [this] { Finish(); });
    }
    void Abort() override { Finish(); }
    void AllowRedirect() override {}
    bool Ok() const override { return false; }
    QString ErrorString() const override { return FError; }
    int HttpStatus() const override { return 0; }
    QByteArray ReadAll() override { return {}; }

private:
    void Finish()
    {
        if (FFinished)
            return;
        // Set before the signal, so an Abort from a slot, or the timer firing after an Abort,
        // cannot emit Finished twice.
        FFinished = true;
        emit Finished();
    }

    QString FError;
    bool FFinished = false;
};

class TFailedHttpClient final : public TZMHttpClient
{
public:
    TFailedHttpClient(const QString &error, QObject *parent) : TZMHttpClient(parent), FError(error) {}
    TZMHttpReply *Get(const TZMHttpRequest &) override { return new TFailedHttpReply(FError, this); }
    TZMHttpReply *Post(const TZMHttpRequest &, const QByteArray &) override { return new TFailedHttpReply(FError, this); }

private:
    QString FError;
};

} // namespace

TZMHttpClient *ZMNewHttpClient(QObject *parent)
{
    QString error;
    if (const auto create = ZM_MODULE_FUNCTION("net", ZMNewModuleHttpClient, &error))
        return create(parent);
    return new TFailedHttpClient(error, parent);
}

void ZMPrepareHttp()
{
    if (const auto prepare = ZM_MODULE_FUNCTION("net", ZMPrepareModuleHttp, nullptr))
        prepare();
}
