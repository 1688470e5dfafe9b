// Compares two folder trees the way the comparison tool does, content check
// included, and prints the counts of the verdicts.
//   zmbench_dircompare LEFT RIGHT
//   zmbench_dircompare --fill ROOT FILES PERCENT   create ROOT/a and ROOT/b:
//       FILES files of 1-8 KiB in folders of 100, PERCENT of them differing
//       in one byte (same size) on the right
#include "frmDiff/trdCompare.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

int Fill(const QString &root, int files, int percent)
{
    const int differEvery = percent > 0 ? 100 / percent : 0;
    for (int i = 0; i < files; ++i) {
        const QString relative = QStringLiteral("/d%1/f%2.dat").arg(i / 100).arg(i);
        QByteArray content(1024 + (i * 7919) % 7168, 'a');
        for (int k = 0; k < content.size(); k += 61)
            content[k] = char('a' + (i + k) % 26);
        for (const QString &side : {QStringLiteral("a"), QStringLiteral("b")}) {
            if (side == QLatin1String("b") && differEvery && i % differEvery == 0)
                content[content.size() / 2] = '#';
            const QString path = root + QLatin1Char('/') + side + relative;
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
                return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--fill"))
        return Fill(args.at(2), args.at(3).toInt(), args.at(4).toInt());
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: %s LEFT RIGHT | --fill ROOT FILES PERCENT\n", argv[0]);
        return 2;
    }
    TDirCompareOptions options;
    options.IgnoreContent = false;
    TZMJob job;
    const auto result = CompareFolders(args.at(1), args.at(2), options, job);
    int identical = 0, differing = 0, oneSided = 0;
    for (const auto &pair : result->Pairs) {
        if (pair->Existence != esBoth)
            ++oneSided;
        else if (pair->Modified)
            ++differing;
        else
            ++identical;
    }
    std::printf("%d pairs: %d identical, %d differing, %d on one side\n", int(result->Pairs.size()), identical,
                differing, oneSided);
    return 0;
}
