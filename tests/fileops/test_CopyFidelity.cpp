// What a copy keeps besides the bytes, compared with what cp -a makes of the
// same source: holes of sparse files, names of one file, FIFOs, sockets and
// device nodes; and the temporaries a killed copy leaves, which the next copy
// into their folder removes.
#include "zmFileOpsTestKit.h"
#include "zmTestEnv.h"

#include "fileops/uFileOpCommand.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace ZMFileOpsTest;
using ZMFs::TFsOp;

namespace {

constexpr qint64 MiB = 1 << 20;

struct stat Lstat(const QString &path)
{
    struct stat st{};
    lstat(B(path).constData(), &st);
    return st;
}

void RunCpA(const QString &source, const QString &destFolder)
{
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), source, destFolder});
    ASSERT_TRUE(cp.waitForFinished(60000));
    ASSERT_EQ(cp.exitCode(), 0) << cp.readAllStandardError().toStdString();
}

// The groups of names that are one file, each sorted, as relative paths.
QList<QList<QByteArray>> LinkGroups(const QString &root)
{
    QMap<ino_t, QList<QByteArray>> byInode;
    const TTree tree = ReadTree(root);
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const struct stat st = Lstat(root + QString::fromUtf8(it.key()));
        if (S_ISREG(st.st_mode) && st.st_nlink > 1)
            byInode[st.st_ino].append(it.key());
    }
    QList<QList<QByteArray>> groups;
    for (QList<QByteArray> names : byInode) {
        std::sort(names.begin(), names.end());
        if (names.size() > 1)
            groups.append(names);
    }
    std::sort(groups.begin(), groups.end());
    return groups;
}

