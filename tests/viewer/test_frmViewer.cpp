// The viewer frame: which mode a file opens in, the settings section read and
// written back, the file list walked by Prev and Next, what is deleted with a
// handed-over list, go-to, hex copy, saving, RTF, tiling, and the process.
#include "viewer/frmViewer.h"

#include "Utils/libFileUtils.h"
#include "Utils/uAssocHandlers.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uUserQuestions.h"
#include "zmFakeQuestions.h"
#include "lang/uLang.h"
#include "platform/uErrorReason.h"
#include "platform/uCodePages.h"
#include "platform/uPathBytes.h"
#include "platform/TZMIniFile.h"
#include "platform/uProgramSearch.h"
#include "platform/uWindowControl.h"
#include "viewer/ZMPlayListsMngr.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uSkins.h"
#include "viewer/frmGoto.h"
#include "viewer/frmMetadataPane.h"
#include "viewer/frmMediaPlayer.h"
#include "viewer/frmQuickViewer.h"
#include "viewer/uRtfReader.h"
#include "viewer/uViewerMedia.h"
#include "viewer/uViewerSearch.h"
#include "viewer/uZMATBinHex.h"

#include "zmDwgFixture.h"
#include "zmMediaFixtures.h"
#include "zmFileSizeLimit.h"
#include "zmCaptionFlashWatch.h"
#include "zmPaintSpy.h"
#include "zmTestEnv.h"
#include "zmTimeLimits.h"
#include "zmViewerTrace.h"
#include "zmXvfb.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QUrl>
#include <QDropEvent>
#include <QMimeData>
#include <QMenu>
#include <QScrollBar>
#include <QListView>
#include <QComboBox>
#include <QLineEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QTextBlock>
#include <QImage>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QThreadPool>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Answers every box with a fixed code and keeps its text.
struct TFrameFixture
{
    TFakeQuestions Questions;
    TFrmViewer Frame;
    QString Dir = ZMTest::NewTempFolder();

    TFrameFixture()
    {
        SetUserQuestions(&Questions);
        Frame.resize(800, 500);
        Frame.show();
    }
    ~TFrameFixture() { SetUserQuestions(nullptr); }
    QString File(const QString &name, const QByteArray &bytes)
    {
        ZMTest::WriteFile(Dir + name, bytes);
        return Dir + name;
    }
};

// The toolbar button of a command by its caption's text key.
QToolButton *ToolbarButton(TFrmViewer &frame, const char *key)
{
    for (QToolBar *bar : frame.findChildren<QToolBar *>())
        for (QAction *action : bar->actions())
            if (action->text() == ZMText(key))
                return qobject_cast<QToolButton *>(bar->widgetForAction(action));
    return nullptr;
}

// The toolbar button of a mode, as the user clicks it.
QWidget *ModeButton(TFrmViewer &frame, TZMViewerMode mode)
{
    for (QToolBar *bar : frame.findChildren<QToolBar *>())
        if (QWidget *button = bar->widgetForAction(frame.ModeAction(mode)))
            return button;
    return nullptr;
}

TEST(ViewerFrame, ModeChoiceFollowsNameAndContent)
{
    TFrmViewerIni ini;
    const struct
    {
        const char *Name;
        QByteArray Head;
        qint64 Size;
        bool Detect;
        int Forced;
        TZMViewerMode Mode;
    } cases[] = {
        {"empty.gif", "", 0, true, -1, vZMmodeText},
        {"a.gif", "GIF89a", 6, true, -1, vZMmodeWeb},
        {"a.png", "\x89PNG", 4, true, -1, vZMmodeImage},
        {"a.exe", "MZ text only", 12, true, -1, vZMmodeBinary},
        {"a.txt", "hello", 5, true, -1, vZMmodeText},
        {"a.dat", QByteArray("ab\0cd", 5), 5, true, -1, vZMmodeBinary},
        {"a.doc", "{\\rtf1 x}", 9, true, -1, vZMmodeRTF},
        {"u.txt", "\xFF\xFEh\0", 4, true, -1, vZMmodeUnicode},
        {"a.html", "<html>", 6, true, -1, vZMmodeWeb},
        {"a.mp3", "ID3", 3, true, -1, vZMmodeVideo},
        {"a.txt", "hello", 5, false, -1, vZMmodeText},
        {"a.png", "\x89PNG", 4, true, vZMmodeHex, vZMmodeHex},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChooseViewerMode(c.Name, c.Head, c.Size, ini, c.Detect, c.Forced), c.Mode) << c.Name;
    ini.SetInt("ModeToUse", vZMmodeHex);
    EXPECT_EQ(ChooseViewerMode("a.txt", "hello", 5, ini, false, -1), vZMmodeHex) << "detection off: the remembered mode";
}

// The user's own lists of text extensions, however they separate them.
TEST(ViewerFrame, ATextExtensionCountsWhereverItStandsInTheUsersList)
{
    const struct
    {
        const char *List;
        const char *Name;
        TZMViewerMode Mode;
    } cases[] = {
        {"abc", "x.abc", vZMmodeText},
        {"log;abc", "x.abc", vZMmodeText},
        {"log abc,def", "x.abc", vZMmodeText},
        {" ,;abc;; ", "x.abc", vZMmodeText},
        {"log,ABC", "x.abc", vZMmodeText},
        {"abcd,ab", "x.abc", vZMmodeBinary},
        {"xabc", "x.abc", vZMmodeBinary},
        {",,;", "x.abc", vZMmodeBinary},
        {"abc", "x", vZMmodeBinary},
    };
    for (const auto &c : cases) {
        TFrmViewerIni ini;
        ini.SetValue(QStringLiteral("ExtText"), QString::fromLatin1(c.List));
        EXPECT_EQ(ChooseViewerMode(c.Name, QByteArray("ab\0cd", 5), 5, ini, true, -1), c.Mode) << c.List << " / " << c.Name;
    }
}

TEST(ViewerFrame, FilesOpenInTheirModesAndModesSwitch)
{
    TFrameFixture f;
    const struct
    {
        const char *Name;
        QByteArray Bytes;
        TZMViewerMode Mode;
    } cases[] = {
        {"t.txt", "plain text\n", vZMmodeText},
        {"b.exe", "MZ\x90\0\x03", vZMmodeBinary},
        {"a.mp3", "ID3 not playable here", vZMmodeBinary}, // the player declines: bytes
        {"r.rtf", "{\\rtf1\\ansi {\\b Bold} plain\\par next}", vZMmodeRTF},
        // A page has a lexer: its source shows in the code view, the Web button renders it.
        {"p.html", "<html><body><p>Hi <a href='t.txt'>t</a></p></body></html>", vZMmodeText},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(f.Frame.OpenPath(f.File(c.Name, c.Bytes))) << c.Name;
        EXPECT_EQ(f.Frame.CurrentMode(), c.Mode) << c.Name;
    }
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(f.Dir + "pic.png");
    EXPECT_TRUE(f.Frame.OpenPath(f.Dir + "pic.png"));
    EXPECT_EQ(f.Frame.CurrentMode(), vZMmodeImage);
    EXPECT_EQ(f.Frame.Picture()->pixmap().size(), QSize(40, 30));
    // A picture no decoder reads shows as bytes.
    EXPECT_TRUE(f.Frame.OpenPath(f.File("broken.png", "not a png")));
    EXPECT_EQ(f.Frame.CurrentMode(), vZMmodeBinary);
    // Switching keeps the place.
    f.Frame.OpenPath(f.Dir + "t.txt");
    f.Frame.BinHex()->SetSelection(2, 3);
    f.Frame.ShowMode(vZMmodeHex);
    EXPECT_EQ(f.Frame.CurrentMode(), vZMmodeHex);
    EXPECT_EQ(f.Frame.BinHex()->SelStart(), 2);
    EXPECT_EQ(f.Frame.BinHex()->SelLength(), 3);
    EXPECT_TRUE(f.Frame.StatusTexts().join('|').contains("Selection length: 3"));
    // A missing item says so.
    EXPECT_FALSE(f.Frame.OpenPath(f.Dir + "missing"));
    EXPECT_TRUE(f.Questions.Texts.last().contains("missing"));
}

// The "MM" button plays a sound shown as bytes again, and shows a picture
// shown as bytes as a picture: one button, by the file's extension.
TEST(ViewerFrame, TheMMButtonPlaysMediaAndShowsPictures)
{
    ZMMediaTest::UseNullOutputs();
    QString error;
    const QString song = ZMMediaTest::MediaFile(ZMMediaTest::Song, &error);
    if (song.isEmpty())
        GTEST_SKIP() << qPrintable(error);
    TFrameFixture f;
    auto press = [&](TZMViewerMode mode) { QTest::mouseClick(ModeButton(f.Frame, mode), Qt::LeftButton); };
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.save(f.Dir + "pic.png");
    const struct
    {
        QString Path;
        TZMViewerMode Mode;
    } cases[] = {{song, vZMmodeVideo}, {f.Dir + "pic.png", vZMmodeImage}};
    for (const auto &c : cases) {
        ASSERT_TRUE(f.Frame.OpenPath(c.Path)) << qPrintable(c.Path);
        ASSERT_EQ(f.Frame.CurrentMode(), c.Mode) << qPrintable(c.Path);
        press(vZMmodeHex);
        EXPECT_EQ(f.Frame.CurrentMode(), vZMmodeHex);
        press(vZMmodeImage); // the "MM" button
        EXPECT_EQ(f.Frame.CurrentMode(), c.Mode) << qPrintable(c.Path);
        EXPECT_TRUE(f.Frame.ModeAction(vZMmodeImage)->isChecked()) << qPrintable(c.Path);
    }
    f.Frame.OpenPath(QString());
}

// A right click in rich text opens the viewer's Edit menu, whose Copy takes
// the selection, as in the text and code views.
TEST(ViewerFrame, RichTextHasTheViewersEditMenu)
{
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "r.rtf", "{\\rtf1\\ansi {\\b Bold} plain\\par next}");
    TZMQuickViewer window;
    window.Filelist = {dir + "r.rtf"};
    window.ShowAndOpen();
    TFrmViewer *frame = window.FrmViewerOut();
    ASSERT_EQ(frame->CurrentMode(), vZMmodeRTF);
    QTextEdit *rich = frame->RichEdit();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    rich->setFocus();
    QTest::keyClick(rich, Qt::Key_A, Qt::ControlModifier);
    const QPoint at = rich->viewport()->mapTo(&window, rich->viewport()->rect().center());
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, at);
    QMenu *menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu && menu->title() == ZMText("ZMViewMenuEdit");
    }, 5000));
    QAction *copy = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == ZMText("ZMViewMenuCopy"))
            copy = action;
    ASSERT_TRUE(copy);
    QApplication::clipboard()->clear();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
    ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::clipboard()->text().isEmpty(); }, 5000));
    EXPECT_EQ(QApplication::clipboard()->text(), rich->toPlainText());
    window.close();
}

// Rich text has the status bar of the text modes, without a code page: row,
// column and offset of the caret in the text shown, the selection's length
// (it had no status bar at all).
TEST(ViewerFrame, RichTextShowsTheCaretsPlaceInTheStatusBar)
{
    const QString dir = ZMTest::NewTempFolder();
    const QByteArray rtf = "{\\rtf1\\ansi {\\b Bold} plain\\par next}";
    ZMTest::WriteFile(dir + "r.rtf", rtf);
    TZMQuickViewer window;
    window.Filelist = {dir + "r.rtf"};
    window.ShowAndOpen();
    TFrmViewer *frame = window.FrmViewerOut();
    ASSERT_EQ(frame->CurrentMode(), vZMmodeRTF);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto shown = [frame] {
        QStringList texts;
        for (const QLabel *label : frame->findChildren<QLabel *>())
            if (label->isVisible() && frame->StatusTexts().contains(label->text()))
                texts << label->text();
        return texts.join(u'|');
    };
    const QString size = QStringLiteral("File size: %1 ").arg(rtf.size());
    EXPECT_EQ(shown().toStdString(), ("Row: 1|Column: 1|Offset: 1 (0x00000001)|Selection length: 0|" + size + "("
                                      + QString::number(rtf.size()) + " B)").toStdString());
    QTextEdit *rich = frame->RichEdit();
    rich->setFocus();
    // "Bold plain", the paragraph's end and "next": 15 characters.
    const struct
    {
        QKeyCombination Key;
        QStringList Wanted;
    } steps[] = {{Qt::ControlModifier | Qt::Key_A, {"Row: 1|", "Column: 1|", "Offset: 1 ", "Selection length: 15|"}},
                 {Qt::ControlModifier | Qt::Key_End, {"Row: 2|", "Column: 5|", "Offset: 16 ", "Selection length: 0|"}},
                 {Qt::ShiftModifier | Qt::Key_Home, {"Row: 2|", "Column: 1|", "Offset: 12 ", "Selection length: 4|"}}};
    for (const auto &step : steps) {
        QTest::keyClick(rich, step.Key.key(), step.Key.keyboardModifiers());
        for (const QString &wanted : step.Wanted)
            EXPECT_TRUE(shown().contains(wanted)) << qPrintable(wanted) << " in " << qPrintable(shown());
    }
    window.close();
}

// Opened on a folder, the frame shows no viewer but says the item is a
// folder; each mode button then leaves it so, with no error to answer.
TEST(ViewerFrame, AFolderSaysItIsAFolderInEveryMode)
{
    TFrameFixture f;
    const QString folder = f.Dir + "sub folder";
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto saysFolder = [&] {
        for (const QLabel *label : f.Frame.findChildren<QLabel *>())
            if (label->isVisible() && label->text() == ZMText("ZMViewItemIsFolder").arg(ZMPathForDisplay(folder)))
                return true;
        return false;
    };
    ASSERT_TRUE(f.Frame.OpenPath(folder));
    EXPECT_EQ(f.Frame.CurrentViewer(), nullptr);
    EXPECT_TRUE(saysFolder());
    for (const TZMViewerMode mode : {vZMmodeText, vZMmodeBinary, vZMmodeHex, vZMmodeUnicode, vZMmodeUHex, vZMmodeRTF, vZMmodeWeb}) {
        QWidget *button = ModeButton(f.Frame, mode);
        ASSERT_NE(button, nullptr) << mode;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(f.Frame.CurrentViewer(), nullptr) << mode;
        EXPECT_TRUE(saysFolder()) << mode;
    }
    // The commands that act on the shown view find none (the document view
    // is not even made yet) and leave the frame as it is.
    f.Frame.CopySelection();
    f.Frame.ShowSearchPane(QStringLiteral("alpha"));
    f.Frame.FindNext();
    EXPECT_EQ(f.Frame.CurrentViewer(), nullptr);
    EXPECT_TRUE(saysFolder());
    EXPECT_TRUE(f.Questions.Texts.isEmpty()) << qPrintable(f.Questions.Texts.join(u'|'));
    // A file shown next: the frame's own words come back when it closes.
    ASSERT_TRUE(f.Frame.OpenPath(f.File("a.txt", "alpha\n")));
    EXPECT_NE(f.Frame.CurrentViewer(), nullptr);
    EXPECT_FALSE(saysFolder());
    // Text needs neither the document view nor the preview frame: they are
    // made when a file first shows in them.
    EXPECT_EQ(f.Frame.DocumentHost(), nullptr);
    EXPECT_EQ(f.Frame.PreviewFrame(), nullptr);
}

