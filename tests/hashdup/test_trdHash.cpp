/*
 * Checks file hashing against real files in temporary folders, first through direct calls and then
 * through the worker thread. The direct tests cover reading one file piece by piece, reporting
 * failures, and turning a list of files and folders into the files to hash. The thread tests
 * follow the same path through signals: the collected list first, then one result set per file
 * with its index, then a final job result. Spies are attached before Start, so that no early
 * signal is missed.
 */
#include "hashdup/trdHash.h"

#include "zmTestEnv.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Result arrays do not follow the order of these calls: CRC16 comes back at index 0 and MD5 at
// index 1, and the tests index them that way.
THashChoice Md5AndCrc16()
{
    THashChoice choice;
    Choose(choice, THashAlgo::MD5);
    Choose(choice, THashAlgo::CRC16);
    return choice;
}

TEST(HashWorker, ReadsInBlocksAndHashesEveryPiece)
{
    const QString folder = ZMTest::NewTempFolder();
    for (const int size : {0, 8192, 8193, int(HashReadBlockSize), int(HashReadBlockSize) + 8193}) {
        const QString path = folder + QString::number(size);
        QByteArray content(size, 'z');
        // i * 7 repeats every 256 bytes, so without i / 8192 all 8192-byte pieces would be
        // identical and a swapped or repeated piece could go unnoticed.
        for (int i = 0; i < size; ++i)
            content[i] = char(i * 7 + i / 8192); // every piece differs
        ZMTest::WriteFile(path, content);
        int buffers = 0;
        THashResultArray results;
        QString error;
        EXPECT_EQ(HashFile(path, Md5AndCrc16(), results, error, [&](qint64, qint64) { return ++buffers, true; }),
                  THashFileOutcome::Done);
        // Rounds up: a partial last piece still counts as one call, while size 0 expects none and
        // must still produce both hashes.
        EXPECT_EQ(buffers, (size + HashFeedSize - 1) / HashFeedSize) << size;
        ASSERT_EQ(results.size(), 2);
        EXPECT_EQ(results[0].HashName, "CRC (16)");
        EXPECT_EQ(results[0].HashValue, HashOfBytes(THashAlgo::CRC16, content));
        EXPECT_EQ(results[1].HashValue, HashOfBytes(THashAlgo::MD5, content));
    }
}

TEST(HashWorker, FileThatShrinksOrIsMissingGetsAnErrorAndNoValues)
{
    const QString folder = ZMTest::NewTempFolder();
    const QString path = folder + "shrinks.bin";
    ZMTest::WriteFile(path, QByteArray(3 * HashReadBlockSize, 'q'));
    THashResultArray results;
    QString error;
    const auto outcome = HashFile(path, Md5AndCrc16(), results, error, [&](qint64 done, qint64) {
        // The exact comparison needs a progress call at this byte count; without one the file
        // keeps its three blocks and hashing succeeds.
        if (done == HashReadBlockSize)
            QFile::resize(path, HashReadBlockSize); // another program cuts the file while we read
        return true;
    });
    EXPECT_EQ(outcome, THashFileOutcome::Failed);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_FALSE(error.isEmpty());

    // Otherwise the message left from the shrunken file would satisfy the last check.
    error.clear();
    EXPECT_EQ(HashFile(folder + "missing", Md5AndCrc16(), results, error), THashFileOutcome::Failed);
    EXPECT_FALSE(error.isEmpty());
}

TEST(HashWorker, CollectsFilesInEntryOrderRecursiveWhenAsked)
{
    const QString root = ZMTest::NewTempFolder();
    ZMTest::WriteFile(root + "b.txt", "b");
    ZMTest::WriteFile(root + "a.txt", "a");
    ZMTest::WriteFile(root + "sub/c.txt", "c");
    ZMTest::WriteFile(root + ".hidden", "h");
    QStringList missing;
    // The folder expands in place to a.txt and b.txt, sorted by name, so b.txt appears three times
    // in all. With both flags false, .hidden and sub/c.txt stay out.
    EXPECT_EQ(CollectFilesToHash({root + "b.txt", root, root + "gone", root + "b.txt"}, false, false, missing),
              QStringList({root + "b.txt", root + "a.txt", root + "b.txt", root + "b.txt"}));
    EXPECT_EQ(missing, QStringList({root + "gone"}));
    missing.clear();
    EXPECT_EQ(CollectFilesToHash({root}, true, true, missing),
              QStringList({root + ".hidden", root + "a.txt", root + "b.txt", root + "sub/c.txt"}));
    // A callback returning false gives an empty list, not a partial one.
    EXPECT_TRUE(CollectFilesToHash({root}, true, false, missing, [](const QString &) { return false; }).isEmpty());
}

TEST(HashWorker, RunDeliversEveryFileInOrderAndKeepsDuplicates)
{
    const QString root = ZMTest::NewTempFolder();
    ZMTest::WriteFile(root + "one.txt", "123456789");
    ZMTest::WriteFile(root + "empty.txt", "");
    THashThread thread(Md5AndCrc16());
    thread.SetEntries({root + "one.txt", root + "empty.txt", root + "one.txt"}, false, false);
    QSignalSpy collected(&thread, &THashThread::FilesCollected);
    QSignalSpy hashed(&thread, &THashThread::FileHashed);
    QSignalSpy finished(&thread, &THashThread::Finished);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_EQ(collected.size(), 1);
    EXPECT_EQ(collected[0][0].toStringList().size(), 3);
    ASSERT_EQ(hashed.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(hashed[i][0].toInt(), i);
    EXPECT_EQ(hashed[0][1].value<THashResultArray>()[0].HashValue, "E5CC");
    // An empty file feeds no bytes, so the CRC stays at its starting value.
    EXPECT_EQ(hashed[1][1].value<THashResultArray>()[0].HashValue, "1D0F");
    EXPECT_EQ(hashed[2][1].value<THashResultArray>()[1].HashValue, hashed[0][1].value<THashResultArray>()[1].HashValue);
    EXPECT_TRUE(finished[0][0].value<TZMJobResult>().IsDone());
}

TEST(HashWorker, CancelStopsAtTheNextBufferAndDeliversNothingMore)
{
    const QString root = ZMTest::NewTempFolder();
    ZMTest::WriteFile(root + "big.bin", QByteArray(16 << 20, 'x'));
    ZMTest::WriteFile(root + "after.bin", "x");
    THashChoice all;
    all.set(); // every algorithm: slow enough to cancel in the middle of the first file
    THashThread thread(all);
    thread.SetEntries({root + "big.bin", root + "after.bin"}, false, false);
    QSignalSpy hashed(&thread, &THashThread::FileHashed);
    QSignalSpy finished(&thread, &THashThread::Finished);
    QSignalSpy collected(&thread, &THashThread::FilesCollected);
    ASSERT_TRUE(thread.Start());
    // Cancelling only after collection makes the cancel land during hashing. A much smaller file
    // could finish first and deliver a result.
    ASSERT_TRUE(collected.wait(5000));
    thread.Cancel();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished[0][0].value<TZMJobResult>().Code, TZMJobCode::Cancelled);
    // Zero also covers big.bin: its unfinished hashes are not delivered.
    EXPECT_EQ(hashed.size(), 0);
}

} // namespace
