// The address bar of a pane of the main window where the folder shown is no
// folder of the disk: inside an archive and on a server, driven as a user
// does (Ctrl+L and a typed path, Backspace, a click on a segment and on its
// arrow, F2) through a private X server; and the pane after an archive that
// does not open, and after a server opened from an archive or reconnected.
#include "zmMainWindowFixture.h"

#include "../nonwinfs/zmFTPKit.h"
#include "zmXvfb.h"

#include "zmListedRows.h"

#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uSkins.h"
#include "UtilsUI/uTaskDialog.h"
#include "Utils/uSettings.h"
#include "frmLV/frmFilter.h"
#include "platform/uTrash.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/clsZMColumnHeader.h"
#include "frmLV/frmBreadcrumb.h"
#include "frmLV/frmDropDownFolderList.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/frmPaneStatusBar.h"
#include "lang/uLang.h"
#include "platform/IconRegistry.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QPushButton>
#include <QCursor>
#include <QDialog>
#include <QPointer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

namespace {

bool Xdo(const QStringList &args)
{
    QProcess xdo;
    xdo.start(QStringLiteral("xdotool"), args);
    return xdo.waitForFinished(30000) && xdo.exitStatus() == QProcess::NormalExit && xdo.exitCode() == 0;
}

bool XdoClickAt(const QPoint &global)
{
    return Xdo({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                QStringLiteral("click"), QStringLiteral("1")});
}

// A click of the real pointer at a point of a widget (its middle by default).
bool XdoClick(const QWidget *widget, QPoint at = QPoint(-1, -1))
{
    return XdoClickAt(widget->mapToGlobal(at.x() < 0 ? widget->rect().center() : at));
}

bool XdoKey(const QString &key) { return Xdo({QStringLiteral("key"), key}); }
bool XdoType(const QString &text) { return Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), text}); }

#define ZM_RUN_ON_X_SERVER()                                                                                           \
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {                                                     \
        std::string output;                                                                                            \
        const int passed = ZMTest::RunThisTestOnX(output);                                                                     \
        if (passed < 0)                                                                                                \
            GTEST_SKIP() << "needs Xvfb and xdotool";                                                                  \
        EXPECT_EQ(passed, 1) << "on X:\n" << output;                                                                   \
        return;                                                                                                        \
    }

QStringList ShownNames(TFrame2 *pane)
{
    QStringList names;
    for (PFSItem item : pane->Controler()->ModelInUse()->Items())
        names << item->DisplayName;
    return names;
}

QStringList Captions(const TZMCrumbBar *bar)
{
    QStringList captions;
    for (int i = 0; i < bar->SegmentCount(); ++i)
        captions << bar->SegmentCaption(i);
    return captions;
}

QString NoSlash(QString p)
{
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

class CrumbsWindow : public TMainWindowFixture
{
protected:
    // Boxes and password questions that show while the timer runs: their
    // texts kept, a password question refused, any other box answered Yes
    // (or closed).
    void AnswerBoxes()
    {
        FAnswer.callOnTimeout([this] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(top);
                if (dialog && dialog->isVisible() && dialog->objectName() == QLatin1String("formGetPassword")) {
                    ++PasswordsAsked;
                    dialog->reject();
                }
            }
            if (auto *form = qobject_cast<TZMTaskDialogForm *>(QApplication::activeModalWidget())) {
                QStringList texts;
                for (QLabel *label : form->findChildren<QLabel *>())
                    texts << label->text();
                Boxes << texts.join(u'\n');
                if (auto *yes = form->findChild<QAbstractButton *>(QStringLiteral("btn%1").arg(mrYes)))
                    yes->click();
                else
                    form->done(mrOk);
            }
        });
        FAnswer.start(50);
    }

    // The window on a folder, the left pane focused as after a click into its list.
    std::unique_ptr<TfrmMainGui> Window(const QString &left)
    {
        auto window = NewActiveWindow({"-ZMLeft", left, "-ZMRight", FRight});
        TFrame2 *pane = window->Frame21();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !pane->IsRefreshing() && pane->Controler()->ModelInUse()->Count() > 0; }, 20000));
        pane->Views()->setFocus();
        return window;
    }

    // Ctrl+L in the pane, a path typed over the folder's, and Enter when asked.
    static bool TypePath(const TZMCrumbBar *bar, const QString &path, bool enter)
    {
        return XdoKey(QStringLiteral("ctrl+l"))
               && QTest::qWaitFor([&] { return bar->Editing() && bar->Editor()->hasFocus(); }, 10000)
               && XdoKey(QStringLiteral("ctrl+a")) && XdoType(path) && (!enter || XdoKey(QStringLiteral("Return")));
    }

    bool Shows(TFrame2 *pane, const QString &end)
    {
        return QTest::qWaitFor([&] { return NoSlash(pane->ReturnPath()).endsWith(end) && !pane->IsRefreshing(); }, 20000);
    }

    // A click on the arrow of a segment (counted from the bar's end, 1 the
    // last) once the last one reads its caption and the window's layout has
    // come to rest (it is still growing to its size right after it shows);
    // the list it opens, or none.
    static TPopupComboVT *OpenSegmentList(const TZMCrumbBar *bar, int fromEnd, const QString &caption)
    {
        const auto arrow = [&] { return bar->SegmentArrow(bar->SegmentCount() - fromEnd); };
        QPoint last(-1, -1);
        int unmoved = 0;
        const auto resting = [&] {
            const QPoint at = arrow()->mapToGlobal(QPoint(0, 0));
            unmoved = at == last ? unmoved + 1 : 0;
            last = at;
            return unmoved >= 5 && arrow()->isVisible() && !bar->Editing() && Captions(bar).last() == caption;
        };
        if (!QTest::qWaitFor(resting, 10000) || !XdoClick(arrow())
            || !QTest::qWaitFor([&] { return bar->OpenDropDown() && bar->OpenDropDown()->isVisible(); }, 10000))
            return nullptr;
        return bar->OpenDropDown();
    }

    // The pointer moved onto a place of an open list (an entry's text or its
    // arrow), as a user points at it.
    static bool PointAt(const TPopupComboVT *list, const QRect &place)
    {
        if (place.isEmpty())
            return false;
        const QPoint p = list->mapToGlobal(place.center());
        return Xdo({QStringLiteral("mousemove"), QString::number(p.x() - 2), QString::number(p.y())})
               && Xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    }

    // A click on an entry's text or on its arrow.
    static bool ClickText(const TPopupComboVT *list, const QString &text)
    {
        const QRect place = list->EntryTextRect(list->EntryRow(text));
        return !place.isEmpty() && XdoClick(list, place.center());
    }
    static bool ClickArrow(const TPopupComboVT *list, const QString &text)
    {
        const QRect place = list->EntryArrowRect(list->EntryRow(text));
        return !place.isEmpty() && XdoClick(list, place.center());
    }
    static bool SubListOpen(const TPopupComboVT *list)
    {
        return QTest::qWaitFor([&] { return list->IsShowingSubMenu(); }, 10000);
    }

    QStringList Boxes;
    int PasswordsAsked = 0;

private:
    QTimer FAnswer;
};

