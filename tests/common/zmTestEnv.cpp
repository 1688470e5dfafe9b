#include "zmTestEnv.h"
#include "zmTestProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/uPathBytes.h"
#include "platform/uZMRemoval.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>

namespace ZMTest {

namespace {
// This process's private tree, removed with the process whatever the tests
// left in it: also names that are not UTF-8, which Qt's own removal cannot
// name, and never through a link a test made.
//
// A test that starts this executable again (a test rerun alone or on a
// display of its own, a helper it ends by force) may see that child killed
// before the child could remove its own tree: the child names its tree in
// the parent's, and the parent removes what is named there when it ends.
constexpr const char *ParentSandboxVariable = "ZMTEST_PARENT_SANDBOX";
const QString ChildrenFolder = QStringLiteral("/children/");

struct TSandbox
{
    QTemporaryDir Dir{QDir::tempPath() + QStringLiteral("/zmtest-XXXXXX")};
    TSandbox()
    {
        Dir.setAutoRemove(false);
        if (Dir.isValid())
            NameInParent();
    }
    ~TSandbox()
    {
        if (!Dir.isValid())
            return;
        RemoveWithChildrenLeft(Dir.path());
    }

    void NameInParent() const
    {
        const QString parent = qEnvironmentVariable(ParentSandboxVariable);
        if (parent.isEmpty())
            return;
        QDir().mkpath(parent + ChildrenFolder);
        QFile note(parent + ChildrenFolder + QFileInfo(Dir.path()).fileName());
        if (note.open(QIODevice::WriteOnly))
            note.write(QFile::encodeName(Dir.path()));
    }

    // A child killed before its own children ended left their names in its
    // tree: they go first. Only trees a sandbox could be are removed: a name
    // in a children folder never leads the removal elsewhere.
    static void RemoveWithChildrenLeft(const QString &root)
    {
        const QString prefix = QDir::tempPath() + QStringLiteral("/zmtest-");
        const QDir children(root + ChildrenFolder);
        for (const QString &name : children.entryList(QDir::Files)) {
            QFile note(children.filePath(name));
            if (!note.open(QIODevice::ReadOnly))
                continue;
            const QString child = QFile::decodeName(note.readAll());
            if (child.startsWith(prefix) && !child.contains(QStringLiteral("/..")) && QFileInfo(child).fileName() == name)
                RemoveWithChildrenLeft(child);
        }
        RemoveTreeNoFollow(root);
    }
};

TSandbox &Sandbox()
{
    static TSandbox sandbox;
    return sandbox;
}

void SetEnvFolder(const char *name, const QString &path, bool privateFolder = false)
{
    QDir().mkpath(path);
    if (privateFolder)
        ::chmod(QFile::encodeName(path).constData(), 0700);
    ::setenv(name, QFile::encodeName(path).constData(), 1);
}
} // namespace

QString SandboxRoot() { return Sandbox().Dir.path(); }

QString NewTempFolder(const QString &hint)
{
    static int counter = 0;
    const QString path = QStringLiteral("%1/%2-%3/").arg(SandboxRoot(), hint).arg(++counter);
    QDir().mkpath(path);
    return path;
}

// Names that are not UTF-8 reach the disk by their bytes.
bool WriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(ZMPathToBytes(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    return file.write(content) == content.size();
}

QByteArray Utf16WithMark(const QString &text, bool bigEndian)
{
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}

QByteArray ReadFile(const QString &path)
{
    const int fd = ::open(ZMPathToBytes(path).constData(), O_RDONLY | O_CLOEXEC);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    return file.readAll();
}

QString ExecutablePath() { return QStringLiteral(ZM_BIN_DIR "/zelmarosh"); }
QString FixturesFolder() { return QStringLiteral(ZM_FIXTURES_DIR "/"); }

void IsolateEnvironment()
{
    const QString root = SandboxRoot();
    ::setenv(ParentSandboxVariable, QFile::encodeName(root).constData(), 1);
    SetEnvFolder("HOME", root + QStringLiteral("/home"));
    SetEnvFolder("XDG_CONFIG_HOME", root + QStringLiteral("/home/.config"));
    SetEnvFolder("XDG_DATA_HOME", root + QStringLiteral("/home/.local/share"));
    SetEnvFolder("XDG_CACHE_HOME", root + QStringLiteral("/home/.cache"));
    SetEnvFolder("XDG_RUNTIME_DIR", root + QStringLiteral("/runtime"), true);
    // A name a test gives without a folder lands in the sandbox, never in
    // the working tree the tests were started from.
    const QString work = root + QStringLiteral("/work");
    QDir().mkpath(work);
    QDir::setCurrent(work);
    // The update check and the news feed of every window a test starts go to
    // a port of this machine where nothing answers, never to the web site.
    ::setenv("ZM_WEB_BASE", "http://127.0.0.1:9/", 1);
}

bool RunsFirstInItsProcess()
{
    const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
    const ::testing::TestInfo *test = unit.current_test_info();
    if (!test)
        return false;
    if (unit.test_to_run_count() == 1)
        return true;
    QProcess alone;
    alone.setProcessChannelMode(QProcess::MergedChannels);
    alone.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
    const bool ended = alone.waitForFinished(300000);
    if (!ended) {
        alone.kill();
        alone.waitForFinished(5000);
    }
    const QByteArray output = alone.readAll();
    EXPECT_TRUE(ended && alone.exitStatus() == QProcess::NormalExit && alone.exitCode() == 0)
        << "the test run alone in a new process:\n" << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << "the new process ran the test";
    return false;
}

std::optional<int> NicenessOfThread(long threadId)
{
    errno = 0;
    const int niceness = ::getpriority(PRIO_PROCESS, id_t(threadId));
    if (errno != 0)
        return std::nullopt;
    return niceness;
}

int NicenessOfThisThread() { return NicenessOfThread(::syscall(SYS_gettid)).value_or(0); }

TScopedEnv::TScopedEnv(const char *name, const QByteArray &value)
    : FName(name), FOld(qgetenv(name)), FWasSet(qEnvironmentVariableIsSet(name))
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

TScopedEnv::~TScopedEnv()
{
    if (FWasSet)
        qputenv(FName.constData(), FOld);
    else
        qunsetenv(FName.constData());
}

} // namespace ZMTest
