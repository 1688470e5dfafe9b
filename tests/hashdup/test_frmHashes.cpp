/*
 * Exercises the hash window and the program's hash mode from input to output: files go in, a run
 * fills the results model, and the rows, menus, checksum files, CSV exports and VirusTotal lookups
 * are compared with expected digests, external tools or the files on disk. The fixture points each
 * test at a settings file of its own and hands out windows whose questions are answered by a
 * script. Settings a test needs must be written before its window is made, algorithms chosen
 * before the run, and results read once the run has signalled its end. Tests that need real mouse
 * or key input go through xdotool on an X server, while a timer answers whatever blocks in a loop
 * of its own.
 */
#include "hashdup/frmHashes.h"

#include "Utils/libFileUtils.h"
#include "Utils/uSettingsFiles.h"
#include "hashdup/frmVirusTotalKey.h"
#include "hashdup/uHashResultsModel.h"
#include "hashdup/uVirusTotal.h"
#include "platform/TZMIniFile.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "zmTestEnv.h"
#include "zmTimeLimits.h"
#include "zmXvfb.h"
#include "UtilsUI/uZMCommons.h"
#include "UtilsUI/uZMHintWindow.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QCompleter>
#include <QAbstractItemView>
#include <QMenu>
#include <QMessageBox>
#include <QFileDialog>
#include <QTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QMap>
#include <QTest>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Each window reads and writes a settings file of its own; messages are
// recorded and answered from a script instead of shown.
class HashWindow : public ::testing::Test
{
protected:
    // SettingsFilePath is global to the program, so it has to point into the new folder before
    // NewWindow is called. Paths in the tests are made by plain concatenation with FFolder, which
    // therefore has to end in a separator.
    void SetUp() override
    {
        FFolder = ZMTest::NewTempFolder();
        SettingsFilePath = FFolder + "Zelmarosh.ini";
    }
    // The global outlives the test; clearing it keeps later tests from reading or writing this
    // test's settings file.
    void TearDown() override { SettingsFilePath.clear(); }

    // Both hooks capture the fixture, so a window must not outlive it. The tests hold their
    // windows in local pointers, which go before TearDown runs.
    std::unique_ptr<TformHashes> NewWindow()
    {
        auto window = std::make_unique<TformHashes>();
        // Answers are used up from the front, one per message, and an empty script answers 1. A
        // test that expects a question therefore queues its answer just before the step that asks.
        window->MessageBox = [this](const QString &text, unsigned) {
            FMessages << text;
            return FAnswers.isEmpty() ? 1 : FAnswers.takeFirst();
        };
        window->OpenUrl = [this](const QUrl &url) { FOpened << url; };
        return window;
    }

    static void Choose(TformHashes &window, std::initializer_list<THashAlgo> algos)
    {
        // Every box is cleared first, because a new window starts with the defaults or with the
        // choices of an earlier run in the same settings file.
        for (int i = 0; i < HashAlgoCount; ++i)
            window.AlgorithmBox(THashAlgo(i))->setChecked(false);
        for (THashAlgo algo : algos)
            window.AlgorithmBox(algo)->setChecked(true);
    }

    static bool Run(TformHashes &window)
    {
        // The wait counts only signals that arrive after it has begun, so this relies on
        // RunFinished coming through the event loop and not from inside ComputeHashes. False means
        // that 10 seconds passed without it.
        QSignalSpy finished(&window, &TformHashes::RunFinished);
        window.ComputeHashes();
        return finished.wait(10000);
    }

    // The window on the screen once it hashed "abc.txt" with the algorithms;
    // none when it did not get there.
    std::unique_ptr<TformHashes> ShownAfterARun(std::initializer_list<THashAlgo> algos)
    {
        auto window = NewWindow();
        ZMTest::WriteFile(FFolder + "abc.txt", "abc");
        window->AddFile(FFolder + "abc.txt");
        Choose(*window, algos);
        window->show();
        // The window must be exposed before the run, since the callers go on to click its buttons
        // at their screen positions. A null result has to be asserted by the caller before use.
        if (!QTest::qWaitForWindowExposed(window.get()) || !Run(*window))
            return nullptr;
        return window;
    }

    // A button counts as visible only when its whole chain of parents is shown, so buttons on the
    // results page are found only after a run has brought that page up. T must be the button's
    // real class or a base of it: a QToolButton is not found as a QPushButton.
    template <typename T> static T *VisibleButton(const TformHashes &window, const QString &caption)
    {
        for (T *button : window.findChildren<T *>())
            if (button->text() == caption && button->isVisible())
                return button;
        return nullptr;
    }

    QString FFolder;
    QStringList FMessages;
    // Return values for the coming messages, taken from the front; what is left over stays for the
    // next message.
    QList<int> FAnswers;
    QList<QUrl> FOpened;
};

TEST_F(HashWindow, DefaultsWithoutSettingsAndChoicesKeptAfterARun)
{
    auto window = NewWindow();
    for (const THashAlgoInfo &info : HashAlgoTable())
        EXPECT_EQ(window->AlgorithmBox(info.Algo)->isChecked(), info.Default) << info.Name;
    // CRC32 is off by default, so finding it on in the second window can only come from the stored
    // settings.
    EXPECT_FALSE(window->AlgorithmBox(THashAlgo::CRC32)->isChecked());

    ZMTest::WriteFile(FFolder + "in/a.txt", "abc");
    window->AddFile(FFolder + "in/a.txt");
    Choose(*window, {THashAlgo::CRC32});
    ASSERT_TRUE(Run(*window));
    // The first window is still alive here, so the choices must have been written by the run
    // itself and not when the window is destroyed.
    auto again = NewWindow();
    EXPECT_TRUE(again->AlgorithmBox(THashAlgo::CRC32)->isChecked());
    EXPECT_FALSE(again->AlgorithmBox(THashAlgo::MD5)->isChecked());
}