// The bar shows what the archive's location gives, after every move inside
// it: Backspace at a folder's root no longer leaves the folder left on the
// bar, and every segment, caption or arrow, opens the folder it names.
TEST_F(CrumbsWindow, InsideAnArchiveTheSegmentsFollowBackspaceAndOpenTheirOwnFolders)
{
    ZM_RUN_ON_X_SERVER();
    for (const char *name : {"left/docs/a.txt", "left/b.txt", "right/c.txt"})
        ZMTest::WriteFile(FLeft + "pack/" + name, name);
    QProcess zip;
    zip.setWorkingDirectory(FLeft + "pack");
    zip.start(QStringLiteral("zip"), {QStringLiteral("-qr"), FLeft + "arc.zip", "left", "right"});
    ASSERT_TRUE(zip.waitForFinished(30000) && zip.exitCode() == 0);

    auto window = Window(FLeft);
    TFrame2 *pane = window->Frame21();
    TZMCrumbBar *bar = pane->CrumbBar();
    ASSERT_TRUE(TypePath(bar, FLeft + "arc.zip/left/docs", true));
    ASSERT_TRUE(Shows(pane, "arc.zip/left/docs")) << pane->ReturnPath().toStdString();
    EXPECT_EQ(Captions(bar).mid(bar->SegmentCount() - 3), (QStringList{"arc.zip", "left", "docs"}));
    // The location's icon is the archive's, not a folder's.
    IconRegistry &icons = IconRegistry::Instance();
    EXPECT_EQ(bar->LocationButton()->icon().cacheKey(), icons.Icon(icons.IndexForPath(FLeft + "arc.zip")).cacheKey());
    EXPECT_NE(icons.IndexForPath(FLeft + "arc.zip"), icons.StandardIndex(TFallbackIcon::Folder));

    const auto backspace = [&](const QString &end) {
        pane->Views()->setFocus();
        EXPECT_TRUE(XdoKey(QStringLiteral("BackSpace")));
        EXPECT_TRUE(Shows(pane, end)) << pane->ReturnPath().toStdString();
    };
    backspace("arc.zip/left");
    EXPECT_EQ(Captions(bar).last(), "left");
    backspace("arc.zip");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(pane).contains("right"); }, 10000)) << ShownNames(pane).join(u' ').toStdString();
    EXPECT_EQ(Captions(bar).last(), "arc.zip") << Captions(bar).join(u'>').toStdString();
    EXPECT_FALSE(Captions(bar).contains("left"));

    // The archive's arrow lists its top folders; it turns while the list is open.
    const int archive = bar->SegmentCount() - 1;
    QToolButton *arrow = bar->SegmentArrow(archive);
    ASSERT_TRUE(XdoClick(arrow));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->OpenDropDown() && bar->OpenDropDown()->isVisible(); }, 10000));
    TPopupComboVT *list = bar->OpenDropDown();
    EXPECT_EQ(list->EntryTexts(), (QStringList{"left", "right"}));
    EXPECT_EQ(arrow->arrowType(), Qt::DownArrow);
    EXPECT_LE(list->width(), 300 * bar->logicalDpiX() / 96);
    ASSERT_TRUE(XdoKey(QStringLiteral("Escape")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->OpenDropDown(); }, 10000));
    EXPECT_EQ(arrow->arrowType(), Qt::RightArrow);
    EXPECT_EQ(NoSlash(pane->ReturnPath()), FLeft + "arc.zip") << "Escape opens nothing";

    ASSERT_TRUE(XdoClick(bar->SegmentArrow(archive)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->OpenDropDown() && bar->OpenDropDown()->isVisible(); }, 10000));
    list = bar->OpenDropDown();
    ASSERT_TRUE(ClickText(list, "right"));
    ASSERT_TRUE(Shows(pane, "arc.zip/right")) << pane->ReturnPath().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShownNames(pane).contains("c.txt"); }, 10000)) << ShownNames(pane).join(u' ').toStdString();

    // A caption opens its own folder inside the archive.
    pane->Views()->setFocus();
    ASSERT_TRUE(TypePath(bar, FLeft + "arc.zip/left/docs", true));
    ASSERT_TRUE(Shows(pane, "arc.zip/left/docs"));
    // Going up by a segment focuses the folder just left, as Backspace does.
    const auto focusedName = [&] { return pane->FocusedItem() ? pane->FocusedItem()->DisplayName : QString(); };
    ASSERT_TRUE(XdoClick(bar->SegmentButton(bar->SegmentCount() - 2)));
    ASSERT_TRUE(Shows(pane, "arc.zip/left")) << pane->ReturnPath().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShownNames(pane).contains("b.txt") && ShownNames(pane).contains("docs"); }, 10000))
        << ShownNames(pane).join(u' ').toStdString();
    EXPECT_EQ(focusedName(), "docs");
    ASSERT_TRUE(XdoClick(bar->SegmentButton(bar->SegmentCount() - 2)));
    ASSERT_TRUE(Shows(pane, "arc.zip")) << pane->ReturnPath().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShownNames(pane).contains("right"); }, 10000)) << ShownNames(pane).join(u' ').toStdString();
    EXPECT_EQ(focusedName(), "left");
    // Backspace, which the segments follow, focuses the folder left too.
    ASSERT_TRUE(TypePath(bar, FLeft + "arc.zip/left/docs", true));
    ASSERT_TRUE(Shows(pane, "arc.zip/left/docs"));
    backspace("arc.zip/left");
    EXPECT_EQ(focusedName(), "docs");
    backspace("arc.zip");
    EXPECT_EQ(focusedName(), "left");
    // Backspace at its root leaves the archive: the folder holding it is a
    // folder of the disk again, on the bar too.
    backspace(qPrintable(NoSlash(FLeft).section(u'/', -1)));
    EXPECT_EQ(Captions(bar).last(), NoSlash(FLeft).section(u'/', -1));
    EXPECT_EQ(bar->PIDL(), PathToPIDL(NoSlash(FLeft)));
    EXPECT_EQ(pane->Controler()->ModelInUse(), pane->Controler()->ModelInUseForThisFS());
}

// Folders whose names begin or end with a blank, typed in the bar: each
// opens, and blanks around the whole path that no name has still go.
struct TBlankCase
{
    const char *Typed;  // after the location, as typed
    const char *Folder; // the folder shown, from the location on
    const char *File;   // what it holds
};
const TBlankCase BlankCases[] = {
    {"/ lead", "/ lead", "lead.txt"},
    {"/trail ", "/trail ", "trail.txt"},
    {"/ both ", "/ both ", "both.txt"},
    {"/outer/ /inner", "/outer/ /inner", "inner.txt"},
    {"/normal", "/normal", "normal.txt"},
    {"/normal  ", "/normal", "normal.txt"},
};

void WriteBlankFolders(const QString &root)
{
    for (const TBlankCase &c : BlankCases)
        ZMTest::WriteFile(root + QString::fromUtf8(c.Folder) + u'/' + QString::fromUtf8(c.File), c.File);
}

TEST_F(CrumbsWindow, TypedPathsToArchiveFoldersWithBlanksAtTheirEndsOpenThem)
{
    ZM_RUN_ON_X_SERVER();
    WriteBlankFolders(FLeft + "pack");
    for (const auto &[program, args] :
         {std::pair{QStringLiteral("zip"), QStringList{"-qr", FLeft + "blanks.zip", "."}},
          std::pair{QStringLiteral("7z"), QStringList{"a", "-bd", FLeft + "blanks.7z", "."}}}) {
        QProcess packer;
        packer.setWorkingDirectory(FLeft + "pack");
        packer.start(program, args);
        ASSERT_TRUE(packer.waitForFinished(30000) && packer.exitCode() == 0) << program.toStdString();
    }
    auto window = Window(FLeft);
    TFrame2 *pane = window->Frame21();
    for (const char *name : {"blanks.zip", "blanks.7z"})
        for (const TBlankCase &c : BlankCases) {
            SCOPED_TRACE(std::string(name) + ": '" + c.Typed + "'");
            const QString archive = FLeft + QLatin1String(name);
            pane->Views()->setFocus();
            ASSERT_TRUE(TypePath(pane->CrumbBar(), archive + QString::fromUtf8(c.Typed), true));
            EXPECT_TRUE(QTest::qWaitFor([&] { return ShownNames(pane).contains(QString::fromUtf8(c.File)) && !pane->IsRefreshing(); }, 20000))
                << ShownNames(pane).join(u'|').toStdString();
            EXPECT_EQ(NoSlash(pane->ReturnPath()).toStdString(), (archive + QString::fromUtf8(c.Folder)).toStdString());
            EXPECT_EQ(Captions(pane->CrumbBar()).last().toStdString(), QString::fromUtf8(c.Folder).section(u'/', -1).toStdString());
        }
}

