/*
 * Checks how handlers for a MIME type are listed, cached, refreshed and started, against a small
 * set of desktop entries written for each test. The fixture points the XDG variables at its own
 * folders and writes two applications and a default; the tests then ask the shared manager for
 * lists by its blocking, asynchronous and waiting routes. Lists are compared by pointer where the
 * point is that the cache answered, and by content where the order or the default matters.
 * Starting is checked through a recorder program that writes its arguments to a file.
 */
#include "Utils/libShellExecute.h"
#include "Utils/uAssocHandlers.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <zmRecorder.h>
#include <zmTestEnv.h>
#include <zmTestProcess.h>

#include <memory>
#include <vector>

namespace {

// A private XDG tree: two editors for text/plain in the system folder, one of
// them the user's default, and user folders of this test alone (the tests
// before it left their own applications in the process's folders). The
// manager is one per process; it follows the new folders when next asked.
class AssocHandlersFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The helpers join names straight onto these paths, so each one has to end in a slash.
        const QString root = ZMTest::NewTempFolder(QStringLiteral("xdg"));
        FData = root + QStringLiteral("data/");
        FConfig = root + QStringLiteral("config/");
        FSystem = root + QStringLiteral("sysdata/");
        QDir().mkpath(FSystem + QStringLiteral("applications"));
        QDir().mkpath(FData + QStringLiteral("applications"));
        QDir().mkpath(FConfig);
        // XDG_DATA_DIRS will name the private folder alone, so the shared MIME database has to be
        // reachable from there. Without it, the parent of text/x-csrc could not be looked up.
        QFile::link(QStringLiteral("/usr/share/mime"), FSystem + QStringLiteral("mime"));
        FEnvironment.emplace_back(std::make_unique<ZMTest::TScopedEnv>("XDG_DATA_HOME", QFile::encodeName(FData)));
        FEnvironment.emplace_back(std::make_unique<ZMTest::TScopedEnv>("XDG_CONFIG_HOME", QFile::encodeName(FConfig)));
        FEnvironment.emplace_back(std::make_unique<ZMTest::TScopedEnv>("XDG_DATA_DIRS", QFile::encodeName(FSystem)));
        // The etc folder is never created, so no system-wide mimeapps.list can add a default of
        // its own.
        FEnvironment.emplace_back(std::make_unique<ZMTest::TScopedEnv>("XDG_CONFIG_DIRS", QFile::encodeName(root + QStringLiteral("etc"))));
        FEnvironment.emplace_back(std::make_unique<ZMTest::TScopedEnv>("XDG_CURRENT_DESKTOP", QByteArray()));
        App(FSystem, "alpha.desktop", "Alpha", "true %F");
        App(FSystem, "beta.desktop", "Beta", "true %F");
        // The default is the second entry by name and by creation, so a list that starts with
        // beta.desktop shows that the default was moved to the front.
        MimeApps("[Default Applications]\ntext/plain=beta.desktop\n");
    }

    // Writes one desktop entry that claims text/plain. The exec text goes in unchanged, so a
    // caller whose program path may hold blanks must add the quotes itself.
    static void App(const QString &root, const char *id, const char *name, const QString &exec)
    {
        ZMTest::WriteFile(root + QStringLiteral("applications/") + QLatin1String(id),
                          "[Desktop Entry]\nType=Application\nName=" + QByteArray(name) + "\nExec=" + exec.toUtf8()
                              + "\nIcon=zm-" + name + "\nMimeType=text/plain;\n");
    }
    void MimeApps(const QByteArray &body) { ZMTest::WriteFile(FConfig + QStringLiteral("mimeapps.list"), body); }

    // Turns a list into ids that can be compared in one go, with a star after the default:
    // "beta.desktop*". It dereferences the list, so a null one must be ruled out first.
    static QStringList Ids(const TAssocHandlerList &list)
    {
        QStringList ids;
        for (const TAssocHandler &h : *list)
            ids << h.DesktopId + (h.IsDefault ? QStringLiteral("*") : QString());
        return ids;
    }

    QString FData, FConfig, FSystem;
    // Held as a member so that the variables' objects live through the whole test body and end
    // with the fixture.
    std::vector<std::unique_ptr<ZMTest::TScopedEnv>> FEnvironment;
};

} // namespace

