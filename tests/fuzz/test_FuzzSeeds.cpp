// The fuzz targets' seed corpus, fed through the same entries the libFuzzer
// drivers call: a short run that any compiler can build.
#include "zmFuzzEntries.h"
#include "zmTestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

void RunCorpus(const char *Folder, int (*Entry)(const uint8_t *, size_t))
{
    const QDir dir(QDir::cleanPath(ZMTest::FixturesFolder() + QStringLiteral("/../fuzz/corpus/")
                                   + QLatin1String(Folder)));
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << "no seeds in " << dir.path().toStdString();
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray data = ZMTest::ReadFile(dir.filePath(name));
        // Every prefix too, as a truncated file.
        for (qsizetype n = 0; n <= data.size(); ++n)
            EXPECT_EQ(Entry(reinterpret_cast<const uint8_t *>(data.constData()), size_t(n)), 0);
    }
}

} // namespace

TEST(FuzzSeeds, QoiCorpus) { RunCorpus("qoi", ZMFuzz::Qoi); }
TEST(FuzzSeeds, DwgCorpus) { RunCorpus("dwg", ZMFuzz::Dwg); }
TEST(FuzzSeeds, ArchiveTypeCorpus) { RunCorpus("archive", ZMFuzz::ArchiveType); }
TEST(FuzzSeeds, ArchiveExtractCorpus) { RunCorpus("archive", ZMFuzz::ArchiveExtract); }
TEST(FuzzSeeds, FtpListingCorpus) { RunCorpus("ftplist", ZMFuzz::FtpListing); }
TEST(FuzzSeeds, EpubCorpus) { RunCorpus("epub", ZMFuzz::Epub); }
TEST(FuzzSeeds, Fb2Corpus) { RunCorpus("fb2", ZMFuzz::Fb2); }
TEST(FuzzSeeds, PalmDocCorpus) { RunCorpus("palmdoc", ZMFuzz::PalmDoc); }
TEST(FuzzSeeds, PlaylistCorpus) { RunCorpus("playlist", ZMFuzz::Playlist); }
TEST(FuzzSeeds, IniStoreCorpus) { RunCorpus("ini", ZMFuzz::IniStore); }