// A segment's drop-down list cascades: the pointer resting on the arrow of a
// folder with sub-folders opens the list of them beside it (they alone, not
// the folder again), and a folder found empty as its list opens loses its
// arrow and is chosen by a click. Hidden folders show ghosted.
TEST_F(CrumbsWindow, TheDropDownListOpensTheSubFoldersOfTheFolderPointedAt)
{
    ZM_RUN_ON_X_SERVER();
    for (const char *name : {"cascade/top/alpha/deep", "cascade/top/beta", "cascade/gone/inner"})
        QDir().mkpath(FLeft + name);
    auto window = Window(FLeft + "cascade");
    TFrame2 *pane = window->Frame21();
    TZMCrumbBar *bar = pane->CrumbBar();
    ASSERT_EQ(bar->SegmentCaption(bar->SegmentCount() - 1), "cascade");

    TPopupComboVT *list = OpenSegmentList(bar, 1, "cascade");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->EntryTexts(), (QStringList{"gone", "top"}));
    ASSERT_TRUE(list->EntryHasSubFolders(list->EntryRow("top")));
    ASSERT_TRUE(PointAt(list, list->EntryArrowRect(list->EntryRow("top"))));
    ASSERT_TRUE(SubListOpen(list));
    TPopupComboVT *sub = list->SubList();
    EXPECT_EQ(sub->EntryTexts(), (QStringList{"alpha", "beta"}));
    EXPECT_TRUE(sub->EntryHasSubFolders(sub->EntryRow("alpha"))) << "alpha has a sub-folder";
    EXPECT_FALSE(sub->EntryHasSubFolders(sub->EntryRow("beta"))) << "beta has none";
    ASSERT_TRUE(ClickText(sub, "beta"));
    ASSERT_TRUE(Shows(pane, "cascade/top/beta")) << pane->ReturnPath().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->OpenDropDown(); }, 10000));

    // The sub-folder of "gone" goes while the list is open.
    ASSERT_TRUE(TypePath(bar, FLeft + "cascade", true));
    ASSERT_TRUE(Shows(pane, "cascade"));
    list = OpenSegmentList(bar, 1, "cascade");
    ASSERT_NE(list, nullptr);
    const int gone = list->EntryRow("gone");
    ASSERT_TRUE(list->EntryHasSubFolders(gone));
    ASSERT_TRUE(QDir(FLeft + "cascade/gone/inner").removeRecursively());
    ASSERT_TRUE(PointAt(list, list->EntryArrowRect(gone)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->EntryHasSubFolders(gone); }, 10000)) << "the empty folder keeps its arrow";
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(list->IsShowingSubMenu());
    ASSERT_TRUE(ClickText(list, "gone"));
    ASSERT_TRUE(Shows(pane, "cascade/gone")) << pane->ReturnPath().toStdString();

    // With hidden items shown, a hidden folder is listed too, its icon
    // ghosted; a link to a folder wears the link overlay.
    QDir().mkpath(FLeft + "cascade/.veiled");
    ASSERT_TRUE(QFile::link(FLeft + "cascade/top", FLeft + "cascade/linked"));
    pane->SetShowSystemAndHidden(true);
    ASSERT_TRUE(TypePath(bar, FLeft + "cascade", true));
    ASSERT_TRUE(Shows(pane, "cascade"));
    list = OpenSegmentList(bar, 1, "cascade");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->EntryTexts(), (QStringList{".veiled", "gone", "linked", "top"}));
    const auto picture = [&](const QString &text) { return list->EntryIcon(list->EntryRow(text)).pixmap(16, 16).toImage(); };
    EXPECT_NE(picture(".veiled"), picture("gone"));
    EXPECT_NE(picture("linked"), picture("gone"));
    EXPECT_EQ(picture("top"), picture("gone")) << "the plain folders look alike";
    ASSERT_TRUE(XdoKey(QStringLiteral("Escape")));
}

// A click on the name of a folder that has sub-folders opens that folder in
// the pane; a click on its arrow opens the list of its sub-folders. Escape
// in a third list closes that one only, and a click back into the first
// list closes the lists opened from it and leaves it open.
TEST_F(CrumbsWindow, AClickOnAFoldersNameOpensItAndOnItsArrowListsItsSubFolders)
{
    ZM_RUN_ON_X_SERVER();
    for (const char *name : {"cascade/top/alpha/deep", "cascade/top/beta", "cascade/other"})
        QDir().mkpath(FLeft + name);
    auto window = Window(FLeft + "cascade");
    TFrame2 *pane = window->Frame21();
    TZMCrumbBar *bar = pane->CrumbBar();
    TPopupComboVT *list = OpenSegmentList(bar, 1, "cascade");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->EntryHasSubFolders(list->EntryRow("top")));
    ASSERT_TRUE(ClickText(list, "top"));
    ASSERT_TRUE(Shows(pane, "cascade/top")) << pane->ReturnPath().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->OpenDropDown(); }, 10000)) << "the list closes with the choice";

    ASSERT_TRUE(TypePath(bar, FLeft + "cascade", true));
    ASSERT_TRUE(Shows(pane, "cascade"));
    list = OpenSegmentList(bar, 1, "cascade");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(ClickArrow(list, "top"));
    ASSERT_TRUE(SubListOpen(list));
    QPointer<TPopupComboVT> sub = list->SubList();
    EXPECT_EQ(sub->EntryTexts(), (QStringList{"alpha", "beta"})) << "the folder is not listed again";
    ASSERT_TRUE(ClickArrow(sub, "alpha"));
    ASSERT_TRUE(SubListOpen(sub));
    TPopupComboVT *third = sub->SubList();
    EXPECT_EQ(third->EntryTexts(), QStringList{"deep"});
    ASSERT_TRUE(XdoKey(QStringLiteral("Escape")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !third->isVisible(); }, 10000));
    EXPECT_TRUE(sub->isVisible() && list->isVisible()) << "Escape closes one level";
    ASSERT_TRUE(ClickText(list, "other"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sub || !sub->isVisible(); }, 10000));
    EXPECT_TRUE(list->isVisible()) << "the list clicked into stays open";
    EXPECT_EQ(NoSlash(pane->ReturnPath()), FLeft + "cascade") << "and nothing was chosen";
    // It answers the next click as ever.
    ASSERT_TRUE(ClickText(list, "other"));
    ASSERT_TRUE(Shows(pane, "cascade/other")) << pane->ReturnPath().toStdString();
}

// The keys of the drop-down list: Right Arrow opens the sub-folders of the
// folder reached, Left Arrow closes them again, and Enter opens the folder
// reached in the pane, one with sub-folders too, closing every list.
TEST_F(CrumbsWindow, TheKeysOfTheDropDownListOpenItsFoldersAndTheirSubFolders)
{
    ZM_RUN_ON_X_SERVER();
    for (const char *name : {"keys/other", "keys/top/alpha/deep"})
        QDir().mkpath(FLeft + name);
    auto window = Window(FLeft + "keys");
    TFrame2 *pane = window->Frame21();
    TZMCrumbBar *bar = pane->CrumbBar();
    // Down until the entry is reached.
    const auto reach = [](const TPopupComboVT *list, const QString &text) {
        const int entry = list->EntryRow(text);
        for (int i = 0; i < 6 && list->FocusedEntry() != entry; ++i) {
            const int before = list->FocusedEntry();
            if (!XdoKey(QStringLiteral("Down")) || !QTest::qWaitFor([&] { return list->FocusedEntry() != before; }, 5000))
                return false;
        }
        return entry >= 0 && list->FocusedEntry() == entry;
    };
    const auto closed = [&] { return QTest::qWaitFor([&] { return !bar->OpenDropDown() || !bar->OpenDropDown()->isVisible(); }, 10000); };

    TPopupComboVT *list = OpenSegmentList(bar, 1, "keys");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->EntryHasSubFolders(list->EntryRow("top")));
    ASSERT_TRUE(reach(list, "top"));
    ASSERT_TRUE(XdoKey(QStringLiteral("Right")));
    ASSERT_TRUE(SubListOpen(list)) << "Right opens the sub-folders";
    // A list may delete itself once closed.
    QPointer<TPopupComboVT> sub = list->SubList();
    ASSERT_TRUE(XdoKey(QStringLiteral("Left")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sub || !sub->isVisible(); }, 10000)) << "Left closes them";
    EXPECT_TRUE(list->isVisible());
    ASSERT_TRUE(XdoKey(QStringLiteral("Return")));
    ASSERT_TRUE(Shows(pane, "keys/top")) << pane->ReturnPath().toStdString();
    ASSERT_TRUE(closed());

    // One level down: Enter on a folder with a sub-folder of its own.
    ASSERT_TRUE(TypePath(bar, FLeft + "keys", true));
    ASSERT_TRUE(Shows(pane, "keys"));
    list = OpenSegmentList(bar, 1, "keys");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(reach(list, "top") && XdoKey(QStringLiteral("Right")));
    ASSERT_TRUE(SubListOpen(list));
    sub = list->SubList();
    ASSERT_TRUE(sub->EntryHasSubFolders(sub->EntryRow("alpha")));
    ASSERT_TRUE(reach(sub, "alpha"));
    ASSERT_TRUE(XdoKey(QStringLiteral("Return")));
    ASSERT_TRUE(Shows(pane, "keys/top/alpha")) << pane->ReturnPath().toStdString();
    ASSERT_TRUE(closed());
    EXPECT_TRUE(!sub || !sub->isVisible());
}

