// Search tabs in the main window: opened, searched, reused, left and closed
// as a user does it.
#include "zmMainWindowFixture.h"
#include "zmXvfb.h"
#include "zmRecordingOperations.h"
#include "zmEngineQuestions.h"

#include "UtilsUI/uRollPanel.h"
#include "UtilsUI/uTaskDialog.h"
#include "app/frmRibbon.h"
#include "frmLV/frmSearchFS.h"
#include "frmLV/frmSearchPanel.h"
#include "frmLV/frmFilter.h"
#include "frmLV/uFileClipboard.h"
#include "frmLV/uPaneInput.h"
#include "frmLV/frmLVSyncsManager.h"
#include "Utils/libFileUtils.h"
#include "Utils/uSettingsLists.h"
#include "frmLV/frmPaneStatusBar.h"
#include "platform/uPaths.h"
#include "platform/uPathBytes.h"
#include "lang/uLang.h"
#include "viewer/uListerManager.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QCheckBox>
#include <QAbstractSpinBox>
#include <QDirIterator>
#include <QLabel>
#include <QMenu>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QTimeEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QFileDialog>
#include <QMenu>
#include <QToolButton>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <fcntl.h>
#include <QHeaderView>
#include <atomic>
#include <memory>
#include <unistd.h>

inline void PrintTo(const QString &text, std::ostream *out) { *out << text.toStdString(); }

namespace {

class SearchTabs : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        ZMTest::WriteFile(FLeft + "sub/deep.txt", "the log.");
        ZMTest::WriteFile(FLeft + "sub/catalog.txt", "a catalog");
        ZMTest::WriteFile(FLeft + "notes.md", "log");
    }

    static QStringList Found(TFrame2 *search)
    {
        QStringList paths;
        for (int i = 0; i < search->Controler()->ModelInUse()->Count(); ++i)
            paths << search->Controler()->ModelInUse()->GetFSItem(i)->FullPath();
        paths.sort();
        return paths;
    }

    static bool RunSearch(TFrame2 *search)
    {
        search->SearchPanel()->btnSearch->click();
        return QTest::qWaitFor([&] { return !search->SearchPanel()->Searching(); }, 10000);
    }
    // "Search items" from the focused left pane: its search pane (none when
    // none opened).
    static TFrame2 *OpenSearchTabFromLeft(TfrmMainGui &window)
    {
        window.Frame21()->setFocus();
        QApplication::processEvents();
        window.Action(TActionId::SearchForShellItem)->trigger();
        return window.SearchPaneOn(window.LeftTabs());
    }
    // "Search items" from the focused left pane, then a lite search for the
    // mask: the search pane once its search ended (none when it did not).
    static TFrame2 *SearchFromLeft(TfrmMainGui &window, const QString &mask)
    {
        TFrame2 *search = OpenSearchTabFromLeft(window);
        if (!search)
            return nullptr;
        search->SearchPanel()->cboFileMasksLite->setEditText(mask);
        return RunSearch(search) ? search : nullptr;
    }
    // The search pane on the left folder, its search not started; none
    // when it has no search model.
    static TFrame2 *SearchPaneForLeftFolder(TfrmMainGui &window)
    {
        window.SearchInFolder(window.Frame21(), {window.Frame21()->ReturnPath()});
        TFrame2 *search = window.SearchPaneOn(window.LeftTabs());
        return search && search->Controler()->SearchResults() ? search : nullptr;
    }
    // The advanced panel set to find the folders named mask (the search is not started).
    static void AskForFolders(TFrame2 *search, const QString &mask)
    {
        TfrmSearchPanel *panel = search->SearchPanel();
        panel->btnAdvSearchClick();
        panel->cboFileMasks->setEditText(mask);
        panel->AttributeBoxes[4]->setCheckState(Qt::Checked); // folders only
    }
};

TEST_F(SearchTabs, ALiteSearchFindsFilesAndASecondRequestReusesTheTab)
{
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TFrame2 *left = window->Frame21();
    left->setFocus();
    QApplication::processEvents();
    window->Action(TActionId::SearchForShellItem)->trigger();
    QApplication::processEvents();
    QTabWidget *tabs = window->LeftTabs();
    const int withSearch = tabs->count();
    TFrame2 *search = window->SearchPaneOn(tabs);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->objectName(), tabs->objectName() + "_ZMSearch");
    EXPECT_EQ(tabs->currentWidget(), search);
    TfrmSearchPanel *panel = search->SearchPanel();
    EXPECT_TRUE(panel->IsLite());
    EXPECT_EQ(panel->edFolderList->text(), FLeft);

    panel->cboFileMasksLite->setEditText("*.txt");
    ASSERT_TRUE(RunSearch(search));
    EXPECT_EQ(Found(search), QStringList({FLeft + "file.txt", FLeft + "sub/catalog.txt", FLeft + "sub/deep.txt"}));
    EXPECT_EQ(ZMSettings::FilterHistory.value(0), "*.txt");
    // Sorted by name once complete; the third column is the full path.
    EXPECT_EQ(search->Controler()->ModelInUse()->Cells()->QueryText(0, 0), "catalog.txt");
    EXPECT_EQ(search->Controler()->ModelInUse()->Cells()->QueryText(0, 2), FLeft + "sub/catalog.txt");

    // A second search from the Exploration pane: two files give their names,
    // the folder is searched; the tab and its form stay.
    panel->btnAdvSearchClick();
    tabs->setCurrentIndex(0);
    window->SearchInFolder(left, {FLeft + "file.txt", FLeft + "notes.md", FLeft + "sub"});
    EXPECT_EQ(window->SearchPaneOn(tabs), search);
    EXPECT_EQ(tabs->count(), withSearch);
    EXPECT_EQ(tabs->currentWidget(), search);
    EXPECT_FALSE(panel->IsLite());
    EXPECT_EQ(panel->cboFileMasks->currentText(), "file.txt;notes.md;");
    EXPECT_EQ(panel->edFolderList->text(), FLeft + "sub");

    // A search pane asks for no further search.
    window->SearchInFolder(search, {FLeft});
    EXPECT_EQ(tabs->count(), withSearch);
}

