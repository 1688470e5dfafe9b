/*
 * Turns maps of relative paths into trees on disk and back, and runs copies or moves between them,
 * so that a test can compare what it laid out with what is there afterwards. Trees are built and
 * read with plain system calls, and links are recorded, not followed. Both kinds of run attach
 * their handlers before starting the operation; the seeded one also clears its injected faults
 * before reading the result.
 */
#include "zmFileOpsTestKit.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZMFileOpsTest {
namespace {

void WriteBytes(const QByteArray &path, const QByteArray &content)
{
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    (void)!write(fd, content.constData(), size_t(content.size()));
    close(fd);
}

// rel is empty or ends in a slash, because names are appended directly: "t/" and "f0" give the key
// "t/f0". A folder that cannot be opened adds nothing below its own "dir" entry.
void ReadInto(const QByteArray &root, const QByteArray &rel, TTree &tree)
{
    DIR *dir = opendir((root + rel).constData());
    if (!dir)
        return;
    while (dirent *e = readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray r = rel + name;
        const QByteArray full = root + r;
        struct stat st{};
        lstat(full.constData(), &st);
        if (S_ISLNK(st.st_mode)) {
            char buf[4096];
            const ssize_t n = readlink(full.constData(), buf, sizeof buf);
            // readlink adds no terminator, so its result sets the length. A failure, -1, is raised
            // to 0 because QByteArray would search for a terminator when given a negative length.
            tree[r] = "link:" + QByteArray(buf, int(qMax<ssize_t>(0, n)));
        } else if (S_ISDIR(st.st_mode)) {
            tree[r] = "dir";
            ReadInto(root, r + "/", tree);
        } else if (!S_ISREG(st.st_mode)) { // never opened: a FIFO would block
            const char *kind = S_ISFIFO(st.st_mode) ? "fifo" : S_ISSOCK(st.st_mode) ? "sock"
                               : S_ISCHR(st.st_mode) ? "chr" : "blk";
            // On Linux, character device 1:3 with mode 0666 gives "chr:103 666".
            tree[r] = QByteArray(kind) + ':' + QByteArray::number(quint64(st.st_rdev), 16) + ' '
                      + QByteArray::number(st.st_mode & 07777, 8);
        } else {
            const int fd = open(full.constData(), O_RDONLY);
            QByteArray content;
            char buf[65536];
            ssize_t n;
            while (fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0)
                content.append(buf, int(n));
            if (fd >= 0)
                close(fd);
            tree[r] = "file:" + content;
        }
    }
    closedir(dir);
}

} // namespace

void MakeTree(const QString &root, const TTree &tree)
{
    const QByteArray base = B(root.endsWith('/') ? root : root + '/');
    mkdir(base.constData(), 0755);
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        // For "t/d/f1" the loop makes "t" and "t/d". mkdir on an existing folder just fails, so a
        // map may omit its "dir" entries.
        const QByteArray full = base + it.key();
        // Parents first: keys sort so that a folder precedes its content.
        for (int i = base.size(); i < full.size(); ++i)
            if (full[i] == '/')
                mkdir(full.left(i).constData(), 0755);
        if (it.value() == "dir")
            mkdir(full.constData(), 0755);
        else if (it.value().startsWith("link:"))
            (void)!symlink(it.value().mid(5).constData(), full.constData());
        else
            WriteBytes(full, it.value().mid(5));
    }
}

TTree ReadTree(const QString &root)
{
    TTree tree;
    ReadInto(B(root.endsWith('/') ? root : root + '/'), {}, tree);
    return tree;
}

QStringList PartFiles(const QString &root)
{
    QStringList found;
    const TTree tree = ReadTree(root);
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        if (it.key().contains(".zmpart-"))
            found << QString::fromLocal8Bit(it.key());
    return found;
}

TAnswerer Always(int code)
{
    return [code](const TZMQuestion &, TZMJob &) { return TZMAnswer{code, {}}; };
}

TRun RunOperation(TOperationKind kind, const QStringList &paths, const QString &dest, const TAnswerer &answer,
                  const std::function<void(TtrdFileOperations &)> &setup)
{
    TRun run;
    TtrdFileOperations op;
    op.OperationKind = kind;
    op.ListPaths = paths;
    op.DestPath = dest;
    // setup can replace the paths set above, but not the progress interval, which is set after it.
    if (setup)
        setup(op);
    TZMJob &job = op.Job();
    job.SetProgressInterval(0);
    QObject::connect(&job, &TZMJob::QuestionAsked, &job, [&](const TZMQuestion &q) {
        run.Questions.append(q);
        job.Answer(answer(q, job));
    });
    QSignalSpy finished(&job, &TZMJob::Finished);
    op.Start(false);
    // wait reports only a signal that arrives while it runs; one emitted during Start is found by
    // the isEmpty check once the wait has timed out.
    run.Finished = finished.wait(15000) || !finished.isEmpty();
    job.Wait(15000);
    run.Result = job.Result();
    run.Items = op.WorkList();
    run.Progress = job.Progress();
    return run;
}