// A click on a folder of the list, straight away, opens that folder in the
// pane, also when the folder turns out to have no sub-folder after all (the
// list had marked it as having some).
TEST_F(CrumbsWindow, AClickOnAFolderWhoseSubFoldersWentOpensIt)
{
    ZM_RUN_ON_X_SERVER();
    QDir().mkpath(FLeft + "cascade/gone/inner");
    auto window = Window(FLeft + "cascade");
    TFrame2 *pane = window->Frame21();
    TZMCrumbBar *bar = pane->CrumbBar();
    TPopupComboVT *list = OpenSegmentList(bar, 1, "cascade");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->EntryHasSubFolders(list->EntryRow("gone")));
    ASSERT_TRUE(QDir(FLeft + "cascade/gone/inner").removeRecursively());
    ASSERT_TRUE(ClickText(list, "gone"));
    EXPECT_TRUE(Shows(pane, "cascade/gone")) << pane->ReturnPath().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->OpenDropDown(); }, 10000)) << "the list closes with the choice";
}

// A long folder list stays under its arrow at its maximum height and
// scrolls, the folder on the way to the location shown in view; every entry
// can be reached, and the keys close it one level at a time.
TEST_F(CrumbsWindow, ALongDropDownListScrollsToTheLocationShown)
{
    ZM_RUN_ON_X_SERVER();
    for (int i = 0; i < 60; ++i) {
        QDir().mkpath(FLeft + QStringLiteral("long/d%1").arg(i, 2, 10, QChar(u'0')));
        QDir().mkpath(FLeft + QStringLiteral("long/d55/e%1").arg(i, 2, 10, QChar(u'0')));
    }
    auto window = Window(FLeft + "long/d55");
    TZMCrumbBar *bar = window->Frame21()->CrumbBar();
    // The arrow of "long", the segment before the last.
    TPopupComboVT *list = OpenSegmentList(bar, 2, "d55");
    ASSERT_NE(list, nullptr);
    QToolButton *arrow = bar->SegmentArrow(bar->SegmentCount() - 2);
    EXPECT_EQ(list->EntryTexts().size(), 60);
    EXPECT_LE(list->height(), 400 * bar->logicalDpiX() / 96);
    EXPECT_GE(list->geometry().top(), arrow->mapToGlobal(QPoint(0, arrow->height())).y() - 1) << "opens under its arrow";
    const auto shown = [&](const QString &text) { return !list->EntryTextRect(list->EntryRow(text)).isEmpty(); };
    EXPECT_TRUE(shown("d55"));
    EXPECT_FALSE(shown("d00"));
    // The long list of d55's sub-folders opens beside its entry, no higher
    // than the list it opens from
    const int d55 = list->EntryRow("d55");
    ASSERT_TRUE(list->EntryHasSubFolders(d55));
    ASSERT_EQ(list->FocusedEntry(), d55) << "the keys start on the way to the location";
    ASSERT_TRUE(XdoKey(QStringLiteral("Right")));
    ASSERT_TRUE(SubListOpen(list));
    QPointer<TPopupComboVT> sub = list->SubList();
    EXPECT_EQ(sub->EntryCount(), 60) << "its sub-folders";
    EXPECT_LE(sub->height(), list->height());
    // (moved up as far as the screen's bottom edge asks)
    const int rowTop = list->mapToGlobal(list->EntryTextRect(d55).topLeft()).y();
    const int expectedTop = qMin(rowTop, sub->screen()->availableGeometry().bottom() + 1 - sub->height());
    EXPECT_LE(qAbs(sub->geometry().top() - expectedTop), 8) << sub->geometry().top() << " " << rowTop;
    ASSERT_TRUE(XdoKey(QStringLiteral("Escape")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sub || !sub->isVisible(); }, 10000));
    ASSERT_TRUE(list->isVisible()) << "Escape closes one level";
    // The wheel brings the first entry back.
    const QPoint middle = list->mapToGlobal(list->rect().center());
    ASSERT_TRUE(Xdo({QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y())}));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        Xdo({QStringLiteral("click"), QStringLiteral("4")});
        return shown("d00");
    }, 20000));
    // Left Arrow closes the list as Escape does, and opens nothing.
    ASSERT_TRUE(XdoKey(QStringLiteral("Left")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->OpenDropDown(); }, 10000));
    EXPECT_TRUE(NoSlash(window->Frame21()->ReturnPath()).endsWith("long/d55"));
}

// Ctrl+L and the start of a folder's name: the bar offers the paths that
// begin so, as the operation dialog's destination does.
TEST_F(CrumbsWindow, TheEditBoxCompletesTypedPaths)
{
    ZM_RUN_ON_X_SERVER();
    QDir().mkpath(FLeft + "completion-target");
    auto window = Window(FLeft);
    TFrame2 *pane = window->Frame21();
    TZMCrumbBar *bar = pane->CrumbBar();
    ASSERT_TRUE(TypePath(bar, FLeft + "completion-t", false));
    ASSERT_NE(bar->Editor()->completer(), nullptr);
    QAbstractItemView *offered = bar->Editor()->completer()->popup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return offered->isVisible(); }, 10000)) << "completions are offered";
    EXPECT_EQ(offered->model()->index(0, 0).data().toString(), FLeft + "completion-target/");
    ASSERT_TRUE(XdoKey(QStringLiteral("Down")));
    ASSERT_TRUE(XdoKey(QStringLiteral("Return")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !offered->isVisible(); }, 10000));
    EXPECT_EQ(bar->Editor()->text(), FLeft + "completion-target/");
    ASSERT_TRUE(XdoKey(QStringLiteral("Return")));
    ASSERT_TRUE(Shows(pane, "completion-target")) << pane->ReturnPath().toStdString();
}

// With the completions of the typed path dropped down, one click on Go
// opens the folder typed: the click that closes the list is Go's too.
TEST_F(CrumbsWindow, OneClickOnGoOpensTheTypedFolderWhileCompletionsShow)
{
    ZM_RUN_ON_X_SERVER();
    QDir().mkpath(FLeft + "go-target");
    auto window = Window(FLeft);
    TFrame2 *pane = window->Frame21();
    TZMCrumbBar *bar = pane->CrumbBar();
    ASSERT_TRUE(TypePath(bar, FLeft + "go-target", false));
    ASSERT_NE(bar->Editor()->completer(), nullptr);
    QAbstractItemView *offered = bar->Editor()->completer()->popup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return offered->isVisible(); }, 10000)) << "completions are offered";
    ASSERT_TRUE(XdoClick(bar->GoButton()));
    EXPECT_TRUE(Shows(pane, "go-target")) << pane->ReturnPath().toStdString();
    EXPECT_FALSE(bar->Editing());
}

