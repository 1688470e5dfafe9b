// The viewer frame's menus and commands: the toolbar's mode buttons and
// toggles, the File and Edit menus (the text's popup menu is the Edit menu),
// the code page menu, and what their items do: copy, save, print, open.
#include "viewer/uCodeLexers.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerStatusBar.h"
#include "viewer/frmViewerParts.h"

#include "Utils/uSettings.h"
#include "Utils/uUserQuestions.h"
#include "UtilsUI/uOpenWithMenu.h"
#include "UtilsUI/uOptionsLauncher.h"
#include "UtilsUI/uZMCommons.h"
#include "lang/uLang.h"
#include "platform/uAtomicFile.h"
#include "platform/uCodePages.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "viewer/frmDocumentHost.h"
#include "viewer/frmMetadataPane.h"
#include "viewer/uCodeView.h"
#include "viewer/uViewerPrint.h"
#include "viewer/uZMATBinHex.h"

#include <QListView>
#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

namespace {

// The keys of the frame's own captions: each button, item and label made with
// one of these texts takes it anew in another language.
const char *const FrameCaptionKeys[] = {
    "ZMViewModeText", "ZMViewModeBinary", "ZMViewModeHexa", "ZMViewModeUnicode", "ZMViewModeUHex", "ZMViewModeRtf",
    "ZMViewModeMM", "ZMViewModeWeb", "ZMViewModeDocument", "ZMViewModeOLE", "ZMViewPrev", "ZMViewNext",
    "ZMViewMenuDetach", "ZMViewMenuClose", "ZMViewMenuFile", "ZMViewMenuOpen", "ZMViewMenuOpenWith",
    "ZMViewMenuSaveAs", "ZMViewMenuSaveSelection", "ZMViewMenuEditSaveSelection", "ZMViewMenuExportHTML", "ZMViewMenuEdit", "ZMViewMenuSelectLine",
    "ZMViewMenuSelectAll", "ZMViewMenuCopy", "ZMViewMenuCopyHexValues", "ZMViewMenuCopyHexView", "ZMViewMenuFind",
    "ZMViewMenuFindNext", "ZMViewMenuFindPrev", "ZMViewMenuGoto", "ZMViewMenuWordWrap", "ZMOpenWithMenu",
    "ZMViewPrint", "ZMViewPreferences", "ZMViewMenuPlaylist", "ZMViewMenuShowInfo", "ZMViewMenuShowMinimap",
    "ZMViewNothingToPreview", "ZMViewOpenPlaylist", "ZMViewSavePlaylist", "ZMViewAddToPlaylist",
    "ZMViewRemoveFromPlaylist", "ZMViewFindHexa", "ZMViewFindMatchCase", "ZMViewFindWholeWord",
    "ZMViewFindHighlightAll", "ZMViewFindDone", "ZMViewNoLexer", "ZMViewLexersForFile", "ZMViewAllLexers",
    "ZMViewUnicodeLE", "ZMViewUnicodeBE"};

// Reads the caption the way each kind of object keeps it; other objects give an empty string,
// which RememberCaptions skips. A menu and its menu action carry the same text, so both receive
// the same key.
QString CaptionOf(const QObject *object)
{
    if (const auto *action = qobject_cast<const QAction *>(object))
        return action->text();
    if (const auto *menu = qobject_cast<const QMenu *>(object))
        return menu->title();
    if (const auto *button = qobject_cast<const QAbstractButton *>(object))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(object))
        return label->text();
    return {};
}

} // namespace

// Notes which of the frame's captions come from which key (those made since the last call too).
void TFrmViewer::RememberCaptions()
{
    // The match is made by the shown text, so this has to run while the captions are still in the
    // language ZMText answers in. The code page menu's title is completed with a name and has no
    // key in the list; UpdateEditMenu sets it instead.
    QHash<QString, const char *> keyOfText;
    for (const char *key : FrameCaptionKeys)
        keyOfText.insert(ZMText(key), key);
    for (QObject *object : findChildren<QObject *>()) {
        const QString caption = CaptionOf(object);
        // value() gives a null pointer for a text not in the table, so names such as those of the
        // code pages get no mark.
        if (const char *key = keyOfText.value(caption); key && !caption.isEmpty())
            object->setProperty("zmCaptionKey", QByteArray(key));
    }
    FActNonPrintable->setProperty("zmToolTipKey", QByteArrayLiteral("ZMViewNonPrintable"));
}

// Relies on the marks RememberCaptions left; objects without one keep their text. The paragraph
// sign is the same in each language, so only the tooltip of that button is renewed.
void TFrmViewer::RefreshCaptions()
{
    for (QObject *object : findChildren<QObject *>()) {
        if (const QByteArray key = object->property("zmCaptionKey").toByteArray(); !key.isEmpty())
            SetControlCaption(object, ZMText(key.constData()));
    }
    FActNonPrintable->setToolTip(ZMText("ZMViewNonPrintable"));
}

// Order matters: BuildCodePageMenu adds to the Edit menu, the status bar needs the code page menu,
// AddMenuButtons puts its buttons before an existing first toolbar action, and
// BuildCodeViewActions adds to the toolbar, the Edit menu and the status bar.
void TFrmViewer::BuildMenus()
{
    BuildModeButtons();
    BuildFileMenu();
    BuildEditMenu();
    BuildCodePageMenu();
    // The status bar's first field: the code page, a menu to choose another.
    FStatusBar->AddMenuButton(FMenuCodePage, true);
    BuildToolBarToggles();
    AddMenuButtons();
    AttachTextMenu(FBinHex);
    BuildCodeViewActions();
}