TEST_F(HashWindow, InputListHeaderSetsItsCaptionsInAndOnlyResizes)
{
    auto window = NewWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QHeaderView *header = window->InputList()->header();
    EXPECT_FALSE(header->sectionsClickable());
    EXPECT_FALSE(header->sectionsMovable());
    EXPECT_EQ(header->sectionSize(0), 180);
    EXPECT_EQ(header->sectionSize(1), 400) << "the last section is not stretched";

    // The caption's ink starts 6 pixels right of and 4 below the section's
    // corner (plus the glyphs' own bearing).
    QPalette palette = header->palette();
    // Painting the caption in pure red lets its pixels be told from the header's background and
    // borders by colour alone.
    palette.setColor(QPalette::ButtonText, QColor(255, 0, 0));
    header->setPalette(palette);
    const QImage picture = header->grab().toImage();
    // Starts as a null rectangle; uniting it with each red pixel grows it into the bounding box of
    // the caption. If nothing red is found it stays empty, which the assertion below catches.
    QRect ink;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < header->sectionSize(0); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            // The thresholds leave room for antialiased edges, whose red is mixed with the
            // background.
            if (pixel.red() > 160 && pixel.green() < 110 && pixel.blue() < 110)
                ink |= QRect(x, y, 1, 1);
        }
    const QString caption = window->InputList()->headerItem()->text(0);
    const QRect glyphs = header->fontMetrics().tightBoundingRect(caption);
    ASSERT_FALSE(ink.isEmpty());
    // The glyph rectangle is relative to the start of the baseline, so its top is negative and the
    // ascent is added to measure from the top of the text line. With an ascent of 12 and a glyph
    // top of -9, the ink should start at 4 + 12 - 9 = 7, give or take one pixel.
    EXPECT_NEAR(ink.left(), 6 + glyphs.left(), 1);
    EXPECT_NEAR(ink.top(), 4 + header->fontMetrics().ascent() + glyphs.top(), 1);
}

TEST_F(HashWindow, ResultsTreeColumnsInTableOrderChildRowsInResultOrder)
{
    auto window = NewWindow();
    ZMTest::WriteFile(FFolder + "in/b.txt", "abc");
    // Found only because the recursive box is checked below. Being empty, it also gives digests
    // that differ from those of b.txt.
    ZMTest::WriteFile(FFolder + "in/sub/c.txt", "");
    window->AddFolder(FFolder + "in");
    window->RecursiveBox()->setChecked(true);
    // Panama is named first although the table puts it after Ripe MD. The columns are expected in
    // table order, 3 for Ripe MD and 4 for Panama, while the child rows list Panama first.
    Choose(*window, {THashAlgo::Panama, THashAlgo::RipeMD128});
    ASSERT_TRUE(Run(*window));
    EXPECT_EQ(window->CurrentTab(), 1);

    THashResultsModel *model = window->Model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "Ripe MD (128)");
    EXPECT_EQ(model->headerData(4, Qt::Horizontal).toString(), "Panama (256)");
    const QModelIndex first = model->index(0, 0);
    EXPECT_EQ(first.data().toString(), "b.txt");
    // A literal digest ties the result to a fixed value; comparing with HashOfBytes alone would
    // only show that two paths through the program agree.
    EXPECT_EQ(model->index(0, 3).data().toString(), "C14A12199C66E4BA84636B0F69144C77");
    EXPECT_EQ(model->index(0, 4).data().toString(), HashOfBytes(THashAlgo::Panama, "abc"));
    ASSERT_EQ(model->rowCount(first), 2);
    EXPECT_EQ(model->index(0, 0, first).data().toString(), "Panama (256)");
    EXPECT_EQ(model->index(1, 1, first).data().toString(), "C14A12199C66E4BA84636B0F69144C77");
    EXPECT_TRUE(window->ResultsTree()->isColumnHidden(THashResultsModel::colVirusTotal));

    // Sorting by Path puts the sub-folder's file after the folder's own.
    window->SortResults(THashResultsModel::colPath);
    EXPECT_EQ(model->index(0, 0).data().toString(), "b.txt");
    // A second call for the same column turns the order round, which brings c.txt to row 0. The
    // menu checks below depend on that.
    window->SortResults(THashResultsModel::colPath);
    EXPECT_EQ(model->index(0, 0).data().toString(), "c.txt");

    // The copy menu offers every value of the selected file.
    window->ResultsTree()->setCurrentIndex(model->index(0, 0));
    // The caller owns the menu. It holds one entry per computed algorithm, in the order of the
    // child rows, so entry 1 is Ripe MD.
    std::unique_ptr<QMenu> menu(window->BuildCopyMenu());
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), "Copy Ripe MD (128) value");
    EXPECT_EQ(menu->actions()[1]->toolTip(), HashOfBytes(THashAlgo::RipeMD128, ""));

    // Going back drops the results too: the model has to be empty afterwards, not just hidden
    // behind the other tab.
    window->CancelAndBackToSettings();
    EXPECT_EQ(window->CurrentTab(), 0);
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(HashWindow, NoAlgorithmChosenStartsNothing)
{
    auto window = NewWindow();
    ZMTest::WriteFile(FFolder + "a", "a");
    window->AddFile(FFolder + "a");
    Choose(*window, {});
    // Called directly and not through Run: no run starts, so no RunFinished would come and Run
    // would sit out its 10 seconds.
    window->ComputeHashes();
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_EQ(FMessages[0], "Please select at least one algorithm.");
    EXPECT_EQ(window->CurrentTab(), 0);
}

