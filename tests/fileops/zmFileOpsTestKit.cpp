#include "zmFileOpsTestKit.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZMFileOpsTest {
namespace {

QByteArray B(const QString &p) { return ZMPathToBytes(p); }

void WriteBytes(const QByteArray &path, const QByteArray &content)
{
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    (void)!write(fd, content.constData(), size_t(content.size()));
    close(fd);
}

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
            tree[r] = "link:" + QByteArray(buf, int(qMax<ssize_t>(0, n)));
        } else if (S_ISDIR(st.st_mode)) {
            tree[r] = "dir";
            ReadInto(root, r + "/", tree);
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
    run.Finished = finished.wait(15000) || !finished.isEmpty();
    job.Wait(15000);
    run.Result = job.Result();
    run.Items = op.WorkList();
    return run;
}

} // namespace ZMFileOpsTest