// The mode buttons (one checked: the mode shown), then Prev, Next, Detach and Close.
void TFrmViewer::BuildModeButtons()
{
    // An action group is exclusive by default, so checking one mode's button unchecks the one
    // before.
    auto *group = new QActionGroup(this);
    const struct
    {
        TZMViewerMode Mode;
        const char *Key;
    } modes[] = {
        {vZMmodeText, "ZMViewModeText"},       {vZMmodeBinary, "ZMViewModeBinary"}, {vZMmodeHex, "ZMViewModeHexa"},
        {vZMmodeUnicode, "ZMViewModeUnicode"}, {vZMmodeUHex, "ZMViewModeUHex"},     {vZMmodeRTF, "ZMViewModeRtf"},
        {vZMmodeImage, "ZMViewModeMM"},        {vZMmodeWeb, "ZMViewModeWeb"}, {vZMmodeSumatra, "ZMViewModeDocument"},
        {vZMmodeOLE, "ZMViewModeOLE"},
    };
    for (const auto &m : modes) {
        QAction *action = FToolBar->addAction(ZMText(m.Key));
        action->setCheckable(true);
        group->addAction(action);
        // The picture and the video mode end up with the same action, so ShowPreferences gives
        // both the same name.
        FModeActions.insert(m.Mode, action);
        // One "MM" button for pictures and for what the player plays.
        if (m.Mode == vZMmodeImage)
            FModeActions.insert(vZMmodeVideo, action);
        // The mode is copied for the handler, which outlives the local table. Unlike toggled,
        // triggered is not sent when code checks a button, so marking the shown mode does not call
        // ShowMode again.
        const TZMViewerMode mode = m.Mode;
        connect(action, &QAction::triggered, this, [this, mode] { ShowMode(mode, true); });
    }
    FToolBar->addSeparator();
    FActPrev = FToolBar->addAction(ZMText("ZMViewPrev"), this, [this] { GoPrev(); });
    FActNext = FToolBar->addAction(ZMText("ZMViewNext"), this, [this] { GoNext(); });
    // With no file open yet there is nowhere to go, so both start disabled.
    FActPrev->setEnabled(false);
    FActNext->setEnabled(false);
    // A viewer living in the main window's Preview offers to leave it or to close instead.
    FActDetach = FToolBar->addAction(ZMText("ZMViewMenuDetach"), this, &TFrmViewer::DetachQuery);
    FActExit = FToolBar->addAction(ZMText("ZMViewMenuClose"), this, &TFrmViewer::RequestClose);
    FToolBar->addSeparator();
}

void TFrmViewer::BuildFileMenu()
{
    FMenuFile = new QMenu(ZMText("ZMViewMenuFile"), this);
    FActOpen = FMenuFile->addAction(ZMText("ZMViewMenuOpen"), this, &TFrmViewer::AskOpen);
    FMenuOpenWith = FMenuFile->addMenu(ZMText("ZMViewMenuOpenWith"));
    // The applications are listed each time the submenu opens, for the file shown at that moment,
    // since the handler reads FLongFilePath only then.
    connect(FMenuOpenWith, &QMenu::aboutToShow, this, [this] { FillOpenWithMenu(FMenuOpenWith, FLongFilePath); });
    FActSaveAs = FMenuFile->addAction(ZMText("ZMViewMenuSaveAs"), this, &TFrmViewer::AskSaveAs);
    FActSaveSelection = FMenuFile->addAction(ZMText("ZMViewMenuSaveSelection"), this, &TFrmViewer::AskSaveSelection);
    FActExportHtml = FMenuFile->addAction(ZMText("ZMViewMenuExportHTML"), this, &TFrmViewer::AskExportHtml);
    FMenuFile->addSeparator();
    FMenuFile->addAction(ZMText("ZMViewMenuClose"), this, &TFrmViewer::RequestClose);
    FActDetachItem = FMenuFile->addAction(ZMText("ZMViewMenuDetach"), this, &TFrmViewer::DetachQuery);
}

void TFrmViewer::BuildEditMenu()
{
    FMenuEdit = new QMenu(ZMText("ZMViewMenuEdit"), this);
    FActSelectLine = FMenuEdit->addAction(ZMText("ZMViewMenuSelectLine"), this, [this] {
        // FCodeView is tested first because it is null until a file has gone to it, and
        // CurrentViewer() can be null too: the two would then compare equal and the call would go
        // through a null pointer.
        if (FCodeView && CurrentViewer() == FCodeView)
            FCodeView->SelectLine();
        else
            FBinHex->SelectLine();
    });
    FActSelectAll = FMenuEdit->addAction(ZMText("ZMViewMenuSelectAll"), this, [this] {
        if (FCodeView && CurrentViewer() == FCodeView)
            FCodeView->SetSelection(0, FCodeView->TextLength());
        else if (CurrentViewer() == FBinHex)
            FBinHex->SelectAll();
        else if (IsShowing(FRichEdit))
            FRichEdit->selectAll();
        else if (IsShowing(FDocHost))
            FDocHost->SelectAll();
    });
    FActEditSaveSelection =
        FMenuEdit->addAction(ZMText("ZMViewMenuEditSaveSelection"), this, &TFrmViewer::AskSaveSelection);
    FActCopy = FMenuEdit->addAction(ZMText("ZMViewMenuCopy"), this, &TFrmViewer::CopySelection);
    FActCopy->setShortcut(QKeySequence::Copy);
    // A shortcut of this kind works in the widgets the action was added to and in their children.
    // Adding it to the frame as well is what makes the key work while the menu is closed.
    FActCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(FActCopy);
    FActCopyHexValues = FMenuEdit->addAction(ZMText("ZMViewMenuCopyHexValues"), this, &TFrmViewer::CopyHexValues);
    FActCopyHexView = FMenuEdit->addAction(ZMText("ZMViewMenuCopyHexView"), this, &TFrmViewer::CopyHexView);
    AddSearchItems();
}