// Hexa and U-Hex start at the left edge, whatever the text view was scrolled to.
TEST(ViewerFrame, HexViewsStartAtTheLeftEdge)
{
    TFrameFixture f;
    f.Frame.resize(420, 400);
    ASSERT_TRUE(f.Frame.OpenPath(f.File("wide.log", QByteArray(600, 'x') + "\nshort\n")));
    ASSERT_EQ(f.Frame.CurrentMode(), vZMmodeText);
    QScrollBar *bar = f.Frame.BinHex()->horizontalScrollBar();
    for (const TZMViewerMode mode : {vZMmodeHex, vZMmodeUHex}) {
        QTest::mouseClick(ModeButton(f.Frame, vZMmodeText), Qt::LeftButton);
        ASSERT_GT(bar->maximum(), 0);
        bar->triggerAction(QAbstractSlider::SliderToMaximum); // as the scroll bar's end is dragged to
        ASSERT_GT(bar->value(), 0);
        QTest::mouseClick(ModeButton(f.Frame, mode), Qt::LeftButton);
        EXPECT_EQ(f.Frame.CurrentMode(), mode);
        EXPECT_GT(bar->maximum(), 0) << mode << ": a hex line wider than the view";
        EXPECT_EQ(bar->value(), 0) << mode;
    }
}

// In the main window's Preview a file gone before the viewer reached it (the
// focus passed a file being renamed) is named in the view: a box would stop
// the Preview until someone closed it.
TEST(ViewerFrame, ThePreviewNamesAFileItCannotShowWithoutABox)
{
    TFrameFixture f;
    f.Frame.SetServesPreview(true);
    const qsizetype asked = f.Questions.Texts.size();
    EXPECT_FALSE(f.Frame.OpenPath(f.Dir + "gone.txt"));
    EXPECT_EQ(f.Questions.Texts.size(), asked);
    auto *label = f.Frame.findChild<QLabel *>("lblFileName");
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->text().contains("gone.txt")) << qPrintable(label->text());
    // The next file shows as usual.
    EXPECT_TRUE(f.Frame.OpenPath(f.File("here.txt", "here")));
    EXPECT_EQ(f.Frame.CurrentMode(), vZMmodeText);
    // In a window of its own the user is told by a box.
    f.Frame.SetServesPreview(false);
    EXPECT_FALSE(f.Frame.OpenPath(f.Dir + "gone.txt"));
    EXPECT_EQ(f.Questions.Texts.size(), asked + 1);
}

TEST(ViewerFrame, APlaylistFilePlaysWithDetectionOnAndShowsAsItselfOtherwise)
{
    TFrameFixture f;
    f.File("one.txt", "first\n");
    f.File("two.txt", "second\n");
    const QString m3u = f.File("list.m3u", "#EXTM3U\none.txt\ntwo.txt\n");
    EXPECT_TRUE(f.Frame.OpenPath(m3u));
    EXPECT_EQ(f.Frame.FilePlaying(), f.Dir + "one.txt");
    EXPECT_TRUE(f.Frame.PlaylistVisible());
    // Text while a playlist plays shows the playlist file itself.
    f.Frame.ShowMode(vZMmodeText);
    EXPECT_EQ(f.Frame.FilePlaying(), m3u);
    EXPECT_EQ(f.Frame.CurrentMode(), vZMmodeText);
    f.Frame.Settings().SetBool("ModeDetect", false);
    f.Frame.Settings().SetInt("ModeToUse", vZMmodeHex);
    f.Frame.LoadFromIni(f.Dir + "none.ini", "QuickView"); // defaults again: detection on
    f.Frame.Settings().SetBool("ModeDetect", false);
    f.Frame.Settings().SetInt("ModeToUse", vZMmodeHex);
    f.Frame.SaveToIni(f.Dir + "s.ini", "QuickView");
    f.Frame.LoadFromIni(f.Dir + "s.ini", "QuickView");
    f.Frame.OpenFileList({m3u}, false);
    EXPECT_EQ(f.Frame.FilePlaying(), m3u);
    EXPECT_EQ(f.Frame.CurrentMode(), vZMmodeHex);
}

// A playlist file handed to the viewer window (as the main window hands the
// file under the cursor) plays its list, and the Text button then shows the
// playlist file itself, as it does for one opened from the viewer.
TEST(ViewerFrame, APlaylistHandedToTheWindowShowsAsItselfOnText)
{
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "one.txt", "first\n");
    ZMTest::WriteFile(dir + "two.txt", "second\n");
    ZMTest::WriteFile(dir + "list.m3u", "#EXTM3U\none.txt\ntwo.txt\n");
    TZMQuickViewer window;
    window.Filelist = {dir + "list.m3u"};
    window.ShowAndOpen();
    TFrmViewer *frame = window.FrmViewerOut();
    ASSERT_EQ(frame->FilePlaying(), dir + "one.txt");
    EXPECT_EQ(GetPlaylistManager().PlaylistPath(), dir + "list.m3u");
    QTest::mouseClick(ModeButton(*frame, vZMmodeText), Qt::LeftButton);
    EXPECT_EQ(frame->FilePlaying(), dir + "list.m3u");
    EXPECT_EQ(frame->CurrentMode(), vZMmodeText);
    window.close();
}

// A text file's window is laid out whole before its first paint: the
// layout requests its status bar's texts post are taken too, so no part of
// the window moves or changes size once the event loop runs (it did: the
// status bar lost two pixels after the first paint, and the whole window was
// laid out and painted again while a first key waited).
TEST(ViewerFrame, ATextWindowIsLaidOutWholeBeforeItsFirstPaint)
{
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "t.txt", QByteArray("a line of text\n").repeated(400));
    TZMQuickViewer window;
    window.Filelist = {dir + "t.txt"};
    window.ShowAndOpen();
    ASSERT_EQ(window.FrmViewerOut()->CurrentMode(), vZMmodeText);
    const auto places = [&window] {
        QStringList list;
        for (const QWidget *w : window.findChildren<QWidget *>())
            if (w->isVisible() && !w->isWindow())
                list << QStringLiteral("%1 %2 %3,%4 %5x%6")
                            .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                            .arg(w->mapTo(&window, QPoint(0, 0)).x())
                            .arg(w->mapTo(&window, QPoint(0, 0)).y())
                            .arg(w->width())
                            .arg(w->height());
        return list;
    };
    const QStringList first = places();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    const QStringList settled = places();
    for (qsizetype i = 0; i < std::min(first.size(), settled.size()); ++i)
        EXPECT_EQ(first.at(i).toStdString(), settled.at(i).toStdString());
    EXPECT_EQ(first.size(), settled.size());
    window.close();
}

TEST(ViewerFrame, SettingsSectionGivesDefaultsAndIsWrittenBackWhole)
{
    const QString dir = ZMTest::NewTempFolder();
    const QString file = dir + "Zelmarosh.ini";
    ZMTest::WriteFile(file, "[QuickView]\nFindFailColor=no colour\nOpenWithMode=5\nTextWrap=1\n");
    TFrmViewerIni ini;
    ini.LoadFromIni(file, "QuickView");
    EXPECT_EQ(ini.FindFailColor(), QColor(0x99, 0x99, 0xFF)) << "colour word $00FF9999";
    EXPECT_EQ(ini.OpenWithMode(), 0);
    EXPECT_TRUE(ini.Bool("TextWrap"));
    EXPECT_EQ(ini.Int("TextMaxLineLength"), 1000);
    EXPECT_EQ(ini.PEExtensions(), (QStringList{"386", "dll", "drv", "exe", "ocx", "sys", "vxd"}));
    ini.SaveToIni(file, "QuickView");
    TZMIniFile written(file);
    for (const QString &key : TFrmViewerIni::Keys())
        EXPECT_TRUE(written.ValueExists("QuickView", key)) << qPrintable(key);
    EXPECT_EQ(written.ReadString("QuickView", "OpenWithMode", "?"), "0");

    // Saved again unchanged, the shared file is left alone (a save replaces it: a new inode).
    const auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const auto before = inode();
    ini.SaveToIni(file, "QuickView");
    EXPECT_EQ(inode(), before);
    ini.SetBool("TextWrap", false);
    ini.SaveToIni(file, "QuickView");
    EXPECT_NE(inode(), before);
    EXPECT_EQ(TZMIniFile(file).ReadString("QuickView", "TextWrap", "?"), "0");
}

TEST(ViewerFrame, PrevAndNextWalkTheListAndRepeatOnlyWhenAsked)
{
    TFrameFixture f;
    const QStringList files = {f.File("1.txt", "1"), f.File("2.txt", "2"), f.File("3.txt", "3")};
    f.Frame.OpenFileList({files[0]}, false);
    EXPECT_FALSE(f.Frame.PlaylistVisible()) << "one path: no pane";
    // Blank paths are left out; none left is an empty view, and a blank
    // beside one file is still one file.
    EXPECT_FALSE(f.Frame.OpenFileList({QString(), QStringLiteral(" \t")}, false));
    EXPECT_EQ(f.Frame.FilePlaying(), QString());
    EXPECT_TRUE(f.Frame.OpenFileList({QString(), files[0]}, false));
    EXPECT_FALSE(f.Frame.PlaylistVisible());
    EXPECT_EQ(f.Frame.FilePlaying(), files[0]);
    f.Frame.OpenFileList(files, false);
    EXPECT_TRUE(f.Frame.PlaylistVisible());
    EXPECT_TRUE(f.Frame.GoNext());
    EXPECT_TRUE(f.Frame.GoNext());
    EXPECT_EQ(f.Frame.FilePlaying(), files[2]);
    f.Frame.Settings().SetBool("RepeatMultimediaPlaylist", false);
    EXPECT_FALSE(f.Frame.GoNext());
    EXPECT_EQ(f.Frame.FilePlaying(), files[2]);
    f.Frame.Settings().SetBool("RepeatMultimediaPlaylist", true);
    EXPECT_TRUE(f.Frame.GoNext());
    EXPECT_EQ(f.Frame.FilePlaying(), files[0]);
    EXPECT_TRUE(f.Frame.GoPrev());
    EXPECT_EQ(f.Frame.FilePlaying(), files[2]);
    // A path that fails keeps the place.
    ::unlink(QFile::encodeName(files[0]).constData());
    EXPECT_FALSE(f.Frame.GoNext());
    EXPECT_EQ(f.Frame.FilePlaying(), QString()) << "the failed open cleared the view";
    EXPECT_TRUE(f.Frame.GoPrev());
    EXPECT_EQ(f.Frame.FilePlaying(), files[1]) << "walking on from the former place";
    // The next-track key, and the command the main window hands on from its media keys.
    QTest::keyClick(&f.Frame, Qt::Key_MediaNext);
    EXPECT_EQ(f.Frame.FilePlaying(), files[2]);
    EXPECT_TRUE(f.Frame.AppCommand(12)); // previous track
    EXPECT_EQ(f.Frame.FilePlaying(), files[1]);
    EXPECT_FALSE(f.Frame.AppCommand(14)) << "play/pause waits for the media player";
}

// A viewer given one file walks the files beside it by name with the Prev
// and Next buttons, from a picture as from a text; a list walks only itself.
TEST(ViewerFrame, PrevAndNextOfOneFileWalkTheFilesBesideIt)
{
    TFrameFixture f;
    const QString picture = f.Dir + "b2.png";
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(picture));
    const QString text = f.File("b10.txt", "ten\n"), first = f.File("A1.txt", "one\n");
    f.File(".hidden", "h");
    ASSERT_TRUE(QDir(f.Dir).mkdir("b5-folder"));
    QToolButton *prev = ToolbarButton(f.Frame, "ZMViewPrev"), *next = ToolbarButton(f.Frame, "ZMViewNext");
    ASSERT_TRUE(prev && next);

    ASSERT_TRUE(f.Frame.OpenFileList({picture}, false));
    EXPECT_EQ(f.Frame.CurrentMode(), vZMmodeImage);
    EXPECT_FALSE(f.Frame.PlaylistVisible());
    const struct
    {
        QToolButton *Button;
        QString Shown;
    } steps[] = {{next, text}, {next, first} /* round again: repeat is on */, {prev, text}, {prev, picture},
                 {prev, first}};
    for (const auto &step : steps) {
        ASSERT_TRUE(step.Button->isEnabled()) << qPrintable(f.Frame.FilePlaying());
        QTest::mouseClick(step.Button, Qt::LeftButton);
        EXPECT_EQ(f.Frame.FilePlaying(), step.Shown);
    }
    f.Frame.Settings().SetBool("RepeatMultimediaPlaylist", false);
    QTest::mouseClick(prev, Qt::LeftButton);
    EXPECT_EQ(f.Frame.FilePlaying(), first) << "no round without repeat";
    // A list handed over is walked as it is.
    ASSERT_TRUE(f.Frame.OpenFileList({text, picture}, false));
    EXPECT_TRUE(f.Frame.GoNext());
    EXPECT_EQ(f.Frame.FilePlaying(), picture);
    EXPECT_FALSE(f.Frame.GoNext());
}

// A file the user may not read, met on the walk through a folder, is named in
// the message (which said "Permission denied" alone), the facts of the file
// shown before leave the Info pane, and Next goes on past it (it stood on the
// file before again and met the same one).
TEST(ViewerFrame, AFileThatCannotBeReadIsNamedAndTheWalkGoesPastIt)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TFrameFixture f;
    const QString first = f.File("a.txt", "alpha beta\n"), locked = f.File("b.txt", "secret\n"),
                  last = f.File("c.txt", "gamma\n");
    ASSERT_EQ(::chmod(ZMPathToBytes(locked).constData(), 0), 0);
    QToolButton *next = ToolbarButton(f.Frame, "ZMViewNext");
    ASSERT_TRUE(next);
    ASSERT_TRUE(f.Frame.OpenFileList({first}, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.Frame.InfoPane()->Lines().isEmpty(); }, ZMTest::TimeLimit(15000)));

    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_TRUE(f.Frame.FilePlaying().isEmpty());
    ASSERT_EQ(f.Questions.Texts.size(), 1);
    EXPECT_TRUE(f.Questions.Texts.first().contains(locked)) << qPrintable(f.Questions.Texts.first());
    EXPECT_TRUE(f.Frame.InfoPane()->Lines().isEmpty());

    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(f.Frame.FilePlaying(), last);
    EXPECT_EQ(f.Questions.Texts.size(), 1);
}