TEST_F(HashWindow, ChecksumFileOfOneFileIsVerifiedByMd5sumAndCollisionNoRenames)
{
    auto window = NewWindow();
    const QString file = FFolder + "setup.exe";
    ZMTest::WriteFile(file, "installer bytes");
    ZMTest::WriteFile(FFolder + "unreadable.bin", "x");
    window->AddFile(file);
    Choose(*window, {THashAlgo::MD5, THashAlgo::CRC32});
    ASSERT_TRUE(Run(*window));

    QString proposed;
    // Stands in for the save dialog: it notes the path the window proposes and accepts it
    // unchanged. The proposal has no extension, since each algorithm adds its own; MD5 turns
    // "setup" into "setup.md5".
    window->AskSavePath = [&](const QString &path, bool, QChar &) {
        proposed = path;
        return path;
    };
    window->SavePopup()->Fill({"CRC (32)", "MD5 (128)"});
    // Entries keep the order given to Fill, so item 1 is MD5. CRC stays unchecked although it was
    // computed.
    window->SavePopup()->chklbHashesToSave->item(1)->setCheckState(Qt::Checked);
    window->SavePopup()->btnConfirm->click();
    EXPECT_EQ(proposed, FFolder + "setup"); // in the file's folder, not the process's
    const QByteArray md5File = ZMTest::ReadFile(FFolder + "setup.md5");
    // The line holds the digest, a space, an asterisk for binary mode, the bare file name and a
    // CRLF.
    EXPECT_EQ(md5File, HashOfBytes(THashAlgo::MD5, "installer bytes").toLatin1() + " *setup.exe\r\n");
    EXPECT_EQ(FMessages.last(), "The operation completed successfully");

    QProcess md5sum;
    // The checksum file names setup.exe without a folder, so md5sum finds it only when started in
    // that folder.
    md5sum.setWorkingDirectory(FFolder);
    md5sum.start("md5sum", {"-c", "setup.md5"});
    ASSERT_TRUE(md5sum.waitForFinished(5000));
    EXPECT_EQ(md5sum.exitCode(), 0) << md5sum.readAllStandardError().constData();

    FAnswers = {7}; // No: keep the old file, write the new one under a unique name
    window->SaveChecksumFilesTo(FFolder + "setup", {"MD5 (128)"});
    // The question is the last message but one, because the note on completion follows it.
    EXPECT_TRUE(FMessages[FMessages.size() - 2].startsWith("The file \"setup.md5\" already exists."));
    // The same file was hashed, so the content equals that of the file kept; only the name moves
    // on to the first free number.
    EXPECT_EQ(ZMTest::ReadFile(FFolder + "setup (1).md5"), md5File);
}

// Names that would forge a line or that are not UTF-8: every file of the
// folder is hashed, and md5sum and sha256sum read the saved files back as
// exactly those files.
TEST_F(HashWindow, ChecksumFilesOfHostileAndRawNamesAreReadBackByCoreutils)
{
    const QString folder = FFolder + "in/";
    // Covers a line feed, a carriage return, a backslash, a byte that is not valid UTF-8, and a
    // bad byte together with a line feed inside a sub-folder.
    const QList<QByteArray> names = {"plain.txt", "line\nbreak.txt", "cr\rname.txt", "back\\slash.txt",
                                     "caf\xE9.txt", "sub/\xFF\nboth.txt"};
    // The forging name: without escapes its second half reads as a line of its own.
    const QByteArray forged = "x\n" + HashOfBytes(THashAlgo::MD5, "victim").toLatin1() + " *victim.txt";
    // The forged line carries the digest of "victim", which this content does not have. If the
    // line were taken as real, md5sum would report "victim.txt: FAILED", and that is looked for
    // below.
    ZMTest::WriteFile(folder + "victim.txt", "not the victim's content");
    ASSERT_TRUE(ZMPosix::MakePath(folder + "sub"));
    int n = 0;
    for (const QByteArray &name : names + QList<QByteArray>{forged}) {
        QFile file;
        // The file is opened by its raw bytes, because turning a name such as "caf\xE9.txt" into a
        // QString as UTF-8 would lose the byte. Each file gets a different content, so a digest
        // written beside the wrong name fails its check.
        ASSERT_TRUE(ZMPosix::OpenFile(file, ZMPathFromBytes(ZMPathToBytes(folder) + name), QIODevice::WriteOnly));
        file.write("content " + QByteArray::number(++n));
    }

    auto window = NewWindow();
    window->AddFolder(folder);
    window->RecursiveBox()->setChecked(true);
    Choose(*window, {THashAlgo::MD5, THashAlgo::SHA256, THashAlgo::CRC32});
    ASSERT_TRUE(Run(*window));
    // Six names plus the forged one and victim.txt make eight files.
    const int files = names.size() + 2;
    ASSERT_EQ(window->Model()->rowCount(), files);
    for (const THashInput &input : window->Model()->Inputs())
        EXPECT_FALSE(input.ValueOf("MD5 (128)").isEmpty()) << input.FileToHash.toStdString();

    // Saved into the hashed folder because the tools resolve the names from there. The run is over
    // by now, so the new files are not among those hashed.
    window->SaveChecksumFilesTo(folder + "sums", {"MD5 (128)", "SHA-2 (256)", "CRC (32)"});
    ASSERT_TRUE(FMessages.last().startsWith("The operation completed successfully")) << FMessages.last().toStdString();
    for (const auto &[tool, file] : {std::pair{"md5sum", "sums.md5"}, std::pair{"sha256sum", "sums.sha-2256"}}) {
        QProcess check;
        check.setWorkingDirectory(folder);
        // With --strict a line that cannot be parsed makes the tool fail; without it such a line
        // would only bring a warning.
        check.start(tool, {"--check", "--strict", file});
        ASSERT_TRUE(check.waitForFinished(5000));
        const QByteArray out = check.readAllStandardOutput();
        EXPECT_EQ(check.exitCode(), 0) << tool << out.constData() << check.readAllStandardError().constData();
        // Counting the OK lines catches files missing from the list, which the exit code would not
        // show.
        EXPECT_EQ(out.count(": OK\n"), files) << tool << out.constData();
        EXPECT_FALSE(out.contains("victim.txt: FAILED")) << tool;
    }
    // SFV has no escapes: the names with line breaks are left out and said so.
    const QByteArray sfv = ZMTest::ReadFile(folder + "sums.sfv");
    // The leading line feed requires the name to begin a line of its own, and the raw byte shows
    // that it was not re-encoded.
    EXPECT_TRUE(sfv.contains("\ncaf\xE9.txt ")) << sfv.constData();
    EXPECT_FALSE(sfv.contains("break.txt"));
    // Left out are the names with a line feed (line break, the one in sub, the forged one) and the
    // one with a carriage return: four in all.
    EXPECT_TRUE(FMessages.last().contains("4 file name(s)")) << FMessages.last().toStdString();
}