// Find, Find next, Find previous and Go to, their keys working in the whole frame.
void TFrmViewer::AddSearchItems()
{
    FMenuEdit->addSeparator();
    // A null Run marks Find, which is connected through a lambda to ShowSearchPane. The actions
    // are also kept in FSearchActions, so that UpdateTextMenuItems can switch them together.
    const struct
    {
        const char *Key;
        QKeySequence Keys;
        void (TFrmViewer::*Run)();
    } searchItems[] = {
        {"ZMViewMenuFind", QKeySequence::Find, nullptr},
        {"ZMViewMenuFindNext", QKeySequence::FindNext, &TFrmViewer::FindNext},
        {"ZMViewMenuFindPrev", QKeySequence::FindPrevious, &TFrmViewer::FindPrev},
        {"ZMViewMenuGoto", QKeySequence(Qt::CTRL | Qt::Key_G), &TFrmViewer::ShowGotoDialog},
    };
    for (const auto &item : searchItems) {
        QAction *action = FMenuEdit->addAction(ZMText(item.Key));
        FSearchActions << action;
        action->setShortcut(item.Keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        if (item.Run)
            connect(action, &QAction::triggered, this, item.Run);
        else
            connect(action, &QAction::triggered, this, [this] { ShowSearchPane(); });
    }
}

void TFrmViewer::BuildCodePageMenu()
{
    // The name in the title stays empty until UpdateEditMenu puts the decoder's code page there.
    FMenuCodePage = FMenuEdit->addMenu(ZMText("ZMViewMenuCodePage").arg(QString()));
    connect(FMenuCodePage, &QMenu::aboutToShow, this, [this] {
        // The pages are listed, and asking the system for each loads its
        // converter, the first time the menu opens, not at every start.
        if (!FCodePagesChecked) {
            // The flag is the only guard: FillCodePageMenu does not look whether the items are
            // there, and a second call would add them twice.
            FCodePagesChecked = true;
            FillCodePageMenu();
        }
        // The Unicode modes offer the byte orders, the others the code pages
        // (their groups' submenus with them).
        const bool unicode = FBinHex->IsUnicodeMode();
        const QByteArray current = unicode ? (FBinHex->UnicodeBigEndian() ? "UTF-16BE" : "UTF-16LE") : FBinHex->CodePage();
        // Only the menu's direct items are judged here. The action of a group's submenu carries no
        // data, so it does not start with UTF-16; outside the Unicode modes both sides are false
        // and the submenu shows.
        for (QAction *action : FMenuCodePage->actions())
            action->setVisible(action->data().toByteArray().startsWith("UTF-16") == unicode);
        // findChildren goes down into the submenus, which actions() does not. The submenus' own
        // actions carry no data and are passed over.
        for (QAction *action : FMenuCodePage->findChildren<QAction *>())
            if (const QByteArray name = action->data().toByteArray(); !name.isEmpty())
                action->setChecked(name.compare(current, Qt::CaseInsensitive) == 0); // the view keeps it in capitals
    });
}

// Word wrap, non-printable characters, the compact Open-with button, Print,
// Preferences and the playlist and Info panes.
void TFrmViewer::BuildToolBarToggles()
{
    // This toggle and the next store their setting first and leave the views to
    // UpdateViewerSettings.
    FActWordWrap = FToolBar->addAction(ZMText("ZMViewMenuWordWrap"));
    FActWordWrap->setCheckable(true);
    connect(FActWordWrap, &QAction::toggled, this, [this](bool on) {
        FIni.SetBool(QStringLiteral("TextWrap"), on);
        UpdateViewerSettings();
    });
    FActNonPrintable = FToolBar->addAction(QStringLiteral("\u00B6"));
    FActNonPrintable->setObjectName(QStringLiteral("TBXItNonVisibleChar"));
    FActNonPrintable->setToolTip(ZMText("ZMViewNonPrintable"));
    FActNonPrintable->setCheckable(true);
    connect(FActNonPrintable, &QAction::toggled, this, [this](bool on) {
        FIni.SetBool(QStringLiteral("TextPrintNonVisible"), on);
        UpdateViewerSettings();
    });
    // The compact form of the Open-with bar: one button, its applications listed when it opens.
    auto *openWith = new QToolButton(FToolBar);
    openWith->setText(ZMText("ZMOpenWithMenu"));
    openWith->setPopupMode(QToolButton::InstantPopup);
    auto *openWithMenu = new QMenu(openWith);
    openWith->setMenu(openWithMenu);
    connect(openWithMenu, &QMenu::aboutToShow, this, [this, openWithMenu] { FillOpenWithMenu(openWithMenu, FLongFilePath); });
    FActOpenWithCompact = FToolBar->addWidget(openWith);
    FActPrint = FToolBar->addAction(ZMText("ZMViewPrint"), this, &TFrmViewer::AskPrint);
    // The viewer's preferences are the Viewers page of the options dialog.
    QAction *preferences = FToolBar->addAction(ZMText("ZMViewPreferences"), this, &TFrmViewer::ShowPreferences);
    preferences->setObjectName(QStringLiteral("TBXItPreferences"));
    // Without an options launcher there is no dialog to open, so the button is greyed from the
    // start.
    preferences->setEnabled(HasOptionsLauncher());
    FActPlaylist = FToolBar->addAction(ZMText("ZMViewMenuPlaylist"));
    FActPlaylist->setCheckable(true);
    // The current entry is brought into sight each time the pane opens. Unlike the Info toggle
    // below, this one writes nothing to the settings.
    connect(FActPlaylist, &QAction::toggled, this, [this](bool on) {
        FPlaylistPane->setVisible(on);
        if (on)
            FPlaylistView->scrollTo(FPlaylistView->currentIndex());
    });
    FActInfo = FToolBar->addAction(ZMText("ZMViewMenuShowInfo"));
    FActInfo->setCheckable(true);
    connect(FActInfo, &QAction::toggled, this, [this](bool on) {
        FIni.SetBool(QStringLiteral("MMShowMetadataPane"), on);
        FInfoPane->setVisible(on);
        RefreshInfoPane();
    });
}

// The File and Edit menus as the toolbar's first buttons.
void TFrmViewer::AddMenuButtons()
{
    auto *fileButton = new QToolButton(FToolBar);
    fileButton->setText(FMenuFile->title());
    fileButton->setMenu(FMenuFile);
    fileButton->setPopupMode(QToolButton::InstantPopup);
    // first() needs a toolbar that already holds an action, so the mode buttons have to be built
    // before this.
    FToolBar->insertWidget(FToolBar->actions().first(), fileButton);
    auto *editButton = new QToolButton(FToolBar);
    editButton->setText(FMenuEdit->title());
    editButton->setMenu(FMenuEdit);
    editButton->setPopupMode(QToolButton::InstantPopup);
    // Once the File button is in, position 1 is the action that used to be first, so the Edit
    // button lands right after File.
    FToolBar->insertWidget(FToolBar->actions().at(1), editButton);
    // UpdateTextMenuItems has to run second: both methods set the hex items and the code page
    // menu, and the answer that also looks at the content must be the one that stands.
    connect(FMenuEdit, &QMenu::aboutToShow, this, [this] {
        UpdateEditMenu();
        UpdateTextMenuItems();
    });
    // The keys of the items work whatever the menu showed.
    connect(FMenuEdit, &QMenu::aboutToHide, this, [this] {
        // The shortcut of a disabled action does not fire. Without this, items greyed for one view
        // would keep their keys dead after the menu has closed and another view or selection has
        // come up. CopySelection, CopyHexValues and CopyHexView look at the current view again
        // when they run.
        for (QAction *action : FMenuEdit->actions())
            action->setEnabled(true);
    });
}

// The custom policy makes the widget send a signal instead of opening a popup of its own. The
// point arrives in the view's coordinates, while popup() wants those of the screen. BuildMenus
// attaches the text view, CreateCodeView its editor.
void TFrmViewer::AttachTextMenu(QWidget *view)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint &p) { FMenuEdit->popup(view->mapToGlobal(p)); });
}