TEST(ViewerFrame, OnlyHandedOverTemporaryFilesAreDeletedAndADroppedFileIsKept)
{
    const QString temp = CreateUniqueTempFolder() + "/";
    const QString handed = temp + "extracted.txt";
    ZMTest::WriteFile(handed, "from an archive");
    const QString userDir = ZMTest::NewTempFolder();
    const QString dropped = userDir + "mine.txt";
    ZMTest::WriteFile(dropped, "the user's own");
    // A link inside the private folder that points at a user file.
    const QString victim = userDir + "victim.txt";
    ZMTest::WriteFile(victim, "keep me");
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(temp + "link.txt").constData()), 0);
    {
        TFrameFixture f;
        f.Frame.OpenFileList({handed, temp + "link.txt", dropped}, true);
        f.Frame.DropFiles({userDir + "victim.txt"});
        f.Frame.OpenFileList({dropped}, false); // replacing the list deletes what was handed over
        EXPECT_FALSE(QFile::exists(handed));
        EXPECT_TRUE(QFile::exists(dropped)) << "outside the private folder";
        EXPECT_TRUE(QFile::exists(victim)) << "never through a link";
    }
    EXPECT_TRUE(QFile::exists(dropped));
    // The folder of the first file goes when it is left empty... but here the link remains.
    EXPECT_TRUE(QFileInfo(temp).isDir());
}

TEST(ViewerFrame, GoToTakesSixtyFourBitValuesAndRefusesOthers)
{
    TFrameFixture f;
    const QString path = f.Dir + "big.bin";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(6'000'000'000));
    }
    ASSERT_TRUE(f.Frame.OpenPath(path));
    f.Frame.ShowMode(vZMmodeHex);
    const struct
    {
        int Mode;
        const char *Text;
        bool Ok;
        qint64 Offset;
    } cases[] = {
        {2, "5000000000", true, 4'999'999'999},
        {3, "$12A05F200", true, 4'999'999'999},
        {1, "50", true, 3'000'000'000},
        {0, "2", true, 16},
        {2, "12x", false, 16},
        {3, "zz", false, 16},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_EQ(f.Frame.ApplyGoto(c.Mode, c.Text, &error), c.Ok) << c.Text;
        EXPECT_EQ(f.Frame.BinHex()->PosOffset(), c.Offset) << c.Text;
        EXPECT_EQ(error.isEmpty(), c.Ok) << c.Text;
    }
    // The dialog: a bad value keeps it open with the reason, a good one jumps and closes it.
    f.Frame.ShowGotoDialog();
    auto *dialog = f.Frame.findChild<TZMFrmGoto *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->SetMode(2);
    dialog->SetValue("x1");
    dialog->accept();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(f.Questions.Texts.last().contains("x1"));
    dialog->SetValue("33");
    dialog->accept();
    EXPECT_EQ(f.Frame.BinHex()->PosOffset(), 32);
    EXPECT_EQ(f.Frame.Settings().GotoMode(), 2) << "the mode is remembered";
    // Made once, it offers the value given last time.
    f.Frame.ShowGotoDialog();
    EXPECT_EQ(f.Frame.findChildren<TZMFrmGoto *>().size(), 1);
    EXPECT_EQ(dialog->findChild<QLineEdit *>()->text(), "33");
    dialog->reject();
    // In the Unicode modes an offset counts characters: 10 is byte 18.
    f.Frame.OpenPath(f.File("u.txt", QByteArray(64, 'a')));
    f.Frame.ShowMode(vZMmodeUnicode);
    f.Frame.ApplyGoto(2, "10");
    EXPECT_EQ(f.Frame.BinHex()->PosOffset(), 18);
    // A rich text: lines are its paragraphs, offsets and percents its characters.
    ASSERT_TRUE(f.Frame.OpenPath(f.File("r.rtf", "{\\rtf1 first\\par second\\par third}")));
    ASSERT_EQ(f.Frame.CurrentMode(), vZMmodeRTF);
    const struct
    {
        int Mode;
        const char *Text;
        int Position;
    } rich[] = {{0, "2", 6}, {2, "3", 2}, {1, "100", 18}, {0, "99", 18} /* no such line: it stays */};
    for (const auto &c : rich) {
        ASSERT_TRUE(f.Frame.ApplyGoto(c.Mode, c.Text)) << c.Text;
        EXPECT_EQ(f.Frame.RichEdit()->textCursor().position(), c.Position) << c.Mode << " " << c.Text;
    }
}

TEST(ViewerFrame, CopyHexViewAndSaveSelectionWriteTheSelectedBytes)
{
    TFrameFixture f;
    f.Frame.OpenPath(f.File("h.bin", "ABCDEFGHIJKLMNOPQRST"));
    f.Frame.ShowMode(vZMmodeHex);
    f.Frame.BinHex()->SetSelection(14, 4);
    f.Frame.CopyHexView();
    EXPECT_EQ(QApplication::clipboard()->text(), "0E: | 4F 50 51 52 " + QString(12 * 3, ' ') + "| OPQR\r\n");
    f.Frame.CopyHexValues();
    EXPECT_EQ(QApplication::clipboard()->text(), "4F 50 51 52");
    // Whole bytes of a multi-byte text, not a character count of them.
    f.Frame.OpenPath(f.File("u8.txt", "\xC3\xA9\xC3\xA9\xC3\xA9 end"));
    f.Frame.BinHex()->SetSelection(0, 6);
    ASSERT_TRUE(f.Frame.SaveSelectionTo(f.Dir + "sel.txt"));
    EXPECT_EQ(ZMTest::ReadFile(f.Dir + "sel.txt"), QByteArray("\xC3\xA9\xC3\xA9\xC3\xA9"));
}

// The text's menu (the Edit menu) saves the selection too: offered with a
// file shown, it asks for a name and writes the selected bytes there.
TEST(ViewerFrame, TheTextsMenuSavesTheSelectionToAFile)
{
    TFrameFixture f;
    ASSERT_TRUE(f.Frame.OpenPath(f.File("t.txt", "alpha beta gamma")));
    f.Frame.BinHex()->SetSelection(6, 4);
    QMenu *edit = nullptr;
    for (QMenu *menu : f.Frame.findChildren<QMenu *>())
        if (menu->title() == ZMText("ZMViewMenuEdit"))
            edit = menu;
    ASSERT_TRUE(edit);
    emit edit->aboutToShow();
    QAction *save = nullptr;
    for (QAction *action : edit->actions())
        if (action->text() == ZMText("ZMViewMenuEditSaveSelection"))
            save = action;
    ASSERT_TRUE(save) << "no save item in the text's menu";
    EXPECT_TRUE(save->isVisible());
    EXPECT_TRUE(save->isEnabled());
    save->trigger();
    QFileDialog *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = f.Frame.findChild<QFileDialog *>()) != nullptr; }, 5000));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    dialog->selectFile(f.Dir + "part.txt");
    QMetaObject::invokeMethod(dialog, "accept"); // OK, as the dialog's button gives it
    EXPECT_EQ(ZMTest::ReadFile(f.Dir + "part.txt"), QByteArray("beta"));
    emit edit->aboutToHide();
}

// A file shortened under the view after its selection was made: copying,
// saving or printing the selection stops with the message, the view shows
// what is left, and the process lives (reading the lost pages of the map
// would end it with SIGBUS).
TEST(ViewerFrame, ASelectionLostToAShortenedFileStopsItsCommandWithAMessage)
{
    TFrameFixture f;
    const QString message = ZMText("ZMViewErrFileShrank");
    const struct
    {
        const char *Name;
        std::function<bool(QString *)> Run; // false when the command said it failed
    } commands[] = {
        {"copy", [&](QString *) { f.Frame.CopySelection(); return !f.Questions.Texts.contains(message); }},
        {"copy hexa values", [&](QString *) { f.Frame.CopyHexValues(); return !f.Questions.Texts.contains(message); }},
        {"save selection", [&](QString *error) { return f.Frame.SaveSelectionTo(f.Dir + "sel.txt", error); }},
        {"print", [&](QString *error) {
             QPrinter printer(QPrinter::HighResolution);
             printer.setOutputFormat(QPrinter::PdfFormat);
             printer.setOutputFileName(f.Dir + "out.pdf");
             return f.Frame.PrintTo(&printer, true, error);
         }},
    };
    for (const auto &c : commands) {
        const QString path = f.File(QString("%1.bin").arg(c.Name), QByteArray(1024 * 1024, 'x'));
        ASSERT_TRUE(f.Frame.OpenPath(path)) << c.Name;
        f.Frame.ShowMode(vZMmodeHex);
        f.Frame.BinHex()->SetSelection(0, 1024 * 1024);
        QApplication::clipboard()->setText("before");
        f.Questions.Texts.clear();
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 4096), 0);
        QString error;
        EXPECT_FALSE(c.Run(&error)) << c.Name;
        EXPECT_TRUE(error == message || f.Questions.Texts == QStringList{message}) << c.Name << qPrintable(error);
        EXPECT_EQ(QApplication::clipboard()->text(), "before") << c.Name;
        EXPECT_EQ(f.Frame.BinHex()->FileSize(), 4096) << c.Name << ": mapped anew";
    }
}

// Searching a file that is shortened meanwhile: the search ends with the
// message, the box shows no match, and the view maps what is left.
TEST(ViewerFrame, AFileShortenedUnderARunningSearchEndsItWithAMessage)
{
    TFrameFixture f;
    const QString path = f.Dir + "big.txt";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray block(4 * 1024 * 1024, 'x');
        for (int i = 0; i < 48; ++i)
            ASSERT_EQ(file.write(block), block.size());
    }
    ASSERT_TRUE(f.Frame.OpenPath(path));
    f.Frame.ShowSearchPane("needle");
    f.Frame.FindNext();
    ASSERT_TRUE(f.Frame.Search()->IsSearching());
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 4096), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.Questions.Texts.isEmpty(); }, 20000));
    EXPECT_EQ(f.Questions.Texts, QStringList{ZMText("ZMViewErrFileShrank")});
    EXPECT_EQ(f.Frame.BinHex()->FileSize(), 4096);
    EXPECT_TRUE(f.Frame.SearchPaneVisible());
}

// "Highlight all" in the text view marks the matches on screen besides the
// one found, and goes away when switched off; a file of 500 MiB or more is
// too large for it: the button stays pressed, nothing is marked.
// Find opens with the word at the caret selected in its box, also after that
// word was found: what the user types next replaces it.
TEST(ViewerFrame, TheWordFindOpensWithIsReplacedByWhatIsTyped)
{
    TFrameFixture f;
    ASSERT_TRUE(f.Frame.OpenPath(f.File(QStringLiteral("words.txt"), "alpha beta\nbeta gamma\n")));
    f.Frame.ShowSearchPane();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Frame.BinHex()->SelLength() == 5; }, ZMTest::TimeLimit(10000)));
    QComboBox *box = nullptr;
    for (QComboBox *combo : f.Frame.findChildren<QComboBox *>())
        if (combo->isEditable() && combo->isVisible())
            box = combo;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentText(), QStringLiteral("alpha"));
    EXPECT_EQ(box->lineEdit()->selectedText(), QStringLiteral("alpha"));
    QTest::keyClicks(box->lineEdit(), QStringLiteral("gamma"));
    EXPECT_EQ(box->currentText(), QStringLiteral("gamma"));
}

TEST(ViewerFrame, HighlightAllMarksTheMatchesOnScreenInTheTextView)
{
    TFrameFixture f;
    const auto marked = [&f] {
        QCoreApplication::processEvents();
        const QImage shot = f.Frame.BinHex()->viewport()->grab().toImage();
        const QRgb mark = f.Frame.Search()->HighlightColor.rgb();
        int count = 0, top = shot.height();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if ((shot.pixel(x, y) & 0xFFFFFF) == (mark & 0xFFFFFF)) {
                    ++count;
                    top = std::min(top, y);
                }
        return std::pair{count, top};
    };
    const auto highlightButton = [&f]() -> QToolButton * {
        for (QToolButton *button : f.Frame.findChildren<QToolButton *>())
            if (button->text() == ZMText("ZMViewFindHighlightAll"))
                return button;
        return nullptr;
    };
    const struct
    {
        const char *Name;
        qint64 Size; // 0: the text alone
        bool Marks;
    } cases[] = {{"small.txt", 0, true}, {"large.txt", 524288000, false}};
    for (const auto &c : cases) {
        const QString path = f.File(QLatin1String(c.Name), "alpha beta\nbeta gamma\nbeta\n");
        if (c.Size)
            ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), c.Size), 0); // sparse
        ASSERT_TRUE(f.Frame.OpenPath(path));
        f.Frame.ShowSearchPane("beta");
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.Frame.BinHex()->SelLength() == 4; }, ZMTest::TimeLimit(10000)));
        QToolButton *button = highlightButton();
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isVisible()) << c.Name << ": the text view offers it";
        // The option buttons share the widest caption's width.
        for (QToolButton *option : f.Frame.findChildren<QToolButton *>())
            if (option->isCheckable() && option->isVisible() && option->parentWidget() == button->parentWidget())
                EXPECT_EQ(option->width(), button->width()) << qPrintable(option->text());
        if (button->isChecked())
            QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(marked().first, 0) << c.Name;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(button->isChecked());
        if (c.Marks) {
            // "beta" of lines 2 and 3; the one found on line 1 shows as the selection.
            ASSERT_TRUE(QTest::qWaitFor([&] { return marked().first > 0; }, ZMTest::TimeLimit(10000))) << c.Name;
            EXPECT_GT(marked().second, 0) << "the first line holds only the selected match";
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !f.Frame.Search()->IsSearching(); }, ZMTest::TimeLimit(20000)));
            EXPECT_EQ(marked().first, 0) << c.Name;
        }
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(marked().first, 0) << c.Name << ": switched off";
        f.Frame.CloseSearchPane();
    }
}