// "Save to files" clicked through the window system after a run of every
// algorithm: the drop-down shows each of the 29 names whole, inside its list
// and on the screen (its list once wrapped them into a third column cut at
// its edge).
TEST_F(HashWindow, SavePopupShowsEveryAlgorithmNameWhole)
{
    // False means that the test body is not to run here, so the test ends at once without checking
    // anything.
    if (!ZMTest::RunCurrentTestOnX())
        return;
    auto window = NewWindow();
    ZMTest::WriteFile(FFolder + "abc.txt", "abc");
    window->AddFile(FFolder + "abc.txt");
    for (int i = 0; i < HashAlgoCount; ++i)
        window->AlgorithmBox(THashAlgo(i))->setChecked(true);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(Run(*window));
    QToolButton *saveFiles = VisibleButton<QToolButton>(*window, "Save to files");
    ASSERT_NE(saveFiles, nullptr);
    ASSERT_TRUE(ZMTest::XdoClickInto(saveFiles));
    TfrmPopupChooseHash *popup = window->SavePopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, ZMTest::TimeLimit(10000)));

    QListWidget *list = popup->chklbHashesToSave;
    ASSERT_EQ(list->count(), HashAlgoCount);
    // visualItemRect gives positions inside the viewport, so they are compared with the viewport's
    // own rectangle and not with the list's outer frame.
    const QRect viewport = list->viewport()->rect();
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        const QRect cell = list->visualItemRect(item);
        // The width the item asks for in order to show its check box and full text; a narrower
        // cell would cut the name.
        const int needed = list->sizeHintForIndex(list->model()->index(i, 0)).width();
        EXPECT_TRUE(viewport.contains(cell)) << item->text().toStdString() << " lies outside the list, at " << cell.x() << "," << cell.y()
                                             << " in a viewport of " << viewport.width() << "x" << viewport.height();
        EXPECT_GE(cell.width(), needed) << item->text().toStdString() << " is cut";
    }
    const QRect screen = popup->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(popup->frameGeometry())) << "the drop-down goes past the screen";

    // Fewer names stand in two columns too, the first holding the odd one.
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    for (const int count : {10, 3}) {
        popup->Fill(names.mid(0, count));
        // Counts the items by their left edge, so each key is one column. The map is sorted by
        // key, which makes the first entry the leftmost column.
        const auto columns = [&] {
            QMap<int, int> perColumn;
            for (int i = 0; i < list->count(); ++i)
                ++perColumn[list->visualItemRect(list->item(i)).x()];
            return perColumn;
        };
        // Polled because the list may lay itself out again only when events are processed after
        // Fill.
        EXPECT_TRUE(QTest::qWaitFor([&] { return columns().size() == 2; }, ZMTest::TimeLimit(5000)))
            << count << " names stand in " << columns().size() << " column(s)";
        // Rounding up gives the first column the odd item: 10 names make (10 + 1) / 2 = 5 and 3
        // names make (3 + 1) / 2 = 2.
        EXPECT_EQ(columns().first(), (count + 1) / 2) << count << " names";
    }
}

// "out" typed in the export dialog names out.csv: a second export to that
// name asks before it replaces the first, as typing "out.csv" does.
TEST_F(HashWindow, ExportToANameTypedWithoutExtensionAsksBeforeReplacing)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    const auto window = ShownAfterARun({THashAlgo::CRC32});
    ASSERT_TRUE(window);
    QPushButton *saveCsv = VisibleButton<QPushButton>(*window, "Save to CSV");
    ASSERT_NE(saveCsv, nullptr);
    // The dialog and its question run in loops of their own: a timer answers
    // them. In the dialog it types "out", waits until the name holds it (the
    // list of names offered while typing put away, as the user would), and
    // presses Enter; it answers "No" to a question, and closes the dialog
    // when it shows again after one.
    QString question;
    int step = 0; // 0: to type, 1: typing, 2: Enter pressed
    QElapsedTimer open; // a dialog left open past the time limit is closed: the test fails, not hangs
    QTimer answerer;
    answerer.callOnTimeout([&] {
        QWidget *modal = QApplication::activeModalWidget();
        // Looked at before the dialog: a question raised by the dialog is the active modal widget
        // while the dialog waits under it.
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            question = box->text();
            box->button(QMessageBox::No)->click();
            return;
        }
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        // With no dialog up, the clock is reset, so the next dialog gets the full time limit.
        if (!dialog || !dialog->isVisible()) {
            open.invalidate();
            return;
        }
        if (!open.isValid())
            open.start();
        if (!question.isEmpty() || open.elapsed() > ZMTest::TimeLimit(20000)) {
            open.invalidate();
            dialog->reject();
            return;
        }
        // This is the object name of the name field in Qt's own file dialog, so the test depends
        // on the window using that dialog and not the desktop's.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name || !name->isVisible())
            return;
        // The step moves on only when the click and the typing have succeeded; otherwise the next
        // tick tries again.
        if (step == 0 && QTest::qWaitForWindowExposed(dialog) && ZMTest::XdoClickInto(name, {QStringLiteral("type"), QStringLiteral("out")}))
            step = 1;
        else if (step == 1 && name->text() == "out") {
            // An open completion list would take the Enter meant for the dialog.
            if (name->completer() && name->completer()->popup())
                name->completer()->popup()->hide();
            QProcess xdo;
            xdo.start("xdotool", {"key", "Return"});
            if (xdo.waitForFinished(30000) && xdo.exitCode() == 0)
                step = 2;
        }
    });
    answerer.start(100);

    const QString out = FFolder + "out.csv";
    ASSERT_TRUE(ZMTest::XdoClickInto(saveCsv));
    // All three conditions are needed: Enter was sent, the file is there, and neither the dialog
    // nor a question is still open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return step == 2 && QFile::exists(out) && !QApplication::activeModalWidget(); },
                                ZMTest::TimeLimit(20000)))
        << "step " << step;
    EXPECT_TRUE(ZMTest::ReadFile(out).startsWith("FileName,Folder,CRC (32)\r\n"));
    EXPECT_TRUE(question.isEmpty());

    // A marker content shows whether the second export wrote anything, which an equal CSV would
    // hide.
    ZMTest::WriteFile(out, "the first export");
    // Lets the timer type the name again. The question is still empty from the first export, so
    // the timer does not reject the dialog early.
    step = 0;
    ASSERT_TRUE(ZMTest::XdoClickInto(saveCsv));
    // The file exists from the start this time, so its presence says nothing about progress and is
    // not waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return step == 2 && !QApplication::activeModalWidget(); }, ZMTest::TimeLimit(20000)))
        << "step " << step;
    EXPECT_TRUE(question.contains("out.csv")) << "replaced without a question";
    EXPECT_EQ(ZMTest::ReadFile(out), "the first export");
}