// All the items, whether in a submenu or not, join one exclusive group, so at most one of them is
// checked at a time.
void TFrmViewer::FillCodePageMenu()
{
    auto *pages = new QActionGroup(this);
    for (const bool big : {false, true}) {
        QAction *action = FMenuCodePage->addAction(ZMText(big ? "ZMViewUnicodeBE" : "ZMViewUnicodeLE"));
        action->setCheckable(true);
        // BuildCodePageMenu uses this data twice: its UTF-16 beginning puts the item with the
        // Unicode modes, and the whole name is compared with the current page to set the check
        // mark.
        action->setData(big ? QByteArrayLiteral("UTF-16BE") : QByteArrayLiteral("UTF-16LE"));
        pages->addAction(action);
        connect(action, &QAction::triggered, this, [this, big] {
            FBinHex->SetUnicodeBigEndian(big);
            UpdateStatusBar();
        });
    }
    // A group's pages go to a submenu of its name, a new one wherever the
    // group changes from the page before; asking the system for each loads
    // its converter, which is why this waits for the menu's first opening.
    QMenu *group = nullptr;
    const char *groupName = "";
    for (const TZMCodePageInfo &page : ZMCodePages()) {
        const QByteArray name(page.Name);
        // Pages with the groups "", "", X, X, Y leave two items in the menu itself, then make a
        // submenu X with two and a submenu Y with one. A page without a group must give an empty
        // string, not a null pointer, as its first character is read below.
        if (qstrcmp(page.Group, groupName) != 0) {
            groupName = page.Group;
            group = *groupName ? FMenuCodePage->addMenu(QString::fromLatin1(groupName)) : nullptr;
        }
        QAction *action = (group ? group : FMenuCodePage)->addAction(QString::fromLatin1(page.Name));
        action->setCheckable(true);
        action->setData(name);
        // A page that ZMCodePageShowable turns down stays in the list, but greyed.
        action->setEnabled(ZMCodePageShowable(page));
        pages->addAction(action);
        connect(action, &QAction::triggered, this, [this, name] {
            FBinHex->SetCodePage(name);
            ApplyTextFont();
            UpdateStatusBar();
        });
    }
    // The two byte order items are made only now, so earlier calls could not mark them. Without
    // this one, RefreshCaptions would leave them in the old language.
    RememberCaptions();
}