// A drawing shows its preview as a picture: Qt reads no drawing, our own
// decoder reads the preview in its header; one without a preview shows its bytes.
TEST(ViewerFrame, DrawingsShowTheirPreviewAsAPicture)
{
    using namespace ZMDwgFixture;
    TFrameFixture f;
    TBitmapLayout layout;
    layout.Width = layout.Height = 16;
    layout.Pixels = EightBitPixels(16, 16);
    ASSERT_TRUE(f.Frame.OpenPath(f.File("plan.dwg", Drawing("AC1015", {{2, BitmapEntry(layout)}}))));
    EXPECT_EQ(f.Frame.CurrentMode(), vZMmodeImage);
    ASSERT_TRUE(f.Frame.Picture());
    EXPECT_EQ(f.Frame.Picture()->pixmap().size(), QSize(16, 16));
    ASSERT_TRUE(f.Frame.OpenPath(f.File("bare.dxf", Drawing("AC1015", {{1, "no picture"}}))));
    EXPECT_EQ(f.Frame.CurrentMode(), vZMmodeBinary);
}

// The text keys of the settings reach the text view: font size and style,
// the OEM font under a DOS code page, rows fitted to the window, and the
// non-printable characters.
TEST(ViewerFrame, TextSettingsReachTheTextView)
{
    TFrameFixture f;
    const QString ini = f.Dir + "viewer.ini";
    ZMTest::WriteFile(ini, "[QuickView]\nTextFontSize=14\nTextFontStyleBold=0\nTextFontOemSize=19\n"
                           "TextFontOemStyleItalic=1\nTextWidthFit=1\nTextPrintNonVisible=1\n");
    f.Frame.resize(1800, 500); // room for more than 16 bytes a hex row
    f.Frame.LoadFromIni(ini, "QuickView");
    TZMATBinHex *view = f.Frame.BinHex();
    EXPECT_EQ(view->font().pointSize(), 14);
    EXPECT_FALSE(view->font().bold());
    ASSERT_TRUE(f.Frame.OpenPath(f.File("c.txt", QByteArray("a b\tc\x01\r\nnext\n"))));
    EXPECT_EQ(view->VisibleLines().value(0), QString::fromUtf8("a\u00B7b\u2192    c\u2401")) << "blank, tab, control";
    // The code-page menu, filled as it opens.
    QMenu *pages = nullptr;
    for (QMenu *menu : f.Frame.findChildren<QMenu *>())
        if (menu->title().startsWith(ZMText("ZMViewMenuCodePage").arg(QString())))
            pages = menu;
    ASSERT_TRUE(pages);
    pages->popup(QPoint(0, 0));
    pages->hide();
    for (QAction *action : f.Frame.findChildren<QAction *>())
        if (action->data().toByteArray() == "CP437")
            action->trigger();
    EXPECT_EQ(view->CodePage(), "CP437");
    EXPECT_EQ(view->font().pointSize(), 19) << "the OEM font";
    EXPECT_TRUE(view->font().italic());
    // Binary rows as wide as the window, hex rows in as many groups of 8 as fit.
    ASSERT_TRUE(f.Frame.OpenPath(f.File("b.bin", QByteArray(4096, 'x'))));
    f.Frame.ShowMode(vZMmodeBinary);
    const int columns = view->viewport()->width() / view->fontMetrics().horizontalAdvance(QLatin1Char('x'));
    EXPECT_NEAR(view->VisibleLines().value(0).size(), columns, 1);
    f.Frame.ShowMode(vZMmodeHex);
    const QString hexRow = view->VisibleLines().value(0);
    EXPECT_GT(hexRow.count(QLatin1Char('x')), 16) << qPrintable(hexRow);
    EXPECT_EQ(hexRow.count(QLatin1Char('x')) % 8, 0) << qPrintable(hexRow);
    EXPECT_LE(hexRow.size(), columns);
}

// The text font's family is taken when the system has it (whatever its
// letter case); a missing one leaves the fixed font the view had.
TEST(ViewerFrame, TheTextFontFamilyIsTakenOnlyWhenInstalled)
{
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    TFrameFixture f;
    const QString fixed = f.Frame.BinHex()->font().family();
    const QString installed = families.first();
    for (const auto &[name, expected] : {std::pair{QStringLiteral("No Such Family Zq"), fixed}, {installed.toUpper(), installed}}) {
        SCOPED_TRACE(name.toStdString());
        const QString ini = f.Dir + "font.ini";
        ZMTest::WriteFile(ini, "[QuickView]\nTextFontName=" + name.toUtf8() + "\n");
        f.Frame.LoadFromIni(ini, "QuickView");
        ASSERT_TRUE(f.Frame.OpenPath(f.File("f.txt", "text\n")));
        EXPECT_EQ(f.Frame.BinHex()->font().family().compare(expected, Qt::CaseInsensitive), 0)
            << qPrintable(f.Frame.BinHex()->font().family());
    }
}

// "¶" shows and hides the marks at once and keeps its state in the settings.
TEST(ViewerFrame, TheParagraphButtonShowsNonPrintableCharacters)
{
    TFrameFixture f;
    ASSERT_TRUE(f.Frame.OpenPath(f.File("t.txt", "a b\n")));
    QAction *marks = f.Frame.NonPrintableAction();
    ASSERT_TRUE(marks);
    EXPECT_FALSE(marks->isChecked());
    EXPECT_EQ(f.Frame.BinHex()->VisibleLines().value(0), "a b");
    marks->trigger();
    EXPECT_TRUE(f.Frame.Settings().Bool("TextPrintNonVisible"));
    EXPECT_EQ(f.Frame.BinHex()->VisibleLines().value(0), QString::fromUtf8("a\u00B7b"));
    marks->trigger();
    EXPECT_FALSE(f.Frame.Settings().Bool("TextPrintNonVisible"));
    EXPECT_EQ(f.Frame.BinHex()->VisibleLines().value(0), "a b");
}

// The file label shows the path shortened to its width; a click shows it
// whole in an edit, selected; Escape or leaving the edit shows the label again.
// The status bar gives the size in bytes and in the unit that suits it.
TEST(ViewerFrame, TheFileLabelTurnsIntoAnEditOnAClick)
{
    TFrameFixture f;
    const QString deep = f.Dir + QString(60, 'd') + "/" + QString(60, 'e') + "/";
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString path = deep + "R&D notes.txt";
    ZMTest::WriteFile(path, QByteArray(3 * 1024 * 1024 + 100, 'x'));
    f.Frame.resize(400, 300);
    ASSERT_TRUE(f.Frame.OpenPath(path));
    auto *label = f.Frame.findChild<QLabel *>("lblFileName");
    ASSERT_TRUE(label);
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->text().contains(QChar(0x2026)); }, 5000)) << "shortened: " << qPrintable(label->text());
    EXPECT_TRUE(label->text().endsWith("R&D notes.txt")) << "its end kept: " << qPrintable(label->text());
    QTest::mouseClick(label, Qt::LeftButton);
    auto *edit = f.Frame.findChild<QLineEdit *>("edCurFile");
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(edit->text(), path);
    EXPECT_EQ(edit->selectedText(), path);
    EXPECT_EQ(f.Frame.window()->focusWidget(), edit);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_TRUE(label->isVisible());
    EXPECT_FALSE(edit->isVisible());
    // Clicked again, the same edit takes the label's place again.
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(f.Frame.findChildren<QLineEdit *>("edCurFile").size(), 1);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(f.Frame.StatusTexts().contains(ZMText("ZMViewPosFileSize").arg(3 * 1024 * 1024 + 100).arg("3 MB")))
        << qPrintable(f.Frame.StatusTexts().join('|'));
}

// The playlist pane: a playlist opened through its dialog (its filters, all
// formats first), files added, the selection removed by the button or the
// "." key (the shown item giving way to the next one kept), files dropped.
TEST(ViewerFrame, ThePlaylistPaneOpensExtendsAndShortensTheList)
{
    TFrameFixture f;
    const QStringList files = {f.File("1.txt", "1"), f.File("2.txt", "2"), f.File("3.txt", "3"), f.File("4.txt", "4")};
    const QString m3u = f.File("list.m3u", ("#EXTM3U\n" + files[0] + "\n" + files[1] + "\n").toUtf8());
    ASSERT_TRUE(f.Frame.OpenFileList(files.mid(0, 2), false));
    const auto run = [&](const char *name) {
        QAction *action = f.Frame.findChild<QAction *>(name);
        EXPECT_TRUE(action) << name;
        if (action)
            action->trigger();
        // The open one: a dialog closed before is only deleted once the event loop runs.
        for (QFileDialog *dialog : f.Frame.findChildren<QFileDialog *>("PlaylistDialog"))
            if (dialog->isVisible())
                return dialog;
        return static_cast<QFileDialog *>(nullptr);
    };
    // As the user does: the name typed in the dialog, then Enter.
    const auto Choose = [](QFileDialog *dialog, const QString &file) {
        dialog->selectFile(file);
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_TRUE(name);
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_FALSE(dialog->isVisible());
    };
    auto *view = f.Frame.findChild<QListView *>("lvPlaylist");
    ASSERT_TRUE(view);
    const auto listed = [&] {
        QStringList names;
        for (int i = 0; i < view->model()->rowCount(); ++i)
            names << view->model()->index(i, 0).data().toString();
        return names;
    };
    QFileDialog *dialog = run("SpItPlaylistOpen");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->nameFilters(), TFrmViewer::PlaylistOpenFilters());
    ASSERT_EQ(dialog->nameFilters().size(), 9);
    EXPECT_EQ(dialog->nameFilters().first(), ZMText("ZMDialogFiltersPlaylists") +
              " (*.m3u *.m3u8 *.bsl *.asx *.wax *.wvx *.wmx *.lap *.pls *.mpcpl *.wpl *.zpl *.xspf)");
    Choose(dialog, m3u);
    EXPECT_EQ(listed(), (QStringList{"1.txt", "2.txt"}));
    EXPECT_EQ(f.Frame.FilePlaying(), files[0]);

    dialog = run("SpItPlaylistAdd");
    ASSERT_TRUE(dialog);
    Choose(dialog, files[2]);
    EXPECT_EQ(listed(), (QStringList{"1.txt", "2.txt", "3.txt"}));

    // Dropped files join the list.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(files[3])});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    EXPECT_EQ(listed(), (QStringList{"1.txt", "2.txt", "3.txt", "4.txt"}));

    // The shown item and the next one go: the first kept one after them shows.
    view->selectionModel()->select(view->model()->index(0, 0), QItemSelectionModel::Select);
    view->selectionModel()->select(view->model()->index(1, 0), QItemSelectionModel::Select);
    run("SpItPlaylistRemove");
    EXPECT_EQ(listed(), (QStringList{"3.txt", "4.txt"}));
    EXPECT_EQ(f.Frame.FilePlaying(), files[2]);
    // The "." key removes an item that is not shown: the shown one stays.
    view->selectionModel()->select(view->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(view, Qt::Key_Period);
    EXPECT_EQ(listed(), QStringList{"3.txt"});
    EXPECT_EQ(f.Frame.FilePlaying(), files[2]);
}

TEST(ViewerFrame, SaveAsAddsTheExtensionAsksBeforeReplacingAndNeverTargetsTheShownFile)
{
    TFrameFixture f;
    const QString shown = f.File("doc.txt", "content");
    f.Frame.OpenPath(shown);
    QString reason;
    EXPECT_EQ(SaveAsTarget(f.Dir + "doc", shown, &reason), QString()) << "doc + .txt is the shown file";
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(SaveAsTarget(f.Dir + "copy", shown), f.Dir + "copy.txt");
    const QString existing = f.File("old.txt", "old");
    f.Questions.Answer = IDNO;
    EXPECT_FALSE(f.Frame.SaveAsTo(f.Dir + "old"));
    EXPECT_EQ(ZMTest::ReadFile(existing), "old");
    f.Questions.Answer = IDYES;
    EXPECT_TRUE(f.Frame.SaveAsTo(f.Dir + "old"));
    EXPECT_EQ(ZMTest::ReadFile(existing), "content");
}

// Writing a file on a full disk in place of one that is there: the command
// says why, and the file keeps every byte it had.
TEST(ViewerFrame, SavingOnAFullDiskKeepsTheFileThatWasThereAndSaysWhy)
{
    TFrameFixture f;
    f.Questions.Answer = IDYES; // replace the file that is there
    const QString shown = f.File("code.cpp", "int main() { return 0; }\n");
    ASSERT_TRUE(f.Frame.OpenPath(shown));
    const struct
    {
        const char *Name;
        std::function<bool(const QString &target, QString *error)> Save;
    } saves[] = {
        {"export to HTML", [&](const QString &target, QString *error) { return f.Frame.ExportHtmlTo(target, error); }},
        {"save as", [&](const QString &target, QString *error) { return f.Frame.SaveAsTo(target, error); }},
        {"save selection", [&](const QString &target, QString *error) {
             f.Frame.ShowMode(vZMmodeHex);
             f.Frame.BinHex()->SetSelection(0, 10);
             return f.Frame.SaveSelectionTo(target, error);
         }},
    };
    for (const auto &c : saves) {
        SCOPED_TRACE(c.Name);
        const QString target = f.File(QStringLiteral("%1.cpp").arg(c.Name), "kept");
        QString error;
        {
            ZMTest::TFileSizeLimit full(0);
            ASSERT_TRUE(full.Set());
            EXPECT_FALSE(c.Save(target, &error));
        }
        EXPECT_EQ(ZMTest::ReadFile(target), "kept");
        EXPECT_TRUE(error.contains(ErrorReasonText(EFBIG))) << error.toStdString();
        // With room again the same command writes it.
        EXPECT_TRUE(c.Save(target, &error)) << error.toStdString();
        EXPECT_NE(ZMTest::ReadFile(target), "kept");
    }
}

TEST(ViewerFrame, WebPagesFetchNothingAndOnlyAClickOnALocalFileShowsIt)
{
    TFrameFixture f;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray port = QByteArray::number(server.serverPort());
    f.File("next.txt", "the linked file");
    const QString page = f.File("p.html", "<html><body><img src='http://127.0.0.1:" + port + "/x.png'>"
                                          "<link rel=stylesheet href='http://127.0.0.1:" + port + "/s.css'>"
                                          "<a href='next.txt'>next</a></body></html>");
    ASSERT_TRUE(f.Frame.OpenPath(page));
    f.Frame.ShowMode(vZMmodeWeb);
    EXPECT_EQ(f.Frame.CurrentMode(), vZMmodeWeb);
    QTest::qWait(200);
    EXPECT_FALSE(server.hasPendingConnections()) << "a page reads no network";
    emit f.Frame.WebView()->anchorClicked(QUrl("ftp://127.0.0.1:" + port + "/f"));
    emit f.Frame.WebView()->anchorClicked(QUrl("javascript:alert(1)"));
    EXPECT_EQ(f.Frame.FilePlaying(), page) << "other schemes go nowhere";
    emit f.Frame.WebView()->anchorClicked(QUrl("next.txt"));
    EXPECT_EQ(f.Frame.FilePlaying(), f.Dir + "next.txt");
    EXPECT_EQ(f.Frame.CurrentMode(), vZMmodeText);
}

