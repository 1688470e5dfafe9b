// Hashes files the way the hash tool's worker does (one read per 1 MiB block,
// every chosen algorithm fed from each 8 KiB piece of it) and prints "VALUE  NAME" lines,
// for side-by-side timing with md5sum, sha256sum, sha1sum and rhash.
//   zmbench_hashfile MD5|SHA1|...|defaults|all FILE...
#include "hashdup/trdHash.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s KEY[,KEY...]|defaults|all FILE...\n", argv[0]);
        return 2;
    }
    THashChoice choice;
    if (args[1] == QLatin1String("defaults"))
        choice = DefaultHashChoice();
    else if (args[1] == QLatin1String("all"))
        choice.set();
    else
        for (const QString &key : args[1].split(u','))
            for (const THashAlgoInfo &info : HashAlgoTable())
                if (key.compare(QLatin1String(info.Key), Qt::CaseInsensitive) == 0)
                    Choose(choice, info.Algo);
    if (choice.none()) {
        std::fprintf(stderr, "no known algorithm in %s\n", argv[1]);
        return 2;
    }
    int failures = 0;
    for (int i = 2; i < args.size(); ++i) {
        THashResultArray results;
        QString error;
        if (HashFile(args[i], choice, results, error) != THashFileOutcome::Done) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(args[i]), qPrintable(error));
            ++failures;
            continue;
        }
        for (const THashResult &result : results)
            std::printf("%s  %s  %s\n", qPrintable(result.HashValue.toLower()), qPrintable(result.HashName),
                        qPrintable(args[i]));
    }
    return failures == 0 ? 0 : 1;
}