void TFrmViewer::ShowPreferences()
{
    // The modes this viewer offers, by mode number; the others stay unnamed.
    QStringList modes(int(vZMmodeWLX) + 1);
    // The list is indexed by mode number and starts out with empty strings, so no key in
    // FModeActions may be greater than vZMmodeWLX.
    for (auto it = FModeActions.cbegin(); it != FModeActions.cend(); ++it)
        modes[int(it.key())] = it.value()->text();
    if (ShowOptions(window(), TOptionsRequest{QStringLiteral("tiViewers"), modes})) {
        // Only 0, 1 and 2 are stored as they are: a 2 stays 2, while a 3 or a -1 is written as 0.
        FIni.SetInt(QStringLiteral("OpenWithMode"), ZMSettings::OpenWithMode >= 0 && ZMSettings::OpenWithMode <= 2
                                                         ? ZMSettings::OpenWithMode
                                                         : 0);
        UpdateOpenWithBar();
    }
    // The metadata is read again (the options may have changed how it is told).
    FInfoPane->Clear();
    RefreshInfoPane();
}

// The rich text, the web page and the document view copy by their own means and end the method
// there. For the code view and the text view the clipboard is left as it was when nothing is
// selected.
void TFrmViewer::CopySelection()
{
    if (IsShowing(FRichEdit)) {
        FRichEdit->copy();
        return;
    }
    if (IsShowing(FWeb)) {
        FWeb->copy();
        return;
    }
    if (IsShowing(FDocHost)) {
        FDocHost->CopySelection();
        return;
    }
    if (FCodeView && CurrentViewer() == FCodeView && FCodeView->SelLength() > 0)
        QApplication::clipboard()->setText(QString::fromUtf8(FCodeView->SelectedBytes()));
    QByteArray bytes;
    // The tests run from left to right: the file is read only when the text view has a selection,
    // and the clipboard is touched only after the read has succeeded.
    if (CurrentViewer() == FBinHex && FBinHex->SelLength() > 0 && ReadViewSelection(bytes))
        QApplication::clipboard()->setText(FBinHex->Decoder().Decode(bytes));
}

// Does not test for a hex mode itself: outside those modes the menu hides its item. CopyHexView
// does test, because its layout depends on the mode.
void TFrmViewer::CopyHexValues()
{
    QByteArray bytes;
    if (CurrentViewer() == FBinHex && FBinHex->SelLength() > 0 && ReadViewSelection(bytes))
        QApplication::clipboard()->setText(TZMATBinHex::HexValues(bytes));
}

void TFrmViewer::CopyHexView()
{
    QByteArray bytes;
    if (CurrentViewer() == FBinHex && FBinHex->SelLength() > 0
        && (FBinHex->Mode() == TZMBinHexMode::Hex || FBinHex->Mode() == TZMBinHexMode::UHex)
        && ReadViewSelection(bytes))
        QApplication::clipboard()->setText(HexViewOf(bytes));
}

// The start of the current selection is passed on with the bytes, so they must be the bytes of
// that selection. PrintTo therefore calls this before it puts the user's selection back.
QString TFrmViewer::HexViewOf(const QByteArray &bytes) const
{
    return TZMATBinHex::FormatHexView(bytes, FBinHex->SelStart(), FBinHex->Mode() == TZMBinHexMode::UHex,
                                      FBinHex->Decoder());
}

// The error pointer decides who speaks: with one, the text goes to the caller; with null, the user
// is told here. The copy commands rely on the second, PrintTo and SaveSelectionTo hand their own
// pointer on. The bytes are to be used only when this returns true.
bool TFrmViewer::ReadViewSelection(QByteArray &bytes, QString *error)
{
    if (FBinHex->ReadSelectedBytes(bytes))
        return true;
    // Shortened under the view: it shows what is left, the command says why it stopped.
    FBinHex->RefreshFile();
    if (error)
        *error = ZMText("ZMViewErrFileShrank");
    else
        AskUser(ZMText("ZMViewErrFileShrank"), QString(), MB_OK | MB_ICONERROR, IDOK);
    return false;
}