// The item menu of found files: "Copy" copies them to the other pane and
// "Informations" is offered, as the window's "Copy to" and item properties;
// each entry shows the caption and picture of the window's command it stands
// for, in the language chosen after the pane was made too.
// A change of language while a search pane shows: its status bar keeps the
// search's count and state, now in the new language, not the folder's.
TEST_F(SearchTabs, ALanguageChangeKeepsTheSearchStatusInTheNewLanguage)
{
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TFrame2 *search = SearchFromLeft(*window, "*.txt");
    ASSERT_NE(search, nullptr);
    const TFitLabel *count = search->StatusBars()->FolderStats();
    const TFitLabel *state = search->StatusBars()->DiskSpace();
    ASSERT_TRUE(QTest::qWaitFor([&] { return count->text() == QLatin1String("3 items found"); }, 5000)) << count->text().toStdString();
    EXPECT_EQ(state->text(), ZMText("ZMListFindResComplete"));
    const auto builtin = qScopeGuard([] { TZMLanguageTable::Instance().ResetToBuiltin(); });
    TZMLanguageTable::Instance().SetLanguageTexts({{"ZMListFindResItemsFound", "%1 Elemente gefunden"},
                                                   {"ZMListFindResComplete", "Suche beendet"},
                                                   {"ZMListFindSearch", "&Suchen"}});
    EXPECT_EQ(count->text(), QStringLiteral("3 Elemente gefunden"));
    EXPECT_EQ(state->text(), QStringLiteral("Suche beendet"));
    EXPECT_EQ(search->SearchPanel()->btnSearch->text(), QStringLiteral("&Suchen"));
    // The folder pane beside it takes the new language its own way.
    EXPECT_FALSE(window->Frame22()->StatusBars()->FolderStats()->text().contains(QStringLiteral("gefunden")));
}

// A language chosen from the window's menu while a search tab shows: every
// text of the search panel (labels, boxes, buttons, section captions, the
// choices of its lists, the hints) shows in it. The language made here marks
// every built-in text; a text left unmarked was not shown anew.
TEST_F(SearchTabs, EveryTextOfTheSearchPanelFollowsTheLanguageChosen)
{
    const QString mark = QStringLiteral("\u00bb");
    const auto escaped = [](QString text) {
        return text.replace(u'\\', QLatin1String("\\\\")).replace(u'\n', QLatin1String("\\n"))
            .replace(u'\r', QLatin1String("\\r")).replace(u'\t', QLatin1String("\\t"));
    };
    QString language = QStringLiteral("[Language]\nID=1061\nName=Marked\n[Texts]\n");
    QDirIterator builtin(QStringLiteral(ZM_SOURCE_DIR "/src/lang/builtin"), {QStringLiteral("*.lng")}, QDir::Files);
    int keys = 0;
    while (builtin.hasNext()) {
        const QHash<QString, QString> texts = TZMLanguageTable::ParseLngText(QString::fromUtf8(ZMTest::ReadFile(builtin.next())));
        for (auto it = texts.cbegin(); it != texts.cend(); ++it, ++keys)
            language += it.key() + u'=' + escaped(mark + it.value()) + u'\n';
    }
    ASSERT_GT(keys, 100);
    const QString folder = ZMTest::NewTempFolder("lang");
    ZMTest::WriteFile(folder + "marked.lng", language.toUtf8());
    TZMLanguageTable::Instance().RegisterLanguageFiles(folder);
    const auto builtinAgain = qScopeGuard([] { TZMLanguageTable::Instance().ResetToBuiltin(); });

    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TFrame2 *search = OpenSearchTabFromLeft(*window);
    ASSERT_NE(search, nullptr);
    TfrmSearchPanel *panel = search->SearchPanel();
    // Every text of the panel: which widget, what of it, the text.
    struct TShown
    {
        QPointer<QWidget> Widget;
        QString What;
        QString Text;
    };
    const auto shown = [&] {
        QList<TShown> all;
        for (QWidget *w : panel->findChildren<QWidget *>()) {
            // The pickers' and boxes' own parts (a calendar's month names) are
            // not the panel's, nor are glyphs: "..." and the sections' roll buttons.
            bool inner = false;
            for (QWidget *up = w->parentWidget(); up && up != panel; up = up->parentWidget())
                inner = inner || qobject_cast<QAbstractSpinBox *>(up) || qobject_cast<QComboBox *>(up);
            if (inner || w == panel->btnFolderList || w->objectName() == QLatin1String("PanelButton"))
                continue;
            if (auto *label = qobject_cast<QLabel *>(w); label && !label->text().isEmpty())
                all.append({w, QStringLiteral("text"), label->text()});
            if (auto *button = qobject_cast<QAbstractButton *>(w); button && !button->text().isEmpty())
                all.append({w, QStringLiteral("text"), button->text()});
            if (auto *section = qobject_cast<TRollPanel *>(w))
                all.append({w, QStringLiteral("caption"), section->HeaderCaption()});
            if (!w->toolTip().isEmpty())
                all.append({w, QStringLiteral("hint"), w->toolTip()});
            if (auto *box = qobject_cast<QComboBox *>(w); box && !box->isEditable())
                for (int i = 0; i < box->count(); ++i)
                    all.append({w, QStringLiteral("choice %1").arg(i), box->itemText(i)});
        }
        return all;
    };
    // The advanced form, a size unit chosen: the choice stays through the change.
    panel->btnAdvSearchClick();
    panel->rbSizeBetween->setChecked(true);
    panel->cbSizeUnit2->setCurrentIndex(2);
    panel->cboSearchDepthOptions->setCurrentIndex(2);
    const QList<TShown> before = shown();
    ASSERT_GT(before.size(), 40);

    ASSERT_TRUE(ChooseLanguage(window.get(), 1061));
    ASSERT_EQ(ZMText("ZMSearchExit"), mark + QStringLiteral("&Exit"));

    const QList<TShown> after = shown();
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        SCOPED_TRACE((before[i].Widget ? before[i].Widget->objectName() + u' ' + before[i].Widget->metaObject()->className()
                                       : QStringLiteral("gone"))
                         .toStdString()
                     + ' ' + before[i].What.toStdString());
        EXPECT_EQ(after[i].Text, mark + before[i].Text);
    }
    EXPECT_EQ(panel->cbSizeUnit2->currentIndex(), 2);
    EXPECT_EQ(panel->cboSearchDepthOptions->currentIndex(), 2);
    EXPECT_TRUE(panel->seSearchDepthCustom->isEnabled());
}