// Inside the archive the pane shows, the box offers the archive's own folders
// and files as the path is typed, and Enter opens the folder typed.
TEST_F(CrumbsWindow, TheEditBoxCompletesPathsInsideTheArchiveShown)
{
    ZM_RUN_ON_X_SERVER();
    for (const char *name : {"zdir/inner.txt", "zeta.txt", "other.txt"})
        ZMTest::WriteFile(FLeft + "pack/" + name, name);
    QProcess zip;
    zip.setWorkingDirectory(FLeft + "pack");
    zip.start(QStringLiteral("zip"), {QStringLiteral("-qr"), FLeft + "arc.zip", "zdir", "zeta.txt", "other.txt"});
    ASSERT_TRUE(zip.waitForFinished(30000) && zip.exitCode() == 0);
    auto window = Window(FLeft);
    TFrame2 *pane = window->Frame21();
    TZMCrumbBar *bar = pane->CrumbBar();
    ASSERT_TRUE(TypePath(bar, FLeft + "arc.zip", true));
    ASSERT_TRUE(Shows(pane, "arc.zip")) << pane->ReturnPath().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(pane).contains("zeta.txt"); }, 10000));

    const QString archive = FLeft + "arc.zip/";
    const auto offered = [&] {
        QStringList rows;
        const QCompleter *completer = bar->Editor()->completer();
        if (!completer || !completer->popup()->isVisible())
            return rows;
        for (int i = 0; i < completer->completionModel()->rowCount(); ++i)
            rows << completer->completionModel()->index(i, 0).data().toString();
        return rows;
    };
    // Escape closes the open proposals first, then the box.
    const auto stopEditing = [&] {
        for (int i = 0; i < 3 && bar->Editing(); ++i)
            if (!XdoKey(QStringLiteral("Escape")) || QTest::qWaitFor([&] { return !bar->Editing(); }, 2000))
                break;
        return !bar->Editing();
    };
    ASSERT_TRUE(TypePath(bar, archive + "z", false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return offered() == QStringList({archive + "zdir/", archive + "zeta.txt"}); }, 10000))
        << offered().join(u'|').toStdString();
    ASSERT_TRUE(stopEditing());

    pane->Views()->setFocus();
    ASSERT_TRUE(TypePath(bar, archive + "zdir/", false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return offered() == QStringList({archive + "zdir/inner.txt"}); }, 10000))
        << offered().join(u'|').toStdString();
    ASSERT_TRUE(XdoKey(QStringLiteral("Return")));
    ASSERT_TRUE(Shows(pane, "arc.zip/zdir")) << pane->ReturnPath().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShownNames(pane).contains("inner.txt"); }, 10000));
}

// Ctrl+L shows the edit box in the bar's inactive background (the list's)
// with the active text colour (the focused item's), whichever pane it opens
// in: the typed path stands apart from the crumbs of the focused pane.
TEST_F(CrumbsWindow, TheEditBoxShowsInTheInactiveBackgroundWithTheActiveText)
{
    ZM_RUN_ON_X_SERVER();
    auto window = Window(FLeft);
    TZMCrumbBar *bar = window->Frame21()->CrumbBar();
    const QColor background = GetSkinColor(skBackground);
    ASSERT_NE(background.rgb(), GetSkinColor(skFocusedBackground).rgb()) << "the two backgrounds must differ to tell them";
    ASSERT_TRUE(TypePath(bar, QStringLiteral("x"), false));
    QLineEdit *edit = bar->Editor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->isVisible() && edit->text() == QLatin1String("x"); }, 10000));
    EXPECT_EQ(edit->palette().color(QPalette::Text), GetSkinColor(skFocusedText));
    // What is drawn: the box's right end, clear of the text and the cursor.
    const QImage shot = edit->grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() - 6, shot.height() / 2).rgb(), background.rgb());
    ASSERT_TRUE(XdoKey(QStringLiteral("Escape")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->Editing(); }, 10000));
}

// A typed location that names no place that can be reached (a server on
// port 0, an address of a kind the program does not open): "Path
// unreachable" names it, and the pane stays where it was.
TEST_F(CrumbsWindow, ATypedLocationThatCannotBeReachedIsToldUnreachable)
{
    ZM_RUN_ON_X_SERVER();
    auto window = Window(FLeft);
    TFrame2 *pane = window->Frame21();
    AnswerBoxes();
    for (const QString typed : {QStringLiteral("ftp://nowhere.invalid:0/pub"), QStringLiteral("nowhere://place/pub")}) {
        SCOPED_TRACE(typed.toStdString());
        // The window holds the keys again once the last message has gone.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !QApplication::activeModalWidget(); }, 10000));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        Boxes.clear();
        pane->Views()->setFocus();
        ASSERT_TRUE(TypePath(pane->CrumbBar(), typed, true));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Boxes.isEmpty(); }, 20000)) << "a message shows";
        const QStringList lines = Boxes.first().split(u'\n');
        EXPECT_TRUE(lines.contains(ZMText("ZMListCannotBrowseTitle"))) << Boxes.first().toStdString();
        EXPECT_TRUE(Boxes.first().contains(QStringLiteral("Cannot navigate into ") + typed)) << Boxes.first().toStdString();
        EXPECT_EQ(pane->Controler()->ModelInUse(), pane->Controler()->ModelInUseForThisFS());
        EXPECT_EQ(NoSlash(pane->ReturnPath()), NoSlash(FLeft));
    }
}

// The address desktop programs give the Trash, typed in the bar, opens it as
// its entry in the drives view does; nothing is told.
TEST_F(CrumbsWindow, TheTypedTrashAddressOpensTheTrash)
{
    ZM_RUN_ON_X_SERVER();
    auto window = Window(FLeft);
    TFrame2 *pane = window->Frame21();
    AnswerBoxes();
    ASSERT_TRUE(TypePath(pane->CrumbBar(), QStringLiteral("trash:///"), true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->FullPIDL() == ItemIdList::RootItem(TItemRoot::Trash) && !pane->IsRefreshing(); }, 20000))
        << pane->ReturnPath().toStdString();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
}

// An archive whose names are encrypted, its password refused: the pane
// stays on the folder, every row of it shown.
TEST_F(CrumbsWindow, AnArchiveThatDoesNotOpenLeavesTheFolderListed)
{
    ZMTest::WriteFile(FLeft + "pack/inner.txt", "x");
    QProcess packer;
    packer.setWorkingDirectory(FLeft + "pack");
    packer.start(QStringLiteral("7z"), {"a", "-bd", "-mhe=on", "-pSecret", FLeft + "enc.7z", "inner.txt"});
    ASSERT_TRUE(packer.waitForFinished(30000) && packer.exitCode() == 0);
    auto window = Window(FLeft);
    TFrame2 *pane = window->Frame21();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(pane).contains("enc.7z"); }, 10000));
    const int rows = pane->Controler()->ModelInUse()->Count();
    AnswerBoxes();
    pane->ChangePath(FLeft + "enc.7z");
    ASSERT_TRUE(QTest::qWaitFor([&] { return PasswordsAsked > 0 && !pane->IsRefreshing(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->Controler()->ModelInUse() == pane->Controler()->ModelInUseForThisFS(); }, 10000));
    EXPECT_EQ(NoSlash(pane->ReturnPath()), NoSlash(FLeft));
    EXPECT_EQ(pane->Controler()->ModelInUse()->Count(), rows);
    EXPECT_EQ(pane->Views()->ItemsCount(), rows) << "every row of the folder shows";
    EXPECT_NE(Captions(pane->CrumbBar()).last(), "enc.7z");
}

// The visible menus the program shows.
QList<QMenu *> VisibleMenus()
{
    QList<QMenu *> menus;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(top); menu && menu->isVisible())
            menus << menu;
    return menus;
}

bool XdoRightClick(const QWidget *widget)
{
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return Xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                QStringLiteral("3")});
}