// The items of the Edit menu (and the text's popup menu) for the view
// under it: what applies shows, what can act now is enabled.
void TFrmViewer::UpdateTextMenuItems()
{
    // First each kind of view answers three questions: is there content, is all of it selected, is
    // anything selected. The items below are then set from those answers and the kind of view, so
    // a new view needs its own branch here.
    const bool textView = CurrentViewer() == FBinHex && FBinHex->IsOpen();
    const bool codeView = FCodeView && CurrentViewer() == FCodeView;
    const bool richEdit = IsShowing(FRichEdit);
    const bool hexMode = textView && (FBinHex->Mode() == TZMBinHexMode::Hex || FBinHex->Mode() == TZMBinHexMode::UHex);
    bool content = false, allSelected = false, selection = false;
    if (textView) {
        // The Unicode modes work in units of 2 bytes. A file of 1 byte has no content there, and
        // one of 7 bytes counts as wholly selected at 7 - 1 = 6, since the odd byte at the end
        // cannot be selected as a unit.
        const int unit = FBinHex->IsUnicodeMode() ? 2 : 1;
        const qint64 size = FBinHex->FileSize();
        content = size >= unit;
        allSelected = FBinHex->SelStart() == 0 && FBinHex->SelLength() == size - size % unit;
        selection = FBinHex->SelLength() > 0;
    } else if (codeView) {
        content = FCodeView->TextLength() > 0;
        allSelected = FCodeView->SelStart() == 0 && FCodeView->SelLength() == FCodeView->TextLength();
        selection = FCodeView->SelLength() > 0;
    } else if (richEdit) {
        content = !FRichEdit->document()->isEmpty();
        selection = FRichEdit->textCursor().hasSelection();
        // characterCount() includes the closing paragraph mark: the text abc counts 4, and a full
        // selection ends at 3.
        allSelected = selection && FRichEdit->textCursor().selectionStart() == 0
                      && FRichEdit->textCursor().selectionEnd() == FRichEdit->document()->characterCount() - 1;
    } else {
        content = CurrentViewer() != nullptr; // the pages and the web page answer for themselves
        selection = content;
    }
    FActSelectLine->setVisible(!richEdit);
    FActCopyHexValues->setVisible(hexMode);
    FActCopyHexView->setVisible(hexMode);
    FMenuCodePage->menuAction()->setVisible(textView && content);
    // Greyed as well when everything is selected already, as the command would change nothing.
    FActSelectAll->setEnabled(content && !allSelected);
    for (QAction *copy : {FActCopy, FActCopyHexValues, FActCopyHexView})
        copy->setEnabled(content && selection);
    FActSelectLine->setEnabled(content);
    // The web page and the document view can copy their selection, but SaveSelectionTo has no
    // branch for them, so the item is off there.
    FActEditSaveSelection->setEnabled(content && (textView || codeView || richEdit));
    for (QAction *action : FSearchActions)
        action->setEnabled(content);
    FMenuCodePage->menuAction()->setEnabled(content);
}

// Judges by the kind of view and the text view's selection, without looking whether there is
// content; UpdateTextMenuItems refines that when the menu opens. Items outside the Edit menu are
// set here too, so this has to be called when the shown view changes, as ApplyLexer does.
void TFrmViewer::UpdateEditMenu()
{
    const bool textView = CurrentViewer() == FBinHex;
    const bool hexMode = textView && (FBinHex->Mode() == TZMBinHexMode::Hex || FBinHex->Mode() == TZMBinHexMode::UHex);
    const bool selection = textView && FBinHex->SelLength() > 0;
    FActCopyHexValues->setVisible(hexMode);
    FActCopyHexView->setVisible(hexMode);
    FActCopyHexValues->setEnabled(selection);
    FActCopyHexView->setEnabled(selection);
    FMenuCodePage->menuAction()->setVisible(textView);
    FMenuCodePage->setTitle(ZMText("ZMViewMenuCodePage").arg(QString::fromLatin1(FBinHex->Decoder().CodePage())));
    const bool codeView = FCodeView && CurrentViewer() == FCodeView;
    FMenuEdit->setEnabled(textView || codeView || IsShowing(FRichEdit) || IsShowing(FWeb)
                          || IsShowing(FDocHost));
    FActExportHtml->setEnabled(codeView && !FFileDoesntExistButKeepIt);
    // The display toggles follow the Edit menu.
    FActNonPrintable->setEnabled(FMenuEdit->isEnabled());
    FActWordWrap->setEnabled(FMenuEdit->isEnabled());
    FActShowMinimap->setEnabled(codeView);
    UpdateLexerMenu();
    // SaveAsTo copies from the file on disk, not from the view, so it needs a path and a file that
    // is still there.
    FActSaveAs->setEnabled(!FLongFilePath.isEmpty() && !FFileDoesntExistButKeepIt);
    FActSaveSelection->setEnabled(textView || codeView || IsShowing(FRichEdit));
    FActPrint->setEnabled(textView || codeView || IsShowing(FRichEdit)
                          || (IsShowing(FDocHost) && !FLongFilePath.isEmpty()));
}

