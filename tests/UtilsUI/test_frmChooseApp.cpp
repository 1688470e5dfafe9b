/*
 * Runs the application chooser against a made-up set of installed programs and checks its two
 * uses: picking programs for a bar, and opening a file with one of them. The fixture points the
 * XDG variables at temporary folders, writes desktop entries there and swaps the launcher for a
 * recorder, so a choice ends up in a shared plan instead of a running program. Gathering must have
 * finished before a test reads the list or picks a row, which is what the waiting helper is for.
 */
#include "UtilsUI/frmChooseApp.h"
#include "Utils/libShellExecute.h"
#include "platform/uXdgApps.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <zmTestEnv.h>
#include <zmTestProcess.h>

#include <memory>
#include <vector>

namespace {

TLaunchPlan LastPlan;
// Stands in for the real launcher: it keeps the plan for the test to inspect and reports success,
// though nothing was started.
int RecordPlan(const TLaunchPlan &plan)
{
    LastPlan = plan;
    return seOk;
}

// Installed: two shown applications, one NoDisplay, one whose program is
// missing; the user's folders are this test's own.
class ChooseAppFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString system = ZMTest::NewTempFolder(QStringLiteral("sys"));
        // XDG_DATA_DIRS is about to name this folder alone, so the system's MIME data has to be
        // reachable through it for a .txt file to be recognised as text/plain.
        QFile::link(QStringLiteral("/usr/share/mime"), system + QStringLiteral("mime"));
        FData = ZMTest::NewTempFolder(QStringLiteral("data"));
        FConfig = ZMTest::NewTempFolder(QStringLiteral("config"));
        FEnvironment.emplace_back(std::make_unique<ZMTest::TScopedEnv>("XDG_DATA_DIRS", QFile::encodeName(system)));
        FEnvironment.emplace_back(std::make_unique<ZMTest::TScopedEnv>("XDG_DATA_HOME", QFile::encodeName(FData)));
        FEnvironment.emplace_back(std::make_unique<ZMTest::TScopedEnv>("XDG_CONFIG_HOME", QFile::encodeName(FConfig)));
        App(system, "writer.desktop", "Writer", "true --edit %f", "");
        App(system, "browser.desktop", "Browser", "true %U", "");
        App(system, "helper.desktop", "Helper", "true", "NoDisplay=true\n");
        App(system, "gone.desktop", "Gone", "zm-no-such-program %f", "");
        SetLaunchRunner(&RecordPlan);
        LastPlan = {};
    }
    void TearDown() override { SetLaunchRunner(nullptr); }

    static void App(const QString &root, const char *id, const char *name, const char *exec, const char *extra)
    {
        // Starting from a QByteArray makes each + a concatenation; two bare char pointers could
        // not be added. The extra text comes last and must bring its own newline.
        ZMTest::WriteFile(root + QStringLiteral("applications/") + QLatin1String(id),
                          QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=" + exec
                              + "\nMimeType=text/plain;\n" + extra);
    }

    static void ShowAndWait(TfrmChooseApp &dialog)
    {
        QSignalSpy shown(&dialog, &TfrmChooseApp::ListShown);
        dialog.Gather();
        // The list may be complete when Gather returns, and wait() counts only signals that arrive
        // after it is called, hence the check of Initialized() first.
        ASSERT_TRUE(dialog.Initialized() || shown.wait(5000));
    }

    // A trailing "+" marks a checked row, so "Writer+" is Writer with its box ticked.
    static QStringList Names(const TfrmChooseApp &dialog)
    {
        QStringList names;
        for (const TAppListRec &rec : dialog.AppList())
            names << rec.Application + (rec.Checked ? QStringLiteral("+") : QString());
        return names;
    }

    QString FData, FConfig;
    std::vector<std::unique_ptr<ZMTest::TScopedEnv>> FEnvironment;
};

} // namespace