// Setup and answers draw from one generator, so adding, removing or moving a draw changes the
// scenario a seed stands for.
TSeedOutcome RunSeededScenario(quint32 seed)
{
    using ZMFs::TFsFault;
    using ZMFs::TFsOp;
    TSeedOutcome outcome;
    QRandomGenerator rng(seed);
    QTemporaryDir work;
    const QString src = work.path() + "/src/", dst = work.path() + "/dst/";
    TTree tree{{"t", "dir"}, {"t/d", "dir"}};
    for (int i = 0; i < 6; ++i)
        tree["t/" + QByteArray(i % 2 ? "d/" : "") + "f" + QByteArray::number(i)] =
            "file:" + QByteArray(int(rng.bounded(1, 3 << 20)), char('a' + i));
    MakeTree(src, tree);
    TTree old;
    // Old content such as "old-t/f0" cannot equal the new, a run of one letter, so the final check
    // can tell them apart.
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        old[it.key()] = it.value() == "dir" ? "dir" : "file:old-" + it.key();
    MakeTree(dst, old);

    const bool move = rng.bounded(2);
    const TFsOp ops[] = {TFsOp::Open, TFsOp::Read, TFsOp::Write, TFsOp::Allocate, TFsOp::CopyRange,
                         TFsOp::Rename, TFsOp::Unlink, TFsOp::SetMeta};
    const int errs[] = {ENOSPC, EIO, EACCES};
    QList<TFsFault> faults{{TFsOp::Clone, EOPNOTSUPP, 0, -1, {}}};
    // Both trees share one temporary folder, where a rename would not cross file systems, so EXDEV
    // has to be injected.
    if (move)
        faults << TFsFault{TFsOp::Rename, EXDEV, 0, -1, src};
    if (rng.bounded(4) == 0)
        faults << TFsFault{TFsOp::CopyRange, EXDEV, 0, -1, {}};
    // Braces evaluate their draws left to right, which keeps a seed repeatable; function arguments
    // would have no fixed order.
    faults << TFsFault{ops[rng.bounded(8)], errs[rng.bounded(3)], int(rng.bounded(6)), 1, {}};
    ZMFs::SetFaults(faults);

    // 0 never triggers this cancel, since progress is already 1 at the first comparison.
    const int cancelAt = int(rng.bounded(40));
    int progress = 0;
    const int answers[] = {dmmrYes, dmmrYesToAll, dmmrIgnore, dmmrCancel, dmmrNo, dmmrRetry};
    TtrdFileOperations op;
    op.OperationKind = move ? okMove : okCopy;
    op.ListPaths = {src + "t"};
    op.DestPath = dst;
    TZMJob &job = op.Job();
    job.SetProgressInterval(0);
    QObject::connect(&job, &TZMJob::QuestionAsked, &job,
                     [&](const TZMQuestion &) { job.Answer({answers[rng.bounded(6)], {}}); });
    QObject::connect(&job, &TZMJob::ProgressChanged, &job, [&] {
        if (++progress == cancelAt)
            job.Cancel();
    });
    QSignalSpy finished(&job, &TZMJob::Finished);
    op.Start(false);
    outcome.Finished = finished.wait(30000) || !finished.isEmpty();
    job.Wait(30000);
    ZMFs::ClearFaults();

    const TTree after = ReadTree(dst), left = ReadTree(src);
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        if (it.value() == "dir")
            continue;
        const QByteArray atDst = after.value(it.key());
        // A missing file reads as an empty value, which equals neither content and so counts as
        // lost.
        const bool dstWhole = atDst == old[it.key()] || atDst == it.value();
        // A moved source may be gone only if the destination has the new content: with
        // "file:old-t/f0" there and no source, the file is lost although dstWhole is true.
        const bool sourceKept = !move || left.value(it.key()) == it.value() || atDst == it.value();
        if (!dstWhole || !sourceKept)
            outcome.Lost << QString::fromLatin1(it.key());
    }
    outcome.Leftovers = PartFiles(dst);
    return outcome;
}

} // namespace ZMFileOpsTest