// A search saved through the panel's dialog, the tab left, a new search tab
// and the saved search loaded through the dialog: every field comes back,
// shown (not hidden behind the lite form), and the search finds what it did.
TEST_F(SearchTabs, ASavedSearchLoadsBackIntoEveryFieldShownAndRuns)
{
    ZMTest::WriteFile(FLeft + "sub/old.txt", "the log.");
    const QDateTime longAgo(QDate(2020, 1, 1), QTime(12, 0));
    {
        QFile old(FLeft + "sub/old.txt");
        ASSERT_TRUE(old.open(QIODevice::ReadWrite) && old.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }
    const QString saved = ZMTest::NewTempFolder("saved") + "words.ini";
    // The file dialog the panel opened: the path typed into it, Enter.
    const auto answerDialog = [](const char *name, const QString &path) {
        QFileDialog *dialog = nullptr;
        if (!QTest::qWaitFor([&] {
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (top->objectName() == QLatin1String(name) && top->isVisible())
                        dialog = qobject_cast<QFileDialog *>(top);
                return dialog != nullptr;
            }, 10000))
            return false;
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!edit)
            return false;
        edit->setFocus();
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
        return true;
    };
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TFrame2 *search = OpenSearchTabFromLeft(*window);
    ASSERT_NE(search, nullptr);
    TfrmSearchPanel *panel = search->SearchPanel();
    QTest::mouseClick(panel->btnAdvSearch, Qt::LeftButton);
    ASSERT_FALSE(panel->IsLite());
    const QDate today = QDate::currentDate();
    panel->cboFileMasks->setEditText("*.txt;*.md");
    panel->cboFileContent->setEditText("log");
    panel->chkCaseSensitive->setChecked(true);
    panel->chkWholeWord->setChecked(true);
    panel->cboSearchDepthOptions->setCurrentIndex(2); // "Choose depth"
    panel->seSearchDepthCustom->setValue(3);
    panel->rbSpecifyDate->click();
    panel->DateRows[0].Check->click();
    panel->DateRows[0].DateFrom->setDate(today.addDays(-1));
    panel->DateRows[0].TimeFrom->setTime(QTime(8, 30, 0));
    panel->DateRows[0].DateTo->setDate(today.addDays(1));
    panel->DateRows[0].TimeTo->setTime(QTime(23, 15, 0));
    QTest::mouseClick(panel->btnSaveSearch, Qt::LeftButton);
    ASSERT_TRUE(answerDialog("dlgSaveSearch", saved));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(saved); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<TZMTaskDialogForm *>(QApplication::activeModalWidget()) != nullptr; }, 10000))
        << "the saving is confirmed";
    qobject_cast<TZMTaskDialogForm *>(QApplication::activeModalWidget())->done(mrOk);
    QTest::mouseClick(panel->btnExit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->SearchPaneOn(window->LeftTabs()) == nullptr; }, 10000));

    search = OpenSearchTabFromLeft(*window);
    ASSERT_NE(search, nullptr);
    panel = search->SearchPanel();
    ASSERT_TRUE(panel->IsLite());
    QTest::mouseClick(panel->btnLoadSearch, Qt::LeftButton);
    ASSERT_TRUE(answerDialog("dlgLoadSearch", saved));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->IsLite(); }, 10000)) << "the loaded criteria show";
    EXPECT_EQ(panel->cboFileMasks->currentText(), "*.txt;*.md");
    EXPECT_EQ(panel->edFolderList->text(), FLeft);
    EXPECT_EQ(panel->cboFileContent->currentText(), "log");
    EXPECT_TRUE(panel->chkCaseSensitive->isChecked());
    EXPECT_TRUE(panel->chkWholeWord->isChecked());
    EXPECT_FALSE(panel->chkDenyContent->isChecked());
    EXPECT_EQ(panel->cboSearchDepthOptions->currentIndex(), 2);
    EXPECT_EQ(panel->seSearchDepthCustom->value(), 3);
    EXPECT_TRUE(panel->rbSpecifyDate->isChecked());
    EXPECT_TRUE(panel->DateRows[0].Check->isChecked());
    EXPECT_FALSE(panel->DateRows[1].Check->isChecked());
    EXPECT_FALSE(panel->DateRows[2].Check->isChecked());
    EXPECT_EQ(panel->DateRows[0].DateFrom->date(), today.addDays(-1));
    EXPECT_EQ(panel->DateRows[0].TimeFrom->time(), QTime(8, 30, 0));
    EXPECT_EQ(panel->DateRows[0].DateTo->date(), today.addDays(1));
    EXPECT_EQ(panel->DateRows[0].TimeTo->time(), QTime(23, 15, 0));
    EXPECT_TRUE(panel->rbSizeDontCare->isChecked());
    ASSERT_TRUE(RunSearch(search));
    // "log" as a whole word, with its case, modified within the two days:
    // not the catalog, nor the old file, nor file.txt.
    EXPECT_EQ(Found(search), QStringList({FLeft + "notes.md", FLeft + "sub/deep.txt"}));
}