// The Open-with bar lists the desktop's applications for the shown file: as
// buttons when the viewer stands alone, as one button in the main window;
// a button starts the application with the file.
TEST(ViewerFrame, OpenWithOffersTheFilesApplicationsAndStartsOne)
{
    const QString data = ZMTest::NewTempFolder();
    const QString marker = data + "opened.txt";
    const QString script = data + "opener.sh";
    ZMTest::WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker.toUtf8() + "'\n");
    ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), 0755), 0);
    QDir().mkpath(data + "applications");
    ZMTest::WriteFile(data + "applications/zm-test-opener.desktop",
                      "[Desktop Entry]\nType=Application\nName=Test Opener\nExec=" + script.toUtf8()
                          + " %f\nMimeType=text/plain;\n");
    const bool hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    TAssocHandlerManager::Instance().InvalidateAllCache(); // lists read by earlier tests knew another desktop
    {
        TFrameFixture f;
        const QString file = f.File("notes.txt", "some notes");
        ASSERT_TRUE(f.Frame.OpenPath(file));
        EXPECT_EQ(f.Frame.GetOpenWithMode(), vZMOpenWithFull);
        QAction *opener = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QAction *action : f.Frame.HandlersBar()->actions())
                if (action->text() == "Test Opener")
                    opener = action;
            return opener != nullptr;
        }, 5000));
        EXPECT_TRUE(f.Frame.HandlersBar()->isVisible());
        // Labelled, and ending in the choice of any other application.
        const QList<QAction *> shown = f.Frame.HandlersBar()->actions();
        ASSERT_GE(shown.size(), 4);
        EXPECT_EQ(shown.first()->text(), "Open with");
        EXPECT_TRUE(shown[shown.size() - 2]->isSeparator());
        EXPECT_EQ(shown.last()->text(), "More...");
        // "More..." shows its picture above its caption, the applications their icons.
        EXPECT_FALSE(shown.last()->icon().isNull());
        auto *more = qobject_cast<QToolButton *>(f.Frame.HandlersBar()->widgetForAction(shown.last()));
        ASSERT_TRUE(more);
        EXPECT_EQ(more->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        opener->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ZMTest::ReadFile(marker) == file.toUtf8(); }, 5000));

        // Read on a worker, the list is taken at once by a caller that waits
        // for it (the viewer does, before its window shows), and its delivery
        // from the event loop after that leaves the bar as it is.
        TAssocHandlerManager::Instance().InvalidateAllCache();
        ASSERT_TRUE(f.Frame.OpenPath(f.File("other.txt", "other notes")));
        f.Frame.SettleOpenWithBar(30000);
        const QList<QAction *> settled = f.Frame.HandlersBar()->actions();
        EXPECT_TRUE(std::any_of(settled.begin(), settled.end(), [](QAction *a) { return a->text() == "Test Opener"; }));
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(f.Frame.HandlersBar()->actions(), settled) << "not made again";

        // Inside the main window the bar is one button; nothing shown, no bar at all.
        f.Frame.SetEmbedded(true);
        EXPECT_EQ(f.Frame.GetOpenWithMode(), vZMOpenWithCompact);
        EXPECT_FALSE(f.Frame.HandlersBar()->isVisible());
        f.Frame.SetEmbedded(false);
        f.Frame.Clear();
        QTest::qWait(100);
        EXPECT_FALSE(f.Frame.HandlersBar()->isVisible());
        EXPECT_TRUE(f.Frame.HandlersBar()->actions().isEmpty());
    }
    if (hadData)
        qputenv("XDG_DATA_HOME", savedData);
    else
        qunsetenv("XDG_DATA_HOME");
    TAssocHandlerManager::Instance().InvalidateAllCache();
}

// The pages of a PDF file Qt wrote: its page objects stand uncompressed in
// the file, "/Type /Page" (not "/Pages").
int PdfPages(const QByteArray &bytes)
{
    int pages = 0;
    for (qsizetype at = bytes.indexOf("/Type /Page"); at >= 0; at = bytes.indexOf("/Type /Page", at + 1))
        pages += bytes.mid(at + 11, 1) != "s";
    return pages;
}

// The Print button asks through the print dialog, the selection chosen at
// first; the accepted dialog's printer gets what it chose.
TEST(ViewerFrame, ThePrintButtonAsksThroughTheDialogAndPrintsWhatItChose)
{
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "a real printer is set up: nothing is sent to it";
    TFrameFixture f;
    QByteArray lines;
    for (int i = 1; i <= 400; ++i)
        lines += "line " + QByteArray::number(i) + "\n";
    ASSERT_TRUE(f.Frame.OpenPath(f.File("asked.txt", lines)));
    f.Frame.BinHex()->SetSelection(0, 7);
    QAction *print = nullptr;
    for (QAction *action : f.Frame.findChildren<QAction *>())
        if (action->text() == ZMText("ZMViewPrint"))
            print = action;
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(print->isEnabled());
    print->trigger();
    QPrintDialog *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QPrintDialog *>(w); d && d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }, ZMTest::TimeLimit(10000)));
    EXPECT_TRUE(dialog->testOption(QAbstractPrintDialog::PrintSelection));
    EXPECT_EQ(dialog->printer()->printRange(), QPrinter::Selection);
    // Without a printer the dialog prints to a PDF file: the user names it.
    auto *fileName = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
    ASSERT_NE(fileName, nullptr);
    const QString pdf = f.Dir + "asked.pdf";
    fileName->setText(pdf);
    QPrinter *printer = dialog->printer();
    dialog->accept();
    ASSERT_EQ(printer->outputFormat(), QPrinter::PdfFormat);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZMTest::ReadFile(pdf).contains("%%EOF"); }, ZMTest::TimeLimit(10000)));
    EXPECT_EQ(PdfPages(ZMTest::ReadFile(pdf)), 1) << "the selection alone";
    EXPECT_TRUE(f.Questions.Texts.isEmpty()) << qPrintable(f.Questions.Texts.join('|'));
}

// Printing the text view: a selection prints alone, the whole file prints on
// as many pages as it needs, and a file too big to print whole says so.
TEST(ViewerFrame, PrintTakesTheSelectionOrTheWholeTextOfAPrintableSize)
{
    TFrameFixture f;
    QByteArray lines;
    for (int i = 1; i <= 400; ++i)
        lines += "line " + QByteArray::number(i) + "\n";
    ASSERT_TRUE(f.Frame.OpenPath(f.File("long.txt", lines)));
    const auto pagesPrinted = [&](bool selection, QString *error = nullptr) {
        const QString pdf = f.Dir + "out.pdf";
        QFile::remove(pdf);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        if (!f.Frame.PrintTo(&printer, selection, error))
            return -1;
        return PdfPages(ZMTest::ReadFile(pdf));
    };
    f.Frame.BinHex()->SetSelection(0, 7);
    EXPECT_EQ(pagesPrinted(true), 1);
    EXPECT_EQ(f.Frame.BinHex()->SelLength(), 7) << "the selection stays";
    EXPECT_GT(pagesPrinted(false), 3);
    EXPECT_EQ(f.Frame.BinHex()->SelStart(), 0);
    EXPECT_EQ(f.Frame.BinHex()->SelLength(), 7);

    // A file past the printable size prints only a selection.
    const QString big = f.Dir + "big.txt";
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(TFrmViewer::MaxWholeFilePrint + 1));
    }
    ASSERT_TRUE(f.Frame.OpenPath(big));
    QString error;
    EXPECT_EQ(pagesPrinted(false, &error), -1);
    EXPECT_FALSE(error.isEmpty());
    f.Frame.BinHex()->SetSelection(0, 100);
    EXPECT_EQ(pagesPrinted(true), 1);
}

TEST(ViewerFrame, RtfReaderKeepsTextStylesAndSkipsDestinations)
{
    QTextDocument doc;
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
                           "{\\*\\generator x;}Plain {\\b bold} {\\cf1 red} caf\\'e9 \\u8364?\\par second\\line end}";
    ASSERT_TRUE(ZMRtfToDocument(rtf, doc));
    EXPECT_EQ(doc.toPlainText(), QString::fromUtf8("Plain bold red caf\u00e9 \u20ac\nsecond\nend"));
    const QTextBlock block = doc.firstBlock();
    bool sawBold = false, sawRed = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        sawBold |= frag.text() == "bold" && frag.charFormat().fontWeight() == QFont::Bold;
        sawRed |= frag.text() == "red" && frag.charFormat().foreground().color() == QColor(255, 0, 0);
    }
    EXPECT_TRUE(sawBold);
    EXPECT_TRUE(sawRed);
    EXPECT_FALSE(ZMRtfToDocument("plain", doc));
}

TEST(ViewerFrame, TilesFollowTheWorkAreasRatio)
{
    const QRect wide(0, 0, 3000, 1000), tall(0, 0, 1000, 3000);
    const struct
    {
        const char *Pos;
        QRect Area;
        std::optional<QRect> Tile;
    } cases[] = {
        {"2/4", wide, QRect(750, 0, 750, 1000)},  // 1 x 4
        {"2/4", QRect(0, 0, 1600, 1200), QRect(800, 0, 800, 600)}, // 2 x 2
        {"3/7", wide, std::nullopt},              // 1 x 7: cells under 400 wide
        {"3/7", QRect(0, 0, 7000, 1000), QRect(2000, 0, 1000, 1000)},
        {"1/2", tall, QRect(0, 0, 1000, 1500)},
        {"5/4", wide, std::nullopt},
        {"0/3", wide, std::nullopt},
    };
    for (const auto &c : cases) {
        int n = 0, m = 0;
        const bool valid = ParseTilePosition(c.Pos, n, m);
        EXPECT_EQ(valid ? GetTileRect(n, m, c.Area) : std::nullopt, c.Tile) << c.Pos;
    }
}

// A stand-alone viewer's surroundings: its snapshot goes to dir + "shot".
QProcessEnvironment SnapshotViewerEnv(const QString &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZM_VIEWER_SNAPSHOT", dir + "shot");
    return env;
}

// The viewer as a process: started on a file, it shows it and closes after its snapshot.
TEST(ViewerProcess, StandAloneViewerShowsTheFileAndRefusesAMissingOne)
{
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "a.txt", "alpha\nbeta\n");
    QProcess p;
    QProcessEnvironment env = SnapshotViewerEnv(dir);
    p.setProcessEnvironment(env);
    p.start(ZMTest::ExecutablePath(), {"-ZMViewer", dir + "a.txt"});
    ASSERT_TRUE(p.waitForFinished(ZMTest::TimeLimit(20000)));
    EXPECT_EQ(p.exitCode(), 0);
    const QString facts = QString::fromUtf8(ZMTest::ReadFile(dir + "shot.txt"));
    EXPECT_TRUE(facts.startsWith("a.txt\n0\n")) << qPrintable(facts);
    EXPECT_TRUE(facts.contains("alpha\nbeta")) << qPrintable(facts);
    EXPECT_FALSE(QImage(dir + "shot.png").isNull());
    env.insert("ZM_EXIT_AFTER_INIT", "1");
    p.setProcessEnvironment(env);
    p.start(ZMTest::ExecutablePath(), {"-ZMViewer", dir + "missing.txt"});
    ASSERT_TRUE(p.waitForFinished(ZMTest::TimeLimit(20000)));
    EXPECT_NE(p.exitCode(), 0);
}

// Started from a shell on a file whose name is not UTF-8, the viewer shows it
// (the name's odd byte was lost on the way in: "Invalid parameters").
TEST(ViewerProcess, StandAloneViewerShowsAFileWhoseNameIsNotUtf8)
{
    const QString dir = ZMTest::NewTempFolder();
    ASSERT_TRUE(ZMTest::WriteFile(dir + ZMPathFromBytes("caf\xe9.txt"), "gamma\ndelta\n"));
    QProcess p;
    p.setProcessEnvironment(SnapshotViewerEnv(dir));
    p.start(QStringLiteral("sh"), {"-c", "exec \"$0\" -ZMViewer \"$1$(printf 'caf\\351.txt')\"", ZMTest::ExecutablePath(), dir});
    ASSERT_TRUE(p.waitForFinished(ZMTest::TimeLimit(20000)));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    EXPECT_TRUE(QString::fromUtf8(ZMTest::ReadFile(dir + "shot.txt")).contains("gamma\ndelta"));
}

// Started as the program starts it on a folder, the viewer's window says the
// item is a folder.
TEST(ViewerProcess, StartedOnAFolderTheViewerSaysSo)
{
    const QString dir = ZMTest::NewTempFolder();
    const QString folder = dir + "a folder";
    ASSERT_TRUE(QDir().mkpath(folder));
    QProcess p;
    p.setProcessEnvironment(SnapshotViewerEnv(dir));
    p.start(ZMTest::ExecutablePath(), {"-ZMViewer", folder});
    ASSERT_TRUE(p.waitForFinished(ZMTest::TimeLimit(20000)));
    EXPECT_EQ(p.exitCode(), 0);
    const QStringList facts = QString::fromUtf8(ZMTest::ReadFile(dir + "shot.txt")).split(u'\n');
    EXPECT_TRUE(facts.contains(ZMText("ZMViewItemIsFolder").arg(ZMPathForDisplay(folder)))) << qPrintable(facts.join(u'|'));
}

// xdotool on the test's X server: true when it ran and succeeded; its output in out.
bool Xdo(const QStringList &arguments, QString *out = nullptr)
{
    QProcess xdo;
    xdo.start(QStringLiteral("xdotool"), arguments);
    const bool ok = xdo.waitForFinished(30000) && xdo.exitStatus() == QProcess::NormalExit && xdo.exitCode() == 0;
    if (out)
        *out = QString::fromUtf8(xdo.readAllStandardOutput()).trimmed();
    return ok;
}

