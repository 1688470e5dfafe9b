#pragma once
// Helpers of the file-operation tests: trees on disk described as maps, and a
// run of the engine whose questions are answered by a function of the test.
#include "fileops/trdFileOperations.h"
#include "platform/uFileSystem.h"
#include "platform/uPathBytes.h"

#include <QDir>
#include <QMap>
#include <QSignalSpy>
#include <QStringList>

#include <functional>

namespace ZMFileOpsTest {

// A path as the bytes the file system layer takes.
inline QByteArray B(const QString &path) { return ZMPathToBytes(path); }

// Injected file system faults, cleared when the test's scope ends.
struct FaultGuard
{
    FaultGuard() = default;
    explicit FaultGuard(const QList<ZMFs::TFsFault> &faults) { ZMFs::SetFaults(faults); }
    ~FaultGuard() { ZMFs::ClearFaults(); }
};

// Relative path -> "file:<content>", "link:<target>", "dir", or for a special
// node its kind, device number and mode ("fifo:0 644"); MakeTree makes files,
// links and folders.
using TTree = QMap<QByteArray, QByteArray>;

void MakeTree(const QString &root, const TTree &tree);
TTree ReadTree(const QString &root);
// Temporary copies our engine writes and never leaves behind.
QStringList PartFiles(const QString &root);

struct TRun
{
    TZMJobResult Result;
    QList<TZMQuestion> Questions;
    QList<TOperationItem> Items;
    TZMJobProgress Progress; // the counters at the end
    bool Finished = false;
};

using TAnswerer = std::function<TZMAnswer(const TZMQuestion &, TZMJob &)>;
// Answers every question with one code.
TAnswerer Always(int code);

TRun RunOperation(TOperationKind kind, const QStringList &paths, const QString &dest, const TAnswerer &answer,
                  const std::function<void(TtrdFileOperations &)> &setup = {});

// One randomized run: an overwriting copy or a cross-device move of a small
// tree onto old files, a failing call (kind, error, moment) and a cancel at a
// progress step picked by the seed, questions answered at random. Lost names
// the files whose old destination or moved source lost data.
struct TSeedOutcome
{
    bool Finished = false;
    QStringList Lost;
    QStringList Leftovers; // temporary copies left behind
};
TSeedOutcome RunSeededScenario(quint32 seed);

} // namespace ZMFileOpsTest