TEST_F(SearchTabs, TheFoundItemsMenuCopiesToTheOtherPane)
{
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TFrame2 *search = SearchFromLeft(*window, "deep.txt");
    ASSERT_NE(search, nullptr);
    ASSERT_EQ(Found(search), QStringList({FLeft + "sub/deep.txt"}));
    QAbstractItemView *list = search->Views()->CurrentListView();
    ASSERT_TRUE(list->model());
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->Controler()->ModelInUse()->GetFSItem(0)->Selected; }, 5000));

    auto *menu = search->findChild<QMenu *>(QStringLiteral("PopupCtxtNonFS"));
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    QAction *copy = menu->findChild<QAction *>(QStringLiteral("NonFSGet"));
    QAction *infos = menu->findChild<QAction *>(QStringLiteral("NonFSGetInfos"));
    ASSERT_TRUE(copy && infos);
    QAction *parent = menu->findChild<QAction *>(QStringLiteral("NonFSGoToParent"));
    ASSERT_NE(parent, nullptr);
    EXPECT_TRUE(parent->isVisible());
    EXPECT_EQ(parent->text(), ZMText("ZMListParentFolder"));
    ASSERT_FALSE(window->Action(TActionId::GoUpDir)->icon().isNull());
    const struct
    {
        const char *Entry;
        TActionId Command;
    } pictures[] = {{"NonFSGoToParent", TActionId::GoUpDir},       {"NonFSGet", TActionId::CopyToOtherList},
                    {"NonFSRename", TActionId::Rename},            {"NonFSDelete", TActionId::Recycle},
                    {"NonFSCutToClipBoard", TActionId::CutItems},  {"NonFSCopyToClipBoard", TActionId::CopyItems},
                    {"NonFSPasteFromClipBoard", TActionId::PasteItems}, {"NonFSQuickView", TActionId::QuickViewOut}};
    for (const auto &p : pictures) {
        const QAction *entry = menu->findChild<QAction *>(QLatin1String(p.Entry));
        ASSERT_NE(entry, nullptr) << p.Entry;
        const QIcon picture = window->Action(p.Command)->icon(); // none where the icon theme lacks it
        if (picture.isNull())
            EXPECT_TRUE(entry->icon().isNull()) << p.Entry;
        else
            EXPECT_EQ(entry->icon().cacheKey(), picture.cacheKey()) << p.Entry;
    }
    const struct
    {
        const char *Entry, *CommandKey, *Translated;
    } captions[] = {
        {"NonFSGet", "ActCopyToOtherList", "Kopieren nach"},
        {"NonFSRename", "ActRename", "Umbenennen"},
        {"NonFSDelete", "ActRecycle", "In den Papierkorb"},
        {"NonFSCutToClipBoard", "ActCutItems", "Ausschneiden"},
        {"NonFSCopyToClipBoard", "ActCopyItems", "Kopieren"},
        {"NonFSPasteFromClipBoard", "ActPasteItems", "Einf\u00fcgen"},
        {"NonFSCopyPathToClipBoard", "ActCopyFilePathList", "Vollst\u00e4ndigen Pfad kopieren"},
        {"NonFSQuickView", "ActQuickViewOut", "Externer Betrachter"},
        {"NonFSGetInfos", "ActShowPropItem", "Eigenschaften"},
    };
    QHash<QString, QString> german{{"ZMListParentFolder", "\u00dcbergeordneter Ordner"},
                                   {"ZMCtxtCopy", "&Kopie"}, {"ZMMenuInformations", "Informationen"}};
    for (const auto &c : captions) {
        const QAction *entry = menu->findChild<QAction *>(QLatin1String(c.Entry));
        ASSERT_NE(entry, nullptr) << c.Entry;
        EXPECT_EQ(entry->text(), ZMText(c.CommandKey)) << c.Entry;
        german.insert(QLatin1String(c.CommandKey), QString::fromUtf8(c.Translated));
    }
    {
        const auto builtin = qScopeGuard([] { TZMLanguageTable::Instance().ResetToBuiltin(); });
        TZMLanguageTable::Instance().SetLanguageTexts(german);
        for (const auto &c : captions)
            EXPECT_EQ(menu->findChild<QAction *>(QLatin1String(c.Entry))->text(), QString::fromUtf8(c.Translated))
                << c.Entry;
        EXPECT_EQ(parent->text(), german.value("ZMListParentFolder"));
    }
    EXPECT_EQ(copy->text(), ZMText("ActCopyToOtherList")) << "back to the built-in language";
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_TRUE(infos->isEnabled());
    QList<TZMOperationRequest> requests;
    TRecordingOperations operations(requests);
    copy->trigger();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Kind, okCopy);
    EXPECT_EQ(requests[0].Sources, QStringList({FLeft + "sub/deep.txt"}));
    EXPECT_EQ(IncludeTrailingSlash(requests[0].Target), FRight);
}

// "Copy full path" of a found file whose name is not UTF-8 copies the name's
// bytes, as the window's command does: what is pasted names that file.
TEST_F(SearchTabs, CopyFullPathOfAFoundFileKeepsTheBytesOfItsName)
{
    const QByteArray rawPath = ZMPathToBytes(FLeft + "sub/") + QByteArray("caf\xe9.txt");
    const int fd = ::open(rawPath.constData(), O_CREAT | O_WRONLY | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The test folder's removal reads names as text: this one it could not name.
    const auto removed = qScopeGuard([&] { ::unlink(rawPath.constData()); });
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TFrame2 *search = SearchFromLeft(*window, "caf*");
    ASSERT_NE(search, nullptr);
    ASSERT_EQ(Found(search), QStringList({ZMPathFromBytes(rawPath)}));
    QAbstractItemView *list = search->Views()->CurrentListView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->Controler()->ModelInUse()->GetFSItem(0)->Selected; }, 5000));

    QApplication::clipboard()->clear();
    search->Menus()->PopupCtxtNonFS()->findChild<QAction *>(QStringLiteral("NonFSCopyPathToClipBoard"))->trigger();
    const QMimeData *data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data(QStringLiteral("text/plain")), rawPath);
}

// A viewer started on found files is handed the words the search looked for
// (and its options); one started from a pane that never searched gets none.
TEST_F(SearchTabs, AViewerOfFoundFilesIsHandedTheSearchedWords)
{
    ZMSettings::LastSearchContent = "stale";
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    // A stand-in viewer that ends at once: what it is handed is the point.
    window->ListerManager().ExecutablePath = "/bin/true";
    window->SearchInFolder(window->Frame21(), {FLeft});
    TFrame2 *search = window->SearchPaneOn(window->LeftTabs());
    ASSERT_NE(search, nullptr);
    TfrmSearchPanel *panel = search->SearchPanel();
    panel->btnAdvSearchClick();
    panel->cboFileMasks->setEditText("*.txt");
    panel->cboFileContent->setEditText("catalog");
    panel->chkWholeWord->setChecked(true);
    ASSERT_TRUE(RunSearch(search));
    ASSERT_EQ(Found(search), QStringList({FLeft + "sub/catalog.txt"}));
    panel->cboFileContent->setEditText("typed, not searched");

    search->setFocus();
    search->Controler()->ModelInUse()->SetFocusedItem(0, false);
    search->Menus()->PopupCtxtNonFS()->findChild<QAction *>(QStringLiteral("NonFSQuickView"))->trigger();
    EXPECT_EQ(ZMSettings::LastSearchContent, "catalog");
    EXPECT_EQ(EncodeLastSearchExpression(), "010catalog") << "case, whole word, hexadecimal, then the words";

    window->Frame21()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(window->Frame21()->Controler()->ModelInUse()->SetFocusedByFileName("notes.md"));
    window->Action(TActionId::QuickViewOut)->trigger();
    EXPECT_EQ(EncodeLastSearchExpression(), "000") << "the main pane never searched";
}