// A right click on a segment opens that folder's menu, alone; Delete chosen
// there bins that folder with what it holds, never the item focused in the
// list (which went to the Trash in its place).
TEST_F(CrumbsWindow, ASegmentsMenuIsOneMenuAndDeleteBinsItsFolderNotTheFocusedItem)
{
    ZM_RUN_ON_X_SERVER();
    ZMTest::WriteFile(FLeft + "work/alpha/a.txt", "a");
    AnswerBoxes();
    const QString trash = HomeTrashDir() + "files/";
    const QStringList trashedBefore = QDir(trash).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    auto window = Window(FLeft + "work/alpha");
    TFrame2 *pane = window->Frame21();
    TZMCrumbBar *bar = pane->CrumbBar();
    ASSERT_TRUE(Shows(pane, "work/alpha"));

    // a.txt focused and selected by a click into the list.
    TCommonFrmLVModel *model = pane->Controler()->ModelInUse();
    const int row = ZMTest::ListedRowOfFile(model, "a.txt");
    ASSERT_GE(row, 0);
    QAbstractItemView *list = pane->Views()->CurrentListView();
    // The pointer brought onto the row and seen there before the click: the
    // window may still be settling into its place on a busy machine.
    const QModelIndex index = list->model()->index(row, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QRect cell = list->visualRect(index);
        if (cell.isEmpty())
            return false;
        const QPoint at = list->viewport()->mapToGlobal(cell.center());
        if (QCursor::pos() != at)
            Xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        return QApplication::widgetAt(QCursor::pos()) == list->viewport()
               && list->indexAt(list->viewport()->mapFromGlobal(QCursor::pos())) == index;
    }, 10000));
    ASSERT_TRUE(Xdo({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->FocusedIndex == row; }, 10000));

    const int work = int(Captions(bar).lastIndexOf(QStringLiteral("work")));
    ASSERT_EQ(work, bar->SegmentCount() - 2);
    ASSERT_TRUE(XdoRightClick(bar->SegmentButton(work)));
    // The segment's menu is the one without the folder menu's own entries.
    QMenu *menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QMenu *m : VisibleMenus())
            if (m->objectName() == QLatin1String("ZMShellContextMenu") && !m->findChild<QAction *>(QStringLiteral("program1")))
                menu = m;
        return menu != nullptr;
    }, 10000));
    EXPECT_EQ(VisibleMenus().size(), 1) << "one right click, one menu";
    QAction *remove = nullptr;
    for (QAction *a : menu->actions()) {
        EXPECT_NE(a->objectName(), QStringLiteral("cmd_rename")) << "the folder is not in the list to be renamed";
        if (a->objectName() == QLatin1String("cmd_delete"))
            remove = a;
    }
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(XdoClickAt(menu->mapToGlobal(menu->actionGeometry(remove).center())));

    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(FLeft + "work"); }, 15000)) << "the segment's folder is binned";
    QStringList trashed;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        trashed = QDir(trash).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QString &name : std::as_const(trashedBefore))
            trashed.removeOne(name);
        return trashed.size() == 1;
    }, 10000)) << trashed.join(u' ').toStdString();
    ASSERT_EQ(trashed.size(), 1);
    EXPECT_TRUE(trashed.first().startsWith(QStringLiteral("work")));
    EXPECT_EQ(ZMTest::ReadFile(trash + trashed.first() + "/alpha/a.txt"), "a") << "with what it held, the focused file too";
    CloseDesktopAlert();
}

// The bar shows in the pane's colours: the focused item's while the keys are
// in its pane, the list's own once the other pane has them.
TEST_F(CrumbsWindow, TheBarTakesTheInactiveColoursWhileTheOtherPaneHasTheKeys)
{
    ZM_RUN_ON_X_SERVER();
    auto window = Window(FLeft);
    TZMCrumbBar *left = window->Frame21()->CrumbBar();
    TZMCrumbBar *right = window->Frame22()->CrumbBar();
    const QColor active = GetSkinColor(skFocusedBackground);
    const QColor inactive = GetSkinColor(skBackground);
    ASSERT_NE(active.rgb(), inactive.rgb()) << "the two backgrounds must differ to tell them";
    // What is drawn at the bar's right end, clear of the segments.
    const auto shows = [](TZMCrumbBar *bar, const QColor &colour) {
        return QTest::qWaitFor([&] {
            const QImage shot = bar->grab().toImage();
            return shot.pixelColor(shot.width() - 3, shot.height() / 2).rgb() == colour.rgb();
        }, 10000);
    };
    const auto clickInto = [](TFrame2 *pane) {
        QWidget *list = pane->Views()->CurrentListView()->viewport();
        return XdoClickAt(list->mapToGlobal(QPoint(list->width() / 2, list->height() - 5)))
               && QTest::qWaitFor([&] { return pane->isAncestorOf(QApplication::focusWidget()); }, 10000);
    };
    ASSERT_TRUE(clickInto(window->Frame22()));
    EXPECT_TRUE(shows(left, inactive));
    EXPECT_TRUE(shows(right, active));
    EXPECT_EQ(left->TextColor(), GetSkinColor(skText));
    EXPECT_EQ(right->TextColor(), GetSkinColor(skFocusedText));
    ASSERT_TRUE(clickInto(window->Frame21()));
    EXPECT_TRUE(shows(left, active));
    EXPECT_TRUE(shows(right, inactive));
}

// The filter button a filtered pane shows in its bar opens the filter
// settings of that pane, also while the other pane has the keys; what is
// set there filters that pane alone.
TEST_F(CrumbsWindow, TheFilterButtonOpensTheFilterSettingsOfItsOwnPane)
{
    ZM_RUN_ON_X_SERVER();
    ZMTest::WriteFile(FRight + "a.txt", "a");
    ZMTest::WriteFile(FRight + "b.log", "b");
    ZMSettings::CurrentFilterNameLV2 = QStringLiteral("*.txt");
    ZMSettings::ApplyFilterFNLV2 = true;
    auto window = Window(FLeft);
    TFrame2 *right = window->Frame22();
    QToolButton *filter = right->CrumbBar()->FilterButton();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return filter->isVisible() && ShownNames(right).contains("a.txt") && !ShownNames(right).contains("b.log");
    }, 10000)) << ShownNames(right).join(u' ').toStdString();
    EXPECT_FALSE(window->Frame21()->CrumbBar()->FilterButton()->isVisible());
    ASSERT_TRUE(window->Frame21()->isAncestorOf(QApplication::focusWidget()));

    ASSERT_TRUE(XdoClick(filter));
    TfrmFilterSettings *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = window->findChild<TfrmFilterSettings *>();
        return dialog && dialog->isVisible();
    }, 10000));
    EXPECT_EQ(dialog->TntEdFilterName->currentText(), QStringLiteral("*.txt")) << "the right pane's rule";
    dialog->TntEdFilterName->setEditText(QStringLiteral("*.log"));
    dialog->btnOK->click();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return ShownNames(right).contains("b.log") && !ShownNames(right).contains("a.txt");
    }, 10000)) << ShownNames(right).join(u' ').toStdString();
    EXPECT_EQ(ZMSettings::CurrentFilterNameLV2, QStringLiteral("*.log"));
    EXPECT_EQ(ZMSettings::CurrentFilterNameLV1, QStringLiteral("*")) << "the left pane keeps its own";
    EXPECT_TRUE(ShownNames(window->Frame21()).contains("file.txt"));
}

// Segments wider than the bar: the current folder's stays in view, an arrow
// at the bar's start brings the leading ones back a segment at a click, and
// a segment brought back opens its folder.
TEST_F(CrumbsWindow, SegmentsWiderThanTheBarScrollWithItsArrows)
{
    ZM_RUN_ON_X_SERVER();
    QString deep = FLeft;
    for (int i = 0; i < 16; ++i)
        deep += QStringLiteral("folder %1/").arg(i);
    ZMTest::WriteFile(deep + "x.txt", "x");
    auto window = Window(deep);
    TFrame2 *pane = window->Frame21();
    TZMCrumbBar *bar = pane->CrumbBar();
    TZMPageScroller *scroller = bar->Scroller();
    ASSERT_TRUE(Shows(pane, "folder 15"));
    const auto inView = [&](int segment) {
        const QWidget *b = bar->SegmentButton(segment);
        return b && b->isVisible() && scroller->Viewport().contains(QRect(b->mapTo(scroller, QPoint(0, 0)), b->size()));
    };
    const int last = bar->SegmentCount() - 1;
    const auto state = [&] {
        const QWidget *b = bar->SegmentButton(last);
        return QStringLiteral("width %1 range %2 at %3, last at %4+%5 in %6+%7").arg(scroller->width()).arg(scroller->Range())
            .arg(scroller->Position()).arg(b->mapTo(scroller, QPoint(0, 0)).x()).arg(b->width())
            .arg(scroller->Viewport().x()).arg(scroller->Viewport().width()).toStdString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroller->BackButton()->isVisible() && inView(last) && !inView(0); }, 10000))
        << state();
    EXPECT_TRUE(scroller->BackButton()->isEnabled());
    EXPECT_FALSE(scroller->ForwardButton()->isEnabled()) << "at the end already";

    const int first = int(Captions(bar).indexOf(QStringLiteral("folder 1")));
    ASSERT_GT(first, 0);
    for (int clicks = 0; !inView(first) && clicks <= 2 * last; ++clicks) {
        const int before = scroller->Position();
        ASSERT_TRUE(XdoClick(scroller->BackButton()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return scroller->Position() < before; }, 10000)) << clicks;
    }
    ASSERT_TRUE(inView(first));
    EXPECT_TRUE(scroller->ForwardButton()->isEnabled());
    ASSERT_TRUE(XdoClick(bar->SegmentButton(first)));
    ASSERT_TRUE(Shows(pane, "folder 1")) << pane->ReturnPath().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Captions(bar).last() == QLatin1String("folder 1") && inView(bar->SegmentCount() - 1); }, 10000));
}