TEST_F(AssocHandlersFixture, LoadsATypeOnceWithTheDefaultFirst)
{
    TAssocHandlerManager &manager = TAssocHandlerManager::Instance();
    // The spy must exist before the first request, or the signal of that load would be missed and
    // the counts below would be one short.
    QSignalSpy loaded(&manager, &TAssocHandlerManager::HandlersLoaded);
    const TAssocHandlerList first = manager.HandlersFor(QStringLiteral("text/plain"));
    EXPECT_EQ(Ids(first), (QStringList{"beta.desktop*", "alpha.desktop"}));
    EXPECT_EQ(first->first().Name, QStringLiteral("Beta"));
    EXPECT_EQ(first->first().Icon, QStringLiteral("zm-Beta"));

    const TAssocHandlerList second = manager.HandlersFor(QStringLiteral("text/plain"));
    // Equal pointers prove more than equal contents: a second read would build a new list with the
    // same entries.
    EXPECT_EQ(second.get(), first.get()) << "answered from the cache";
    EXPECT_EQ(loaded.count(), 1);

    // The asynchronous route answers from the cache too, on the caller's thread.
    QObject context;
    TAssocHandlerList async;
    manager.LoadHandlersAsync(QStringLiteral("text/plain"), &context,
                              [&](const QString &, const TAssocHandlerList &list) { async = list; });
    // No event loop has run since the request, so the callback must have been called inside
    // LoadHandlersAsync itself.
    EXPECT_EQ(async.get(), first.get());
    EXPECT_EQ(loaded.count(), 1);

    // Another type is read in the background and handed over.
    async.reset();
    // The callback writes to a local of the test, so each such request is followed to its end
    // before the test returns.
    manager.LoadHandlersAsync(QStringLiteral("text/x-csrc"), &context,
                              [&](const QString &, const TAssocHandlerList &list) { async = list; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return async != nullptr; }, 5000));
    // The test's applications claim text/plain alone; a handler for C source can come only through
    // the parent type.
    EXPECT_EQ(Ids(async).first(), QStringLiteral("beta.desktop*")) << "from its parent type text/plain";
    EXPECT_EQ(loaded.count(), 2);

    // A caller that cannot wait for the event loop waits for the worker's read
    // itself; a type nobody reads has no list when the wait ends.
    async.reset();
    manager.LoadHandlersAsync(QStringLiteral("text/x-chdr"), &context,
                              [&](const QString &, const TAssocHandlerList &list) { async = list; });
    // The callback for this type is still outstanding while the wait runs; it arrives later, when
    // qWaitFor lets the event loop work.
    const TAssocHandlerList waited = manager.WaitForCachedHandlers(QStringLiteral("text/x-chdr"), 30000);
    ASSERT_NE(waited, nullptr);
    EXPECT_EQ(waited.get(), manager.CachedHandlers(QStringLiteral("text/x-chdr")).get());
    // A limit of 0 makes this return at once with null instead of starting a read.
    EXPECT_EQ(manager.WaitForCachedHandlers(QStringLiteral("text/x-never-read"), 0), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return async != nullptr; }, 5000));
    EXPECT_EQ(async.get(), waited.get()) << "the event loop hands over the same list";
}