// A search by name shows its matches without reading them; the status bar's
// total still counts every file found, the rows out of sight too.
// Found items are a flat list, no folder: its folder menu offers no new
// item, paste, refresh, properties or display choices (a pane of folders
// does), and swapping or sharing folders with the other pane does nothing.
TEST_F(SearchTabs, ASearchPaneOffersNoFolderCommands)
{
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TFrame2 *search = SearchFromLeft(*window, "deep.txt");
    ASSERT_NE(search, nullptr);
    const auto folderMenuOf = [](TFrame2 *pane) {
        auto *menu = pane->findChild<QMenu *>(QStringLiteral("PopupFolder"));
        if (menu)
            emit menu->aboutToShow();
        return menu;
    };
    const auto entry = [](QMenu *menu, const QString &name) {
        for (QAction *a : menu->actions())
            if (a->objectName() == name || a->text() == name)
                return a;
        return static_cast<QAction *>(nullptr);
    };
    auto *copied = new QMimeData;
    copied->setUrls({QUrl::fromLocalFile(FLeft + "notes.md")});
    QApplication::clipboard()->setMimeData(copied);
    const QString folderEntries[] = {QStringLiteral("Rafraichir1"), QStringLiteral("proprits1"),
                                     QStringLiteral("PasteL1"), ZMText("ZMMenuDisplay")};
    QMenu *inSearch = folderMenuOf(search);
    QMenu *inFolder = folderMenuOf(window->Frame22());
    ASSERT_TRUE(inSearch && inFolder);
    for (const QString &name : folderEntries) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(entry(inSearch, name) && entry(inFolder, name));
        EXPECT_FALSE(entry(inSearch, name)->isEnabled());
        EXPECT_TRUE(entry(inFolder, name)->isEnabled());
    }
    EXPECT_FALSE(entry(inSearch, ZMText("ZMCtxtNew"))->isVisible());
    EXPECT_TRUE(entry(inFolder, ZMText("ZMCtxtNew"))->isVisible());

    QAbstractItemView *list = search->Views()->CurrentListView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->FrmLVFocused() == search; }, 5000));
    // The history of a folder, the ribbon's drop-down and the classic menu's
    // entry with it, and creating an item there, are not offered.
    auto *history = window->findChild<QToolButton *>(QStringLiteral("ribMenuHistory"));
    ASSERT_NE(history, nullptr);
    EXPECT_FALSE(history->isEnabled());
    QList<QMenu *> historyMenus = window->findChildren<QMenu *>(QStringLiteral("popMenuHistory"));
    EXPECT_GE(historyMenus.size(), 2) << "the ribbon's and the Navigate menu's";
    for (QMenu *menu : historyMenus)
        EXPECT_FALSE(menu->menuAction()->isEnabled());
    EXPECT_FALSE(window->Action(TActionId::MakeDir)->isEnabled());
    const QString otherFolder = window->Frame22()->Controler()->ModelInUse()->Path;
    for (TActionId swap : {TActionId::InvertLists, TActionId::LeftIsRight}) {
        window->Action(swap)->trigger();
        EXPECT_EQ(Found(search), QStringList({FLeft + "sub/deep.txt"}));
        EXPECT_EQ(window->Frame22()->Controler()->ModelInUse()->Path, otherFolder);
    }
    // Back in a folder they are.
    window->Frame22()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->FrmLVFocused() == window->Frame22(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        bool offered = history->isEnabled() && window->Action(TActionId::MakeDir)->isEnabled();
        for (QMenu *menu : historyMenus)
            offered = offered && menu->menuAction()->isEnabled();
        return offered;
    }, 5000));
}

TEST_F(SearchTabs, TheTotalOfANameSearchCountsTheRowsOutOfSight)
{
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(ZMTest::WriteFile(FLeft + QStringLiteral("many/f%1.dat").arg(i, 3, 10, QLatin1Char('0')),
                                      QByteArray(10, 'x')));
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    window->Frame21()->setFocus();
    QApplication::processEvents();
    window->Action(TActionId::SearchForShellItem)->trigger();
    QApplication::processEvents();
    TFrame2 *search = window->SearchPaneOn(window->LeftTabs());
    ASSERT_NE(search, nullptr);
    search->SearchPanel()->cboFileMasksLite->setEditText("*.dat");
    ASSERT_TRUE(RunSearch(search));
    ASSERT_EQ(search->Controler()->ModelInUse()->Count(), 300);
    const QString whole = FormatFileSize(5, 3000); // the size format that picks its unit
    EXPECT_TRUE(QTest::qWaitFor([&] { return search->StatusBars()->FolderStats()->toolTip().contains(whole); }, 10000))
        << search->StatusBars()->FolderStats()->toolTip().toStdString();
}

// Right after a search by name, most rows have only their names: a selection
// by modification date still judges every found file by its entry.
TEST_F(SearchTabs, ASelectionByDateRightAfterANameSearchSeesEveryFoundFile)
{
    const QDateTime now = QDateTime::currentDateTime();
    QStringList recent;
    for (int i = 0; i < 300; ++i) {
        // The three recent ones sort last, out of sight.
        const bool isRecent = i >= 297;
        const QString path = FLeft + QStringLiteral("many/%1%2.dat").arg(isRecent ? "z" : "f").arg(i, 3, 10, QLatin1Char('0'));
        ASSERT_TRUE(ZMTest::WriteFile(path, "x"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(isRecent ? now.addSecs(-60) : now.addDays(-3), QFileDevice::FileModificationTime));
        if (isRecent)
            recent << path;
    }
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TFrame2 *search = SearchFromLeft(*window, "*.dat");
    ASSERT_NE(search, nullptr);
    ASSERT_EQ(search->Controler()->ModelInUse()->Count(), 300);
    search->setFocus();

    window->Action(TActionId::FilterSelection)->trigger();
    auto *dialog = window->findChild<TfrmFilterSettings *>();
    ASSERT_TRUE(dialog && dialog->isVisible());
    dialog->TntChkFileName->setChecked(false);
    dialog->TntChkAttrs->setChecked(false);
    dialog->TntChkModDate->setChecked(true);
    const QDateTime from = now.addSecs(-3600), to = now.addSecs(3600);
    dialog->DTPModDateFrom->setDate(from.date());
    dialog->DTPModTimeFrom->setTime(from.time());
    dialog->DTPModDateTo->setDate(to.date());
    dialog->DTPModTimeTo->setTime(to.time());
    dialog->btnOK->click();

    QStringList selected;
    for (PFSItem item : search->Controler()->ModelInUse()->Items())
        if (item->Selected)
            selected << item->FullPath();
    selected.sort();
    EXPECT_EQ(selected, recent);
}

// Enter in the search panel's name field, in the main window, starts the
// search: typed and pressed through the window system, as a user does.
TEST_F(SearchTabs, EnterInTheNameFieldSearchesInTheWindow)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    window->setGeometry(0, 0, 780, 560);
    TFrame2 *search = OpenSearchTabFromLeft(*window);
    ASSERT_NE(search, nullptr);
    TfrmSearchPanel *panel = search->SearchPanel();
    panel->cboFileMasksLite->setEditText("*.txt");
    ASSERT_TRUE(RunSearch(search));
    ASSERT_EQ(Found(search).size(), 3);
    QLineEdit *names = panel->cboFileMasksLite->lineEdit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return names->isVisible() && window->isActiveWindow(); }, 5000));

    // F2 is the field's key, not the window's rename; the history offers
    // "*.mdx" as "*.md" is typed, and Enter searches what was typed.
    ZMSettings::FilterHistory.prepend("*.mdx");
    panel->cboFileMasksLite->clear();
    panel->cboFileMasksLite->addItems(ZMSettings::FilterHistory);
    ASSERT_TRUE(ZMTest::XdoClickInto(names, {"key", "ctrl+a", "key", "F2", "type", "*.md"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->cboFileMasksLite->currentText() == "*.md"; }, 5000))
        << qPrintable(panel->cboFileMasksLite->currentText());
    QAbstractItemView *offered = panel->cboFileMasksLite->completer()->popup();
    EXPECT_TRUE(QTest::qWaitFor([&] { return offered->isVisible(); }, 5000)) << "the history is offered";
    const auto xdoKey = [](const char *key) {
        QProcess xdo;
        xdo.start("xdotool", {"key", key});
        return xdo.waitForFinished(30000) && xdo.exitCode() == 0;
    };
    ASSERT_TRUE(xdoKey("Return"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->Searching() && Found(search) == QStringList{FLeft + "notes.md"}; }, 10000))
        << "the results: " << qPrintable(Found(search).join(','));
    EXPECT_FALSE(search->Views()->IsEditing()) << "F2 in the field renames nothing";
    EXPECT_EQ(panel->cboFileMasksLite->currentText(), "*.md");
    ZMSettings::FilterHistory.removeAll("*.mdx");
}

