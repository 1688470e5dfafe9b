// Creates and changes archives through the archive handler on the same jobs
// a pane starts, for side-by-side timing with `7z a`, `7z u` and `7z d`:
//   zmbench_archive_write pack 7z|zip THREADS ARCHIVE ITEM...
//       a new archive at level 5 (7z with LZMA2, zip with Deflate)
//   zmbench_archive_write add ARCHIVE FILE     FILE goes to the archive's root
//   zmbench_archive_write delete ARCHIVE ENTRY
// archive_write_data.sh makes the tree; its comment holds the matching 7z commands.
#include "nonwinfs/uCompressionInfo.h"
#include "platform/uOSServices.h"
#include "zmBenchArchiveJob.h"

#include <QCoreApplication>

#include <cstdio>
#include <optional>

namespace {

int Usage(const char *program)
{
    std::fprintf(stderr,
                 "usage: %s pack 7z|zip THREADS ARCHIVE ITEM... | add ARCHIVE FILE | delete ARCHIVE ENTRY\n",
                 program);
    return 2;
}

std::optional<TCompressionInfo> OptionsFor(const QString &kind, int threads)
{
    const QString formatName = kind == QLatin1String("7z") ? QStringLiteral("7zip") : QStringLiteral("Zip");
    const int method = kind == QLatin1String("7z") ? int(NCompressMethodID::kLZMA2) : int(NCompressMethodID::kDeflate);
    for (const TFormatInfo &format : ArchiveFormats())
        if (format.Name == formatName) {
            TCompressionInfo ci = CompressionInfoFor(format, 5, method, threads, TotalPhysicalMemory());
            ci.optNbrThread = quint32(threads);
            return ci;
        }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return Usage(argv[0]);
    const QString &command = args[1];
    TArcSevenZipNonWinFS handler;

    if (command == QLatin1String("pack")) {
        if (args.size() < 6)
            return Usage(argv[0]);
        std::optional<TCompressionInfo> ci = OptionsFor(args[2], args[3].toInt());
        if (!ci)
            return Usage(argv[0]);
        ci->OriginalItems = args.mid(5);
        ci->DestMask = args[4];
        return RunArchiveJob(app, handler, [&] {
            auto *thread = new TTrdMultiArc({}, [](const TArcToUnarc &) { return std::make_unique<TArcSevenZipNonWinFS>(); });
            thread->Operation = okPack;
            thread->CompressionInfos = *ci;
            handler.OnOperationStarted(thread);
            return thread->Start();
        });
    }

    if (command != QLatin1String("add") && command != QLatin1String("delete"))
        return Usage(argv[0]);
    try {
        handler.OpenNonWinFS(args[2]);
    } catch (const EZMNonWinFSError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    handler.SetPath(QString());
    if (command == QLatin1String("add"))
        return RunArchiveJob(app, handler, [&] { return handler.PutFiles({args[3]}, args[2], QString(), {}, {}, false); });
    for (const auto &item : handler.AllItems())
        if (item->FullPath() == args[3])
            return RunArchiveJob(app, handler, [&] { return handler.DeleteItems({item.get()}, {}, {}, false); });
    std::fprintf(stderr, "no entry %s\n", qPrintable(args[3]));
    return 1;
}