// Prints the current view and returns false, with the reason in error, when it cannot. The
// document view is not handled here: AskPrint sends it to its own printing. MaxWholeFilePrint
// limits whole files in the code and text views; a selection is not measured, nor is rich text.
bool TFrmViewer::PrintTo(QPagedPaintDevice *printer, bool selectionOnly, QString *error)
{
    if (IsShowing(FRichEdit)) {
        // Passing the fragment on as HTML keeps its formatting. If a selection was asked for but
        // none exists, the whole document is printed.
        if (selectionOnly && FRichEdit->textCursor().hasSelection()) {
            QTextDocument part;
            part.setHtml(FRichEdit->textCursor().selection().toHtml());
            part.print(printer);
        } else {
            FRichEdit->print(printer);
        }
        return true;
    }
    if (FCodeView && CurrentViewer() == FCodeView) {
        QTextDocument document;
        document.setDefaultFont(FCodeView->EditorWidget()->font());
        const bool part = selectionOnly && FCodeView->SelLength() > 0;
        if (!part && FCodeView->TextLength() > MaxWholeFilePrint) {
            if (error)
                *error = Message("ZMViewPrintTooBig");
            return false;
        }
        // The text goes in plain, in the editor's font, so the lexer's colours do not reach the
        // paper.
        document.setPlainText(part ? QString::fromUtf8(FCodeView->SelectedBytes()) : FCodeView->Text());
        document.print(printer);
        return true;
    }
    if (CurrentViewer() != FBinHex) {
        if (error)
            *error = Message("ZMViewErrUnsupportedFormat");
        return false;
    }
    // What the view shows, in its mode: the selection, or the whole file
    // while its text stays of a printable size.
    const bool hex = FBinHex->Mode() == TZMBinHexMode::Hex || FBinHex->Mode() == TZMBinHexMode::UHex;
    const qint64 start = FBinHex->SelStart(), length = FBinHex->SelLength();
    if (!(selectionOnly && length > 0)) {
        if (FFileSize > MaxWholeFilePrint) {
            if (error)
                *error = Message("ZMViewPrintTooBig");
            return false;
        }
        // ReadViewSelection reads only what is selected, so the whole file is printed by selecting
        // it for a moment. The user's own selection was noted above in start and length.
        FBinHex->SelectAll();
    }
    QByteArray bytes;
    const bool read = ReadViewSelection(bytes, error);
    QTextDocument document;
    document.setDefaultFont(FBinHex->font());
    if (read)
        document.setPlainText(hex ? HexViewOf(bytes) : FBinHex->Decoder().Decode(bytes));
    // Comes after HexViewOf, which needs the start of the printed selection, and before the early
    // return, so that the user's selection is back even when the read failed.
    FBinHex->SetSelection(start, length);
    if (!read)
        return false;
    document.print(printer);
    return true;
}

void TFrmViewer::AskPrint()
{
    if (IsShowing(FDocHost)) {
        FDocHost->Print();
        return;
    }
    TZMPrintSetup setup;
    // Uses the same tests as PrintTo, so a selection is offered only where that method can print
    // one.
    setup.OfferSelection = (CurrentViewer() == FBinHex && FBinHex->SelLength() > 0)
                           || (FCodeView && CurrentViewer() == FCodeView && FCodeView->SelLength() > 0)
                           || (IsShowing(FRichEdit) && FRichEdit->textCursor().hasSelection());
    // The frame may be closed while the dialog is still open. The pointer is then null and nothing
    // is printed. PrintTo also looks at the selection anew: if it has gone by then, the whole text
    // is printed instead.
    QPointer<TFrmViewer> self(this);
    QString error;
    const bool opened = ZMOpenPrintDialog(
        this, setup,
        [self](std::shared_ptr<QPagedPaintDevice> printer, const TZMPrintChoice &choice) {
            QString failure;
            if (self && !self->PrintTo(printer.get(), choice.SelectionOnly, &failure))
                AskUser(failure, QString(), MB_OK | MB_ICONERROR, IDOK);
        },
        &error);
    if (!opened)
        AskUser(error, QString(), MB_OK | MB_ICONERROR, IDOK);
}

// The bytes are gathered first, by the kind of view, and written in one step at the end, so a
// failed read leaves the target untouched.
bool TFrmViewer::SaveSelectionTo(const QString &target, QString *error)
{
    QByteArray bytes;
    if (FCodeView && CurrentViewer() == FCodeView) {
        // The editor holds UTF-8 whatever the file's encoding.
        bytes = FCodeView->SelectedBytes();
        // A selection from the start of the text may already hold the mark; a second one would be
        // read as a character of the text.
        if (!bytes.startsWith("\xEF\xBB\xBF"))
            bytes.prepend("\xEF\xBB\xBF");
    } else if (CurrentViewer() == FBinHex) {
        // The bytes themselves, in the file's own encoding, with its mark.
        if (!ReadViewSelection(bytes, error))
            return false;
        if (FBinHex->IsUnicodeMode()) {
            // The mark is FE FF for big-endian and FF FE for little-endian. In the other modes the
            // bytes are written with nothing put before them.
            const QByteArray bom = FBinHex->UnicodeBigEndian() ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
            if (!bytes.startsWith(bom))
                bytes.prepend(bom);
        }
    } else if (IsShowing(FRichEdit)) {
        bytes = FRichEdit->textCursor().selection().toPlainText().toUtf8();
        if (!bytes.startsWith("\xEF\xBB\xBF"))
            bytes.prepend("\xEF\xBB\xBF");
    } else {
        if (error)
            *error = ZMText("ZMViewErrUnsupportedFormat");
        return false;
    }
    QString reason;
    if (!ZMReplaceFile(target, bytes, &reason)) {
        if (error)
            *error = ZMText("ZMViewSaveFailed").arg(reason);
        return false;
    }
    return true;
}

// Gives the path to write to, or an empty string when that would be the shown file itself. The
// shown file's extension is added only to a name that has none: notes chosen for a.txt becomes
// notes.txt, while notes.md stays as it is.
QString SaveAsTarget(const QString &chosen, const QString &shownFile, QString *reason)
{
    QString target = chosen;
    const QString ext = ViewerExtensionOf(shownFile);
    if (ViewerExtensionOf(target).isEmpty() && !ext.isEmpty())
        target += u'.' + ext;
    // Two different paths can lead to one file, so the identities are compared as well as the
    // names. When either has no identity, as a file not yet made, only the names count.
    const auto a = ZMPosix::FileIdentity(target), b = ZMPosix::FileIdentity(shownFile);
    if (target == shownFile || (a && b && *a == *b)) {
        if (reason)
            *reason = ZMText("ZMViewSaveAsSameFile");
        return {};
    }
    return target;
}

