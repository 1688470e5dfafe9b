// The fuzz targets' seed corpus, fed through the same entries the libFuzzer
// drivers call: a short run that any compiler can build.
#include "zmFuzzEntries.h"
#include "zmTestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Cuts: how many prefixes of each seed are fed (0: every one), spread
// evenly, for entries that cost a whole job each.
void RunCorpus(const char *Folder, int (*Entry)(const uint8_t *, size_t), qsizetype Cuts = 0)
{
    const QDir dir(QDir::cleanPath(ZMTest::FixturesFolder() + QStringLiteral("/../fuzz/corpus/")
                                   + QLatin1String(Folder)));
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << "no seeds in " << dir.path().toStdString();
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray data = ZMTest::ReadFile(dir.filePath(name));
        // Every prefix too (or as many as asked), as a truncated file; the whole file last.
        const qsizetype step = Cuts > 0 ? qMax<qsizetype>(1, data.size() / Cuts) : 1;
        for (qsizetype n = data.size() % step; n <= data.size(); n += step)
            EXPECT_EQ(Entry(reinterpret_cast<const uint8_t *>(data.constData()), size_t(n)), 0);
    }
}

} // namespace

TEST(FuzzSeeds, QoiCorpus) { RunCorpus("qoi", ZMFuzz::Qoi); }
TEST(FuzzSeeds, DwgCorpus) { RunCorpus("dwg", ZMFuzz::Dwg); }
TEST(FuzzSeeds, ArchiveTypeCorpus) { RunCorpus("archive", ZMFuzz::ArchiveType); }
TEST(FuzzSeeds, ArchiveExtractCorpus) { RunCorpus("archive", ZMFuzz::ArchiveExtract, 24); }
TEST(FuzzSeeds, FtpListingCorpus) { RunCorpus("ftplist", ZMFuzz::FtpListing); }
TEST(FuzzSeeds, EpubCorpus) { RunCorpus("epub", ZMFuzz::Epub); }
TEST(FuzzSeeds, Fb2Corpus) { RunCorpus("fb2", ZMFuzz::Fb2); }
TEST(FuzzSeeds, PalmDocCorpus) { RunCorpus("palmdoc", ZMFuzz::PalmDoc); }
TEST(FuzzSeeds, PlaylistCorpus) { RunCorpus("playlist", ZMFuzz::Playlist); }
TEST(FuzzSeeds, IniStoreCorpus) { RunCorpus("ini", ZMFuzz::IniStore); }