// Started without a file (the desktop entry's "View a File" from a menu),
// the viewer asks for one: the file typed into the chooser is shown;
// Escape in the chooser ends the viewer quietly.
TEST(ViewerProcess, WithoutAFileTheViewerAsksForOne)
{
    ZMTest::TXvfb xvfb;
    if (!xvfb.Running() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    ZMTest::TViewerTrace trace;
    const QString dir = ZMTest::NewTempFolder("viewask");
    ZMTest::WriteFile(dir + "chosen.txt", "alpha\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    const QString title = ZMText("ZMDialogOpenSelectFile");
    // The chooser's window, focused as a click on it would: its X id.
    const auto focusChooser = [&title](QString &window) {
        const bool found = QTest::qWaitFor([&] { return Xdo({"search", "--onlyvisible", "--name", '^' + title + '$'}, &window); }, ZMTest::TimeLimit(20000));
        window = window.section(u'\n', 0, 0);
        return found && Xdo({"windowfocus", "--sync", window});
    };

    for (const bool choose : {true, false}) {
        SCOPED_TRACE(choose ? "a file chosen" : "the chooser closed");
        QProcess p;
        p.setProcessEnvironment(env);
        // Started from the file's folder, the chooser opens there and the name
        // is typed as a user would type it beside the list that shows it. A
        // whole path typed from elsewhere races the chooser's name completer:
        // its list, still filled for an earlier prefix (a folder the path
        // passes through), takes the Return and the chooser goes into that
        // folder instead (seen on a slow build).
        p.setWorkingDirectory(dir);
        p.start(ZMTest::ExecutablePath(), {"-ZMViewer"});
        QString window;
        ASSERT_TRUE(focusChooser(window)) << qPrintable(QString::fromUtf8(p.readAllStandardError()));
        if (choose) {
            ASSERT_TRUE(Xdo({"type", "--delay", "20", QStringLiteral("chosen.txt")}));
            ASSERT_TRUE(Xdo({"key", "Return"}));
            // The name completer's list, when it was still open, takes the first Return.
            QString still;
            if (!trace.WaitFor("shown: " + dir + "chosen.txt", 5000)
                && Xdo({"search", "--onlyvisible", "--name", '^' + title + '$'}, &still))
                ASSERT_TRUE(Xdo({"key", "Return"}));
            ASSERT_TRUE(trace.WaitFor("shown: " + dir + "chosen.txt")) << qPrintable(trace.Text());
            ASSERT_EQ(::kill(pid_t(p.processId()), SIGTERM), 0);
        } else {
            ASSERT_TRUE(Xdo({"key", "Escape"}));
        }
        ASSERT_TRUE(p.waitForFinished(ZMTest::TimeLimit(20000)));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
    }
}

// What the user searched in a viewer joins the program's search history
// when the viewer closes.
TEST(ViewerProcess, SearchedValuesJoinTheHistoryWhenTheViewerCloses)
{
    TFakeQuestions questions;
    SetUserQuestions(&questions);
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "a.txt", "alpha zebra");
    {
        TZMQuickViewer window;
        window.Filelist = {dir + "a.txt"};
        window.ShowAndOpen();
        window.FrmViewerOut()->ShowSearchPane("zebra");
        window.FrmViewerOut()->FindNext();
        window.close();
    }
    SetUserQuestions(nullptr);
    EXPECT_TRUE(TZMIniFile(SettingsFilePath).ReadString("Files", "ContentStrings", QString()).contains("zebra"));
}

// After the list moves on, the caption names the file shown alone (what the
// window system shows of it is checked on X with the roles' titles).
TEST(ViewerProcess, TheTitleNamesOnlyTheFileShownAfterTheListMovesOn)
{
    TFakeQuestions questions;
    SetUserQuestions(&questions);
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "s1.txt", "one\n");
    ZMTest::WriteFile(dir + "s2.txt", "two\n");
    {
        TZMQuickViewer window;
        QString shown;
        QObject::connect(&window, &QWidget::windowTitleChanged, &window, [&shown](const QString &title) { shown = title; });
        window.Filelist = {dir + "s1.txt", dir + "s2.txt"};
        window.ShowAndOpen();
        EXPECT_EQ(shown, QStringLiteral("s1.txt"));
        QAction *next = nullptr;
        for (QAction *action : window.findChildren<QAction *>())
            if (action->text() == ZMText("ZMViewNext"))
                next = action;
        ASSERT_NE(next, nullptr);
        QToolBar *bar = nullptr;
        for (QToolBar *candidate : window.findChildren<QToolBar *>())
            if (candidate->widgetForAction(next))
                bar = candidate;
        ASSERT_NE(bar, nullptr);
        QTest::mouseClick(bar->widgetForAction(next), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.FrmViewerOut()->FilePlaying().endsWith("s2.txt"); }, 5000));
        EXPECT_EQ(shown, QStringLiteral("s2.txt"));
        window.close();
    }
    SetUserQuestions(nullptr);
}

// A user's "kill" (SIGTERM) closes the viewer as its close button does: it
// ends by itself with success instead of being cut off by the signal.
TEST(ViewerProcess, SigtermClosesTheViewerCleanly)
{
    // Also while a box of the opening holds a loop of its own (a playlist too
    // big): the main loop that followed it ran on for good.
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "a.txt", "alpha\n");
    ZMTest::WriteFile(dir + "big.m3u", "#EXTM3U\n" + (dir + "a.txt").toUtf8() + "\n");
    ASSERT_TRUE(QFile::resize(dir + "big.m3u", 60 * 1024 * 1024)); // a hole, no data written
    for (const char *name : {"a.txt", "big.m3u"}) {
        ZMTest::TViewerTrace trace;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(ZMTest::ExecutablePath(), {"-ZMViewer", dir + name});
        ASSERT_TRUE(trace.WaitFor("list: " + dir + name)) << name << qPrintable(trace.Text());
        ASSERT_EQ(::kill(pid_t(p.processId()), SIGTERM), 0);
        ASSERT_TRUE(p.waitForFinished(ZMTest::TimeLimit(10000))) << name;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << name << ": ended by the signal, not by closing";
        EXPECT_EQ(p.exitCode(), 0) << name;
    }
}

// The Info pane's exiftool is started with the viewer, as its window is
// shown, at a lower priority so that the window is painted first, and it is
// the one that reads the file. With the pane hidden, none is started.
TEST(ViewerProcess, TheInfoPanesExiftoolStartsAheadAtALowerPriorityOnlyWhenThePaneShows)
{
    if (ZMFindProgram("exiftool").isEmpty())
        GTEST_SKIP() << "exiftool is not installed (scripts/deps.sh installs it)";
    ZMTest::TViewerTrace trace;
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "a.log", "alpha\n"); // a *.txt needs no exiftool
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const auto startViewer = [&](QProcess &p) {
        const qsizetype before = trace.Lines().size();
        p.setProcessEnvironment(env);
        p.start(ZMTest::ExecutablePath(), {"-ZMViewer", dir + "a.log"});
        return QTest::qWaitFor([&] { return trace.Since(before).contains("shown: " + dir + "a.log"); }, ZMTest::TimeLimit(15000));
    };
    const auto endViewer = [](QProcess &p) {
        ::kill(pid_t(p.processId()), SIGTERM);
        return p.waitForFinished(ZMTest::TimeLimit(10000));
    };

    QProcess shown;
    ASSERT_TRUE(startViewer(shown)) << qPrintable(trace.Text());
    ASSERT_TRUE(QTest::qWaitFor([&] { return trace.Text().contains("info: exiftool "); }, ZMTest::TimeLimit(15000))) << qPrintable(trace.Text());
    const QString info = trace.Lines().filter("info: exiftool ").first();
    EXPECT_TRUE(info.endsWith(" read the file")) << qPrintable(info);
    const pid_t exiftool = pid_t(info.section(u' ', 2, 2).toLongLong());
    ASSERT_GT(exiftool, 0);
    errno = 0;
    EXPECT_EQ(::getpriority(PRIO_PROCESS, id_t(exiftool)), 5);
    EXPECT_EQ(errno, 0) << "the exiftool that read the file runs while the viewer does";
    ASSERT_TRUE(endViewer(shown));

    WriteIniStringRetry(SettingsFilePath, "QuickView", "MMShowMetadataPane", "0");
    QProcess hidden;
    const bool hiddenShown = startViewer(hidden);
    const QString children = QString::fromLatin1(
        ZMTest::ReadFile(QStringLiteral("/proc/%1/task/%1/children").arg(hidden.processId()))).trimmed();
    EXPECT_TRUE(endViewer(hidden));
    WriteIniStringRetry(SettingsFilePath, "QuickView", "MMShowMetadataPane", "1");
    ASSERT_TRUE(hiddenShown) << qPrintable(trace.Text());
    EXPECT_EQ(children, QString()) << "no process is started for a hidden pane";
}

// A plain text file's Info pane needs no exiftool once its words are known:
// the first viewer of such a file learns them (and remembers them in the
// settings), the next fills its pane without starting any process, and
// before its window's first paint (the pane is not filled in after it).
TEST(ViewerProcess, APlainTextFilesInfoPaneIsFilledWithoutExiftoolOnceItsWordsAreKnown)
{
    if (ZMFindProgram("exiftool").isEmpty())
        GTEST_SKIP() << "exiftool is not installed (scripts/deps.sh installs it)";
    ZMTest::TViewerTrace trace;
    const QString file = ZMTest::NewTempFolder() + "b.txt";
    QByteArray text; // two mebibytes: their count takes the worker a while
    while (text.size() < 2 * 1048576)
        text += "beta gamma delta epsilon, a line of words to count\n";
    ZMTest::WriteFile(file, text);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const bool wordsKnown : {false, true}) {
        SCOPED_TRACE(wordsKnown ? "second viewer" : "first viewer");
        const qsizetype before = trace.Lines().size();
        QProcess viewer;
        viewer.setProcessEnvironment(env);
        viewer.start(ZMTest::ExecutablePath(), {"-ZMViewer", file});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !trace.Since(before).filter("info: exiftool ").isEmpty(); },
                                    ZMTest::TimeLimit(30000)))
            << qPrintable(trace.Text());
        const QString info = trace.Since(before).filter("info: exiftool ").first();
        const QString children = QString::fromLatin1(
            ZMTest::ReadFile(QStringLiteral("/proc/%1/task/%1/children").arg(viewer.processId()))).trimmed();
        // "view:" is written once the window has been painted.
        const bool painted = QTest::qWaitFor([&] { return !trace.Since(before).filter("view: ").isEmpty(); },
                                             ZMTest::TimeLimit(15000));
        const QStringList lines = trace.Since(before);
        ::kill(pid_t(viewer.processId()), SIGTERM);
        ASSERT_TRUE(viewer.waitForFinished(ZMTest::TimeLimit(10000)));
        EXPECT_TRUE(info.endsWith(" read the file")) << qPrintable(info);
        ASSERT_TRUE(painted) << qPrintable(trace.Text());
        if (wordsKnown) {
            EXPECT_EQ(info, "info: exiftool 0 read the file") << "no exiftool in use";
            EXPECT_EQ(children, QString()) << "no process started";
            EXPECT_LT(lines.indexOf(info), lines.indexOf(lines.filter("view: ").first()))
                << "filled before the first paint:\n" << qPrintable(lines.join(u'\n'));
        }
    }
}

// A text file's viewer starts without any image-format plug-in: loading them
// all (and the libraries behind them) cost a tenth of its start.
TEST(ViewerProcess, TextViewerStartsWithoutImageReaders)
{
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "a.txt", "alpha\nbeta\n");
    QProcess p;
    QProcessEnvironment env = SnapshotViewerEnv(dir);
    env.insert("QT_DEBUG_PLUGINS", "1");
    env.insert("ZM_VIEWER_SNAPSHOT_DELAY", "0");
    env.insert("ZM_VIEWER_NO_PICTURE", "1");
    p.setProcessEnvironment(env);
    p.start(ZMTest::ExecutablePath(), {"-ZMViewer", dir + "a.txt"});
    ASSERT_TRUE(p.waitForFinished(ZMTest::TimeLimit(20000)));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(ZMTest::ReadFile(dir + "shot.txt")).contains("alpha"));
    const QString log = QString::fromUtf8(p.readAllStandardError());
    ASSERT_TRUE(log.contains("loaded library")) << "the plug-in log is needed to judge";
    for (const QString &line : log.split(u'\n'))
        EXPECT_FALSE(line.contains("/imageformats/") && line.contains("loaded library")) << qPrintable(line);
}

} // namespace

namespace {

// A viewer started as the program starts it, on a private X server, driven
// by the pointer and the keyboard through the server (xdotool); it reports
// where its text view lies and its status bar after each caret move. Its
// applications are offered as one "Open with" button: the full bar of them
// appears once they are read, off the UI thread, and on a slow run that can
// come after the view's place was reported, moving the text from under the
// pointer.
class TViewerOnX
{
public:
    // With a mode, files open in it (the choice by content switched off);
    // with a folder, started there (the file may then be named relative to it).
    explicit TViewerOnX(const QString &file, int mode = -1, const QString &startFolder = {}) : FForcedMode(mode >= 0)
    {
        if (!FServer.Running() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            return;
        WriteIniStringRetry(SettingsFilePath, "QuickView", "OpenWithMode", QString::number(vZMOpenWithCompact));
        if (FForcedMode) {
            WriteIniStringRetry(SettingsFilePath, "QuickView", "ModeDetect", "0");
            WriteIniStringRetry(SettingsFilePath, "QuickView", "ModeToUse", QString::number(mode));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        FProcess.setProcessEnvironment(env);
        FProcess.setWorkingDirectory(startFolder);
        FProcess.start(ZMTest::ExecutablePath(), {"-ZMViewer", file});
        if (!QTest::qWaitFor([this] { return !FTrace.Lines().filter(QRegularExpression("^view: ")).isEmpty(); }, ZMTest::TimeLimit(30000)))
            return;
        const QStringList view = FTrace.Lines().filter(QRegularExpression("^view: ")).first().split(u' ');
        Window = view.value(1);
        ViewX = view.value(2).toInt(), ViewY = view.value(3).toInt();
        CharWidth = view.value(4).toInt(), LineHeight = view.value(5).toInt();
        FReady = CharWidth > 0 && LineHeight > 0 && Xdo({"windowfocus", "--sync", Window});
    }
    ~TViewerOnX()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            ::kill(pid_t(FProcess.processId()), SIGTERM);
            if (!FProcess.waitForFinished(ZMTest::TimeLimit(10000)))
                FProcess.kill(), FProcess.waitForFinished(5000);
        }
        WriteIniStringRetry(SettingsFilePath, "QuickView", "OpenWithMode", QString::number(vZMOpenWithAuto));
        if (FForcedMode) {
            WriteIniStringRetry(SettingsFilePath, "QuickView", "ModeDetect", "1");
            WriteIniStringRetry(SettingsFilePath, "QuickView", "ModeToUse", "0");
        }
    }
    bool Ready() const { return FReady; }
    quint32 WindowId() const { return Window.toUInt(); }
    QString Skipped() const { return FServer.Running() ? "the viewer did not show on X" : "needs Xvfb and xdotool"; }

