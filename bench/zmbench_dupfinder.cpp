// Finds content duplicates in a tree with the duplicate engine: scan, then
// the content list, as the window runs them.
//
// What it times: the whole process, from its start to its exit (time it from
// outside): the scan of the tree into the database, the size, first-block
// and whole-file stages, and the groups listed. stderr gives the scan and the
// content steps apart.
//
// Equal work: `jdupes -r ROOT` (recursive; symbolic links not followed, two
// names of one file not taken for copies), and `rmlint -T df ROOT` (duplicate
// files only; plain rmlint also looks for empty files, bad links and more).
//
//   zmbench_dupfinder --make ROOT N   builds a tree of N files (10% in
//                                     duplicate groups, 0 bytes to 8 MiB)
//   zmbench_dupfinder ROOT            database in memory
//   zmbench_dupfinder --disk ROOT     database in a file under ROOT's parent
//   zmbench_dupfinder --groups ROOT   also prints each group: its paths
//                                     sorted, one a line, a blank line after
//                                     (groups sorted), to compare with a peer
// Prints the number of groups and of files in them.
#include "hashdup/clsDuplicateFinder.h"
#include "platform/uSQLiteLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <random>

namespace {

// Sizes: most files small (log-spread up to 64 KiB), one in a hundred
// large (log-spread from 64 KiB to 8 MiB), one in fifty empty.
qint64 PickSize(std::mt19937_64 &random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double kind = unit(random);
    if (kind < 0.02)
        return 0;
    if (kind < 0.03)
        return qint64(std::exp(std::log(65536.0) + unit(random) * (std::log(8.0 * 1048576) - std::log(65536.0))));
    return qint64(std::exp(unit(random) * std::log(65536.0)));
}

QByteArray Content(std::mt19937_64 &random, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    auto *words = reinterpret_cast<quint64 *>(bytes.data());
    for (qint64 i = 0; i < size / 8; ++i)
        words[i] = random();
    for (qint64 i = size / 8 * 8; i < size; ++i)
        bytes[i] = char(random());
    return bytes;
}

int Make(const QString &root, int count)
{
    std::mt19937_64 random(20261213);
    const int duplicates = count / 10; // files that are copies or have copies
    int written = 0, folder = 0;
    auto path = [&](int n) {
        const QString dir = QStringLiteral("%1/d%2/e%3").arg(root).arg(folder % 50).arg(folder / 50);
        QDir().mkpath(dir);
        return QStringLiteral("%1/f%2.dat").arg(dir).arg(n);
    };
    auto write = [&](const QByteArray &bytes) {
        if (written % 100 == 0)
            ++folder;
        QFile file(path(written++));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // Groups of 2 or 3 copies, then unique files.
    while (written < duplicates) {
        const QByteArray bytes = Content(random, std::max<qint64>(1, PickSize(random)));
        const int copies = 2 + int(random() % 2);
        for (int c = 0; c < copies && written < count; ++c)
            if (!write(bytes))
                return 1;
    }
    while (written < count)
        if (!write(Content(random, PickSize(random))))
            return 1;
    std::printf("%d files\n", written);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--make"))
        return Make(args.at(2), args.at(3).toInt());
    const bool onDisk = args.size() == 3 && args.at(1) == QLatin1String("--disk");
    const bool printGroups = args.size() == 3 && args.at(1) == QLatin1String("--groups");
    if (args.size() != 2 && !onDisk && !printGroups) {
        std::fprintf(stderr, "usage: zmbench_dupfinder [--disk|--groups] ROOT | --make ROOT N\n");
        return 2;
    }
    const QString root = QDir::cleanPath(args.last());
    QString error;
    if (!LoadSqliteLibrary({}, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString dbPath = onDisk ? QFileInfo(root).absolutePath() + QStringLiteral("/zmbench-dup.db")
                                  : QStringLiteral(":memory:");
    int groups = 0, files = 0;
    {
        TDuplicateFinder finder(dbPath);
        QElapsedTimer clock;
        clock.start();
        finder.ScanDirectory({root});
        finder.WaitForTask();
        const qint64 scanMs = clock.elapsed();
        finder.ListDuplicatesByContent();
        finder.WaitForTask();
        std::fprintf(stderr, "scan %lld ms, content %lld ms\n", scanMs, clock.elapsed() - scanMs);
        if (finder.Thread()->Result().Code != TZMJobCode::Done) {
            std::fprintf(stderr, "%s\n", qPrintable(finder.Thread()->Result().Text));
            return 1;
        }
        TDuplicateGroups *list = finder.ResultList();
        groups = list->GetGroupCount();
        files = list->ItemCount();
        if (printGroups) {
            QStringList texts;
            for (int g = 0; g < groups; ++g) {
                QStringList paths;
                for (int i = 0; i < list->GetGroup(g)->Count(); ++i)
                    paths << list->GetGroup(g)->Item(i)->FullPath;
                paths.sort();
                texts << paths.join(QLatin1Char('\n'));
            }
            texts.sort();
            for (const QString &text : std::as_const(texts))
                std::printf("%s\n\n", qPrintable(text));
        }
    }
    DeleteDupDatabaseFile(dbPath);
    std::printf("%d groups, %d files\n", groups, files);
    return 0;
}
