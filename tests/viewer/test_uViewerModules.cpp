// The program's modules: each one loads into the real executable with every
// symbol it needs, their libraries stay out of a text viewer, the Document
// mode reads through its module, and a viewer whose module is missing says so
// in the mode instead of failing silently.
#include "viewer/frmViewer.h"
#include "viewer/uViewerModules.h"
#include "viewer/uZMDocument.h"

#include "zmTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QProcessEnvironment ViewerEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

QString OnePagePdf(const QString &folder)
{
    const QString path = folder + "one.pdf";
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.drawText(QPoint(100, 100), QStringLiteral("one"));
    return path;
}

// The executable alone in a folder of its own: none of its modules beside it.
QString ExecutableWithoutModules()
{
    const QString copy = ZMTest::NewTempFolder(QStringLiteral("alone")) + "zelmarosh";
    const QByteArray from = QFile::encodeName(ZMTest::ExecutablePath()), to = QFile::encodeName(copy);
    if (::link(from.constData(), to.constData()) != 0)
        QFile::copy(ZMTest::ExecutablePath(), copy);
    return copy;
}

TEST(ViewerModules, EveryModuleResolvesEachSymbolAgainstTheExecutable)
{
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "a.txt", "a\n");
    const QDir bin = QFileInfo(ZMTest::ExecutablePath()).absoluteDir();
    const QStringList modules = bin.entryList({"zelmarosh-*.so"}, QDir::Files);
    for (const char *expected : {"documents", "media", "tags", "hashing", "archive", "gio", "secrets", "codeview", "net", "ftp", "print"})
        EXPECT_TRUE(modules.contains(QStringLiteral("zelmarosh-%1.so").arg(expected))) << expected;
    for (const QString &module : modules) {
        const QString path = bin.absoluteFilePath(module);
        // Loaded before the program starts and bound at once: a symbol the
        // executable does not export stops the process with its name.
        QProcessEnvironment env = ViewerEnvironment();
        env.insert("LD_PRELOAD", path);
        env.insert("LD_BIND_NOW", "1");
        env.insert("ZM_EXIT_AFTER_INIT", "1");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(ZMTest::ExecutablePath(), {"-ZMViewer", dir + "a.txt"});
        ASSERT_TRUE(p.waitForFinished(30000)) << qPrintable(module);
        const QString errors = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 0) << qPrintable(module) << qPrintable(errors);
        EXPECT_FALSE(errors.contains("symbol lookup error")) << qPrintable(module) << qPrintable(errors);
    }
}

// The libraries only some files or actions need are the modules' own: the
// executable, and so a viewer showing text, maps none of them.
TEST(ViewerModules, TheExecutableLoadsNoneOfTheModulesLibraries)
{
    QProcessEnvironment env = ViewerEnvironment();
    env.insert("LD_TRACE_LOADED_OBJECTS", "1"); // the loader lists what it maps and stops
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(ZMTest::ExecutablePath(), {"-ZMViewer", "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString mapped = QString::fromLocal8Bit(p.readAllStandardOutput());
    ASSERT_TRUE(mapped.contains("libQt6Widgets")) << qPrintable(mapped);
    for (const char *library : {"libpoppler", "libgstreamer", "libQt6Multimedia", "libtag.", "libcrypto++", "libcrypto.",
                                "librhash", "libarchive", "libgio-2.0", "libqt6keychain", "libqscintilla2",
                                "libQt6Network", "libgssapi_krb5", "libQt6PrintSupport"})
        EXPECT_FALSE(mapped.contains(QLatin1String(library))) << library;
}

TEST(ViewerModules, TheDocumentModeReadsThroughItsModuleOrNamesTheMissingModule)
{
    const QString dir = ZMTest::NewTempFolder();
    const QString pdf = OnePagePdf(dir);
    const struct
    {
        QString Executable;
        QString Shown; // the facts' last line: the pages, or why there are none
    } cases[] = {
        {ZMTest::ExecutablePath(), "pages 1"},
        {ExecutableWithoutModules(), "The program's documents module could not be loaded"},
    };
    for (const auto &c : cases) {
        QFile::remove(dir + "shot.txt");
        QProcessEnvironment env = ViewerEnvironment();
        env.insert("ZM_VIEWER_SNAPSHOT", dir + "shot");
        env.insert("ZM_VIEWER_SNAPSHOT_DELAY", "3000");
        env.insert("ZM_VIEWER_NO_PICTURE", "1");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(c.Executable, {"-ZMViewer", pdf});
        ASSERT_TRUE(p.waitForFinished(30000)) << qPrintable(c.Executable);
        const QStringList facts = QString::fromUtf8(ZMTest::ReadFile(dir + "shot.txt")).trimmed().split('\n');
        ASSERT_GE(facts.size(), 3) << qPrintable(facts.join('|'));
        EXPECT_EQ(facts.at(1), QString::number(int(vZMmodeSumatra))) << "the Document mode";
        EXPECT_TRUE(facts.last().startsWith(c.Shown)) << qPrintable(facts.last());
    }
}

// A source file opens in the code view, whose QScintilla editor comes from
// its module; without the module the file still shows, as plain text.
TEST(ViewerModules, TheCodeViewComesFromItsModuleOrTheFileShowsAsText)
{
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "tool.py", "def main():\n    return 42\n");
    const struct
    {
        QString Executable;
        bool CodeView; // else the text viewer, which lists the lines it shows
    } cases[] = {
        {ZMTest::ExecutablePath(), true},
        {ExecutableWithoutModules(), false},
    };
    for (const auto &c : cases) {
        QFile::remove(dir + "shot.txt");
        QProcessEnvironment env = ViewerEnvironment();
        env.insert("ZM_VIEWER_SNAPSHOT", dir + "shot");
        env.insert("ZM_VIEWER_NO_PICTURE", "1");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(c.Executable, {"-ZMViewer", dir + "tool.py"});
        ASSERT_TRUE(p.waitForFinished(30000)) << qPrintable(c.Executable);
        const QString facts = QString::fromUtf8(ZMTest::ReadFile(dir + "shot.txt"));
        ASSERT_FALSE(facts.isEmpty()) << qPrintable(c.Executable);
        EXPECT_TRUE(facts.contains("Row: 1")) << qPrintable(facts);
        EXPECT_EQ(facts.contains("    return 42"), !c.CodeView) << qPrintable(facts);
    }
}

// The program knows the module's extensions before loading it: a reader the
// module gains must be listed too, or the viewer never offers it.
TEST(ViewerModules, TheListedExtensionsAreThoseTheModuleReads)
{
    ZMRegisterDocumentReaders();
    QSet<QString> registered;
    for (const QString &extension : ZMDocumentExtensions())
        if (!extension.endsWith("-test")) // the registry's own test formats
            registered.insert(extension);
    const QStringList listed = ZMModuleDocumentExtensions();
    EXPECT_EQ(registered, QSet<QString>(listed.begin(), listed.end()));
}

} // namespace