// A sparse file: size bytes, of which only 4 KiB at dataAt hold data.
void MakeSparse(const QString &path, qint64 size, qint64 dataAt)
{
    const int fd = open(B(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    const QByteArray data(4096, 'd');
    ASSERT_EQ(pwrite(fd, data.constData(), size_t(data.size()), dataAt), data.size());
    close(fd);
}

QByteArray ReadAt(const QString &path, qint64 offset, int length)
{
    QByteArray out(length, '\0');
    const int fd = open(B(path).constData(), O_RDONLY);
    const ssize_t n = fd >= 0 ? pread(fd, out.data(), size_t(length), offset) : -1;
    if (fd >= 0)
        close(fd);
    out.truncate(int(qMax<ssize_t>(0, n)));
    return out;
}

// A tmpfs of the given size for the test's life, where this process may mount one.
class TSmallVolume
{
public:
    explicit TSmallVolume(const QString &folder, qint64 bytes) : FFolder(B(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        FMounted = mount("tmpfs", FFolder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~TSmallVolume()
    {
        if (FMounted)
            umount2(FFolder.constData(), MNT_DETACH);
    }
    bool Mounted() const { return FMounted; }

private:
    QByteArray FFolder;
    bool FMounted = false;
};

} // namespace

TEST(CopyFidelity, SparseFilesKeepTheirHolesOnBothCopyRoutes)
{
    FaultGuard guard;
    const QString src = ZMTest::NewTempFolder("sparse");
    MakeSparse(src + "holes", 100 * MiB, 40 * MiB);
    MakeSparse(src + "tail-hole", 20 * MiB, 0);
    const QString cpDst = ZMTest::NewTempFolder("sparse-cp");
    RunCpA(src + "holes", cpDst);
    RunCpA(src + "tail-hole", cpDst);

    const struct
    {
        const char *Route;
        QList<ZMFs::TFsFault> Faults;
    } routes[] = {
        {"kernel copy", {{TFsOp::Clone, EOPNOTSUPP, 0, -1, {}}}},
        {"read/write loop", {{TFsOp::Clone, EOPNOTSUPP, 0, -1, {}}, {TFsOp::CopyRange, EXDEV, 0, -1, {}}}},
    };
    for (const auto &route : routes) {
        SCOPED_TRACE(route.Route);
        ZMFs::SetFaults(route.Faults);
        const QString dst = ZMTest::NewTempFolder("sparse-dst");
        const TRun run = RunOperation(okCopy, {src + "holes", src + "tail-hole"}, dst, Always(dmmrCancel));
        EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
        EXPECT_TRUE(run.Questions.isEmpty());
        EXPECT_EQ(run.Progress.DoneBytes, run.Progress.TotalBytes);
        for (const char *name : {"holes", "tail-hole"}) {
            SCOPED_TRACE(name);
            const struct stat ours = Lstat(dst + name), theirs = Lstat(cpDst + name);
            EXPECT_EQ(ours.st_size, theirs.st_size);
            EXPECT_LE(ours.st_blocks, theirs.st_blocks) << "allocated blocks";
        }
        EXPECT_EQ(ReadAt(dst + "holes", 40 * MiB - 1, 4098), '\0' + QByteArray(4096, 'd') + '\0');
        EXPECT_EQ(ReadAt(dst + "holes", 100 * MiB - 2, 8), QByteArray(2, '\0'));
        EXPECT_EQ(ReadAt(dst + "tail-hole", 0, 4097), QByteArray(4096, 'd') + '\0');
    }

    // A file that tells no size, as in /proc, is still read to its end.
    ZMFs::ClearFaults();
    const QString dst = ZMTest::NewTempFolder("proc");
    const TRun run = RunOperation(okCopy, {"/proc/version"}, dst, Always(dmmrCancel));
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
    EXPECT_FALSE(ZMTest::ReadFile(dst + "version").isEmpty());
    EXPECT_EQ(ZMTest::ReadFile(dst + "version"), ZMTest::ReadFile("/proc/version"));
    // One that says it is longer than it is (sysfs says 4096 bytes) comes out as long as it is.
    const QString online = QStringLiteral("/sys/devices/system/cpu/online");
    if (Lstat(online).st_size > ZMTest::ReadFile(online).size()) {
        const TRun shorter = RunOperation(okCopy, {online}, dst, Always(dmmrCancel));
        EXPECT_EQ(shorter.Result.Code, TZMJobCode::Done) << shorter.Result.Text.toStdString();
        EXPECT_EQ(ZMTest::ReadFile(dst + "online"), ZMTest::ReadFile(online));
        EXPECT_EQ(Lstat(dst + "online").st_size, ZMTest::ReadFile(online).size());
    }
}

// A new file takes its folder's group where the folder hands it down: the
// copy then still gets the source's owner and group, whoever they are.
TEST(CopyFidelity, OwnerAndGroupAreTheSourcesWhateverTheFolderHandsDown)
{
    const QString src = ZMTest::NewTempFolder("own-src"), dst = ZMTest::NewTempFolder("own-dst");
    MakeTree(src, {{"ours", "file:o"}, {"ours-setgid", "file:g"}, {"theirs", "file:t"}});
    MakeTree(dst, {{"handed", "dir"}});
    const QByteArray handed = B(dst + "handed");
    const gid_t otherGroup = getegid() + 4321;
    if (chown(B(src + "theirs").constData(), geteuid() + 1234, otherGroup + 1) != 0
        || chown(handed.constData(), geteuid(), otherGroup) != 0)
        GTEST_SKIP() << "owners cannot be given away here: " << strerror(errno);
    ASSERT_EQ(chmod(handed.constData(), 02775), 0);
    ASSERT_EQ(chmod(B(src + "ours-setgid").constData(), 02755), 0);

    for (const char *folder : {"", "handed/"}) {
        SCOPED_TRACE(folder);
        const QString into = dst + folder;
        const TRun run = RunOperation(okCopy, {src + "ours", src + "ours-setgid", src + "theirs"}, into,
                                      Always(dmmrCancel));
        EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
        for (const char *name : {"ours", "ours-setgid", "theirs"}) {
            SCOPED_TRACE(name);
            const struct stat source = Lstat(src + name), copy = Lstat(into + name);
            EXPECT_EQ(copy.st_uid, source.st_uid);
            EXPECT_EQ(copy.st_gid, source.st_gid);
            EXPECT_EQ(copy.st_mode, source.st_mode);
        }
    }
}

// A file without a name is made with the source's mode where that mode
// comes through creation as it is; wherever the umask or a default ACL of the
// destination folder would take bits from it, the copy still ends with the
// source's mode, as cp -a's does.
TEST(CopyFidelity, ModesAreTheSourcesWhateverTheUmaskOrTheFolderHandsDown)
{
    const QString src = ZMTest::NewTempFolder("mode-src"), dst = ZMTest::NewTempFolder("mode-dst");
    const mode_t modes[] = {0644, 0664, 0600, 0444, 0755, 0707};
    TTree tree;
    QStringList sources;
    for (const mode_t mode : modes) {
        const QByteArray name = "m" + QByteArray::number(mode, 8);
        tree[name] = "file:" + name;
        sources << src + QString::fromLatin1(name);
    }
    MakeTree(src, tree);
    for (const mode_t mode : modes)
        ASSERT_EQ(chmod(B(src + "m" + QString::number(mode, 8)).constData(), mode), 0);
    // A default ACL of user rwx, group r-x, others nothing: a file made with
    // 0644 in this folder would have 0640.
    MakeTree(dst, {{"acl", "dir"}});
    const auto entry = [](quint16 tag, quint16 perm) {
        QByteArray e(8, '\0');
        qToLittleEndian<quint16>(tag, e.data());
        qToLittleEndian<quint16>(perm, e.data() + 2);
        qToLittleEndian<quint32>(0xFFFFFFFFu, e.data() + 4);
        return e;
    };
    QByteArray acl(4, '\0');
    qToLittleEndian<quint32>(2, acl.data());
    acl += entry(0x01, 7) + entry(0x04, 5) + entry(0x20, 0);
    const bool aclTaken = setxattr(B(dst + "acl").constData(), "system.posix_acl_default", acl.constData(),
                                   size_t(acl.size()), 0)
                          == 0;
    if (!aclTaken)
        std::printf("no default ACL on this file system (%s): the folder case is left out\n", strerror(errno));

    const mode_t before = umask(0);
    const auto restore = qScopeGuard([before] { umask(before); });
    int run = 0;
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
        for (const char *folder : {"", "acl/"}) {
            if (*folder && !aclTaken)
                continue;
            SCOPED_TRACE(QStringLiteral("umask %1, folder '%2'").arg(mask, 0, 8).arg(folder).toStdString());
            const QString into = dst + folder + QString::number(++run) + '/';
            ASSERT_TRUE(QDir().mkpath(into));
            umask(mask);
            const TRun copy = RunOperation(okCopy, sources, into, Always(dmmrCancel));
            umask(0);
            EXPECT_EQ(copy.Result.Code, TZMJobCode::Done) << copy.Result.Text.toStdString();
            for (const mode_t mode : modes) {
                const QString name = "m" + QString::number(mode, 8);
                EXPECT_EQ(Lstat(into + name).st_mode & 07777, mode) << name.toStdString();
                EXPECT_EQ(ZMTest::ReadFile(into + name), name.toUtf8());
            }
        }
    }
}

TEST(CopyFidelity, ASparseFileLargerThanTheVolumeCopiesWhenItsDataFits)
{
    const QString src = ZMTest::NewTempFolder("bigsparse"), volume = ZMTest::NewTempFolder("volume");
    MakeSparse(src + "image", 100 * MiB, 60 * MiB);
    MakeSparse(src + "second", 100 * MiB, 0);
    TSmallVolume small(volume, 20 * MiB);
    if (!small.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here: " << strerror(errno);
    // Two of them: the free-space check before the copy counts data, not sizes.
    const TRun run = RunOperation(okCopy, {src + "image", src + "second"}, volume, Always(dmmrCancel));
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
    EXPECT_TRUE(run.Questions.isEmpty());
    EXPECT_EQ(Lstat(volume + "image").st_size, 100 * MiB);
    EXPECT_EQ(ReadAt(volume + "image", 60 * MiB, 4096), QByteArray(4096, 'd'));
    EXPECT_EQ(ReadAt(volume + "second", 0, 4096), QByteArray(4096, 'd'));
}

// Copied and moved across devices, a tree with names of one file (some of
// them outside the tree), a FIFO and a socket comes out as cp -a makes it.
TEST(CopyFidelity, LinkedNamesFifosAndSocketsComeOutAsWithCpA)
{
    FaultGuard guard;
    const auto makeSource = [](const QString &root) {
        MakeTree(root, {{"outside", "file:kept apart"}, {"t", "dir"}, {"t/sub", "dir"}, {"t/a", "file:shared"},
                        {"t/x", "file:three names"}, {"t/solo", "file:solo"}});
        const struct
        {
            const char *Existing, *Name;
        } links[] = {{"t/a", "t/sub/b"}, {"t/x", "t/y"}, {"t/x", "t/sub/z"}, {"outside", "t/from-outside"}};
        for (const auto &l : links)
            ASSERT_EQ(link(B(root + l.Existing).constData(), B(root + l.Name).constData()), 0);
        ASSERT_EQ(mkfifo(B(root + "t/fifo").constData(), 0640), 0);
        ASSERT_EQ(mknod(B(root + "t/sub/sock").constData(), S_IFSOCK | 0600, 0), 0);
    };
    const QString reference = ZMTest::NewTempFolder("cpa-src"), cpDst = ZMTest::NewTempFolder("cpa-dst");
    makeSource(reference);
    RunCpA(reference + "t", cpDst);
    const TTree expected = ReadTree(cpDst);
    const QList<QList<QByteArray>> expectedGroups = LinkGroups(cpDst);
    ASSERT_EQ(expectedGroups.size(), 2);

    for (const TOperationKind kind : {okCopy, okMove}) {
        SCOPED_TRACE(kind == okCopy ? "copy" : "move across devices");
        const QString src = ZMTest::NewTempFolder("fid-src"), dst = ZMTest::NewTempFolder("fid-dst");
        makeSource(src);
        if (kind == okMove)
            ZMFs::SetFaults({{TFsOp::Rename, EXDEV, 0, -1, src}});
        const TRun run = RunOperation(kind, {src + "t"}, dst, Always(dmmrCancel));
        ZMFs::ClearFaults();
        EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
        EXPECT_TRUE(run.Questions.isEmpty());
        EXPECT_EQ(run.Progress.DoneBytes, run.Progress.TotalBytes);
        EXPECT_EQ(ReadTree(dst), expected);
        EXPECT_EQ(LinkGroups(dst), expectedGroups);
        EXPECT_EQ(Lstat(dst + "t/from-outside").st_nlink, 1u);
        EXPECT_TRUE(PartFiles(dst).isEmpty());
        if (kind == okMove)
            EXPECT_EQ(ReadTree(src), (TTree{{"outside", "file:kept apart"}}));
    }
}

TEST(CopyFidelity, DeviceNodesAreMadeAnewWherePermitted)
{
    const QString src = ZMTest::NewTempFolder("dev-src"), dst = ZMTest::NewTempFolder("dev-dst"),
                  cpDst = ZMTest::NewTempFolder("dev-cp");
    if (mknod(B(src + "null").constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        GTEST_SKIP() << "device nodes cannot be made here: " << strerror(errno);
    ASSERT_EQ(chmod(B(src + "null").constData(), 0620), 0);
    ASSERT_EQ(mknod(B(src + "loop").constData(), S_IFBLK | 0600, makedev(7, 200)), 0);
    RunCpA(src + "null", cpDst);
    RunCpA(src + "loop", cpDst);
    const TRun run = RunOperation(okCopy, {src + "null", src + "loop"}, dst, Always(dmmrCancel));
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
    EXPECT_TRUE(run.Questions.isEmpty());
    EXPECT_EQ(ReadTree(dst), ReadTree(cpDst));
    EXPECT_EQ(ReadTree(dst).value("null"), "chr:103 620");
}

namespace {

// The files below folder that process pid holds open, by the names /proc
// gives them ("/dst/#123 (deleted)" for one that has no name yet).
QStringList FilesHeldBelow(qint64 pid, const QString &folder)
{
    const QString prefix = QFileInfo(folder).canonicalFilePath() + '/';
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    QStringList held;
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds + '/' + fd);
        if (target.startsWith(prefix))
            held << target;
    }
    return held;
}

} // namespace

// A copy or a move across file systems killed with SIGKILL while it writes
// a file leaves nothing in the destination: neither the file nor a
// temporary of it.
TEST(CopyFidelity, AKilledCopyLeavesNothingBehind)
{
    // The source in memory where there is a tmpfs: written at once, read by
    // the child faster than the disk takes its copy, and on another file
    // system than the destination (a move copies).
    QTemporaryDir shm(QStringLiteral("/dev/shm/zmtest-XXXXXX"));
    const QString src = shm.isValid() ? shm.path() + '/' : ZMTest::NewTempFolder("killed-src");
    const QByteArray content(64 * MiB, 'k');
    for (const TOperationKind kind : {okCopy, okMove}) {
        SCOPED_TRACE(kind == okCopy ? "copy" : "move");
        const QString dst = ZMTest::NewTempFolder("killed-dst");
        // The child may end its copy before it is seen writing: it is run
        // again then, a few times at most.
        bool killed = false;
        for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
            MakeTree(src, {{"big", "file:" + content}});
            QProcess child;
            child.start(ZMTest::ExecutablePath(), {"-ZMOperation", "-"});
            ASSERT_TRUE(child.waitForStarted(10000));
            child.write(WriteOperationCommand(kind, {{src + "big", dst + "big", 64 * MiB, osPending}}));
            ASSERT_TRUE(child.waitForBytesWritten(10000));
            child.closeWriteChannel();
            const QDeadlineTimer deadline(60000);
            while (!killed && child.state() == QProcess::Running && !deadline.hasExpired()) {
                if (!FilesHeldBelow(child.processId(), dst).isEmpty() && !QFileInfo::exists(dst + "big")) {
                    kill(pid_t(child.processId()), SIGKILL);
                    killed = true;
                }
            }
            ASSERT_TRUE(child.waitForFinished(60000));
            if (!killed)
                QFile::remove(dst + "big");
        }
        ASSERT_TRUE(killed) << "each copy ended before it was seen writing";
        EXPECT_TRUE(QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
            << QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).join(' ').toStdString();
        EXPECT_EQ(ZMTest::ReadFile(src + "big"), content); // a killed move keeps its source
    }
}

// A temporary that a copy left (killed where the file system cannot write
// a file without a name) is removed by the next copy into its folder; only
// temporaries of ours that no process holds are.
TEST(CopyFidelity, ATemporaryLeftByAKilledCopyIsGoneAfterTheNextCopy)
{
    const QString src = ZMTest::NewTempFolder("left-src");
    const QString dst = ZMTest::NewTempFolder("left-dst");
    MakeTree(src, {{"small", "file:s"}});
    MakeTree(dst, {{".big.zmpart-0badc0de", "file:what a killed copy wrote"},
                   {"notes.zmpart-12345678", "file:not hidden: a user's file"},
                   {".other.zmpart-nothex!", "file:not our name"}});
    // Another user's, where we may give it away: not ours to remove.
    MakeTree(dst, {{".foreign.zmpart-89abcdef", "file:theirs"}});
    const bool foreign = chown(B(dst + ".foreign.zmpart-89abcdef").constData(), 4242, 4242) == 0;
    const QString live = dst + ".live.zmpart-0123abcd";
    ASSERT_TRUE(ZMTest::WriteFile(live, "a copy in progress"));
    const int liveFd = open(B(live).constData(), O_RDONLY);
    ASSERT_EQ(flock(liveFd, LOCK_EX), 0);

    const TRun run = RunOperation(okCopy, {src + "small"}, dst, Always(dmmrCancel));
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
    EXPECT_EQ(QFileInfo::exists(dst + ".foreign.zmpart-89abcdef"), foreign);
    QFile::remove(dst + ".foreign.zmpart-89abcdef");
    EXPECT_EQ(ReadTree(dst), (TTree{{"notes.zmpart-12345678", "file:not hidden: a user's file"},
                                    {".other.zmpart-nothex!", "file:not our name"},
                                    {".live.zmpart-0123abcd", "file:a copy in progress"},
                                    {"small", "file:s"}}));
    close(liveFd);
}