TEST_F(HashWindow, NothingCheckedInThePopupSaysSo)
{
    auto window = NewWindow();
    ZMTest::WriteFile(FFolder + "a", "a");
    window->AddFile(FFolder + "a");
    ASSERT_TRUE(Run(*window));
    window->SavePopup()->Fill({"MD5 (128)"});
    // click() works on a button that is not on the screen, so the popup need not be opened here.
    window->SavePopup()->btnConfirm->click();
    EXPECT_EQ(FMessages.last(), "Please select at least one item");
}

// The error box over the drop-down takes the click that answers it; the
// drop-down is still there afterwards, and a click in it checks an entry.
TEST_F(HashWindow, NothingCheckedTheDropDownStaysAfterTheBox)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    const auto window = ShownAfterARun({THashAlgo::CRC32, THashAlgo::MD5});
    ASSERT_TRUE(window);
    // Replaces the fixture's scripted answer with the real box, since the subject is what a real
    // modal window does to an open popup. The text is still recorded.
    window->MessageBox = [this](const QString &text, unsigned flags) {
        FMessages << text;
        return TaskMessageBox(text, flags);
    };
    QToolButton *saveFiles = VisibleButton<QToolButton>(*window, "Save to files");
    ASSERT_NE(saveFiles, nullptr);
    ASSERT_TRUE(ZMTest::XdoClickInto(saveFiles));
    TfrmPopupChooseHash *popup = window->SavePopup();
    // Being visible is not enough: the popup must also be Qt's active popup, the one that receives
    // mouse input.
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible() && QApplication::activePopupWidget() == popup; }, ZMTest::TimeLimit(10000)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));

    // The box runs a loop of its own: a timer clicks its OK button.
    bool answered = false;
    QTimer answerer;
    answerer.callOnTimeout([&] {
        QWidget *box = QApplication::activeModalWidget();
        // Once the box is answered the timer does nothing more, so a later modal window would not
        // be clicked by accident.
        if (answered || !box || !box->isVisible())
            return;
        for (QPushButton *button : box->findChildren<QPushButton *>())
            if (button->isVisible() && button->text().remove(u'&') == "OK") {
                answered = QTest::qWaitForWindowExposed(box) && ZMTest::XdoClickInto(button);
                return;
            }
    });
    answerer.start(100);
    ASSERT_TRUE(ZMTest::XdoClickInto(popup->btnConfirm));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered && !QApplication::activeModalWidget(); }, ZMTest::TimeLimit(20000)));
    // value(0) yields an empty string when no message came, so the test fails cleanly where
    // indexing would abort.
    EXPECT_EQ(FMessages.value(0), "Please select at least one item");
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible() && QApplication::activePopupWidget() == popup; }, ZMTest::TimeLimit(5000)))
        << "the drop-down closed";

    QListWidget *list = popup->chklbHashesToSave;
    ASSERT_EQ(list->count(), 2);
    QStyleOptionViewItem cell;
    cell.initFrom(list->viewport());
    cell.rect = list->visualItemRect(list->item(1));
    // The style places the check indicator by these features and the text; without
    // HasCheckIndicator it would reserve no room for one.
    cell.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    cell.text = list->item(1)->text();
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &cell, list);
    const QPoint at = list->viewport()->mapToGlobal(box.center());
    QProcess xdo;
    // xdotool takes screen coordinates. The click must hit the indicator itself, because a click
    // on the text selects the entry without checking it.
    xdo.start("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    ASSERT_TRUE(xdo.waitForFinished(30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->CheckedCount() == 1; }, ZMTest::TimeLimit(10000)));
    EXPECT_TRUE(popup->isVisible());
}

// With one file selected, the pointer resting on an entry of the copy menu
// shows the value it copies, in the program's hint window.
TEST_F(HashWindow, CopyMenuEntriesShowTheirValueAsHint)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    // Installed before the window exists, so that the menu's tool tips are shown by TZMHintWindow,
    // the class looked for at the end.
    InstallZMHintWindow();
    const auto window = ShownAfterARun({THashAlgo::MD5});
    ASSERT_TRUE(window);
    QTreeView *tree = window->ResultsTree();
    const QModelIndex row = tree->model()->index(0, 0);
    // The row is selected up front because the menu entries carry a value as tool tip when exactly
    // one file is selected.
    tree->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QPoint rowAt = tree->viewport()->mapToGlobal(tree->visualRect(row).center());
    QProcess xdo;
    // Button 3 is the right one, which opens the copy menu over the row.
    xdo.start("xdotool", {"mousemove", QString::number(rowAt.x()), QString::number(rowAt.y()), "click", "3"});
    ASSERT_TRUE(xdo.waitForFinished(30000));
    QMenu *menu = nullptr;
    // The condition assigns as it tests: the cast gives null for any popup that is not a menu, so
    // menu is set once the wait succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }, ZMTest::TimeLimit(10000)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    ASSERT_EQ(menu->actions().size(), 1);
    const QString md5 = HashOfBytes(THashAlgo::MD5, "abc");
    ASSERT_EQ(menu->actions()[0]->toolTip(), md5);

    const QPoint entryAt = menu->mapToGlobal(menu->actionGeometry(menu->actions()[0]).center());
    // Only moves the pointer, without a click, since resting on the entry is what brings up the
    // hint. The process object can be started again because its earlier run has finished.
    xdo.start("xdotool", {"mousemove", QString::number(entryAt.x()), QString::number(entryAt.y())});
    ASSERT_TRUE(xdo.waitForFinished(30000));
    const auto hintShown = [&] {
        // The hint is a top-level window of its own, so it is sought among those and not among the
        // menu's children. Its text must be exactly the digest.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *hint = qobject_cast<TZMHintWindow *>(top); hint && hint->isVisible())
                return hint->WideCaption == md5;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(hintShown, ZMTest::TimeLimit(10000))) << "the entry's value is not shown";
    menu->close();
}

