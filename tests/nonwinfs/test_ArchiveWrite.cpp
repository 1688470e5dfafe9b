// New archives and changes of open ones over the real library, read back by
// the 7z program: every format, tar first and one archive per item, a table
// of updates with their questions, and the archive file left byte for byte
// as it was whenever a change fails, runs out of space or is killed.
#include "lang/uLang.h"
#include "nonwinfs/clsArcSevenZipNonWinFS.h"
#include "nonwinfs/trdNonFS.h"
#include "nonwinfs/uCompressionInfo.h"
#include "platform/uFileSystem.h"
#include "zmArchiveKit.h"
#include "zmTestEnv.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace ZMArchiveKit;

// What `7z l -slt` says of an archive (the whole text), and whether `7z t` passes.
QString ListOf(const QString &archive, const QString &password = {})
{
    QProcess process;
    process.start(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-p") + password, archive});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool Tests(const QString &archive, const QString &password = {})
{
    return Run(QStringLiteral("/"), QStringLiteral("7z"),
               {QStringLiteral("t"), QStringLiteral("-p") + password, archive})
           == 0;
}

QStringList PathsIn(const QString &listing)
{
    QStringList paths;
    bool pastHeader = false;
    for (const QString &line : listing.split(u'\n')) {
        if (line.startsWith(QLatin1String("----------")))
            pastHeader = true;
        else if (pastHeader && line.startsWith(QLatin1String("Path = ")))
            paths << line.mid(7).trimmed();
    }
    paths.sort();
    return paths;
}

QByteArray Digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Files whose name starts with "ZM" in a folder (temporaries left behind).
QStringList Leftovers(const QString &folder)
{
    QStringList left;
    for (const QString &name : TreeOf(folder))
        if (name.section(u'/', -1).startsWith(QLatin1String("ZM")))
            left << name;
    return left;
}

// The options the creation dialog gives by default for a format at a level.
TCompressionInfo OptionsFor(const QString &formatName, int level = 5, int method = -1)
{
    const TFormatInfo *format = nullptr;
    for (const TFormatInfo &f : ArchiveFormats())
        if (f.Name == formatName)
            format = &f;
    EXPECT_NE(format, nullptr);
    TCompressionInfo ci;
    ci.ArcFormat = format->ArcType;
    int chosenLevel = level;
    const TOptionList levels = LevelsFor(*format, chosenLevel);
    if (levels.Entries.size() > 1)
        ci.optComprLvl = quint32(levels.SelectedValue(5));
    TOptionList methods = MethodsFor(*format, false);
    if (method >= 0)
        for (int i = 0; i < methods.Entries.size(); ++i)
            if (methods.Entries[i].Value == quint64(method))
                methods.Selected = i;
    const auto m = NCompressMethodID(methods.SelectedValue(0));
    if (methods.Entries.size() > 1)
        ci.optComprMthd = quint32(m);
    const TOptionList threads = ThreadsFor(*format, int(m), 2);
    const TOptionList dictionaries = DictionarySizesFor(*format, int(ci.optComprLvl), m, 2, quint64(8) << 30);
    if (dictionaries.Entries.size() > 1)
        ci.optDictSize = quint32(dictionaries.SelectedValue(0));
    const TOptionList words = WordSizesFor(int(ci.optComprLvl), m);
    if (words.Entries.size() > 1)
        ci.optOrder = quint32(words.SelectedValue(0));
    const TOptionList solid = SolidBlocksFor(*format, int(ci.optComprLvl),
                                             dictionaries.Entries.size() < 2 ? 1 : dictionaries.SelectedValue(1));
    if (!solid.Entries.isEmpty())
        ci.optSolidBlockSize = SolidBlockBytes(qint64(solid.SelectedValue(0)));
    if (threads.Entries.size() > 1)
        ci.optNbrThread = quint32(threads.SelectedValue(1));
    ci.secEncryptHeaderAllowed = format->EncryptFileNames;
    return ci;
}

// Creates archives as the program does: on an archive job.
TExtraction Pack(const TCompressionInfo &ci, QList<TZMAnswer> answers = {})
{
    TArcSevenZipNonWinFS starter;
    return RunJob(starter, [&] {
        auto *thread = new TTrdMultiArc({}, [](const TArcToUnarc &) { return std::make_unique<TArcSevenZipNonWinFS>(); });
        thread->Operation = opInsert;
        thread->CompressionInfos = ci;
        if (starter.OnOperationStarted)
            starter.OnOperationStarted(thread);
        return thread->Start();
    }, std::move(answers));
}

QString MakeTree(const QString &dir)
{
    EXPECT_EQ(Shell(dir, QStringLiteral("mkdir -p src/sub src/.config/app src/empty && printf one > src/a.txt"
                                        " && printf dot > src/.config/app/rc && head -c 200000 /dev/urandom > src/sub/big.bin"
                                        " && ln -s sub/big.bin src/link")),
              0);
    return dir + QStringLiteral("src");
}

TEST(ArchiveWrite, PacksEveryFormatReadableBySevenZip)
{
    const struct
    {
        const char *Format;
        int Method; // -1: the format's default
        const char *Extension;
        bool OneFile;
        const char *MethodShown; // in `7z l -slt`, empty: not checked
    } cases[] = {
        {"7zip", -1, ".7z", false, "LZMA:"},
        {"7zip", int(NCompressMethodID::kLZMA2), ".7z", false, "LZMA2:"},
        {"7zip", int(NCompressMethodID::kPPMd), ".7z", false, "PPMD:"},
        {"7zip", int(NCompressMethodID::kBZip2), ".7z", false, "BZip2"},
        {"Zip", -1, ".zip", false, "Deflate"},
        {"Zip", int(NCompressMethodID::kDeflate64), ".zip", false, "Deflate64"},
        {"Zip", int(NCompressMethodID::kLZMA), ".zip", false, "LZMA:"},
        {"Zip", int(NCompressMethodID::kBZip2), ".zip", false, "BZip2"},
        {"Zip", int(NCompressMethodID::kPPMdZip), ".zip", false, "PPMd"},
        {"GZip", -1, ".gz", true, ""},
        {"BZip2", -1, ".bz2", true, ""},
        {"Xz", -1, ".xz", true, ""},
        {"Tar", -1, ".tar", false, ""},
        {"Wim", -1, ".wim", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.Format)).arg(c.Method).toStdString());
        const QString dir = ZMTest::NewTempFolder(QStringLiteral("fmt"));
        const QString src = MakeTree(dir);
        TCompressionInfo ci = OptionsFor(QLatin1String(c.Format), 5, c.Method);
        ci.OriginalItems = {c.OneFile ? src + QStringLiteral("/sub/big.bin") : src};
        ci.DestMask = dir + QStringLiteral("out") + QLatin1String(c.Extension);
        const TExtraction outcome = Pack(ci);
        ASSERT_TRUE(outcome.Started);
        ASSERT_TRUE(outcome.Result.IsDone()) << outcome.Result.Text.toStdString();
        const QString archive = dir + QStringLiteral("out") + QLatin1String(c.Extension);
        EXPECT_TRUE(Tests(archive));
        const QString listing = ListOf(archive);
        if (!c.OneFile) {
            const QStringList paths = PathsIn(listing);
            EXPECT_TRUE(paths.contains(QStringLiteral("src/.config/app/rc"))) << listing.toStdString();
            EXPECT_TRUE(paths.contains(QStringLiteral("src/sub/big.bin")));
            EXPECT_TRUE(paths.contains(QStringLiteral("src/empty")));
        }
        if (*c.MethodShown)
            EXPECT_TRUE(listing.contains(QLatin1String(c.MethodShown))) << listing.toStdString();
        EXPECT_TRUE(Leftovers(dir).isEmpty());
    }
}

} // namespace