// Returns false in two ways: with a text in error when something failed, and with error untouched
// when the user declined to overwrite. Callers have to tell the two apart.
bool TFrmViewer::SaveAsTo(const QString &chosen, QString *error)
{
    const QString target = SaveAsTarget(chosen, FLongFilePath, error);
    if (target.isEmpty())
        return false;
    // The dialog has already asked about the name as typed, so this asks only where the added
    // extension made another one: for notes turned into notes.txt, the dialog looked at notes
    // alone.
    if (ZMPosix::Exists(target) && target != chosen
        && AskUser(ZMText("ZMViewSaveAsExists").arg(ZMPathForDisplay(target)), QString(), MB_YESNO | MB_ICONQUESTION,
                   IDNO) != IDYES)
        return false;
    QFile in;
    int code = 0;
    if (!ZMPosix::OpenFile(in, FLongFilePath, QIODevice::ReadOnly, &code)) {
        if (error)
            *error = ZMText("ZMViewSaveFailed").arg(ZMPosix::ErrorText(code));
        return false;
    }
    // The copy replaces an existing file only once it is whole.
    TZMFileReplacement out(target);
    QByteArray buffer;
    // Copies in pieces of 1 << 20 = 1048576 bytes, so a big file is not held in memory whole. The
    // loop stops alike at the end of the file, on a read error and on a failed write; the read
    // error is tested next, and a failed write is left for Commit() to report.
    while (!(buffer = in.read(1 << 20)).isEmpty() && out.Write(buffer)) {
    }
    if (in.error() != QFileDevice::NoError) {
        if (error)
            *error = ZMText("ZMViewSaveFailed").arg(in.errorString());
        return false;
    }
    if (!out.Commit()) {
        if (error)
            *error = ZMText("ZMViewSaveFailed").arg(out.ErrorText());
        return false;
    }
    return true;
}

void TFrmViewer::AskSaveAs()
{
    if (FLongFilePath.isEmpty())
        return;
    QFileDialog *dialog = NewSaveDialog();
    // The dialog sees the name as typed; the extension is added, and an
    // existing file asked about, after it.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &file) {
        QString error;
        // An empty error means the user said no to overwriting, which needs no message.
        if (!SaveAsTo(ZMPathFromDialog(file), &error) && !error.isEmpty())
            AskUser(error, QString(), MB_OK | MB_ICONERROR, IDOK);
    });
    dialog->open();
}

// A file dialog in the shown file's folder, hidden files listed as the
// panes list them ([Files] ShowHiddenSystem).
QFileDialog *TFrmViewer::NewFileDialog(int mode)
{
    // The caller completes the dialog and calls open(), which returns at once, so the work is done
    // in the handlers of its signals. The dialog deletes itself on closing: the pointer is not to
    // be kept. The mode is a QFileDialog::FileMode passed as an int.
    auto *dialog = new QFileDialog(this, QString(), ZMPathForDisplay(ViewerFolderOf(FLongFilePath)));
    dialog->setFileMode(QFileDialog::FileMode(mode));
    if (ZMSettings::ShowHiddenSystem)
        dialog->setFilter(dialog->filter() | QDir::Hidden | QDir::System);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

// Saving the file or its selection: the shown file's name proposed, "All
// Files" first and, for a highlighted source, its language's own names.
QFileDialog *TFrmViewer::NewSaveDialog()
{
    QFileDialog *dialog = NewFileDialog(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    QStringList filters = {ZMText("ZMDialogFiltersAllFiles") + QStringLiteral(" (*)")};
    // The extensions come separated by semicolons and a Qt name filter takes spaces: *.c;*.h would
    // give (*.c *.h). replace() changes the string it is called on, hence the copy.
    if (FCodeView && CurrentViewer() == FCodeView && FCodeView->CurrentLanguage() != NullLanguage)
        filters << FCodeView->CurrentLanguage() + QStringLiteral(" (")
                       + QString(FCodeView->CurrentExtensions()).replace(u';', u' ') + u')';
    dialog->setNameFilters(filters);
    dialog->selectNameFilter(filters.first());
    dialog->selectFile(ZMPathForDisplay(FLongFileName));
    return dialog;
}

// No extension is added here and no file compared with the shown one, unlike in AskSaveAs: the
// chosen name goes to SaveSelectionTo as the dialog gives it.
void TFrmViewer::AskSaveSelection()
{
    QFileDialog *dialog = NewSaveDialog();
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &file) {
        QString error;
        if (!SaveSelectionTo(ZMPathFromDialog(file), &error))
            AskUser(error, QString(), MB_OK | MB_ICONERROR, IDOK);
    });
    dialog->open();
}

void TFrmViewer::AskOpen()
{
    QFileDialog *dialog = NewFileDialog(QFileDialog::ExistingFiles);
    dialog->setNameFilters({ZMText("ZMDialogFiltersAllFiles") + QStringLiteral(" (*)")});
    dialog->selectFile(ZMPathForDisplay(FLongFileName));
    // Several files can be chosen, so the plural signal is used. A cancelled dialog does not send
    // it, and the shown file then stays.
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList &files) {
        QStringList paths;
        // The dialog was given its folder and name in display form, so each answer is turned back
        // into a real path before it is opened.
        for (const QString &file : files)
            paths << ZMPathFromDialog(file);
        OpenFileList(paths, false);
    });
    dialog->open();
}

QString TFrmViewer::Message(const char *key) const { return ZMText(key); }