TEST_F(HashWindow, StartupListFile)
{
    ZMTest::WriteFile(FFolder + "x.txt", "x");
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    // The encoder keeps state and writes the byte order mark only before its first output, so the
    // whole list is encoded in one call. It names a file, a folder and a path that does not exist.
    const QByteArray list = utf16(FFolder + "x.txt\r\n" + FFolder + "\r\n" + FFolder + "gone.txt\r\n");

    const QString ours = GetProgramTempFolder() + "ZMHash.lst";
    ZMTest::WriteFile(ours, list);
    auto window = NewWindow();
    // Connected before OpenArgument, so that a signal sent during the call is caught too.
    QSignalSpy issues(window.get(), &TformHashes::StartupListIssues);
    window->OpenArgument(ours);
    // The file and the folder are taken in, while the missing path goes into the signal, which
    // comes once with all such paths. The list file itself is removed after reading because it
    // lies in the program's own temp folder.
    EXPECT_EQ(window->InputList()->topLevelItemCount(), 2);
    EXPECT_FALSE(QFile::exists(ours));
    ASSERT_EQ(issues.size(), 1);
    EXPECT_EQ(issues[0][0].toStringList(), QStringList({FFolder + "gone.txt"}));

    const QString elsewhere = FFolder + "ZMHash.lst";
    ZMTest::WriteFile(elsewhere, list);
    auto second = NewWindow();
    second->OpenArgument(elsewhere);
    EXPECT_EQ(second->InputList()->topLevelItemCount(), 2);
    EXPECT_TRUE(QFile::exists(elsewhere)) << "a list from elsewhere is left in place";

    // The list name is matched by case. In lower case the file is an ordinary input, so the window
    // shows the file itself and none of the paths inside it.
    const QString otherCase = FFolder + "zmhash.lst";
    ZMTest::WriteFile(otherCase, list);
    auto third = NewWindow();
    third->OpenArgument(otherCase);
    ASSERT_EQ(third->InputList()->topLevelItemCount(), 1);
    EXPECT_EQ(third->InputList()->topLevelItem(0)->text(0), "zmhash.lst");
}

// Copies the main window made of archive entries, handed over alone or in a
// list, stay while the window may hash them again and go with the window,
// folders and all; a file of the user's named beside them stays.
TEST_F(HashWindow, CopiesHandedOverGoWithTheWindow)
{
    // Two folders, one for each window, make it visible which window's end removed what. These
    // paths come without a trailing slash, unlike FFolder.
    const QString single = CreateUniqueTempFolder();
    const QString several = CreateUniqueTempFolder();
    ASSERT_FALSE(single.isEmpty() || several.isEmpty());
    const QStringList copies{single + "/one.txt", several + "/two.txt", several + "/three.txt"};
    for (const QString &copy : copies)
        ZMTest::WriteFile(copy, "copy");
    ZMTest::WriteFile(FFolder + "mine.txt", "mine");
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QString list = GetProgramTempFolder() + "ZMHash.lst";
    ZMTest::WriteFile(list, utf16(copies[1] + "\r\n" + copies[2] + "\r\n" + FFolder + "mine.txt\r\n"));

    auto alone = NewWindow();
    alone->OpenArgument(copies[0]);
    auto listed = NewWindow();
    listed->OpenArgument(list);
    Choose(*listed, {THashAlgo::MD5});
    ASSERT_TRUE(Run(*listed));
    // The second run needs the files on disk again, so removing the copies as soon as they were
    // hashed would fail here.
    ASSERT_TRUE(Run(*listed)) << "hashed again, the copies are still there";
    for (const QString &copy : copies)
        EXPECT_TRUE(QFile::exists(copy)) << qPrintable(copy);

    // Destroying this window may remove only what was handed to it; the copies of the other window
    // have to survive.
    alone.reset();
    EXPECT_FALSE(QFile::exists(single)) << "the copy and its folder";
    EXPECT_TRUE(QFile::exists(copies[1]));
    listed.reset();
    EXPECT_FALSE(QFile::exists(several));
    EXPECT_TRUE(QFile::exists(FFolder + "mine.txt"));
}

TEST_F(HashWindow, HeaderClickWhileRunningDoesNotSortAndClosingStopsTheWorker)
{
    auto window = NewWindow();
    // 2 << 20 is 2,097,152 bytes. With every algorithm checked, this keeps the worker busy long
    // enough for the sort calls and the close to fall inside the run.
    ZMTest::WriteFile(FFolder + "b.bin", QByteArray(2 << 20, 'b'));
    ZMTest::WriteFile(FFolder + "a.bin", "a");
    window->AddFile(FFolder + "b.bin");
    window->AddFile(FFolder + "a.bin");
    for (int i = 0; i < HashAlgoCount; ++i)
        window->AlgorithmBox(THashAlgo(i))->setChecked(true);
    QSignalSpy finished(window.get(), &TformHashes::RunFinished);
    // Run is not used, because it would return only after the end of the run this test must
    // interrupt.
    window->ComputeHashes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Model()->rowCount() == 2; }, 5000));
    // Guards the checks that follow: had the run already ended, they would not show how a running
    // window behaves.
    ASSERT_TRUE(window->Running());
    window->SortResults(THashResultsModel::colName);
    window->SortResults(THashResultsModel::colName);
    EXPECT_EQ(window->Model()->index(0, 0).data().toString(), "a.bin");
    // Closing in the middle of a file: the worker stops at its next buffer, nothing arrives afterwards.
    window.reset();
    QTest::qWait(50);
    // An empty spy shows that the run did not reach its end before or during the close.
    EXPECT_TRUE(finished.isEmpty());
}