    // The screen point of a character cell of the view's rows.
    QStringList At(int column, int row) const
    {
        return {"mousemove", QString::number(ViewX + column * CharWidth + CharWidth / 2),
                QString::number(ViewY + row * LineHeight + LineHeight / 2)};
    }
    bool Xdo(const QStringList &args)
    {
        QProcess xdo;
        xdo.start(QStringLiteral("xdotool"), args);
        return xdo.waitForFinished(30000) && xdo.exitCode() == 0;
    }
    qsizetype StatusCount() const { return Statuses().size(); }
    // Waits for a status line after the first `after` that holds every text
    // (and not `without`, where given).
    bool WaitForStatus(qsizetype after, const QStringList &texts, const QString &without = {})
    {
        return QTest::qWaitFor(
            [&] {
                for (const QString &line : Statuses().mid(after))
                    if (std::all_of(texts.begin(), texts.end(), [&](const QString &t) { return line.contains(t); })
                        && (without.isEmpty() || !line.contains(without)))
                        return true;
                return false;
            },
            ZMTest::TimeLimit(15000));
    }
    QString Trace() const { return FTrace.Text(); }
    // Waits for a line of the viewer's trace after those read so far; the
    // lines after it stay to be read (the window's "active" and the
    // question's "inactive" are often written together).
    bool WaitForTrace(const QString &line)
    {
        qsizetype at = -1;
        const bool seen = QTest::qWaitFor([&] { return (at = FTrace.Lines().indexOf(line, FTraceRead)) >= 0; },
                                          ZMTest::TimeLimit(15000));
        FTraceRead = seen ? at + 1 : FTrace.Lines().size();
        return seen;
    }

private:
    QStringList Statuses() const { return FTrace.Lines().filter(QRegularExpression("^status: ")); }

    ZMTest::TXvfb FServer;
    ZMTest::TViewerTrace FTrace;
    QProcess FProcess;
    bool FReady = false;
    bool FForcedMode = false;
    qsizetype FTraceRead = 0;
    QString Window;
    int ViewX = 0, ViewY = 0, CharWidth = 0, LineHeight = 0;
};

// In the window: an arrow key brings back a caret scrolled out of view and
// then moves it; a third click after a double click keeps the word selected,
// the caret at its end (Shift+Right then takes one character more).
TEST(ViewerProcess, ClicksAndKeysOnTheTextViewThroughTheWindowSystem)
{
    QByteArray text = "one two three\n";
    for (int i = 2; i <= 300; ++i)
        text += "line " + QByteArray::number(i) + "\n";
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "words.txt", text);
    TViewerOnX viewer(dir + "words.txt");
    if (!viewer.Ready())
        GTEST_SKIP() << qPrintable(viewer.Skipped()) << "\n" << qPrintable(viewer.Trace());

    // What the main window's list of open viewers reads as its name.
    EXPECT_EQ(ZMWindowControl::WindowTitle(viewer.WindowId()), QStringLiteral("words.txt"));

    qsizetype before = viewer.StatusCount();
    ASSERT_TRUE(viewer.Xdo(viewer.At(0, 0) << "click" << "1"));
    ASSERT_TRUE(viewer.WaitForStatus(before, {"Row: 1|", "Selection length: 0"})) << qPrintable(viewer.Trace());
    // The wheel takes the view 60 lines down, the caret stays on line 1.
    before = viewer.StatusCount();
    ASSERT_TRUE(viewer.Xdo({"click", "--repeat", "20", "5", "key", "Down"}));
    EXPECT_TRUE(viewer.WaitForStatus(before, {"Row: 2|"})) << "Down brings the caret back and moves it\n"
                                                           << qPrintable(viewer.Trace());
    // Every navigation key does the same: from "line 3", column 4, scrolled away.
    const struct
    {
        const char *Key;
        QStringList Wanted;
        const char *Without; // Page Down goes as far as the window is high
    } keys[] = {{"Up", {"Row: 2|", "Column: 4|"}, ""},         {"Down", {"Row: 4|", "Column: 4|"}, ""},
                {"Home", {"Row: 3|", "Column: 1|"}, ""},       {"End", {"Row: 3|", "Column: 7|"}, ""},
                {"Prior", {"Row: 1|", "Column: 4|"}, ""},      {"Next", {"Column: 4|"}, "Row: 3|"},
                {"Left", {"Row: 3|", "Column: 3|"}, ""},       {"Right", {"Row: 3|", "Column: 5|"}, ""}};
    for (const auto &k : keys) {
        before = viewer.StatusCount();
        ASSERT_TRUE(viewer.Xdo({"key", "ctrl+Home"}));
        ASSERT_TRUE(viewer.WaitForStatus(before, {"Row: 1|", "Column: 1|"})) << k.Key << qPrintable(viewer.Trace());
        before = viewer.StatusCount();
        ASSERT_TRUE(viewer.Xdo(viewer.At(3, 2) << "click" << "1"));
        ASSERT_TRUE(viewer.WaitForStatus(before, {"Row: 3|", "Column: 4|"})) << k.Key << qPrintable(viewer.Trace());
        before = viewer.StatusCount();
        ASSERT_TRUE(viewer.Xdo({"click", "--repeat", "20", "5", "key", k.Key}));
        EXPECT_TRUE(viewer.WaitForStatus(before, k.Wanted, QString::fromLatin1(k.Without)))
            << k.Key << " brings the caret back and moves it\n" << qPrintable(viewer.Trace());
    }
    before = viewer.StatusCount();
    ASSERT_TRUE(viewer.Xdo({"key", "ctrl+Home"})); // the first line at the top again
    ASSERT_TRUE(viewer.WaitForStatus(before, {"Row: 1|", "Column: 1|"})) << qPrintable(viewer.Trace());

    before = viewer.StatusCount();
    ASSERT_TRUE(viewer.Xdo(viewer.At(5, 0) << "click" << "--repeat" << "2" << "--delay" << "60" << "1"));
    ASSERT_TRUE(viewer.WaitForStatus(before, {"Selection length: 3"})) << "a double click selects \"two\"\n"
                                                                     << qPrintable(viewer.Trace());
    before = viewer.StatusCount();
    ASSERT_TRUE(viewer.Xdo(viewer.At(5, 0) << "click" << "--repeat" << "3" << "--delay" << "60" << "1"
                                           << "key" << "shift+Right"));
    EXPECT_TRUE(viewer.WaitForStatus(before, {"Selection length: 4", "Offset: 9 "}))
        << "the third click keeps the word, the caret at its end\n" << qPrintable(viewer.Trace());
}

// Started from a shell on a photo named relative to the shell's folder, the
// viewer reads the photo's facts for the Info pane and the media Forward key
// goes on to the next file of that folder (the name stayed relative: the
// facts' reader, in another folder, found no file and the walk stood still).
TEST(ViewerProcess, APhotoNamedRelativeToTheShellsFolderShowsItsFactsAndForwardGoesOn)
{
    if (ZMFindProgram("exiftool").isEmpty())
        GTEST_SKIP() << "exiftool is not installed (scripts/deps.sh installs it)";
    const QString dir = ZMTest::NewTempFolder();
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(dir + "photo.jpg", "JPG"));
    ASSERT_TRUE(picture.save(dir + "photo2.jpg", "JPG"));
    TViewerOnX viewer("photo.jpg", -1, dir);
    if (!viewer.Ready())
        GTEST_SKIP() << qPrintable(viewer.Skipped()) << "\n" << qPrintable(viewer.Trace());
    ASSERT_TRUE(viewer.WaitForTrace("shown: " + dir + "photo.jpg")) << qPrintable(viewer.Trace());
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.Trace().contains("info: exiftool "); }, ZMTest::TimeLimit(30000)))
        << qPrintable(viewer.Trace());
    const QString info = viewer.Trace().split(u'\n').filter("info: exiftool ").first();
    EXPECT_TRUE(info.endsWith(" read the file")) << qPrintable(info);
    ASSERT_TRUE(viewer.Xdo({"key", "XF86Forward"}));
    EXPECT_TRUE(viewer.WaitForTrace("shown: " + dir + "photo2.jpg")) << qPrintable(viewer.Trace());
}

// In the window: Find (Ctrl+F) with the caret in a word searches that word;
// Enter in the search box finds the next match and hands the keys back to
// the text, where Enter finds the one after.
TEST(ViewerProcess, FindStartsWithTheWordAtTheCaretAndEnterFindsOn)
{
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "find.txt", "alpha beta\nbeta gamma\nbeta\n");
    TViewerOnX viewer(dir + "find.txt");
    if (!viewer.Ready())
        GTEST_SKIP() << qPrintable(viewer.Skipped()) << "\n" << qPrintable(viewer.Trace());
    qsizetype before = viewer.StatusCount();
    ASSERT_TRUE(viewer.Xdo(viewer.At(7, 0) << "click" << "1"));
    ASSERT_TRUE(viewer.WaitForStatus(before, {"Row: 1|", "Column: 8|", "Selection length: 0"})) << qPrintable(viewer.Trace());
    before = viewer.StatusCount();
    ASSERT_TRUE(viewer.Xdo({"key", "ctrl+f"}));
    ASSERT_TRUE(viewer.WaitForStatus(before, {"Row: 1|", "Offset: 11 ", "Selection length: 4"}))
        << "\"beta\" at the caret is selected and found\n" << qPrintable(viewer.Trace());
    before = viewer.StatusCount();
    ASSERT_TRUE(viewer.Xdo({"key", "Return"}));
    ASSERT_TRUE(viewer.WaitForStatus(before, {"Row: 2|", "Offset: 16 ", "Selection length: 4"}))
        << qPrintable(viewer.Trace());
    before = viewer.StatusCount();
    ASSERT_TRUE(viewer.Xdo({"key", "Return"}));
    EXPECT_TRUE(viewer.WaitForStatus(before, {"Row: 3|", "Offset: 27 ", "Selection length: 4"}))
        << "Enter in the text finds the next one\n" << qPrintable(viewer.Trace());
}

// Keys through the X server to the window that has the focus.
bool XdoKeys(const QStringList &keys)
{
    QProcess xdo;
    xdo.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} + keys);
    return xdo.waitForFinished(30000) && xdo.exitCode() == 0;
}

// The viewer's window as its role opens it, here, on the X server, with the keys.
std::unique_ptr<TZMQuickViewer> ViewerWindowOnX(const QString &file)
{
    auto window = std::make_unique<TZMQuickViewer>();
    window->Filelist = {file};
    window->ShowAndOpen();
    window->activateWindow(); // what a window manager does for a new window (this server has none)
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return window;
}

// In the window: Enter in the search goes from match to match; the one that
// goes round past the end to the first match again flashes the window's
// caption and the search box twice and leaves the box in its usual colours;
// the others flash nothing.
TEST(ViewerOnX, ASearchThatWrapsPastTheEndFlashesTheCaptionAndTheSearchBox)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    const QString file = ZMTest::NewTempFolder() + "wrap.txt";
    ZMTest::WriteFile(file, "beta one\nbeta two\n");
    const auto window = ViewerWindowOnX(file);
    TFrmViewer *frame = window->FrmViewerOut();
    const auto caretAt = [frame](const char *offset) {
        return QTest::qWaitFor([&] { return frame->StatusTexts().join(u'|').contains(offset); }, ZMTest::TimeLimit(10000));
    };
    ASSERT_TRUE(XdoKeys({"ctrl+f"}));
    ASSERT_TRUE(caretAt("Offset: 5 ")) << qPrintable(frame->StatusTexts().join(u'|')); // the first "beta"
    QComboBox *box = nullptr;
    for (QComboBox *combo : frame->findChildren<QComboBox *>())
        if (combo->isEditable() && combo->isVisible())
            box = combo;
    ASSERT_NE(box, nullptr);
    const QColor usual = box->lineEdit()->palette().color(QPalette::Base);
    const QColor lit = box->lineEdit()->palette().color(QPalette::Highlight);
    ASSERT_NE(usual, lit);
    QList<QColor> painted; // the box's background at each of its paints
    ZMTest::TPaintSpy spy(box->lineEdit(), [&](const QRegion &) { painted << box->lineEdit()->palette().color(QPalette::Base); });
    const auto flashes = [&] {
        int count = 0;
        for (qsizetype i = 1; i < painted.size(); ++i)
            count += painted[i] == lit && painted[i - 1] != lit;
        return count + (!painted.isEmpty() && painted.first() == lit);
    };

    ZMTest::TCaptionFlashWatch caption(window.get());

    ASSERT_TRUE(XdoKeys({"Return"}));
    ASSERT_TRUE(caretAt("Offset: 14 ")) << qPrintable(frame->StatusTexts().join(u'|')); // the second
    QCoreApplication::processEvents();
    EXPECT_EQ(flashes(), 0) << "a match after the last one: no sign";
    EXPECT_EQ(caption.Shown, 0);

    ASSERT_TRUE(XdoKeys({"Return"}));
    ASSERT_TRUE(caretAt("Offset: 5 ")) << qPrintable(frame->StatusTexts().join(u'|')); // round to the first
    EXPECT_TRUE(QTest::qWaitFor([&] { return flashes() == 2 && painted.last() == usual; }, ZMTest::TimeLimit(10000)))
        << "flashes seen: " << flashes();
    EXPECT_TRUE(QTest::qWaitFor([&] { return caption.Shown == 2; }, ZMTest::TimeLimit(10000)))
        << "caption flashes seen: " << caption.Shown;
    EXPECT_EQ(caption.Place, QRect(0, 0, window->width(), caption.Place.height()));
    EXPECT_EQ(box->lineEdit()->palette().color(QPalette::Base), usual);
}

// Opens the widget's menu by a real click and hands it, showing, to `look`,
// then closes it. The menu runs a loop of its own until then: a timer in it looks.
bool LookAtMenuOpenedByClickOn(QWidget *widget, const std::function<void(QMenu *)> &look)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (seen || !menu || !menu->isVisible())
            return;
        seen = true;
        look(menu);
        menu->close();
    });
    poll.start();
    return ZMTest::XdoClickInto(widget) && QTest::qWaitFor([&] { return seen; }, ZMTest::TimeLimit(10000));
}

QStringList VisibleCaptions(const QMenu *menu)
{
    QStringList captions;
    for (const QAction *action : menu->actions())
        if (action->isVisible())
            captions << action->text();
    return captions;
}