// Escape typed in the search panel's name field, where the window's own
// Escape is off, acts as Exit: it aborts the running search, and then
// closes the search tab.
TEST_F(SearchTabs, EscapeInTheNameFieldAbortsThenClosesTheSearch)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    for (int i = 0; i < 400; ++i)
        ZMTest::WriteFile(FLeft + QStringLiteral("many/%1/f.txt").arg(i), "x");
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    window->setGeometry(0, 0, 780, 560);
    TFrame2 *search = OpenSearchTabFromLeft(*window);
    ASSERT_NE(search, nullptr);
    TfrmSearchPanel *panel = search->SearchPanel();
    TFrmSearchFS *model = search->Controler()->SearchResults();
    // Each folder waits a little, so the search still runs at the Escape.
    model->OnFolderChange = [](const QString &, TFolderIgnore &) { QThread::msleep(5); };
    QLineEdit *names = panel->cboFileMasksLite->lineEdit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return names->isVisible() && window->isActiveWindow(); }, 5000));
    ASSERT_TRUE(ZMTest::XdoClickInto(names, {"key", "Return"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->Searching(); }, 5000));
    ASSERT_TRUE(panel->isAncestorOf(QApplication::focusWidget())) << QApplication::focusWidget();
    ASSERT_TRUE(ZMTest::XdoClickInto(names, {"key", "Escape"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->Searching(); }, 10000));
    EXPECT_TRUE(model->FindFileObject()->Aborted());
    ASSERT_NE(window->SearchPaneOn(window->LeftTabs()), nullptr) << "the first Escape only aborts";
    ASSERT_TRUE(ZMTest::XdoClickInto(names, {"key", "Escape"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->SearchPaneOn(window->LeftTabs()) == nullptr; }, 5000));
}

TEST_F(SearchTabs, AFoundFolderOpensInExplorationAndExitClosesTheTab)
{
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    QTabWidget *tabs = window->RightTabs();
    const int withoutSearch = tabs->count();
    window->SearchInFolder(window->Frame22(), {FLeft});
    TFrame2 *search = window->SearchPaneOn(tabs);
    ASSERT_NE(search, nullptr);
    TfrmSearchPanel *panel = search->SearchPanel();
    AskForFolders(search, "sub");
    QSignalSpy status(panel, &TfrmSearchPanel::StatusText);
    ASSERT_TRUE(RunSearch(search));
    ASSERT_EQ(Found(search), QStringList({FLeft + "sub"}));
    QString countText;
    for (const QList<QVariant> &emitted : status)
        if (emitted.at(0).toInt() == 0)
            countText = emitted.at(1).toString();
    EXPECT_EQ(countText, "1 item found");

    search->Controler()->ModelInUse()->SetFocusedItem(0, false);
    search->Controler()->EnterOrDblClickPressed(0);
    QApplication::processEvents();
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Frame22()->ReturnPath() == FLeft + "sub/"; }, 5000))
        << qPrintable(window->Frame22()->ReturnPath());
    EXPECT_EQ(window->SearchPaneOn(tabs), search) << "the search tab stays";

    // Exit quits once its click is over.
    tabs->setCurrentWidget(search);
    search->setFocus();
    QApplication::processEvents();
    panel->btnExit->click();
    EXPECT_EQ(window->SearchPaneOn(tabs), search) << "not from inside the click";
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->SearchPaneOn(tabs) == nullptr; }, 3000));
    EXPECT_EQ(tabs->count(), withoutSearch);
}

TEST_F(SearchTabs, EscapeAbortsARunningSearchThenClosesTheTab)
{
    for (int i = 0; i < 400; ++i)
        ZMTest::WriteFile(FLeft + QStringLiteral("many/%1/f.txt").arg(i), "x");
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TFrame2 *search = SearchPaneForLeftFolder(*window);
    ASSERT_NE(search, nullptr);
    TFrmSearchFS *model = search->Controler()->SearchResults();
    search->setFocus();
    QApplication::processEvents();
    // Each folder waits a little, so the search is still running at the Escape.
    model->OnFolderChange = [](const QString &, TFolderIgnore &) { QThread::msleep(2); };
    QPushButton *button = search->SearchPanel()->btnSearch;
    button->click();
    ASSERT_TRUE(search->SearchPanel()->Searching());
    // The button's image turns while the search runs.
    const qint64 firstImage = TfrmSearchPanel::SearchProgressImages().first().cacheKey();
    EXPECT_EQ(button->icon().cacheKey(), firstImage);
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->icon().cacheKey() != firstImage; }, 3000));
    window->Action(TActionId::Escape)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search->SearchPanel()->Searching(); }, 10000));
    EXPECT_TRUE(model->FindFileObject()->Aborted());
    EXPECT_LT(model->Count(), 2 * 400) << "stopped before the 400 folders and their files were all listed";
    EXPECT_TRUE(button->icon().isNull()) << "still once the search is over";
    window->Action(TActionId::Escape)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(window->SearchPaneOn(window->LeftTabs()), nullptr);
}