// VirusTotal through a loopback server standing in for the API host.
// A report endpoint on loopback: records what was asked and answers with the
// given JSON body.
struct TFakeVirusTotal
{
    // Listens on a port picked by the system, so Host gives a usable address only after
    // construction. The handlers capture this object, which must stay in place while the window
    // may still connect.
    explicit TFakeVirusTotal(QByteArray body) : Body(std::move(body))
    {
        EXPECT_TRUE(Server.listen(QHostAddress::LocalHost));
        QObject::connect(&Server, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = Server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                // A request can arrive in several pieces, so the text is gathered until the form's
                // resource field has come, and only then answered. Asked is never cleared, so one
                // server serves one lookup.
                Asked += socket->readAll();
                if (!Asked.contains("resource="))
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(Body.size())
                              + "\r\nConnection: close\r\n\r\n" + Body);
                // Sends what is still pending before closing, which fits the "Connection: close"
                // in the reply.
                socket->disconnectFromHost();
            });
        });
    }
    QString Host() const { return QStringLiteral("http://127.0.0.1:%1").arg(Server.serverPort()); }
    // The form is the request body, found after the blank line that ends the headers; the 4 skips
    // the two CRLF pairs.
    QUrlQuery Form() const { return QUrlQuery(QString::fromUtf8(Asked.mid(Asked.indexOf("\r\n\r\n") + 4))); }

    QTcpServer Server;
    QByteArray Body;
    QByteArray Asked;
};

TEST_F(HashWindow, VirusTotalAnswersFillEveryFileWithThatMd5)
{
    const QString md5 = HashOfBytes(THashAlgo::MD5, "same");
    // Two entries with one digest, because the window sends the digest once per file. The second
    // has no permalink, so a report without one must be accepted.
    TFakeVirusTotal server("[{\"response_code\":1,\"resource\":\"" + md5.toLatin1()
                           + "\",\"total\":60,\"positives\":2,\"permalink\":\"https://www.virustotal.com/r\"},"
                             "{\"response_code\":1,\"resource\":\"" + md5.toLatin1() + "\",\"total\":60,\"positives\":2}]");
    {
        // The object lives in a block of its own, so the settings are on disk and the file is let
        // go before the window reads them.
        TZMIniFile ini(SettingsFilePath);
        ini.WriteString("HashTool", "VirusTotalHost", server.Host());
        ini.WriteString("HashTool", "VirusTotalAPIKey", QString(64, u'b')); // kept in the clear by an older version
        ini.UpdateFile();
    }
    auto window = NewWindow();
    ZMTest::WriteFile(FFolder + "one.txt", "same");
    ZMTest::WriteFile(FFolder + "two.txt", "same");
    window->AddFile(FFolder + "one.txt");
    window->AddFile(FFolder + "two.txt");
    // click() is used and not setChecked, because it goes the way of a user's click. The lookup
    // needs MD5, so that algorithm is switched on and its box locked.
    window->VirusTotalBox()->click();
    EXPECT_TRUE(window->AlgorithmBox(THashAlgo::MD5)->isChecked());
    EXPECT_FALSE(window->AlgorithmBox(THashAlgo::MD5)->isEnabled());
    // The key is not there at once after the click, so it is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->VTKey() == QString(64, u'b'); }, 5000));

    QSignalSpy vtDone(window.get(), &TformHashes::VirusTotalDone);
    ASSERT_TRUE(Run(*window));
    // Run returns when hashing ends; the reports come over the network after that and have a
    // signal of their own.
    ASSERT_TRUE(vtDone.wait(5000));
    ASSERT_TRUE(server.Asked.startsWith("POST "));
    // Full decoding matters because the comma between the digests may be sent percent-encoded.
    EXPECT_EQ(server.Form().queryItemValue("resource", QUrl::FullyDecoded), md5 + u',' + md5);
    THashResultsModel *model = window->Model();
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(model->index(row, THashResultsModel::colVirusTotal).data().toString(), "2/60") << row;
    EXPECT_EQ(window->VTSummaryLabel(0)->text(), "Files submitted: 2");
    EXPECT_EQ(window->VTSummaryLabel(1)->text(), "Reports returned: 2");
    EXPECT_EQ(window->VTSummaryLabel(3)->text(), "Unknown files: 0");
    // The detail label follows the current row, so a row has to be made current before it is read.
    window->ResultsTree()->setCurrentIndex(model->index(1, 0));
    EXPECT_EQ(window->VTFileResultLabel()->text(), "Detections: 2 / 60");

    // A fresh object reads the file from disk, so this sees what was really stored and not a value
    // held in memory.
    TZMIniFile ini(SettingsFilePath);
    EXPECT_TRUE(ini.ReadString("HashTool", "VirusTotalAPIKey", "").isEmpty()) << "the key left the settings file";
}

// The executable in its role: with a path it hashes it (the grab hook runs the
// window and saves a picture); the switch alone starts the main window.
TEST(HashToolRole, RunsWithAPathAndAloneStartsTheMainWindow)
{
    const QString folder = ZMTest::NewTempFolder();
    ZMTest::WriteFile(folder + "f.txt", "f");
    for (const bool withPath : {true, false}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZM_HASH_GRAB", folder + "shot.png");
        // Without a path the program comes up as the main window, which has no picture hook to end
        // it; this variable makes it quit after starting.
        if (!withPath)
            env.insert("ZM_EXIT_AFTER_INIT", "1");
        process.setProcessEnvironment(env);
        // The switch is written in two cases on purpose: it has to be recognised either way.
        process.start(ZMTest::ExecutablePath(), withPath ? QStringList{"-zmhash", folder + "f.txt"} : QStringList{"-ZMHash"});
        ASSERT_TRUE(process.waitForFinished(ZMTest::TimeLimit(15000)));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
        // The hook variable is set in both rounds, so the picture tells the roles apart: only the
        // hash window makes one.
        EXPECT_EQ(QFile::exists(folder + "shot.png"), withPath);
        // The round with a path comes first, and its picture would otherwise be taken for one made
        // by the second round.
        QFile::remove(folder + "shot.png");
    }
}