// In the window: the status bar's code page, clicked, offers the code pages
// (the ungrouped ones, then a submenu per group, each page enabled where the
// system converts it and the view can show it) and not the byte orders; in
// the Unicode mode it offers the two byte orders alone, no empty submenu.
TEST(ViewerOnX, TheStatusBarsCodePageMenuOffersWhatTheModeCanUse)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    const QString file = ZMTest::NewTempFolder() + "pages.txt";
    ZMTest::WriteFile(file, "abc\n");
    const auto window = ViewerWindowOnX(file);
    TFrmViewer *frame = window->FrmViewerOut();
    QToolButton *button = nullptr;
    for (QToolButton *b : frame->findChildren<QToolButton *>())
        if (b->menu() && b->menu()->title().startsWith(ZMText("ZMViewMenuCodePage").arg(QString())))
            button = b;
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }, ZMTest::TimeLimit(10000)));

    QStringList expected; // the menu's own entries: ungrouped pages and group names, in the table's order
    QList<std::pair<QString, QList<TZMCodePageInfo>>> groups;
    for (const TZMCodePageInfo &page : ZMCodePages()) {
        if (!*page.Group) {
            expected << QString::fromLatin1(page.Name);
            continue;
        }
        if (groups.isEmpty() || groups.last().first != QLatin1String(page.Group)) {
            groups.append({QString::fromLatin1(page.Group), {}});
            expected << QString::fromLatin1(page.Group);
        }
        groups.last().second << page;
    }
    const auto codePages = [&](QMenu *menu) {
        EXPECT_EQ(VisibleCaptions(menu), expected);
        for (const auto &[name, pages] : groups) {
            SCOPED_TRACE(name.toStdString());
            const QMenu *sub = nullptr;
            for (const QAction *action : menu->actions())
                if (action->menu() && action->text() == name)
                    sub = action->menu();
            ASSERT_NE(sub, nullptr);
            ASSERT_EQ(sub->actions().size(), pages.size());
            for (qsizetype i = 0; i < pages.size(); ++i) {
                EXPECT_EQ(sub->actions()[i]->text(), QLatin1String(pages[i].Name));
                EXPECT_EQ(sub->actions()[i]->isEnabled(), ZMCodePageShowable(pages[i])) << pages[i].Name;
            }
        }
    };
    ASSERT_TRUE(LookAtMenuOpenedByClickOn(button, codePages));

    frame->ShowMode(vZMmodeUnicode);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }, ZMTest::TimeLimit(10000)));
    ASSERT_TRUE(LookAtMenuOpenedByClickOn(button, [](QMenu *menu) {
        EXPECT_EQ(VisibleCaptions(menu), QStringList({ZMText("ZMViewUnicodeLE"), ZMText("ZMViewUnicodeBE")}));
    }));
}

// In the window: a file removed while it is shown is asked about when the
// window comes back to the front; "Yes" (keep it showing) keeps its text there
// to click and select in, as it was (it had turned blank when the file went).
TEST(ViewerProcess, AFileRemovedWhileShownStaysShownWhenTheUserKeepsIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xmessage")).isEmpty())
        GTEST_SKIP() << "needs xmessage for a window of another program";
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "keep.txt", "one two three\nfour\n");
    TViewerOnX viewer(dir + "keep.txt");
    if (!viewer.Ready())
        GTEST_SKIP() << qPrintable(viewer.Skipped()) << "\n" << qPrintable(viewer.Trace());
    qsizetype before = viewer.StatusCount();
    ASSERT_TRUE(viewer.Xdo(viewer.At(4, 0) << "click" << "1"));
    ASSERT_TRUE(viewer.WaitForStatus(before, {"Row: 1|", "Column: 5|", "File size: 19 "})) << qPrintable(viewer.Trace());

    ASSERT_TRUE(QFile::remove(dir + "keep.txt"));
    // The user goes to another program's window and comes back.
    QProcess other;
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("otherprogram"), QStringLiteral("other")});
    ASSERT_TRUE(viewer.Xdo({"search", "--sync", "--classname", "^otherprogram$", "windowfocus", "--sync"}));
    ASSERT_TRUE(viewer.WaitForTrace("inactive")) << qPrintable(viewer.Trace());
    ASSERT_TRUE(viewer.Xdo({"windowfocus", "--sync", QString::number(viewer.WindowId())}));
    // The question "keep it showing here?" ("Yes" is its default button).
    ASSERT_TRUE(viewer.WaitForTrace("active"));
    ASSERT_TRUE(viewer.WaitForTrace("inactive")) << "the question takes the keys\n" << qPrintable(viewer.Trace());
    ASSERT_TRUE(viewer.Xdo({"search", "--sync", "--onlyvisible", "--name", "^" + ZMText("ZMTitleViewer") + "$"}))
        << qPrintable(viewer.Trace());
    ASSERT_TRUE(viewer.Xdo({"key", "Return"}));
    ASSERT_TRUE(viewer.Xdo({"windowfocus", "--sync", QString::number(viewer.WindowId())}));
    before = viewer.StatusCount();
    ASSERT_TRUE(viewer.Xdo(viewer.At(4, 0) << "click" << "1" << "key" << "shift+End"));
    EXPECT_TRUE(viewer.WaitForStatus(before, {"Row: 1|", "Column: 14|", "Selection length: 9", "File size: 19 "}))
        << "the text kept showing takes clicks and keys\n" << qPrintable(viewer.Trace());
    other.kill();
    other.waitForFinished(5000);
}

// In the window, rich text: Find (Ctrl+F) searches the word at the caret,
// what is typed replaces it and Enter finds on, in the box and then in the
// text (the keys did nothing there: no pane opened).
TEST(ViewerProcess, FindInRichTextFindsTheTypedWordAndEnterFindsOn)
{
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "find.rtf", "{\\rtf1\\ansi alpha beta\\par beta gamma\\par beta}");
    TViewerOnX viewer(dir + "find.rtf");
    if (!viewer.Ready())
        GTEST_SKIP() << qPrintable(viewer.Skipped()) << "\n" << qPrintable(viewer.Trace());
    const struct
    {
        QStringList Keys;
        QStringList Wanted;
    } steps[] = {
        {{"key", "ctrl+f"}, {"Row: 1|", "Offset: 1 ", "Selection length: 5"}}, // "alpha", where the caret starts
        {{"type", "beta"}, {}},
        {{"key", "Return"}, {"Row: 1|", "Column: 7|", "Offset: 7 ", "Selection length: 4"}},
        {{"key", "Return"}, {"Row: 2|", "Column: 1|", "Offset: 12 ", "Selection length: 4"}}, // in the text now
        {{"key", "shift+F3"}, {"Row: 1|", "Offset: 7 ", "Selection length: 4"}},
    };
    for (const auto &step : steps) {
        const qsizetype before = viewer.StatusCount();
        ASSERT_TRUE(viewer.Xdo(step.Keys)) << qPrintable(step.Keys.join(u' '));
        if (!step.Wanted.isEmpty())
            ASSERT_TRUE(viewer.WaitForStatus(before, step.Wanted))
                << qPrintable(step.Keys.join(u' ')) << "\n" << qPrintable(viewer.Trace());
    }
}

// In the window, hexadecimal view: a match found above the caret that begins
// at the end of one row of bytes and ends on the next is shown whole, its
// first row on screen (a click on the top row lands on it), not cut at the
// caret's row.
TEST(ViewerProcess, AMatchFoundAboveTheCaretShowsItsFirstRowInTheHexView)
{
    QByteArray text;
    for (int i = 1; i <= 500; ++i)
        text += "line " + QByteArray::number(i) + "\n";
    // "line 100" starts at byte 783 (0x30F), the last of row 49; it ends on row 50.
    ASSERT_EQ(text.indexOf("line 100"), 783);
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "rows.txt", text);
    TViewerOnX viewer(dir + "rows.txt", vZMmodeHex);
    if (!viewer.Ready())
        GTEST_SKIP() << qPrintable(viewer.Skipped()) << "\n" << qPrintable(viewer.Trace());
    qsizetype before = viewer.StatusCount();
    ASSERT_TRUE(viewer.Xdo(viewer.At(12, 0) << "click" << "1" << "key" << "ctrl+End"));
    ASSERT_TRUE(viewer.WaitForStatus(before, {"Row: 275|", "Column: 1|"})) << "the last row, at its start\n"
                                                                         << qPrintable(viewer.Trace());
    before = viewer.StatusCount();
    ASSERT_TRUE(viewer.Xdo({"key", "F3"}));
    ASSERT_TRUE(viewer.Xdo({"key", "ctrl+a", "type", "line 100"}));
    ASSERT_TRUE(viewer.Xdo({"key", "Return"}));
    ASSERT_TRUE(viewer.WaitForStatus(before, {"Row: 50|", "Offset: 792 ", "Selection length: 8"}))
        << "found, the caret at the end of the match\n" << qPrintable(viewer.Trace());
    before = viewer.StatusCount();
    ASSERT_TRUE(viewer.Xdo(viewer.At(12, 0) << "click" << "1"));
    EXPECT_TRUE(viewer.WaitForStatus(before, {"Row: 49|"}))
        << "the top row is the one the match begins on\n" << qPrintable(viewer.Trace());
}

// In the window, Unicode view of a file with an odd last byte: End goes to
// the end of the one line, Ctrl+End to its start (the view's bottom-left); the
// half character left over makes no second row of its own.
TEST(ViewerProcess, AnOddLastByteMakesNoRowOfItsOwnInTheUnicodeView)
{
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "odd.txt", QByteArray("h\0e\0l\0l\0o\0X", 11));
    TViewerOnX viewer(dir + "odd.txt", vZMmodeUnicode);
    if (!viewer.Ready())
        GTEST_SKIP() << qPrintable(viewer.Skipped()) << "\n" << qPrintable(viewer.Trace());
    qsizetype before = viewer.StatusCount();
    ASSERT_TRUE(viewer.Xdo(viewer.At(2, 0) << "click" << "1"));
    ASSERT_TRUE(viewer.WaitForStatus(before, {"Row: 1|", "Offset: 3 "})) << qPrintable(viewer.Trace());
    // From there End, then Ctrl+End from the line's end.
    const struct
    {
        const char *Key;
        QStringList Wanted;
    } keys[] = {{"End", {"Row: 1|", "Column: 6|", "Offset: 6 "}}, {"ctrl+End", {"Row: 1|", "Column: 1|", "Offset: 1 "}}};
    for (const auto &k : keys) {
        before = viewer.StatusCount();
        ASSERT_TRUE(viewer.Xdo({"key", k.Key}));
        EXPECT_TRUE(viewer.WaitForStatus(before, k.Wanted)) << k.Key << "\n" << qPrintable(viewer.Trace());
    }
}

} // namespace

namespace {

// Another interface language: the frame's buttons and menus take its texts.
TEST(ViewerFrame, TheCaptionsFollowTheInterfaceLanguage)
{
    TFrameFixture f;
    f.Frame.ShowSearchPane(); // made on first use
    TZMLanguageTable::Instance().SetLanguageTexts(
        {{"ZMViewNext", "Weiter"}, {"ZMViewMenuEdit", "Bearbeiten"}, {"ZMViewFindDone", "Fertig"}});
    QStringList captions;
    for (QAction *action : f.Frame.findChildren<QAction *>())
        captions << action->text();
    for (QMenu *menu : f.Frame.findChildren<QMenu *>())
        captions << menu->title();
    for (QToolButton *button : f.Frame.findChildren<QToolButton *>())
        captions << button->text();
    TZMLanguageTable::Instance().SetLanguageTexts({});
    for (const char *text : {"Weiter", "Bearbeiten", "Fertig"})
        EXPECT_TRUE(captions.contains(QString::fromLatin1(text))) << text;
    EXPECT_FALSE(captions.contains(QStringLiteral("Next")));
}

// The metadata's descriptions follow the interface language where the reader has it.
TEST(ViewerFrame, TheMetadataLanguageFollowsTheInterfaceLanguage)
{
    const struct
    {
        int Id;
        const char *Language; // empty: the reader keeps its own
    } cases[] = {{1031, "de"}, {1033, "en"}, {2052, "zh_cn"}, {1025, ""}, {1051, ""}, {3082, "en"}};
    for (const auto &c : cases)
        EXPECT_EQ(ExifToolLanguageFor(c.Id), QString::fromLatin1(c.Language)) << c.Id;
}

// The viewer's toolbar put on the left side stays there: closing the window
// writes where it lies to ZMToolBars.ini, the next viewer starts with it there.
TEST(ViewerProcess, TheToolbarsPlaceIsKeptInTheToolbarsFile)
{
    TFakeQuestions questions;
    SetUserQuestions(&questions);
    const QString dir = ZMTest::NewTempFolder();
    ZMTest::WriteFile(dir + "a.txt", "alpha\n");
    QFile::remove(ToolBarsIniPath());
    {
        TZMQuickViewer first;
        first.Filelist = {dir + "a.txt"};
        first.ShowAndOpen();
        TFrmViewer *frame = first.FrmViewerOut();
        ASSERT_EQ(frame->ToolBarDock()->toolBarArea(frame->ToolBar()), Qt::TopToolBarArea);
        frame->ToolBarDock()->addToolBar(Qt::LeftToolBarArea, frame->ToolBar());
        first.close();
    }
    EXPECT_TRUE(ZMTest::ReadFile(ToolBarsIniPath()).contains("[QuickView]"));
    TZMQuickViewer second;
    TFrmViewer *frame = second.FrmViewerOut();
    EXPECT_EQ(frame->ToolBarDock()->toolBarArea(frame->ToolBar()), Qt::LeftToolBarArea);
    EXPECT_TRUE(frame->ToolBar()->isVisibleTo(frame));
    EXPECT_FALSE(frame->HandlersBar()->isVisibleTo(frame)) << "the Open-with bar shows with a file, not with the layout";
    SetUserQuestions(nullptr);
}

// The skin's colours reach the text view, the picture view and the audio
// scope: of a player made before the skin changes and of one made after.
TEST(ViewerProcess, TheSkinsColoursReachTheViewsAndTheAudioScope)
{
    TFakeQuestions questions;
    SetUserQuestions(&questions);
    TZMSkinManager &skins = TZMSkinManager::Instance();
    const QString skinBefore = skins.CurrentSkinName();
    const auto scopeColor = [](TfrmMMPlayer *player) {
        return player->Oscilloscope()->pixmap().toImage().pixelColor(1, 1);
    };
    {
        TZMQuickViewer early;
        TfrmMMPlayer *earlyPlayer = early.FrmViewerOut()->Media()->Player();
        for (const char *skin : {"Dark", "Default"}) {
            skins.SetCurrentSkin(QString::fromLatin1(skin));
            const QColor back = GetSkinColor(skBackground);
            EXPECT_EQ(scopeColor(earlyPlayer), back) << skin;
            EXPECT_EQ(early.FrmViewerOut()->BinHex()->palette().color(QPalette::Base), back) << skin;
            EXPECT_EQ(early.FrmViewerOut()->BinHex()->palette().color(QPalette::Text), GetSkinColor(skText)) << skin;
            TZMQuickViewer late;
            EXPECT_EQ(scopeColor(late.FrmViewerOut()->Media()->Player()), back) << skin << ", a player made later";
        }
    }
    skins.SetCurrentSkin(skinBefore);
    SetUserQuestions(nullptr);
}

} // namespace