TEST_F(ChooseAppFixture, BarDialogKeepsWhatIsOnTheBarAndAddsTheRest)
{
    TfrmChooseApp dialog(TfrmChooseApp::ForAppBar);
    dialog.SetIsOnBar([](const TAppListRec &rec) { return rec.DesktopId == QLatin1String("writer.desktop"); });
    ShowAndWait(dialog);
    EXPECT_EQ(Names(dialog), (QStringList{"Browser", "Writer+"}));

    dialog.SetCheckedAt(1, false); // on the bar: refused
    EXPECT_EQ(Names(dialog), (QStringList{"Browser", "Writer+"}));
    dialog.AddBrowsed(QStringLiteral("/usr/bin/env"));
    EXPECT_EQ(Names(dialog), (QStringList{"Browser", "Writer+", "env+"}));
    QStringList added;
    for (const TAppListRec &rec : dialog.NewlyChecked())
        added << rec.AppPath;
    EXPECT_EQ(added, QStringList{QStringLiteral("/usr/bin/env")});
    dialog.SelectAll();
    // Three rows are checked now, but Writer was on the bar before, which leaves Browser and env.
    EXPECT_EQ(dialog.NewlyChecked().size(), 2);

    // A second dialog is served from the list already gathered; Restore gathers anew.
    TfrmChooseApp again(TfrmChooseApp::ForAppBar);
    QSignalSpy shown(&again, &TfrmChooseApp::ListShown);
    again.Gather();
    ASSERT_TRUE(shown.wait(5000));
    // The env entry browsed for in the first dialog is not carried over.
    EXPECT_EQ(again.AppList().size(), 2);
    App(FData, "new.desktop", "Newcomer", "true", "");
    again.Restore();
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(Names(again), (QStringList{"Browser", "Newcomer", "Writer"}));
}

TEST_F(ChooseAppFixture, OpenWithStartsTheChoiceAndAlwaysUseMakesItTheDefault)
{
    // The blank in the name shows that the path reaches the program as one argument, not split in
    // two.
    const QString file = ZMTest::NewTempFolder(QStringLiteral("doc")) + QStringLiteral("a note.txt");
    ZMTest::WriteFile(file, "text\n");
    ZMTest::WriteFile(FConfig + QStringLiteral("mimeapps.list"), "# kept\n[Default Applications]\nimage/png=x.desktop\n");
    TfrmChooseApp dialog(TfrmChooseApp::ForOpenWith);
    dialog.SetFile(file);
    ShowAndWait(dialog);
    auto *tree = dialog.findChild<QTreeWidget *>(QStringLiteral("VT"));
    tree->setCurrentItem(tree->topLevelItem(1)); // Writer
    dialog.findChild<QCheckBox *>(QStringLiteral("chkAlwaysUse"))->setChecked(true);
    ASSERT_TRUE(dialog.OpenChosen());
    EXPECT_EQ(LastPlan.Arguments, (QStringList{QStringLiteral("--edit"), file}));
    EXPECT_EQ(ZMXdgApps::DefaultApplication(QStringLiteral("text/plain"))->Id, QStringLiteral("writer.desktop"));
    EXPECT_TRUE(ZMTest::ReadFile(FConfig + QStringLiteral("mimeapps.list")).contains("# kept\n"));
    EXPECT_TRUE(ZMTest::ReadFile(FConfig + QStringLiteral("mimeapps.list")).contains("image/png=x.desktop\n"));

    // Without the check box the default stays as it is.
    tree->setCurrentItem(tree->topLevelItem(0));
    dialog.findChild<QCheckBox *>(QStringLiteral("chkAlwaysUse"))->setChecked(false);
    ASSERT_TRUE(dialog.OpenChosen());
    // Browser's Exec line has %U, yet a local file is passed as a plain path.
    EXPECT_EQ(LastPlan.Arguments, QStringList{file});
    EXPECT_EQ(ZMXdgApps::DefaultApplication(QStringLiteral("text/plain"))->Id, QStringLiteral("writer.desktop"));
}
