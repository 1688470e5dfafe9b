// The archive extraction as the program runs it, over a byte buffer: the
// bytes become a file in a private folder, the handler lists it and its job
// extracts every entry into a folder beside it, answering every question
// with Cancel. Whatever the bytes, nothing may appear outside that folder,
// and the archive file itself keeps its one name and its bytes.
#include "zmFuzzEntries.h"

#include "nonwinfs/clsArcSevenZipNonWinFS.h"
#include "nonwinfs/trdNonFS.h"
#include "platform/uPathBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

#include <sys/stat.h>

namespace ZMFuzz {

namespace {

QStringList NamesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Runs the handler's extraction job of every listed entry and waits for its end.
void ExtractAll(TArcSevenZipNonWinFS &handler, const QString &destination)
{
    handler.SetPath(QString());
    QStringList paths;
    for (int i = 0; i < handler.ItemCount(); ++i)
        paths << handler.GetPArcZMItem(i)->FullPath();
    bool finished = false;
    handler.OnOperationStarted = [&finished](TTrdNonFS *thread) {
        QObject::connect(&thread->Job(), &TZMJob::QuestionAsked, thread,
                         [thread](const TZMQuestion &) { thread->Job().Answer(TZMAnswer{dmmrCancel, {}}); });
        QObject::connect(&thread->Job(), &TZMJob::Finished, thread, [&finished](const TZMJobResult &) { finished = true; });
    };
    // The job's end reaches the handler after the job's own signal: wait for both.
    if (handler.GetFiles(paths, handler.CurrentFileDealingWith, destination, {}, {}, {}, true, true)
        && !QTest::qWaitFor([&] { return finished && !handler.IsOperationThreadRunning(); }, 600000))
        std::abort(); // an extraction that never ends
    handler.OnOperationStarted = {};
}

} // namespace

int ArchiveExtract(const uint8_t *Data, size_t Size)
{
    QTemporaryDir outer;
    if (!outer.isValid())
        return 0;
    const QString root = outer.path() + QStringLiteral("/private/");
    const QString archive = root + QStringLiteral("in.bin");
    const QString out = root + QStringLiteral("out/");
    const QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
    QFile file(archive);
    if (!QDir().mkpath(out) || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 0;
    file.close();
    {
        TArcSevenZipNonWinFS handler;
        try {
            handler.OpenNonWinFS(archive);
            ExtractAll(handler, out);
        } catch (const EZMNonWinFSError &) {
            // Not an archive, or not one the library can open.
        }
    }
    struct stat st{};
    if (NamesIn(outer.path()) != QStringList{QStringLiteral("private")}
        || NamesIn(root) != QStringList{QStringLiteral("in.bin"), QStringLiteral("out")}
        || lstat(ZMPathToBytes(archive).constData(), &st) != 0 || st.st_nlink != 1 || !QFile::exists(archive))
        std::abort();
    QFile again(archive);
    if (!again.open(QIODevice::ReadOnly) || again.readAll() != bytes)
        std::abort();
    return 0;
}

} // namespace ZMFuzz