class CrumbsServerWindow : public CrumbsWindow
{
protected:
    void SetUp() override
    {
        CrumbsWindow::SetUp();
        ZMTest::WriteFile(Root + "dir/a.txt", "a");
        ZMTest::WriteFile(Root + "dir/sub/b.txt", "b");
    }
    QString Location(const QString &folder) const
    {
        return QStringLiteral("ftp://user:secret@127.0.0.1:%1%2").arg(Server->Port).arg(folder);
    }
    static QStringList ColumnTitles(TFrame2 *pane)
    {
        QStringList titles;
        const QHeaderView *header = pane->Views()->ReportHeader();
        for (int i = 0; i < header->count(); ++i)
            if (!header->isSectionHidden(i))
                titles << header->model()->headerData(i, Qt::Horizontal).toString();
        return titles;
    }

    // The folders of blank-ended names served, a window beside them: its
    // left pane; none when the server did not start.
    TFrame2 *ServeBlankFolders(std::unique_ptr<TfrmMainGui> &window)
    {
        WriteBlankFolders(Root);
        Server = std::make_unique<ZMFTPKit::TPyFtpd>(Root);
        if (!Server->Running())
            return nullptr;
        window = Window(FLeft);
        return window->Frame21();
    }

    QString Root = ZMTest::NewTempFolder(QStringLiteral("crumbsftp"));
    std::unique_ptr<ZMFTPKit::TPyFtpd> Server;
};

// A server opened in a pane that showed an archive takes its own columns, as
// when it is opened from a folder; its segments are its own.
TEST_F(CrumbsServerWindow, AServerOpenedFromAnArchiveHasItsOwnColumnsAndSegments)
{
    Server = std::make_unique<ZMFTPKit::TPyFtpd>(Root);
    ASSERT_TRUE(Server->Running());
    ASSERT_TRUE(PackZip(FLeft + "a.zip", "inside.txt", "inside"));
    auto window = Window(FLeft);
    TFrame2 *left = window->Frame21();
    TFrame2 *right = window->Frame22();
    left->ChangePath(FLeft + "a.zip");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(left).contains("inside.txt"); }, 20000));
    left->ChangePath(Location("/dir"));
    right->ChangePath(Location("/dir"));
    for (TFrame2 *pane : {left, right})
        ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(pane).contains("a.txt") && !pane->IsRefreshing(); }, 20000));
    EXPECT_EQ(ColumnTitles(left), ColumnTitles(right));
    // A server's own five: name, size, type, date and the permission text.
    EXPECT_EQ(ColumnTitles(left), (QStringList{ZMText("ZMListColName"), ZMText("ZMListColSize"), ZMText("ZMListColType"),
                                               ZMText("ZMListColDate"), ZMText("ZMListColAttrs")}));
    const QString server = QStringLiteral("ftp://user@127.0.0.1:%1").arg(Server->Port);
    EXPECT_EQ(Captions(left->CrumbBar()), (QStringList{server, "dir"}));
    EXPECT_EQ(left->CrumbBar()->SegmentOpens(0), server + "/");
    EXPECT_EQ(left->CrumbBar()->SegmentOpens(1), server + "/dir/");
}

// How a typed path reaches the server: whole (after the server's address)
// on a new connection or on the one already open, or relative to its root.
enum class TTypedWay { NewConnection, OpenConnection, Relative };

// Each way, with the listing ending before the pane shows the folder
// (rows awaited) or after (the folder shown at once): one test each.
class CrumbsServerTypedPaths : public CrumbsServerWindow,
                               public ::testing::WithParamInterface<std::tuple<TTypedWay, bool>>
{
public:
    static std::string Name(const ::testing::TestParamInfo<ParamType> &info)
    {
        static const char *const ways[] = {"NewConnection", "OpenConnection", "Relative"};
        return std::string(ways[int(std::get<0>(info.param))]) + (std::get<1>(info.param) ? "_RowsAwaited" : "_ShownAtOnce");
    }
};

// The same typed paths on a server: a name's blanks stay, blanks around the
// whole that no folder there has go, whichever way the server is reached,
// and whether the listing ends before the pane shows the folder or after (a
// relative name is then typed while the root's rows may still be coming).
// Backspace goes up from the folder shown, focusing it by its own name, also
// once rows that came late are in.
TEST_P(CrumbsServerTypedPaths, FoldersWithBlanksAtTheirEndsOpen)
{
    ZM_RUN_ON_X_SERVER();
    AnswerBoxes();
    const auto [way, rowsAwaited] = GetParam();
    const int waitBefore = TCommonFrmLVModel::DefaultFirstRowsWaitMs;
    const auto restoreWait = qScopeGuard([waitBefore] { TCommonFrmLVModel::DefaultFirstRowsWaitMs = waitBefore; });
    if (!rowsAwaited)
        TCommonFrmLVModel::DefaultFirstRowsWaitMs = 0;
    std::unique_ptr<TfrmMainGui> window;
    TFrame2 *pane = ServeBlankFolders(window);
    ASSERT_NE(pane, nullptr);
    const QString server = QStringLiteral("ftp://user@127.0.0.1:%1").arg(Server->Port);
    for (const TBlankCase &c : BlankCases) {
        const QString typed = way == TTypedWay::Relative ? QString::fromUtf8(c.Typed).mid(1) : Location(QString::fromUtf8(c.Typed));
        SCOPED_TRACE("'" + typed.toStdString() + "'");
        if (way == TTypedWay::NewConnection && pane->Controler()->ModelInUse() != pane->Controler()->ModelInUseForThisFS()) {
            window.reset();
            window = Window(FLeft);
            pane = window->Frame21();
        }
        pane->Views()->setFocus();
        // The other ways start at the server's root, where going up from a
        // folder of the root has left the pane already.
        if (way != TTypedWay::NewConnection && NoSlash(pane->ReturnPath()) != server) {
            ASSERT_TRUE(TypePath(pane->CrumbBar(), Location("/"), true));
            ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(pane).contains("normal") && !pane->IsRefreshing(); }, 20000))
                << pane->ReturnPath().toStdString();
        }
        ASSERT_TRUE(TypePath(pane->CrumbBar(), typed, true));
        const QString folder = QString::fromUtf8(c.Folder);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return ShownNames(pane).contains(QString::fromUtf8(c.File)) && !pane->IsRefreshing()
                   && NoSlash(pane->ReturnPath()) == server + folder
                   && Captions(pane->CrumbBar()).last() == folder.section(u'/', -1);
        }, 20000)) << ShownNames(pane).join(u'|').toStdString();
        EXPECT_EQ(NoSlash(pane->ReturnPath()).toStdString(), (server + folder).toStdString());
        EXPECT_EQ(Captions(pane->CrumbBar()).last().toStdString(), folder.section(u'/', -1).toStdString());
        // Up one folder: the one left is focused there.
        const QString above = folder.left(folder.lastIndexOf(u'/'));
        ASSERT_TRUE(XdoKey(QStringLiteral("BackSpace")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return NoSlash(pane->ReturnPath()) == server + above && !pane->IsRefreshing(); }, 20000))
            << pane->ReturnPath().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return pane->FocusedItem() && pane->FocusedItem()->DisplayName == folder.section(u'/', -1);
        }, 5000)) << (pane->FocusedItem() ? pane->FocusedItem()->DisplayName.toStdString() : std::string("no focus"));
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
        Boxes.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, CrumbsServerTypedPaths,
                         ::testing::Combine(::testing::Values(TTypedWay::NewConnection, TTypedWay::OpenConnection,
                                                              TTypedWay::Relative),
                                            ::testing::Bool()),
                         CrumbsServerTypedPaths::Name);