// A click on a column's header while the search still runs sorts nothing
// (found items keep arriving); once the search is over it sorts.
TEST_F(SearchTabs, HeaderClicksSortTheFoundItemsOnlyOnceTheSearchIsOver)
{
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TFrame2 *search = SearchPaneForLeftFolder(*window);
    ASSERT_NE(search, nullptr);
    TFrmSearchFS *model = search->Controler()->SearchResults();
    // The search waits in its first folder until the test lets it go on.
    auto go = std::make_shared<std::atomic<bool>>(false);
    model->OnFolderChange = [go](const QString &, TFolderIgnore &) {
        while (!go->load())
            QThread::msleep(1);
    };
    const auto release = qScopeGuard([go] { go->store(true); });
    search->SearchPanel()->btnSearch->click();
    ASSERT_TRUE(search->SearchPanel()->Searching());

    QHeaderView *header = search->Views()->ReportHeader();
    ASSERT_TRUE(header);
    const int sizeColumn = 2;
    const auto click = [&] {
        const int x = header->sectionViewportPosition(sizeColumn) + header->sectionSize(sizeColumn) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    const int columnBefore = search->Controler()->SortColumn();
    ASSERT_NE(columnBefore, sizeColumn);
    click();
    EXPECT_EQ(search->Controler()->SortColumn(), columnBefore) << "sorted while the search ran";

    go->store(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search->SearchPanel()->Searching(); }, 10000));
    click();
    EXPECT_EQ(search->Controler()->SortColumn(), sizeColumn);
}

TEST_F(SearchTabs, TheFilterDialogFiltersASearchPaneAndStoresNothing)
{
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    window->SearchInFolder(window->Frame21(), {FLeft});
    TFrame2 *search = window->SearchPaneOn(window->LeftTabs());
    ASSERT_NE(search, nullptr);
    search->SearchPanel()->cboFileMasksLite->setEditText("*");
    ASSERT_TRUE(RunSearch(search));
    search->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(window->FrmLVFocused(), search);
    const QString storedBefore = ZMSettings::CurrentFilterNameLV1;
    // Folders pass a name rule, as in every pane.

    // The window's "Filter settings" acts on main panes only: the pane's
    // own filter button opens the dialog for it.
    EXPECT_FALSE(window->Action(TActionId::FilterSetting)->isEnabled());
    emit search->DirIsFilteredButtonClick();
    auto *dialog = window->findChild<TfrmFilterSettings *>();
    ASSERT_TRUE(dialog && dialog->isVisible());
    dialog->TntChkFileName->setChecked(true);
    dialog->TntEdFilterName->setEditText("*.md");
    dialog->btnOK->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Found(search) == QStringList({FLeft + "notes.md", FLeft + "sub"}); }, 5000))
        << qPrintable(Found(search).join(','));
    EXPECT_EQ(ZMSettings::CurrentFilterNameLV1, storedBefore);
    EXPECT_EQ(ZMSettings::CurrentFilterNameLV2, "*");
}

} // namespace

namespace {

TEST_F(SearchTabs, HiddenAndArchiveStoreThirtyFourOnTheirSideOnly)
{
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    window->Frame22()->setFocus();
    QApplication::processEvents();
    ZMSettings::CurrentFilterAttributesLV1 = 0;
    const QString leftName = ZMSettings::CurrentFilterNameLV1;
    window->Action(TActionId::FilterSelection)->trigger();
    auto *dialog = window->findChild<TfrmFilterSettings *>();
    ASSERT_TRUE(dialog && dialog->isVisible());
    dialog->TntChkAttrs->setChecked(true);
    for (QCheckBox *box : {dialog->TntChkReadOnly, dialog->TntChkSystem, dialog->TntChkCompressed})
        box->setChecked(false);
    dialog->TntChkHidden->setChecked(true);
    dialog->TntChkArchive->setChecked(true);
    dialog->TntChkFileName->setChecked(true);
    dialog->TntEdFilterName->setEditText(" *.md ");
    dialog->btnOK->click();
    QApplication::processEvents();
    EXPECT_EQ(ZMSettings::CurrentFilterAttributesLV2, 34);
    EXPECT_EQ(ZMSettings::CurrentFilterNameLV2, "*.md");
    EXPECT_EQ(ZMSettings::CurrentFilterAttributesLV1, 0);
    EXPECT_EQ(ZMSettings::CurrentFilterNameLV1, leftName) << "the right side's dialog leaves the left name alone";
}

} // namespace

namespace {

// A drag from a search pane is the search pane's: its found items, whatever
// the main pane of its side shows, and a move refreshes the results.
TEST_F(SearchTabs, ADragFromASearchPaneCarriesItsFoundItemsWhateverTheMainPaneShows)
{
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TFrame2 *left = window->Frame21();
    left->ChangePath(quint8(2)); // a folder of no file system
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->ReturnIsPathVirtual() && !left->IsRefreshing(); }, 5000));
    const ItemIdList leftFolder = left->FullPIDL();
    window->SearchInFolder(left, {FLeft});
    TFrame2 *search = window->SearchPaneOn(window->LeftTabs());
    ASSERT_NE(search, nullptr);
    search->SearchPanel()->cboFileMasksLite->setEditText("deep.txt");
    ASSERT_TRUE(RunSearch(search));
    ASSERT_EQ(Found(search), QStringList({FLeft + "sub/deep.txt"}));
    QApplication::processEvents();

    auto *input = search->findChild<TPaneInput *>();
    ASSERT_NE(input, nullptr);
    QStringList dragged;
    const QString movedTo = FRight + "deep.txt";
    input->OnExecDrag = [&](QMimeData *data, Qt::DropActions) {
        for (const QByteArray &p : ReadFileMimeData(data).Paths)
            dragged << QString::fromUtf8(p);
        delete data;
        // The drop target moves the file, as another pane would.
        return QFile::rename(FLeft + "sub/deep.txt", movedTo) ? Qt::MoveAction : Qt::IgnoreAction;
    };
    QWidget *viewport = search->Views()->CurrentListView()->viewport();
    const QPoint start = search->Views()->GetDisplayRect(0).center();
    const QPoint end = start + QPoint(3 * QApplication::startDragDistance(), 0);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    QMouseEvent move(QEvent::MouseMove, end, viewport->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, end);

    EXPECT_EQ(dragged, QStringList({FLeft + "sub/deep.txt"}));
    ASSERT_TRUE(QFile::exists(movedTo));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !search->SearchPanel()->Searching() && Found(search).isEmpty(); }, 10000))
        << "the moved file left the results: " << qPrintable(Found(search).join(','));
    EXPECT_EQ(left->FullPIDL(), leftFolder) << "the main pane of the side is left alone";
}