// The tool started as the main window starts it on a copy: its copy is gone
// once the process has ended, here by the quit of the picture hook, with the
// window still open.
TEST(HashToolRole, TheCopyItWasHandedIsGoneWhenItEnds)
{
    const QString folder = CreateUniqueTempFolder();
    ASSERT_FALSE(folder.isEmpty());
    ZMTest::WriteFile(folder + "/entry.txt", "entry");
    // The picture goes to another folder, because the copy's folder is expected to vanish.
    const QString shots = ZMTest::NewTempFolder();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZM_HASH_GRAB", shots + "shot.png");
    process.setProcessEnvironment(env);
    process.start(ZMTest::ExecutablePath(), {"-ZMHash", folder + "/entry.txt"});
    ASSERT_TRUE(process.waitForFinished(ZMTest::TimeLimit(15000)));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    // Checked so that the missing folder below follows a real run and not an early exit.
    EXPECT_TRUE(QFile::exists(shots + "shot.png")) << "the tool hashed the copy";
    EXPECT_FALSE(QFile::exists(folder));
}

} // namespace

namespace {

TEST_F(HashWindow, EscapeInTheKeyDialogKeepsThePreviousKey)
{
    auto window = NewWindow();
    const QString previous = QString(64, u'c');
    window->SetVTKey(previous);
    window->VirusTotalBox()->click();
    QPushButton *change = nullptr;
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->text() == "Change VirusTotal API Key")
            change = button;
    ASSERT_NE(change, nullptr);
    change->click();
    // The dialog is a child of the window and the click returns while it is open, so it can be
    // fetched and driven from here without a timer.
    auto *dialog = window->findChild<TfrmVirusTotalKey *>();
    ASSERT_NE(dialog, nullptr);
    dialog->edUserKey->setText(QString(64, u'd'));
    // reject() is what QDialog calls for Escape. The text typed above must be thrown away with it.
    dialog->reject();
    EXPECT_EQ(window->VTKey(), previous);
}

} // namespace

namespace {

// Returns null when no dialog came up, so callers assert the result. The window owns the dialog;
// callers must not delete it.
TfrmVirusTotalKey *OpenKeyDialog(TformHashes &window)
{
    for (QPushButton *button : window.findChildren<QPushButton *>())
        if (button->text() == "Change VirusTotal API Key")
            button->click();
    return window.findChild<TfrmVirusTotalKey *>();
}

// The installation's shared key is a setting: with one, the key dialog offers
// it with its note and a lookup without a personal key sends it; without one,
// nothing is offered and nothing is sent.
TEST_F(HashWindow, SharedKeyIsOfferedAndUsedOnlyWhenTheSettingsHoldOne)
{
    const QString shared = QString(64, u'e');
    for (const bool withSharedKey : {true, false}) {
        SCOPED_TRACE(withSharedKey ? "shared key set" : "no shared key");
        // Both rounds share one fixture, so a message of the first could otherwise satisfy the
        // check of the second.
        FMessages.clear();
        const QString md5 = HashOfBytes(THashAlgo::MD5, "x");
        // A response code of 0 is a report for a file that is not known, which the result column
        // shows as "Unknown".
        TFakeVirusTotal server("{\"response_code\":0,\"resource\":\"" + md5.toLatin1() + "\"}");
        {
            TZMIniFile ini(SettingsFilePath);
            ini.WriteString("HashTool", "VirusTotalHost", server.Host());
            // The settings file is kept between the rounds, so the second one has to overwrite the
            // first one's key with an empty value.
            ini.WriteString("HashTool", "VirusTotalBuiltInKey", withSharedKey ? shared : QString());
            ini.UpdateFile();
        }
        auto window = NewWindow();
        window->SetVTKey(QString(64, u'a'));
        if (!window->VirusTotalBox()->isChecked()) // the first round's choice is kept in the settings
            window->VirusTotalBox()->click();
        TfrmVirusTotalKey *dialog = OpenKeyDialog(*window);
        ASSERT_NE(dialog, nullptr);
        bool noteShown = false;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            noteShown |= label->text().contains("interal Zelmarosh's key");
        EXPECT_EQ(noteShown, withSharedKey);
        // The two buttons exclude each other and the pointer of the one not built is null, so the
        // code below may touch only the one that belongs to its round.
        EXPECT_EQ(dialog->btnUseZMKey != nullptr, withSharedKey);
        EXPECT_EQ(dialog->btnCancel != nullptr, !withSharedKey);
        if (!withSharedKey) {
            dialog->btnCancel->click();
            EXPECT_EQ(window->VTKey(), QString(64, u'a')) << "Cancel keeps the personal key";
            // Takes away the personal key as well, so that no key at all is left for the lookup.
            window->SetVTKey(QString());
            ZMTest::WriteFile(FFolder + "x.txt", "x");
            window->AddFile(FFolder + "x.txt");
            // The run still has to finish: a missing key stops the lookup but not the hashing.
            ASSERT_TRUE(Run(*window));
            EXPECT_TRUE(FMessages.contains("A personal VirusTotal API key is needed to check the files.")) << FMessages.join("|").toStdString();
            EXPECT_TRUE(server.Asked.isEmpty()) << "nothing is sent without a key";
            continue;
        }
        EXPECT_EQ(dialog->btnUseZMKey->text(), "Use ZM's internal key");
        // The dialog opens with the 64-character personal key filled in, so it can be confirmed
        // and the shared key is not on offer.
        EXPECT_TRUE(dialog->btnDone->isEnabled()) << "the stored personal key is shown";
        EXPECT_FALSE(dialog->btnUseZMKey->isEnabled());
        // Two characters are too short for a key: confirming is blocked and the shared key becomes
        // available instead.
        dialog->edUserKey->setText("12");
        EXPECT_FALSE(dialog->btnDone->isEnabled());
        EXPECT_TRUE(dialog->btnUseZMKey->isEnabled());
        dialog->btnUseZMKey->click();
        EXPECT_TRUE(window->VTKey().isEmpty()) << "the personal key is forgotten";

        ZMTest::WriteFile(FFolder + "x.txt", "x");
        window->AddFile(FFolder + "x.txt");
        QSignalSpy vtDone(window.get(), &TformHashes::VirusTotalDone);
        ASSERT_TRUE(Run(*window));
        ASSERT_TRUE(vtDone.wait(5000));
        // The personal key was dropped by the button above, so the key in the request must come
        // from the settings.
        EXPECT_EQ(server.Form().queryItemValue("apikey"), shared);
        EXPECT_EQ(window->Model()->index(0, THashResultsModel::colVirusTotal).data().toString(), "Unknown");
    }
}

} // namespace