// A blank location typed (nothing, or blanks alone) goes to the root of the
// server shown; typed over a folder of the disk it goes nowhere: the pane
// stays on the folder, and nothing is told.
TEST_F(CrumbsServerWindow, ABlankTypedLocationGoesToTheServersRootAndNowhereOnTheDisk)
{
    ZM_RUN_ON_X_SERVER();
    AnswerBoxes();
    Server = std::make_unique<ZMFTPKit::TPyFtpd>(Root);
    ASSERT_TRUE(Server->Running());
    auto window = Window(FLeft);
    TFrame2 *pane = window->Frame21();
    TZMCrumbBar *bar = pane->CrumbBar();
    const QString server = QStringLiteral("ftp://user@127.0.0.1:%1").arg(Server->Port);
    // Ctrl+L, the folder's path wiped out, the blanks typed and Enter: the
    // bar has handed the text to the pane once it left edit mode.
    const auto typeBlank = [&](const QString &blank) {
        pane->Views()->setFocus();
        return XdoKey(QStringLiteral("ctrl+l"))
               && QTest::qWaitFor([&] { return bar->Editing() && bar->Editor()->hasFocus(); }, 10000)
               && XdoKey(QStringLiteral("ctrl+a")) && XdoKey(QStringLiteral("BackSpace"))
               && (blank.isEmpty() || XdoType(blank))
               && QTest::qWaitFor([&] { return bar->Editor()->text() == blank; }, 10000)
               && XdoKey(QStringLiteral("Return")) && QTest::qWaitFor([&] { return !bar->Editing(); }, 10000);
    };
    for (const QString &blank : {QString(), QStringLiteral("   ")}) {
        SCOPED_TRACE("'" + blank.toStdString() + "'");
        ASSERT_TRUE(typeBlank(blank));
        EXPECT_EQ(pane->Controler()->ModelInUse(), pane->Controler()->ModelInUseForThisFS());
        EXPECT_EQ(NoSlash(pane->ReturnPath()), NoSlash(FLeft));

        pane->ChangePath(Location(QStringLiteral("/dir")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(pane).contains("a.txt") && !pane->IsRefreshing(); }, 20000));
        ASSERT_TRUE(typeBlank(blank));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return NoSlash(pane->ReturnPath()) == server && ShownNames(pane).contains("dir") && !pane->IsRefreshing();
        }, 20000)) << pane->ReturnPath().toStdString();

        pane->ChangePath(FLeft);
        ASSERT_TRUE(QTest::qWaitFor([&] { return NoSlash(pane->ReturnPath()) == NoSlash(FLeft) && !pane->IsRefreshing(); }, 20000));
    }
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
}

// A server that went away and came back: Backspace finds the connection
// lost, the pane reconnects (the user says Yes) and lists the folder above;
// the bar names that folder, not the one left.
TEST_F(CrumbsServerWindow, AfterAReconnectionTheBarNamesTheFolderListed)
{
    ZM_RUN_ON_X_SERVER();
    Server = std::make_unique<ZMFTPKit::TPyFtpd>(Root);
    ASSERT_TRUE(Server->Running());
    const quint16 port = Server->Port;
    auto window = Window(FLeft);
    TFrame2 *pane = window->Frame21();
    pane->ChangePath(Location("/dir/sub"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(pane).contains("b.txt") && !pane->IsRefreshing(); }, 20000));
    EXPECT_EQ(Captions(pane->CrumbBar()).mid(1), (QStringList{"dir", "sub"}));
    Server.reset();
    Server = std::make_unique<ZMFTPKit::TPyFtpd>(Root, ZMFTPKit::TPyFtpdOptions{false, false, port});
    ASSERT_TRUE(Server->Running());
    AnswerBoxes();
    pane->Views()->setFocus();
    ASSERT_TRUE(XdoKey(QStringLiteral("BackSpace")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Boxes.isEmpty(); }, 20000)) << "the reconnection is asked";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(pane).contains("a.txt") && !pane->IsRefreshing(); }, 20000))
        << ShownNames(pane).join(u' ').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Captions(pane->CrumbBar()).mid(1) == QStringList{"dir"}; }, 5000))
        << Captions(pane->CrumbBar()).join(u'>').toStdString();
    EXPECT_TRUE(NoSlash(pane->ReturnPath()).endsWith("/dir")) << pane->ReturnPath().toStdString();
}

// Backspace at a server's root, the closing of the connection confirmed: the
// pane is back on the folder it showed before, and the bar, the tab and the
// status bar's counts say so (the leave comes after the key is handled).
TEST_F(CrumbsServerWindow, LeftAtItsRootTheServerGivesWayInTheBarTabAndStatusBar)
{
    ZM_RUN_ON_X_SERVER();
    Server = std::make_unique<ZMFTPKit::TPyFtpd>(Root);
    ASSERT_TRUE(Server->Running());
    auto window = Window(FLeft);
    TFrame2 *pane = window->Frame21();
    const TFitLabel *counts = pane->StatusBars()->FolderStats();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counts->text().startsWith(QStringLiteral("2 items (1 folder, 1 file")); }, 10000))
        << counts->text().toStdString();
    const QStringList folderCaptions = Captions(pane->CrumbBar());
    const QString folderCounts = counts->text();
    pane->ChangePath(Location("/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(pane).contains("dir") && !pane->IsRefreshing(); }, 20000));
    const QString server = QStringLiteral("ftp://user@127.0.0.1:%1").arg(Server->Port);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Captions(pane->CrumbBar()) == QStringList{server}; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return counts->text() != folderCounts; }, 5000)) << counts->text().toStdString();
    // The server's tab shows the connection's name.
    const QTabBar *tabs = pane->TabBar();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabs->tabText(tabs->currentIndex()) == server; }, 5000))
        << tabs->tabText(tabs->currentIndex()).toStdString();
    AnswerBoxes();
    pane->Views()->setFocus();
    ASSERT_TRUE(XdoKey(QStringLiteral("BackSpace")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Boxes.isEmpty(); }, 20000)) << "closing the connection is asked";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(pane).contains("file.txt") && !pane->IsRefreshing(); }, 20000))
        << ShownNames(pane).join(u' ').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Captions(pane->CrumbBar()) == folderCaptions; }, 5000))
        << Captions(pane->CrumbBar()).join(u'>').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return counts->text() == folderCounts; }, 5000)) << counts->text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tabs->tabText(tabs->currentIndex()).startsWith(QStringLiteral("ftp://")); }, 5000))
        << tabs->tabText(tabs->currentIndex()).toStdString();
}

// F2 on a server's file, a new name and Enter: the renamed file stays
// focused and selected, as in a folder.
TEST_F(CrumbsServerWindow, ARenamedServerFileStaysSelected)
{
    ZM_RUN_ON_X_SERVER();
    Server = std::make_unique<ZMFTPKit::TPyFtpd>(Root);
    ASSERT_TRUE(Server->Running());
    auto window = Window(FLeft);
    TFrame2 *pane = window->Frame21();
    pane->ChangePath(Location("/dir"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(pane).contains("a.txt") && !pane->IsRefreshing(); }, 20000));
    // Space selects the focused file, F2 renames it.
    pane->Views()->setFocus();
    ASSERT_TRUE(pane->Controler()->ModelInUse()->SetFocusedByFileName("a.txt"));
    const PFSItem file = pane->Controler()->ModelInUse()->GetFSItemFocused();
    ASSERT_TRUE(XdoKey(QStringLiteral("space")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->Selected; }, 10000));
    ASSERT_TRUE(XdoKey(QStringLiteral("F2")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->Views()->IsEditing(); }, 10000));
    ASSERT_TRUE(XdoKey(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(XdoType(QStringLiteral("renamed.txt")));
    ASSERT_TRUE(XdoKey(QStringLiteral("Return")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownNames(pane).contains("renamed.txt") && !pane->IsRefreshing(); }, 20000))
        << ShownNames(pane).join(u' ').toStdString();
    // The focus and the selection follow once the listing has ended.
    const auto renamedSelected = [&] {
        const PFSItem focused = pane->Controler()->ModelInUse()->GetFSItemFocused();
        return focused && focused->DisplayName == QLatin1String("renamed.txt") && focused->Selected;
    };
    EXPECT_TRUE(QTest::qWaitFor(renamedSelected, 10000));
    const TFitLabel *selection = pane->StatusBars()->SelectionStats();
    EXPECT_TRUE(QTest::qWaitFor([&] { return selection->text().startsWith(QStringLiteral("1 item selected")); }, 5000))
        << selection->text().toStdString();
}

} // namespace