TEST_F(AssocHandlersFixture, AChangedMimeappsListDropsTheCacheButNotAShownList)
{
    TAssocHandlerManager &manager = TAssocHandlerManager::Instance();
    // Keeps a reference to the old list across the change, as an open menu would.
    const TAssocHandlerList shown = manager.HandlersFor(QStringLiteral("text/plain"));
    QSignalSpy invalidated(&manager, &TAssocHandlerManager::ExtInvalidated);

    MimeApps("[Default Applications]\ntext/plain=alpha.desktop\n");
    // qWaitFor processes events while it polls, which lets the watch's notice and the signal get
    // through.
    ASSERT_TRUE(QTest::qWaitFor([&] { return invalidated.count() > 0; }, 5000)) << "the watch saw the change";
    EXPECT_EQ(invalidated.first().first().toString(), QStringLiteral("text/plain"));
    // This has to come before HandlersFor, which would fill the cache again and hide whether the
    // entry was dropped.
    EXPECT_EQ(manager.CachedHandlers(QStringLiteral("text/plain")), nullptr);
    EXPECT_EQ(Ids(manager.HandlersFor(QStringLiteral("text/plain"))), (QStringList{"alpha.desktop*", "beta.desktop"}));
    EXPECT_EQ(Ids(shown), (QStringList{"beta.desktop*", "alpha.desktop"})) << "a menu's snapshot stays whole";

    // A new application folder entry is seen as well.
    invalidated.clear();
    // The HandlersFor call above cached the type again, so there is something to invalidate.
    // Clearing the spy first keeps the earlier signal from satisfying the wait.
    App(FData, "gamma.desktop", "Gamma", "true %F");
    ASSERT_TRUE(QTest::qWaitFor([&] { return invalidated.count() > 0; }, 5000));
    // Alpha and Beta from the system folder plus Gamma from the user's folder make three.
    EXPECT_EQ(manager.HandlersFor(QStringLiteral("text/plain"))->size(), 3);
}

TEST_F(AssocHandlersFixture, HandlerGetsEachDroppedFileAsOneArgument)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("run"));
    const QString out = folder + QStringLiteral("args.txt");
    // The recorder's path is quoted within Exec, and %F stands for all the files, each of which
    // must become an argument of its own.
    App(FData, "recorder.desktop", "Recorder", u'"' + ZMTest::MakeRecorder(folder, out) + QStringLiteral("\" --x %F"));
    // The names hold a blank, both kinds of quote, field codes and a shell substitution. They must
    // arrive unchanged, so inserted names may be neither split nor expanded again.
    const QStringList files{folder + QStringLiteral("a b.txt"), folder + QStringLiteral("it's \"q\".txt"),
                            folder + QStringLiteral("%2 %f $(id).txt")};
    EXPECT_EQ(TAssocHandlerManager::InvokeHandler(QStringLiteral("recorder.desktop"), files), seOk);
    // The handler is a separate process, so its output is waited for. Four lines are expected: the
    // fixed "--x" and then the three paths in order.
    EXPECT_EQ(ZMTest::WaitForLines(out), QStringList{QStringLiteral("--x")} + files);

    // An entry that has gone since the list was shown starts nothing.
    EXPECT_NE(TAssocHandlerManager::InvokeHandler(QStringLiteral("gone.desktop"), files), seOk);
    // Nor does one whose program only a relative PATH entry would find.
    QDir().mkpath(folder + QStringLiteral("relbin"));
    // A program that would really run is put in place, so that the refusal below is due to the
    // relative PATH entry and not to a missing file.
    QFile::copy(folder + QStringLiteral("recorder.sh"), folder + QStringLiteral("relbin/zmrec"));
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", "relbin");
    const QString savedCurrent = QDir::currentPath();
    // The entry "relbin" resolves against the current folder; only from here would it lead to
    // zmrec.
    QDir::setCurrent(folder);
    App(FData, "relative.desktop", "Relative", QStringLiteral("zmrec %F"));
    // EXPECT instead of ASSERT lets the test go on after a failure and restore the current folder
    // and PATH, which belong to the whole process.
    EXPECT_NE(TAssocHandlerManager::InvokeHandler(QStringLiteral("relative.desktop"), files), seOk);
    QDir::setCurrent(savedCurrent);
    qputenv("PATH", savedPath);
}