// A file dragged from the other pane and held over a found folder: the
// results stay on screen (the folder does not open on the Exploration tab
// under the drag), the folder takes the drop, and empty space takes none.
TEST_F(SearchTabs, AFileDraggedFromTheOtherPaneDropsOntoAFoundFolder)
{
    ZMTest::WriteFile(FRight + "dragged.txt", "carried");
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TFrame2 *right = window->Frame22();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !right->IsRefreshing() && right->Controler()->ModelInUse()->Count() > 0; }, 5000));
    window->SearchInFolder(window->Frame21(), {FLeft});
    QTabWidget *tabs = window->LeftTabs();
    TFrame2 *search = window->SearchPaneOn(tabs);
    ASSERT_NE(search, nullptr);
    AskForFolders(search, "sub");
    ASSERT_TRUE(RunSearch(search));
    ASSERT_EQ(Found(search), QStringList({FLeft + "sub"}));
    QApplication::processEvents();

    QWidget *results = search->Views()->CurrentListView()->viewport();
    const QPoint onFolder = search->Views()->GetDisplayRect(0).center();
    const QPoint onNothing(results->width() / 2, results->height() - 5);
    ASSERT_LT(search->Views()->GetItemAt(onNothing), 0);
    bool stayedOnResults = false;
    Qt::DropAction overFolder = Qt::IgnoreAction, overNothing = Qt::CopyAction, dropped = Qt::IgnoreAction;
    // The drag loop hands the pane's data to the window under the pointer:
    // onto the found folder, over empty space, resting on the folder, the drop.
    auto *input = right->findChild<TPaneInput *>();
    ASSERT_NE(input, nullptr);
    input->OnExecDrag = [&](QMimeData *data, Qt::DropActions actions) {
        const auto move = [&](const QPoint &at) {
            QDragMoveEvent event(at, actions, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(results, &event);
            return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
        };
        QDragEnterEvent enter(onFolder, actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(results, &enter);
        overFolder = move(onFolder);
        overNothing = move(onNothing);
        // Longer than a hover that opens a folder in a listed folder.
        stayedOnResults = !QTest::qWaitFor([&] {
            move(onFolder);
            return tabs->currentWidget() != search;
        }, 2500);
        QDropEvent drop(onFolder, actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(results, &drop);
        dropped = drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        delete data;
        return dropped;
    };
    ASSERT_TRUE(right->Controler()->ModelInUse()->SetFocusedByFileName("dragged.txt"));
    QWidget *from = right->Views()->CurrentListView()->viewport();
    const QPoint start = right->Views()->GetDisplayRect(right->Controler()->GetFocusedItemIndex()).center();
    const QPoint end = start + QPoint(3 * QApplication::startDragDistance(), 0);
    QTest::mousePress(from, Qt::LeftButton, Qt::NoModifier, start);
    QMouseEvent pull(QEvent::MouseMove, end, from->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(from, &pull);
    QTest::mouseRelease(from, Qt::LeftButton, Qt::NoModifier, end);

    EXPECT_EQ(overNothing, Qt::IgnoreAction) << "the list is no folder";
    EXPECT_NE(overFolder, Qt::IgnoreAction);
    EXPECT_TRUE(stayedOnResults);
    EXPECT_NE(dropped, Qt::IgnoreAction);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(FLeft + "sub/dragged.txt"); }, 8000));
    EXPECT_EQ(QFile::exists(FRight + "dragged.txt"), dropped == Qt::CopyAction);
    CloseDesktopAlert();
}

} // namespace

// A copy of found files is waiting in its dialog when the user searches
// again in the same pane: the records it was asked from are freed (a long
// list on a pool thread) and their memory taken by the new search's. Once
// the user confirms, the copy copies the files it was given, and the new
// list shows its own.
TEST_F(SearchTabs, ACopyOfFoundFilesWaitingInItsDialogWhenTheUserSearchesAgainCopiesWhatItWasGiven)
{
    constexpr int Many = 6000; // past the length whose records are freed on a pool thread
    for (int i = 0; i < Many; ++i) {
        ASSERT_TRUE(ZMTest::WriteFile(FLeft + QStringLiteral("many/f%1.dat").arg(i, 4, 10, QLatin1Char('0')),
                                      QByteArray::number(i)));
        ASSERT_TRUE(ZMTest::WriteFile(FLeft + QStringLiteral("other/g%1.txt").arg(i, 4, 10, QLatin1Char('0')), "g"));
    }
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TFrame2 *search = SearchFromLeft(*window, "*.dat");
    ASSERT_NE(search, nullptr);
    TCommonFrmLVModel *rows = search->Controler()->ModelInUse();
    ASSERT_EQ(rows->Count(), Many);

    // Three rows, clicked and shift-clicked, copied to the other pane.
    QAbstractItemView *list = search->Views()->CurrentListView();
    ASSERT_TRUE(list->model());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      list->visualRect(list->model()->index(2, 0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->GetFSItem(2)->Selected; }, 5000));
    ASSERT_TRUE(rows->GetFSItem(0)->Selected && rows->GetFSItem(1)->Selected && !rows->GetFSItem(3)->Selected);
    QStringList names; // copied from the rows now
    for (int row = 0; row < 3; ++row)
        names << QString(rows->GetFSItem(row)->FileData.cFileName.constData());
    auto *menu = search->findChild<QMenu *>(QStringLiteral("PopupCtxtNonFS"));
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    QAction *copy = menu->findChild<QAction *>(QStringLiteral("NonFSGet"));
    ASSERT_TRUE(copy && copy->isEnabled());
    copy->trigger();
    TformFileOp *dialog = ZMTest::WaitForOperationDialog();
    ASSERT_NE(dialog, nullptr);

    search->SearchPanel()->cboFileMasksLite->setEditText("g*.txt");
    ASSERT_TRUE(RunSearch(search));
    // The old records are gone by now (the pool is idle once they are freed).
    ASSERT_TRUE(QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 10000));
    const QStringList found = Found(search);
    ASSERT_EQ(found.size(), Many);
    for (int i = 0; i < Many; ++i)
        ASSERT_EQ(found[i], FLeft + QStringLiteral("other/g%1.txt").arg(i, 4, 10, QLatin1Char('0')));

    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    for (const QString &name : std::as_const(names)) {
        QFile copied(FRight + name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return copied.size() > 0; }, 10000)) << name.toStdString();
        ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
        EXPECT_EQ(copied.readAll(), QByteArray::number(name.mid(1, 4).toInt())) << name.toStdString();
    }
    EXPECT_EQ(QDir(FRight).entryList(QDir::Files).size(), 3);
    CloseDesktopAlert();
}
