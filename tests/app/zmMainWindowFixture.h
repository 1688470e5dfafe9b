// A main window on two fresh folders, with settings reset before each test.
#pragma once

#include "zmTestEnv.h"

#include "zmLaunchRecorder.h"

#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "app/frmMainGui.h"
#include "app/frmRibbon.h"
#include "fileops/uDesktopAlert.h"
#include "fileops/uFileOperationService.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// A window's action by the object name it carries (tables of cases name
// them so); a name no command has fails the test.
inline QAction *ActionNamed(const TfrmMainGui *window, const QString &name)
{
    TActionId id;
    TActionSide side;
    if (!FindActionByName(name, &id, &side)) {
        ADD_FAILURE() << "no command is named " << name.toStdString();
        return nullptr;
    }
    return window->Action(id, side);
}

inline QAction *ActionNamed(const std::unique_ptr<TfrmMainGui> &window, const QString &name)
{
    return ActionNamed(window.get(), name);
}

// The language of the identifier chosen from the window's languages menu, as
// the user chooses it; false when the menu does not offer it.
inline bool ChooseLanguage(TfrmMainGui *window, int langID)
{
    QMenu languages;
    window->RibbonMenus()->FillLanguagesMenu(&languages);
    for (QAction *entry : languages.actions())
        if (entry->data().toInt() == langID) {
            entry->trigger();
            return true;
        }
    return false;
}

class TMainWindowFixture : public ::testing::Test
{
protected:
    // An operation ends with its desktop alert: closed here, it does not take
    // the activation of the next test's window.
    static void CloseDesktopAlert()
    {
        const auto alert = [] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (qobject_cast<TZMDesktopAlert *>(top) && top->isVisible())
                    return top;
            return static_cast<QWidget *>(nullptr);
        };
        if (QTest::qWaitFor([&] { return alert() != nullptr; }, 3000))
            alert()->close();
    }
    static void SetUpTestSuite()
    {
        InitSettingsPaths();
        InitSpecialFolderPIDLs();
        InstallOperationService(); // as the program's start does: operations run on the engine
    }

    // Left holds "file.txt" and the folder "sub"; right starts empty.
    void SetUp() override
    {
        QFile::remove(SettingsFilePath);
        QFile::remove(IniFolder + "ZMToolBars.ini");
        // Favourites and the application bar an earlier window saved: an alias
        // of its own ("sub") would stand in the way of the test's.
        QFile::remove(IniFolder + "ZMFavorites.ini");
        LoadSettings(SettingsFilePath);
        InstallOperationService(); // as every role of the program does at start-up
        FLeft = ZMTest::NewTempFolder("left");
        FRight = ZMTest::NewTempFolder("right");
        ZMTest::WriteFile(FLeft + "file.txt", "left");
        QDir().mkdir(FLeft + "sub");
    }

    // Shown and active, as a user's window is when commands arrive.
    static std::unique_ptr<TfrmMainGui> NewActiveWindow(const QStringList &extra)
    {
        auto window = std::make_unique<TfrmMainGui>(QStringList{"zelmarosh"} + extra);
        window->show();
        // Under the offscreen platform every window shown takes the activation,
        // also one shown without it (a desktop alert still fading out of an
        // earlier test): the window is activated again until it holds it.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            if (!window->isActiveWindow()) {
                window->activateWindow();
                QApplication::setActiveWindow(window.get());
            }
            return window->isActiveWindow();
        }, 15000));
        return window;
    }

    // A click on a ribbon tab (1 Home .. 5 Tools), as the user opens it.
    static void ClickRibbonTab(TfrmMainGui *window, int tag)
    {
        QTabBar *tabs = window->RibbonMenus()->Ribbon()->Tabs();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tag - 1).center());
    }

    // A zip archive holding one file of the given content; false when 7z fails.
    static bool PackZip(const QString &zip, const QString &name, const QByteArray &content)
    {
        const QString folder = ZMTest::NewTempFolder("pack");
        ZMTest::WriteFile(folder + name, content);
        QProcess packer;
        packer.setWorkingDirectory(folder);
        packer.start(QStringLiteral("7z"), {"a", "-tzip", zip, name});
        return packer.waitForFinished(20000) && packer.exitStatus() == QProcess::NormalExit && packer.exitCode() == 0;
    }

    // A zip archive of files that each hold their own name; false when zip fails.
    static bool ZipNamedFiles(const QString &zip, const QStringList &names)
    {
        const QString folder = ZMTest::NewTempFolder("pack");
        for (const QString &name : names)
            ZMTest::WriteFile(folder + name, name.toUtf8());
        QProcess packer;
        packer.setWorkingDirectory(folder);
        packer.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), zip} + names);
        return packer.waitForFinished(30000) && packer.exitStatus() == QProcess::NormalExit && packer.exitCode() == 0;
    }

    QString FLeft, FRight;
};
