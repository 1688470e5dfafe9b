#include "app/frmMainGui.h"
#include "platform/uTermination.h"
#include "platform/uIconTheme.h"
#include "platform/uPaths.h"

#include "app/frmCreateItem.h"
#include "app/frmDiskInfos.h"
#include "app/frmAbout.h"
#include "app/frmRibbon.h"
#include "app/uAppBar.h"
#include "app/uAppBarHost.h"
#include "app/uCommandLineSwitches.h"
#include "app/uFavoritesBar.h"
#include "app/uOpenWithMenus.h"
#include "app/uPaneQueries.h"
#include "app/uFrame2OperationManager.h"
#include "app/uSingleInst.h"
#include "app/uStartup.h"
#include "app/uToolLaunchers.h"

#include "Utils/libFileUtils.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "Utils/libShellExecute.h"
#include "Utils/libShellLink.h"
#include "Utils/uOnlineStorage.h"
#include "Utils/uThumbnails.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uSettingsLists.h"
#include "UtilsUI/uFormPlacement.h"
#include "UtilsUI/uFirstPaint.h"
#include "UtilsUI/uSkins.h"
#include "UtilsUI/uSteadyTabWidget.h"
#include "UtilsUI/uTaskDialog.h"
#include "UtilsUI/uZMCommons.h"
#include "UtilsUI/uWindowServices.h"
#include "UtilsUI/uZMHintWindow.h"
#include "Utils/uOperationService.h"
#include "Utils/uTrashCommands.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/uNonFSModelIntf.h"
#include "platform/uAtomicFile.h"
#include "app/uArchivePanes.h"
#include "frmLV/clsZMColumnHeader.h"
#include "frmLV/clsFolderTabs.h"
#include "frmLV/frmBreadcrumb.h"
#include "frmLV/frmFilter.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/uLVDragDrop.h"
#include "frmLV/clsBaseFrmLVModel.h"
#include "UtilsUI/uZMStyle.h"
#include "lang/uLang.h"
#include "nonwinfs/frmLVNonFSModelFTP.h"
#include "platform/uFileManagerBus.h"
#include "platform/clsCEVersionInfo.h"
#include "platform/uElevation.h"
#include "platform/uMountWatch.h"
#include "platform/uOSServices.h"
#include "platform/uEntryBytes.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uProgramSearch.h"
#include "platform/uThemeIcon.h"
#include "viewer/uListerManager.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QToolTip>
#include <QWindow>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

TfrmMainGui *GInstance = nullptr;

constexpr int EventLogMaxLines = 1000;

// An instance with the superuser's rights shows the elevation shield, at the
// size of the ribbon's pictures, in place of the program's own icon.
QIcon AdminInstanceIcon()
{
    constexpr int Side = 24;
    if (const QIcon shield = ShieldIcon(); !shield.isNull())
        return QIcon(shield.pixmap(Side));
    QPixmap picture(Side, Side);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    DrawShieldPicture(painter, QRectF(0.5, 0.5, Side - 1.0, Side - 1.0));
    painter.end();
    return QIcon(picture);
}

QIcon MainWindowIcon()
{
    return UserIsAdministrator() ? AdminInstanceIcon() : ZMThemeIcon(QStringLiteral("system-file-manager"));
}

QString PaneToolBarKey(bool left) { return left ? QStringLiteral("LeftListToolBar") : QStringLiteral("RightListToolBar"); }

// The locations a command line gives the panes, in its order: per "-ZMLeft"
// or "-ZMRight" followed by a location, whether it is the left pane's and the
// location (absolute, AbsoluteCommandLine).
QList<std::pair<bool, QString>> PaneLocationsOfCommandLine(const QStringList &commandLine)
{
    QList<std::pair<bool, QString>> locations;
    for (int i = 1; i + 1 < commandLine.size(); ++i) {
        const QString &argument = commandLine.at(i);
        const bool left = argument.compare(QLatin1String("-ZMLeft"), Qt::CaseInsensitive) == 0;
        if (left || argument.compare(QLatin1String("-ZMRight"), Qt::CaseInsensitive) == 0)
            locations.append({left, commandLine.at(++i)});
    }
    return locations;
}

// The folder a pane was left on, from its stored item-ID list: one that went
// away gives its nearest existing parent. None when nothing was stored.
ItemIdList StoredStartFolder(const QString &storedPIDL)
{
    if (storedPIDL.isEmpty())
        return {};
    ItemIdList list = StringToPIDL(storedPIDL);
    while (!list.IsNone() && !list.IsDesktop() && !PIDLIsReachable(list))
        list = GetParentPIDL(list);
    return list;
}

// The folder a pane starts on by its start rule, as an item-ID list, without
// any server it may come back to; none for a folder the rule names by its
// text (0 or 5), which only its listing resolves.
ItemIdList StartFolderID(int rule, const QString &storedPIDL, bool left)
{
    if (rule == -1) {
        const ItemIdList stored = StoredStartFolder(storedPIDL);
        return !stored.IsNone() ? stored : left ? ItemIdList::Desktop() : ItemIdList::RootItem(TItemRoot::Computer);
    }
    switch (rule) {
    case 1:
        return ItemIdList::Desktop();
    case 2:
        return ItemIdList::RootItem(TItemRoot::Computer);
    case 3:
        return ItemIdList::RootItem(TItemRoot::Network);
    default:
        return {};
    }
}

// Whether the pane lists the folder of that absolute path already: its plain
// folder view on the same folder, named alike.
bool PaneListsFolder(const TFrame2 *pane, const QString &location)
{
    const TFrmLVControler *list = pane->Controler();
    if (!list || !list->InShellModel() || pane->ReturnIsPathVirtual() || !location.startsWith(u'/'))
        return false;
    return ExcludeTrailingSlash(ZMPosix::CleanPath(location)) == ExcludeTrailingSlash(pane->ReturnPath());
}

// The location the pane's active tab showed when the program ended, where
// [RootPaths] holds no more than its start or nothing at all (a location
// without an item-ID list): a server folder (tabs never hold a password), or
// a folder inside the archive file [RootPaths] names. Empty for any other tab.
QString LocationOfActiveTab(TFrame2 *pane, const ItemIdList &stored)
{
    const TTabFolder *tabs = pane->TabFolder();
    if (!tabs || !tabs->IsValidIndex(tabs->CurrentUsedByClient()))
        return {};
    const TFolderItem &tab = tabs->Item(tabs->CurrentUsedByClient());
    if (!tab.FullPIDL.IsNone())
        return {};
    if (ParseFTPLocation(tab.Path))
        return LocationWithoutPassword(tab.Path);
    const QString archive = stored.IsNone() ? QString() : PIDLToPath(stored);
    return !archive.isEmpty() && ZMPosix::IsRegularFile(archive) && tab.Path.startsWith(ExcludeTrailingSlash(archive) + u'/')
               ? tab.Path
               : QString();
}

bool PaneShowsServer(TFrame2 *pane)
{
    return pane->Can(&TLocationCapabilities::ConnectionLog);
}

// The location the command line names for a pane, if any.
const std::pair<bool, QString> *GivenForPane(const QList<std::pair<bool, QString>> &given, bool left)
{
    const auto first = std::find_if(given.begin(), given.end(), [left](const auto &entry) { return entry.first == left; });
    return first == given.end() ? nullptr : &*first;
}

// The file-system folder a pane is to list first, as far as it is known
// before the pane is built: the folder the command line names for it, else
// its start rule's folder (the folder it was left on, or the fixed one);
// empty when it lists something else or the rule names no folder on disk.
QString StartFolderOnDisk(bool left, const QList<std::pair<bool, QString>> &given)
{
    if (const auto *first = GivenForPane(given, left))
        return first->second.startsWith(u'/') ? first->second : QString();
    const int rule = left ? ZMSettings::AllWaysSameDirLV1 : ZMSettings::AllWaysSameDirLV2;
    if (rule == 0 || rule == 5) {
        const QString &fixed = left ? ZMSettings::AllWaysDirLV1 : ZMSettings::AllWaysDirLV2;
        return fixed.startsWith(u'/') ? fixed : QString();
    }
    if (rule == -1)
        if (const ItemIdList stored = StoredStartFolder(left ? ZMSettings::CheminLV1 : ZMSettings::CheminLV2); !stored.IsNone())
            return PIDLToPath(stored);
    return {};
}

} // namespace

bool SettingsFolderWritable()
{
    return ZMPosix::IsFolder(IniFolder) && ZMEntryBytes::FolderWritable(ZMPathToBytes(IniFolder));
}

TfrmMainGui *TfrmMainGui::Instance() { return GInstance; }

TfrmMainGui::TfrmMainGui(const QStringList &commandLine, QWidget *parent)
    : QMainWindow(parent)
    , FListerManager(std::make_unique<TZMListerManager>())
{
    GInstance = this;
    FSettingsFolderWritableAtStart = SettingsFolderWritable();
    const QList<std::pair<bool, QString>> given = PaneLocationsOfCommandLine(commandLine);
    ReadStartFoldersAhead(given);
    FollowSkinAndLanguage();
    SetWindowIdentity();
    BuildPanesAndStatusBar();
    SplashStatus("frmSplashInitAppl");
    // Hints come after a short rest of the pointer and go again soon.
    UseZMStyle();
    SetHintDelays(200, 3000);
    BuildCommandBars();
    BindPaneDisplayMenus();
    ConnectWindowSignals();
    SplashStatus("frmSplashInitLists");
    InitPaneLists();
    ApplyUserSettings();
    SplashStatus("frmSplashApplySettings");
    RestoreToolBars();
    OpenStartLocations(given);
    FinishStart();
}

// The panes' first folders are read, and the order their names sort in is
// made, while the window is built.
void TfrmMainGui::ReadStartFoldersAhead(const QList<std::pair<bool, QString>> &given)
{
    for (const bool left : {true, false})
        if (const QString folder = StartFolderOnDisk(left, given); !folder.isEmpty())
            ZMReadFolderAhead(folder);
    TCommonFrmLVModel::MakeNameOrderAhead();
}

// The viewers follow the window's skin and language, the embedded Preview too.
void TfrmMainGui::FollowSkinAndLanguage()
{
    connect(FListerManager.get(), &TZMListerManager::OnProcessTerminatedUI, this,
            &TfrmMainGui::ExternalViewerTerminated);
    FListerManager->SkinName = TZMSkinManager::Instance().CurrentSkinName();
    connect(&TZMSkinManager::Instance(), &TZMSkinManager::SkinChanged, this, [this] {
        const QString skin = TZMSkinManager::Instance().CurrentSkinName();
        FListerManager->UpdateSkin(skin);
        // The skin's style sheet, set again, gave the bars their inherited font back.
        ShowBarsInBold();
        // Kept at once, as the language is: the choice survives a crash.
        if (skin != ZMSettings::LastTheme) {
            ZMSettings::LastTheme = skin;
            WriteIniStringRetry(SettingsFilePath, QStringLiteral("General"), QStringLiteral("LastTheme"), skin);
        }
    });
    connect(&TZMLanguageTable::Instance(), &TZMLanguageTable::LanguageChanged, this, [this] {
        const int id = TZMLanguageTable::Instance().CurrentLanguageID();
        FListerManager->UpdateLang(id != 0 ? id : ZMBuiltinLangID);
        UpdateTitle();
        RelabelSheets();
        if (FTray)
            for (QAction *entry : FTray->contextMenu()->actions())
                entry->setText(ZMText(entry->data().toString()));
    });
}

// Its name, its title and, once the window is quiet, its icon.
void TfrmMainGui::SetWindowIdentity()
{
    setObjectName(QStringLiteral("frmMainGui"));
    SetMainWindowServices(this);
    UpdateTitle();
    // The window manager's copy of the icon is made of every size the theme
    // has, up to 512 pixels: not needed to show the panes, nor while they
    // list and draw their first pictures.
    ZMWhenQuietAfterFirstPaint(this, [this] {
        const QIcon icon = MainWindowIcon();
        setWindowIcon(icon);
        if (UserIsAdministrator())
            QApplication::setWindowIcon(icon); // every window of the instance says so
    });
}

// Left tab control, the centre bar, the right tab control with the event log;
// the hint line in the status bar.
namespace {

// The status bar's hint line follows the pointer over every control of the
// window that has a hint. Commands give theirs as status tips themselves; a
// control with a tool tip only (the ribbon's collapse toggle, its switch to
// the classic menus, a favourite's button) gives its tool tip.
class TToolTipToStatusBar : public QObject
{
public:
    explicit TToolTipToStatusBar(QWidget *window) : QObject(window), FWindow(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Enter && event->type() != QEvent::Leave)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !widget->statusTip().isEmpty() || widget->toolTip().isEmpty() || !InWindow(widget))
            return false;
        QString text;
        if (event->type() == QEvent::Enter)
            text = Qt::mightBeRichText(widget->toolTip()) ? QTextDocumentFragment::fromHtml(widget->toolTip()).toPlainText()
                                                          : widget->toolTip();
        QStatusTipEvent tip(text);
        QCoreApplication::sendEvent(widget, &tip);
        return false;
    }

private:
    // Also in a pop-up of the window (the collapsed ribbon's toolbar).
    bool InWindow(const QWidget *widget) const
    {
        for (; widget; widget = widget->parentWidget())
            if (widget == FWindow)
                return true;
        return false;
    }

    QWidget *FWindow;
};

} // namespace

void TfrmMainGui::BuildPanesAndStatusBar()
{
    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setObjectName(QStringLiteral("SpTBXMainPanel"));
    FSplitter->setChildrenCollapsible(false);
    FSplitter->setHandleWidth(4);
    // Each tab control stands in a dock of its own, under its pane toolbar.
    // A status text or a tab name changing size in a pane repaints that text,
    // not the whole pane (see TSteadyTabWidget).
    for (const bool left : {true, false}) {
        auto *dock = new QWidget(FSplitter);
        dock->setObjectName(left ? QStringLiteral("TBXDockListL") : QStringLiteral("TBXDockListR"));
        auto *column = new QVBoxLayout(dock);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *tabs = new TSteadyTabWidget(dock);
        tabs->setObjectName(left ? QStringLiteral("PCLeft") : QStringLiteral("PcRight"));
        column->addWidget(tabs, 1);
        (left ? FPcLeft : FPcRight) = tabs;
    }
    for (QTabWidget *tabs : {FPcLeft, FPcRight}) {
        tabs->setDocumentMode(true);
        tabs->setTabPosition(QTabWidget::South);
    }
    FFrame21 = CreatePane(FPcLeft, QStringLiteral("Frame21"));
    FFrame22 = CreatePane(FPcRight, QStringLiteral("Frame22"));
    FPcLeft->addTab(FFrame21, ZMText("MainTabExploration"));
    FPcRight->addTab(FFrame22, ZMText("MainTabExploration"));
    BuildPreviewSheets();
    FEventLog = new QPlainTextEdit(FPcRight);
    FEventLog->setObjectName(QStringLiteral("Memo1"));
    FEventLog->setReadOnly(true);
    FPcRight->addTab(FEventLog, ZMText("MainTabEventsLog"));
    setCentralWidget(FSplitter);

    FHint = new QLabel(this);
    FHint->setObjectName(QStringLiteral("stbHint"));
    statusBar()->setObjectName(QStringLiteral("SpTBXStatusBar1"));
    statusBar()->addWidget(FHint, 1);
    qApp->installEventFilter(new TToolTipToStatusBar(this));
}

// The actions, the toolbars, the favourites and application bars, the ribbon
// menus, the tray and the selection menu.
void TfrmMainGui::BuildCommandBars()
{
    // Without a desktop session the theme the program installs with it stands
    // in; before the actions take their icons from it.
    EnsureIconTheme(QStringLiteral("Adwaita"));
    BuildActions();
    BuildToolBars();
    BuildPaneToolBars();
    const auto addAction = [this](TActionId id, const std::function<void()> &run) {
        return OnAction(id, run);
    };
    FFavorites = new TFavoritesBar(this, addAction);
    addToolBar(FFavorites->Bar());
    FAppBarHost = new TAppBarHost(this, addAction);
    addToolBar(FAppBarHost->Bar());
    // The bars above the panes stay there: none docks on another edge or floats.
    for (QToolBar *bar : {FTbMain, FFavorites->Bar(), FAppBarHost->Bar()}) {
        bar->setAllowedAreas(Qt::TopToolBarArea);
        bar->setFloatable(false);
    }
    for (TFrame2 *pane : {FFrame21, FFrame22})
        FFavorites->WatchPane(pane);
    FRibbonMenus = new TfrmRibbonMenus(this);
    AttachOpenWithDropDowns(this);
    BuildTray();
    BuildListSelectionMenu();
}

void TfrmMainGui::ConnectWindowSignals()
{
    connect(FSplitter, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = FSplitter->sizes();
        if (sizes.size() >= 3 && sizes[0] + sizes[2] > 0)
            FSplitterPercent = sizes[0] * 100 / (sizes[0] + sizes[2]);
    });
    connect(qApp, &QApplication::focusChanged, this, &TfrmMainGui::FocusChanged);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { FSessionEnding = true; });
}

void TfrmMainGui::InitPaneLists()
{
    for (TFrame2 *pane : {FFrame21, FFrame22}) {
        try {
            TFrmLVModelMakers makers = ArchivePaneMakers(this);
            AddFTPModelMakers(makers, ArchivePaneDialogs(this));
            pane->LVInit(SettingsFilePath, makers);
            BindArchiveMenuEntries(pane, [this] { OperationToPane(okCopy, false); });
        } catch (const std::exception &e) {
            // The window goes on with what it has; the user hears it once, the
            // log keeps the cause.
            LogEvent(ZMText("frmMainPaneInitFailed"), QString::fromUtf8(e.what()));
            TaskMessageBox(ZMText("frmMainPaneInitFailed"), MB_OK | MB_ICONERROR);
        }
        GiveStandardKeysToWindow(pane);
    }
    ApplyStoredFilters();
    // Volumes mounted or unmounted: both panes read their volumes again.
    connect(new TMountWatch(this), &TMountWatch::Changed, this, &TfrmMainGui::HandleDriveChange);
}

void TfrmMainGui::ApplyUserSettings()
{
    try {
        GetUserSettings();
    } catch (const std::exception &e) {
        LogEvent(ZMText("ZMUnexpectedError"), QString::fromUtf8(e.what()));
    }
    // Placed: the display server makes its side of the window's picture while
    // the panes read their folders.
    ZMMakeBackingStoreAhead(this);
}

// The toolbars as they were left, and the commands that show them checked to match.
void TfrmMainGui::RestoreToolBars()
{
    QString toolbarState;
    if (const auto ini = OpenIniWithRetry(ToolBarsIniPath(), 0)) {
        toolbarState = ini->ReadString(QStringLiteral("MainWindow"), QStringLiteral("State"), QString());
        // Each pane toolbar as it was left; the setting shows both otherwise.
        for (const bool left : {true, false})
            if (const QString key = PaneToolBarKey(left); ini->ValueExists(QStringLiteral("MainWindow"), key)) {
                const bool shown = ini->ReadBool(QStringLiteral("MainWindow"), key, true);
                Action(TActionId::ShowListTB, left ? TActionSide::Left : TActionSide::Right)->setChecked(shown);
                PaneToolBar(left)->setVisible(shown);
            }
    }
    if (!toolbarState.isEmpty())
        restoreState(QByteArray::fromBase64(toolbarState.toLatin1()));
    FFavorites->Bar()->setVisible(FFavorites->List().Visible); // the list's own setting decides
    Action(TActionId::ShowHideAppBar)->setChecked(!FAppBarHost->Bar()->isHidden());
    Action(TActionId::ShowMainTB)->setChecked(!FTbMain->isHidden() || toolbarState.isEmpty());
    Action(TActionId::ShowHideCentreBar)->setChecked(ZMSettings::CentralToolBarVisible);
    FTbCenter->setVisible(ZMSettings::CentralToolBarVisible);
}

void TfrmMainGui::OpenStartLocations(const QList<std::pair<bool, QString>> &given)
{
    // A pane the command line names opens that location instead: its last
    // server is not logged in to first. When that location is a folder on
    // disk, the pane lists it alone: its start folder is not read first, only
    // put before it in the pane's history (Back goes there, as when it was
    // shown first). Any other location comes after the start folder's
    // listing, which the pane keeps if the location cannot be shown.
    for (const bool left : {true, false}) {
        TFrame2 *pane = left ? FFrame21 : FFrame22;
        const int rule = left ? ZMSettings::AllWaysSameDirLV1 : ZMSettings::AllWaysSameDirLV2;
        const QString &stored = left ? ZMSettings::CheminLV1 : ZMSettings::CheminLV2;
        const auto *first = GivenForPane(given, left);
        const bool folderGiven = first && first->second.startsWith(u'/') && ZMPosix::IsFolder(first->second);
        if (const ItemIdList start = folderGiven ? StartFolderID(rule, stored, left) : ItemIdList(); !start.IsNone()) {
            if (start != PathToPIDL(ZMPosix::CleanPath(first->second)))
                pane->History().AddPIDL(start);
        } else {
            ApplyStartFolder(pane, rule, left ? ZMSettings::AllWaysDirLV1 : ZMSettings::AllWaysDirLV2, stored, left,
                             !first);
        }
    }
    // One that the start has just listed on that very folder (the folder it
    // was left on) is not read again.
    for (const auto &[left, location] : given)
        if (TFrame2 *pane = left ? FFrame21 : FFrame22; !PaneListsFolder(pane, location))
            pane->ChangePath(location);
}

void TfrmMainGui::FinishStart()
{
    if (PortableMode)
        CheckPortableFirstRun();
    // Set once; the standard keys come and go, these stay.
    SetWindowKeys(TKeyContext::WindowFixed, true);
    SetStandardShortcuts();
    FFocused = FFrame21;
    // The commands on the focused pane's folder follow it from the start: a
    // binding made while the window was built found no focused pane yet, and
    // the window manager may give the first focus to a widget outside the panes.
    FRibbonMenus->BindRibbonToFocusedPane();
    UpdateItemCommandStates(FFocused);
    // Each pane toolbar speaks for its own pane from the start.
    if (FFrame22->Controler())
        UpdatePaneToolBar(FFrame22, FocusedItemCapabilities(FFrame22));
}

TfrmMainGui::~TfrmMainGui()
{
    SaveEverything();
    FListerManager->disconnect(this);
    FListerManager->Clear();
    // The widgets that go down with the window must not call back into it.
    disconnect(qApp, nullptr, this, nullptr);
    for (QObject *sender : std::initializer_list<QObject *>{FFrame21, FFrame22, FSplitter})
        sender->disconnect(this);
    for (QTabWidget *tabs : {FPcLeft, FPcRight})
        if (TFrame2 *search = SearchPaneOn(tabs))
            search->disconnect(this);
    for (TFrame2 *pane : findChildren<TFrame2 *>()) // every pane made for a tab too
        pane->disconnect(this);
    SetMainWindowServices(nullptr);
    if (GInstance == this)
        GInstance = nullptr;
}

void TfrmMainGui::GiveStandardKeysToWindow(TFrame2 *pane)
{
    // The window's actions own these keys; the pane's own bindings would
    // make them ambiguous. The keys of the pane's list come to the table.
    for (QShortcut *shortcut : pane->findChildren<QShortcut *>())
        for (const TActionSpec &spec : ActionSpecs())
            for (const TActionKey &key : spec.Keys)
                if (key.IsSet() && key.Context == TKeyContext::Window && shortcut->key() == QKeySequence(key.Key))
                    shortcut->setEnabled(false);
    pane->OnCommandKey = [this, pane = QPointer<TFrame2>(pane)](QKeyCombination key) {
        return pane && RunPaneKey(pane, key);
    };
    // The folder tree is made on its first open.
    WatchTreeKeys(pane);
    connect(pane, &TFrame2::ShellTreeMade, this, [this, pane] { WatchTreeKeys(pane); });
}

TFrame2 *TfrmMainGui::CreatePane(QTabWidget *tabs, const QString &name)
{
    // Made in the tab control's page stack, where adding its tab leaves it:
    // moved there, the whole pane would be styled a second time.
    auto *stack = tabs->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
    auto *pane = new TFrame2(stack ? static_cast<QWidget *>(stack) : tabs);
    pane->setObjectName(name);
    connect(pane, &TFrame2::PropertyChanged, this,
            [this, pane](TPropertyChanged code, bool flag) { FramePropertyChanged(pane, code, flag); });
    connect(pane, &TFrame2::QueryFocusedItemChanged, this, [this, pane] { UpdateItemCommandStates(pane); });
    connect(pane, &TFrame2::QueryShellNew, this, [this, pane](int index) { FrameQueryShellNew(pane, index); });
    connect(pane, &TFrame2::QueryMoreDiskInfos, this, [this, pane] { FrameQueryMoreDiskInfos(pane); });
    // The drives panel's "More...": the favourites manager, for this pane.
    connect(pane, &TFrame2::QueryFavorites, this, [this, pane] { FFavorites->ShowManager(pane); });
    connect(pane, &TFrame2::QuerySearch, this, [this, pane](const QStringList &paths) { SearchInFolder(pane, paths); });
    // The filter button of its crumb bar: the filter settings of that pane.
    connect(pane, &TFrame2::DirIsFilteredButtonClick, this, [this, pane] { ShowFilterDialog(fuFilterList, pane); });
    connect(pane, &TFrame2::FocusLastFor500ms, this, [this, pane] { FrameFocusLastFor500ms(pane); });
    connect(pane, &TFrame2::AppCommandForMainWindow, this, &TfrmMainGui::HandleAppCommand);
    // "View" of the item menu of search results and other listings without a shell menu.
    if (auto *view = pane->findChild<QAction *>(QStringLiteral("NonFSQuickView"))) {
        view->setEnabled(true);
        connect(view, &QAction::triggered, this, [this, pane] {
            FFocused = pane;
            ActQuickView(nullptr);
        });
    }
    // One drives panel at a time.
    connect(pane, &TFrame2::DisplayDrivesPane, this, [this, pane] {
        if (TFrame2 *other = pane == FFrame21 ? FFrame22 : FFrame21)
            other->SidePanels()->HideDrivesPane();
    });
    pane->OnQueryDropFromOwnDrag = [this, pane](QObject *source) { return DropSourceDrop(pane, source); };
    // "Hashes" of the item menu: the hash tool on that pane's selection.
    connect(pane, &TFrame2::QueryHashVT, this, [this, pane] {
        if (CanFocusControl(pane))
            pane->setFocus();
        FFocused = pane;
        Action(TActionId::Hash)->trigger();
    });
    return pane;
}

void TfrmMainGui::FillToolBar(QToolBar *bar, TPlace place)
{
    for (const TPlaced &entry : PlaceSpec(place).Entries)
        if (entry.Kind == TPlacedKind::Separator)
            bar->addSeparator();
        else if (entry.Kind != TPlacedKind::Dynamic) // submenus come with the menus
            bar->addAction(Action(entry.Id));
}

void TfrmMainGui::BuildToolBars()
{
    FTbMain = addToolBar(ZMText(PlaceSpec(TPlace::MainToolBar).TextKey));
    FTbMain->setObjectName(QStringLiteral("TBXtbMain01"));
    FTbMain->setIconSize(QSize(20, 20));
    FTbMain->setToolButtonStyle(Qt::ToolButtonIconOnly);
    FillToolBar(FTbMain, TPlace::MainToolBar);

    // "Main actions" stands between the two panes.
    FTbCenter = new QToolBar(ZMText(PlaceSpec(TPlace::CentreBar).TextKey), FSplitter);
    FTbCenter->setObjectName(QStringLiteral("TBXTbCenterActions"));
    FTbCenter->setOrientation(Qt::Vertical);
    FTbCenter->setIconSize(QSize(20, 20));
    FTbCenter->setMovable(false);
    FTbCenter->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FillToolBar(FTbCenter, TPlace::CentreBar);
    FSplitter->insertWidget(1, FTbCenter);
    FSplitter->setStretchFactor(0, 1);
    FSplitter->setStretchFactor(1, 0);
    FSplitter->setStretchFactor(2, 1);
}

// A right click on an item's check box: the selection commands, which act on
// the pane the click focused.
void TfrmMainGui::BuildListSelectionMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("popListSelection"));
    for (TActionId id : {TActionId::SelAllItems, TActionId::SelOnlyFiles, TActionId::DeselAll, TActionId::InvertSel,
                         TActionId::RestoreSelection})
        menu->addAction(Action(id));
    menu->addSeparator();
    menu->addAction(Action(TActionId::FilterSelection));
    menu->addAction(Action(TActionId::FilterDeselection));
    for (TFrame2 *pane : {FFrame21, FFrame22})
        pane->SetListsCheckBoxPopup(menu);
}

void TfrmMainGui::BuildTray()
{
    // Without a tray, "to the tray" means minimised.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    FTray = new QSystemTrayIcon(MainWindowIcon(), this);
    FTray->setObjectName(QStringLiteral("TrayIcon1"));
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopUpMainWindow"));
    // Each entry keeps its text's key: a change of language names it again.
    menu->addAction(ZMText("MainTrayOpen"), this, &TfrmMainGui::RestoreFromTray)->setData(QStringLiteral("MainTrayOpen"));
    menu->addAction(ZMText("MainTrayExit"), this, [this] {
        Action(TActionId::CloseToTray)->setChecked(false);
        close();
    })->setData(QStringLiteral("MainTrayExit"));
    FTray->setContextMenu(menu);
    connect(FTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            RestoreFromTray();
    });
}

// ----------------------------------------------------------------- settings

void TfrmMainGui::GetUserSettings()
{
    using namespace ZMSettings;
    ApplyGuiFont();
    const int sortOn[] = {SortOnLV1, SortOnLV2};
    const bool sortAsc[] = {SortOrderLV1, SortOrderLV2};
    ApplyPreferences(); // views, sizes, hidden items and the commands that show them
    for (int side = 0; side < 2; ++side) {
        TFrame2 *pane = side == 0 ? FFrame21 : FFrame22;
        // A stored sort column the list does not have becomes the first one.
        pane->SortList(sortOn[side] < 0 || sortOn[side] > 7 ? 0 : sortOn[side], sortAsc[side], false);
        ApplyColumnSettings(pane, side == 0 ? ColOrderLV1 : ColOrderLV2, side == 0 ? ColumnsWidthLV1 : ColumnsWidthLV2);
        pane->SidePanels()->RestoreTree(side == 0 ? TreeVisibleLV1 : TreeVisibleLV2, side == 0 ? TreeWidthLV1 : TreeWidthLV2);
    }
    Action(TActionId::LVCheckBoxes)->setChecked(ShowCheckBoxes);
    Action(TActionId::LVRectangleMarquee)->setChecked(ShowRectangleMarquee);
    Action(TActionId::LVAutoShowInfotip)->setChecked(AutoShowInfotip);
    Action(TActionId::ImmersiveTheme)->setChecked(ImmersiveSkin);
    Action(TActionId::FolderTabBottom)->setChecked(DisplayFolderTabAtBottom);
    SetFolderTabsAtBottom(DisplayFolderTabAtBottom);

    // The settings hold the placement in the screen's pixels (the file keeps
    // it at 96 DPI and the settings scale it when read and written); a zero
    // size is three quarters of the screen.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1280, 800);
    const int width = WinWidth > 0 ? WinWidth : screen.width() * 3 / 4;
    const int height = WinHeight > 0 ? WinHeight : screen.height() * 3 / 4;
    const int left = WinWidth > 0 ? WinLeft : screen.x() + (screen.width() - width) / 2;
    const int top = WinHeight > 0 ? WinTop : screen.y() + (screen.height() - height) / 2;
    PlaceWindow(this, QPoint(left, top), QSize(width, height), WinMaximized);
    FSplitterPercent = std::clamp(ZMSettings::SplitterPercent, 0, 100);
    SetSplitterPercent(FSplitterPercent);
}

namespace {

constexpr char KGuiFontGiven[] = "zmGuiFont";

// The chosen family and size for every control a window holds, each keeping
// its weight and slant: under the skin's style sheet a font set on a window
// does not reach the controls it holds. A control given a font of its own (a
// glyph font, a list's font) keeps that one.
void SpreadGuiFont(QWidget *window, const QFont &font)
{
    for (QWidget *control : window->findChildren<QWidget *>()) {
        if (control->isWindow() || (control->testAttribute(Qt::WA_SetFont) && !control->property(KGuiFontGiven).toBool()))
            continue;
        QFont mine = font;
        mine.setWeight(control->font().weight());
        mine.setItalic(control->font().italic());
        control->setFont(mine);
        control->setProperty(KGuiFontGiven, true);
    }
}

// A font for a bar and every control already in it, whatever font a control
// was given before.
void SetFontOfBar(QWidget *bar, const QFont &font)
{
    bar->setFont(font);
    for (QWidget *control : bar->findChildren<QWidget *>())
        if (!control->isWindow())
            control->setFont(font);
}

} // namespace

// The chosen font for the whole window: ribbon, menus, bars, breadcrumbs and
// panes, and the hints; the system's font otherwise. It is also the
// application's font: a control made later under the skin's style sheet
// starts from that one. The favourites bar and the status bar show it in bold.
void TfrmMainGui::ApplyGuiFont()
{
    if (!ZMSettings::GUIFontUseSystem && !ZMSettings::GUIFont.isEmpty()) {
        QFont font(ZMSettings::GUIFont);
        if (ZMSettings::GUIFontSize > 0)
            font.setPointSize(ZMSettings::GUIFontSize);
        QApplication::setFont(font);
        setFont(font);
        SpreadGuiFont(this, font);
        // Menus and hints are windows of their own: they take the font by
        // class, and the menus made already take it here.
        QApplication::setFont(font, "QMenu");
        QToolTip::setFont(font);
        for (QMenu *menu : findChildren<QMenu *>())
            menu->setFont(font);
    }
    ShowBarsInBold();
}

void TfrmMainGui::ShowBarsInBold()
{
    QFont bold = font();
    bold.setBold(true);
    SetFontOfBar(statusBar(), bold);
    if (FFavorites)
        SetFontOfBar(FFavorites->Bar(), bold);
}

void TfrmMainGui::SetUserSettings()
{
    using namespace ZMSettings;
    StyleLV1 = int(FFrame21->ViewMode());
    StyleLV2 = int(FFrame22->ViewMode());
    ThumbFlowLV1Visible = FFrame21->AltView()->ThumbFlowShown();
    ThumbFlowLV2Visible = FFrame22->AltView()->ThumbFlowShown();
    SortOnLV1 = FFrame21->Controler() ? FFrame21->Controler()->SortColumn() : SortOnLV1;
    SortOrderLV1 = FFrame21->Controler() ? FFrame21->Controler()->SortOrderAsc() : SortOrderLV1;
    SortOnLV2 = FFrame22->Controler() ? FFrame22->Controler()->SortColumn() : SortOnLV2;
    SortOrderLV2 = FFrame22->Controler() ? FFrame22->Controler()->SortOrderAsc() : SortOrderLV2;
    CaptureColumnSettings(FFrame21, ColOrderLV1, ColumnsWidthLV1);
    CaptureColumnSettings(FFrame22, ColOrderLV2, ColumnsWidthLV2);
    TreeVisibleLV1 = FFrame21->SidePanels()->TreeOpen();
    TreeVisibleLV2 = FFrame22->SidePanels()->TreeOpen();
    TreeWidthLV1 = FFrame21->SidePanels()->TreeOpenedWidth();
    TreeWidthLV2 = FFrame22->SidePanels()->TreeOpenedWidth();
    CentralToolBarVisible = Action(TActionId::ShowHideCentreBar)->isChecked();
    // In pixels: writing the settings stores them at 96 DPI.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    WinMaximized = isMaximized();
    const QPoint corner = NormalFrameCorner(this);
    WinLeft = corner.x();
    WinTop = corner.y();
    WinWidth = normal.width();
    WinHeight = normal.height();
    ZMSettings::SplitterPercent = SplitterPercent();
    LastTheme = TZMSkinManager::Instance().CurrentSkinName();
}

// The default columns' order (one digit a display place) and widths, as the
// details view next builds them; a shorter text or list leaves the rest.
void TfrmMainGui::ApplyColumnSettings(TFrame2 *pane, const QString &order, const QList<int> &widths)
{
    TZMColumnHeader *headers = pane->Views() ? pane->Views()->ZMColumnHeaders() : nullptr;
    if (!headers)
        return;
    headers->SetColumnsArrayFromString(order);
    headers->SetColumnWidths(widths);
    headers->IsDefaultColumns = false; // rebuilt from these, not read back from the view
    headers->IsDefaultColumnChanged = true;
}

void TfrmMainGui::CaptureColumnSettings(TFrame2 *pane, QString &order, QList<int> &widths)
{
    TZMColumnHeader *headers = pane->Views() ? pane->Views()->ZMColumnHeaders() : nullptr;
    if (!headers)
        return;
    order = headers->GetColumnsArrayAsString();
    widths = QList<int>(headers->ColDefaultTitleSizes.begin(), headers->ColDefaultTitleSizes.end());
}

void TfrmMainGui::SaveEverything()
{
    if (FSaved)
        return;
    FSaved = true;
    ZMSettings::CheminLV1 = PIDLToString(FFrame21->FullPIDL());
    ZMSettings::CheminLV2 = PIDLToString(FFrame22->FullPIDL());
    SetUserSettings();
    if (SettingsFolderReady()) {
        SaveSettingsOrSayWhy();
        WriteIniStringRetry(ToolBarsIniPath(), QStringLiteral("MainWindow"), QStringLiteral("State"),
                            QString::fromLatin1(saveState().toBase64()));
        for (const bool left : {true, false})
            WriteIniStringRetry(ToolBarsIniPath(), QStringLiteral("MainWindow"), PaneToolBarKey(left),
                                PaneToolBar(left)->isHidden() ? QStringLiteral("0") : QStringLiteral("1"));
    }
    // Each pane writes its folder tabs as it closes.
    FFrame21->LVClose();
    FFrame22->LVClose();
}

bool TfrmMainGui::SettingsFolderReady()
{
    // Removed while the program ran (by the user, a cleaner): made again, or
    // every setting of the session would be lost without a word.
    FSettingsNotSaved.clear();
    if (!ZMPosix::IsFolder(IniFolder))
        ZMPosix::MakePath(IniFolder);
    if (SettingsFolderWritable())
        return true;
    // One that could not be written at start was said then, and keeps its files.
    if (FSettingsFolderWritableAtStart) {
        FSettingsNotSaved = ZMText("ZMSettingsNotSaved").arg(ZMText("ZMSettingsFolderLost").arg(ZMPathForDisplay(IniFolder)));
        std::fprintf(stderr, "%s\n", qPrintable(NoticeLine(FSettingsNotSaved)));
        AppendToEventLog(FSettingsNotSaved);
    }
    return false;
}

bool TfrmMainGui::SaveSettingsOrSayWhy()
{
    FSettingsNotSaved.clear();
    if (SaveSettings(SettingsFilePath, &FSettingsNotSaved))
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(NoticeLine(FSettingsNotSaved)));
    AppendToEventLog(FSettingsNotSaved);
    return false;
}

void TfrmMainGui::ApplyStartFolder(TFrame2 *pane, int rule, const QString &fixedDir, const QString &storedPIDL,
                                   bool left, bool mayReconnect)
{
    if (rule == -1) {
        const ItemIdList list = StoredStartFolder(storedPIDL);
        // The server comes back (its login is asked again), the archive's
        // folder opens again; refused or gone, the pane opens its stored
        // folder as usual.
        if (const QString lastShown = mayReconnect ? LocationOfActiveTab(pane, list) : QString(); !lastShown.isEmpty()) {
            pane->ChangePath(lastShown);
            if (ParseFTPLocation(lastShown) ? PaneShowsServer(pane) : !pane->Can(&TLocationCapabilities::LocalPaths))
                return;
        }
        if (list.IsNone()) {
            pane->ChangePath(quint8(left ? 1 : 2)); // the Desktop, Computer
            return;
        }
        pane->ChangePath(list, ItemIdList());
    } else if (rule == 0 || rule == 5) {
        pane->ChangePath(fixedDir);
    } else {
        pane->ChangePath(quint8(rule));
    }
}

void TfrmMainGui::ProcessCommandLine(const QStringList &commandLine, const QString &baseFolder)
{
    // Relative paths are taken against the folder the start came from.
    const QString base = baseFolder.isEmpty() ? ZMPosix::CurrentFolder() : baseFolder;
    for (const auto &[left, location] : PaneLocationsOfCommandLine(AbsoluteCommandLine(commandLine, base)))
        (left ? FFrame21 : FFrame22)->ChangePath(location);
}

int TfrmMainGui::SplitterPercent() const { return FSplitterPercent; }

void TfrmMainGui::SetSplitterPercent(int percent)
{
    FSplitterPercent = std::clamp(percent, 0, 100);
    QList<int> sizes = FSplitter->sizes();
    if (sizes.size() < 3)
        return;
    int both = sizes[0] + sizes[2];
    if (both <= 0)
        both = std::max(0, width() - FTbCenter->sizeHint().width());
    sizes[0] = qRound(both * FSplitterPercent / 100.0);
    sizes[2] = both - sizes[0];
    FSplitter->setSizes(sizes);
}

void TfrmMainGui::ArrangePanes(int percentLeft)
{
    SetSplitterPercent(percentLeft);
    if (FFocused)
        FFocused->setFocus();
}

// ----------------------------------------------------------------- focus

TFrame2 *TfrmMainGui::PaneOf(QWidget *widget) const
{
    // The two main panes and the search panes of their sides.
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (auto *pane = qobject_cast<TFrame2 *>(w); pane && w->window() == this)
            return pane;
    return nullptr;
}

void TfrmMainGui::FocusChanged(QWidget *, QWidget *now)
{
    TFrame2 *pane = PaneOf(now);
    if (pane == FEntered) {
        // Between the list and the folder tree the item commands change their item.
        if (pane)
            UpdateItemCommandStates(pane);
        return;
    }
    if (FEntered)
        PaneExit(FEntered);
    if (pane)
        PaneEnter(pane);
}

void TfrmMainGui::PaneEnter(TFrame2 *pane)
{
    FEntered = pane;
    FFocused = pane;
    UpdateItemCommandStates(pane);
    UpdateTitle();
}

void TfrmMainGui::PaneExit(TFrame2 *pane)
{
    FEntered = nullptr;
    FFocused = pane; // the pane that was left stays the focused one
}

bool TfrmMainGui::IsLeft(TFrame2 *pane) const { return pane && FPcLeft->indexOf(pane) >= 0; }

TFrame2 *TfrmMainGui::GetOppositePane()
{
    if (!FFocused)
        FFocused = FFrame21;
    // The other side's search pane while its tab shows, else its main pane
    // (also behind its Preview).
    QTabWidget *other = IsLeft(FFocused) ? FPcRight : FPcLeft;
    if (TFrame2 *search = SearchPaneOn(other); search && other->currentWidget() == search)
        return search;
    return other == FPcLeft ? FFrame21 : FFrame22;
}

void TfrmMainGui::UpdateItemCommandStates(TFrame2 *pane)
{
    if (!pane || pane != FFocused || !pane->Controler())
        return;
    const TItemCapabilities caps = FocusedItemCapabilities(pane);
    const bool inTrash = pane->FullPIDL() == ItemIdList::RootItem(TItemRoot::Trash);
    const bool mainPane = pane == FFrame21 || pane == FFrame22;
    for (const TActionSpec &spec : ActionSpecs())
        if (spec.Capability != TCapabilityNeed::None)
            Action(spec.Id)->setEnabled(ItemAllows(spec.Capability, caps, inTrash) && (mainPane || !(spec.Needs & anMainPane)));
    UpdatePaneToolBar(pane, caps);
    UpdateOpenWithDropDowns(this);
}

// What the focused item allows, as its folder says. With ".." focused beside
// a selection the commands act on the selected items: the first of them
// tells (the operation then checks each and names one it cannot handle);
// ".." alone allows nothing, and a rename stays the focused item's.
TItemCapabilities TfrmMainGui::FocusedItemCapabilities(TFrame2 *pane) const
{
    if (TreeFocusedPane() == pane)
        return TreeNodeCapabilities(pane); // the commands act on the tree's folder
    TCommonFrmLVModel *model = pane->Controler()->ModelInUse();
    try {
        if (const PFSItem focused = model->GetFSItemFocused(); focused && focused->IsUpDir && model->Location())
            if (const QList<PFSItem> selected = model->ActionItems(); !selected.isEmpty()) {
                TItemCapabilities caps = model->Location()->ItemCapabilities(selected.first());
                caps.Renamable = false;
                return caps;
            }
        return model->GetItemCapabilities(model->FocusedIndex);
    } catch (const std::exception &) {
        // A listing that cannot tell: every command on a real item stays offered.
        const PFSItem item = pane->FocusedItem();
        const bool real = item && !item->IsUpDir;
        return {real, real, real, real, real, true, true, real};
    }
}

// Whether the focused item and its location allow what a command needs.
bool TfrmMainGui::ItemAllows(TCapabilityNeed need, const TItemCapabilities &caps, bool inTrash)
{
    switch (need) {
    case TCapabilityNeed::None:
        return true;
    case TCapabilityNeed::Movable:
        return caps.Movable;
    case TCapabilityNeed::Copiable:
        return caps.Copiable;
    case TCapabilityNeed::MovableToClipboard:
        return caps.Movable && caps.Clipboard;
    case TCapabilityNeed::CopiableToClipboard:
        return caps.Copiable && caps.Clipboard;
    case TCapabilityNeed::RecyclableOrDeletable:
        return caps.Recyclable || caps.Deletable;
    case TCapabilityNeed::Deletable:
        return caps.Deletable;
    case TCapabilityNeed::Renamable:
        return caps.Renamable;
    case TCapabilityNeed::PasteTarget:
        return caps.ParentIsPasteTarget;
    case TCapabilityNeed::Target:
        return caps.ParentIsTarget;
    case TCapabilityNeed::InTrash:
        return caps.Deletable && inTrash;
    }
    return false;
}

// ----------------------------------------------------------------- pane events

void TfrmMainGui::FramePropertyChanged(TFrame2 *pane, TPropertyChanged code, bool flag)
{
    const TActionSide side = IsLeft(pane) ? TActionSide::Left : TActionSide::Right;
    // The side's commands belong to its main pane, not to its search pane.
    const bool mainPane = IsMainPane(pane);
    switch (code) {
    case pcFrame2Focused:
    case pcFileOperation:
        // A pane's text field or an open operation dialog needs the keys.
        if (flag == (code == pcFrame2Focused))
            SetStandardShortcuts();
        else
            ClearStandardShortcuts();
        break;
    case pcBeginDrag:
    case pcEndDrag:
        // Drops of a drag from either pane run their operation in the background.
        SetDragDropFromThisApp(code == pcBeginDrag);
        break;
    case pcPathChanged: {
        const bool notDesktop = !pane->FullPIDL().IsDesktop();
        if (mainPane) {
            Action(TActionId::GotoRoot, side)->setEnabled(notDesktop);
            Action(TActionId::GoUpDir, side)->setEnabled(notDesktop);
        }
        UpdateItemCommandStates(pane);
        if (pane == FFocused)
            UpdateTitle();
        break;
    }
    case pcQueryQuickView: // "View with" of the item menu
        FFocused = pane;
        ActQuickView(nullptr);
        break;
    case pcBackWard:
        if (mainPane)
            Action(TActionId::Backward, side)->setEnabled(flag);
        break;
    case pcForward:
        if (mainPane)
            Action(TActionId::Forward, side)->setEnabled(flag);
        break;
    case pcViewStyleWithThumb: {
        const int mode = int(pane->ViewMode());
        if (!mainPane)
            break;
        if (pane->AltView()->ThumbFlowShown())
            Action(TActionId::Flow, side)->setChecked(true);
        else if (mode >= 0 && mode < 5)
            Action(PaneViewActions[mode], side)->setChecked(true);
        break;
    }
    case pcRenamedNode: {
        if (!mainPane)
            break;
        TFrame2 *other = pane == FFrame21 ? FFrame22 : FFrame21;
        if (other->ReturnPath() == pane->ReturnPath()) {
            other->tbToolRefreshClick(true);
            pane->setFocus();
        }
        break;
    }
    case pcBeforeRename:
    case pcBeforeDelete:
        ReleaseViewedFiles(pane, code == pcBeforeDelete);
        break;
    }
}

void TfrmMainGui::SetWindowKeys(TKeyContext context, bool set)
{
    // A command may hold two keys of one context (F4 and Shift+F4): they are
    // given together, as giving one drops the other.
    for (const TActionSpec &spec : ActionSpecs())
        for (const TActionSide side : ActionVariants(spec.Id)) {
            QList<QKeySequence> keys;
            for (const TActionKey &key : spec.Keys)
                if (key.IsSet() && key.Context == context && key.Side == side)
                    keys << QKeySequence(key.Key);
            if (!keys.isEmpty())
                Action(spec.Id, side)->setShortcuts(set ? keys : QList<QKeySequence>());
        }
}

void TfrmMainGui::SetStandardShortcuts()
{
    FStandardKeysSet = true;
    SetWindowKeys(TKeyContext::Window, true);
}

void TfrmMainGui::ClearStandardShortcuts()
{
    FStandardKeysSet = false;
    SetWindowKeys(TKeyContext::Window, false);
}

// ----------------------------------------------------------------- tools

namespace {

QString NameOf(const QString &path) { return ExcludeTrailingSlash(path).section(u'/', -1); }

// Focuses the pane's item of that name when it has one; else its focus stays.
// A pane on the item's own folder holds the item itself, not a namesake: its
// focus stays too, or the item would be compared with itself.
bool FocusSameName(TFrame2 *pane, const QString &path)
{
    TCommonFrmLVModel *model = pane && pane->Controler() ? pane->Controler()->ModelInUse() : nullptr;
    const QString folder = ExcludeTrailingSlash(path).section(u'/', 0, -2);
    if (model && ExcludeTrailingSlash(pane->ReturnPath()) == folder)
        return false;
    const int index = model ? model->FindLVIndexByFileName(NameOf(path)) : -1;
    return index >= 0 && model->SetFocusedItem(index, false);
}

} // namespace

// A location of the panes that has no folder on the disk.
bool IsVirtualLocationPane(TFrame2 *pane)
{
    return !pane || !pane->Controler() || !pane->Can(&TLocationCapabilities::LocalPaths) || pane->ReturnIsPathVirtual()
           || !ZMPosix::IsFolder(pane->ReturnPath());
}

void TfrmMainGui::CompareItems()
{
    if (!FFocused)
        return;
    TFrame2 *focused = FFocused;
    TFrame2 *opposite = GetOppositePane();
    const QStringList mine = focused->QuerySelectedFilePathList(false);
    const QStringList theirs = opposite->QuerySelectedFilePathList(false);
    QString first;
    QString second;
    // The pane each item comes from.
    TFrame2 *firstPane = focused;
    TFrame2 *secondPane = opposite;
    bool acrossPanes = true;
    if (mine.size() >= 2) {
        first = mine[0], second = mine[1], acrossPanes = false, secondPane = focused;
    } else if (mine.size() == 1) {
        first = mine[0];
        if (theirs.isEmpty())
            FocusSameName(opposite, first); // else its focus stays where it was
        second = theirs.isEmpty() ? FocusedPath(opposite) : theirs[0];
    } else if (theirs.size() >= 2) {
        first = theirs[0], second = theirs[1], acrossPanes = false, firstPane = opposite;
    } else if (theirs.size() == 1) {
        FocusSameName(focused, theirs[0]);
        first = FocusedPath(focused), second = theirs[0];
    } else {
        first = FocusedPath(focused);
        if (!first.isEmpty())
            FocusSameName(opposite, first);
        second = FocusedPath(opposite);
    }
    // The left side's item comes first.
    if (acrossPanes && !IsLeft(focused)) {
        std::swap(first, second);
        std::swap(firstPane, secondPane);
    }
    if (first.isEmpty() || second.isEmpty()) {
        ShowError("ZMDiffErrSelect2ItemsToCompare");
        return;
    }
    if (ItemIsFolder(firstPane, first) != ItemIsFolder(secondPane, second)) {
        ShowError("ZMDiffErrNotSameType");
        return;
    }
    // Entries of an archive or a server are compared as copies made first, one after the other.
    const auto onDisk = [](TFrame2 *pane, const QString &path) -> TOnDiskMaker {
        return [pane = QPointer<TFrame2>(pane), path](const TOnDisk &then) {
            if (pane)
                ForceFSItemToRealShellAndReturnList(pane, path, then);
            else
                then(QString(), false);
        };
    };
    CompareOnDisk(onDisk(firstPane, first), onDisk(secondPane, second));
}

void TfrmMainGui::StartHashTool()
{
    if (!FFocused)
        return;
    // What is on the disk, entries of an archive or a server copied: the
    // selection, else the focused item.
    const QPointer<TfrmMainGui> self = this;
    // Copies are the tool's to delete once it is done with them; those no
    // tool took are deleted here.
    RealFilesOfPane(FFocused, false, [self](const QStringList &files, bool copied) {
        if (!self) {
            if (copied)
                DeleteHandedOverCopies(files);
            return;
        }
        if (files.isEmpty() && copied)
            self->ShowCopyError("ZMErrNoItemSelected");
        else if (files.isEmpty())
            self->ShowError("ZMErrNoItemSelected");
        else if (!self->LaunchTool(HashToolPlan(files)) && copied)
            DeleteHandedOverCopies(files);
    }, true);
}

void TfrmMainGui::StartDupFinder()
{
    if (!FFocused)
        return;
    if (IsVirtualLocationPane(FFocused)) {
        ShowError("ZMDiffErrVirtualFolder");
        return;
    }
    LaunchTool(OwnRolePlan(QStringLiteral("-ZMDupFinder"), {FFocused->ReturnPath()}));
}

// ----------------------------------------------------------------- menus and filters

void TfrmMainGui::ShowHistoryMenu(TFrame2 *pane)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("popHistoryOfPane"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    FRibbonMenus->FillHistoryMenu(menu, pane, QStringLiteral("History"));
    QWidget *crumbs = pane->CrumbBar();
    menu->popup(crumbs->mapToGlobal(QPoint(0, crumbs->height())));
}

void TfrmMainGui::SetFolderTabsAtBottom(bool bottom)
{
    ZMSettings::DisplayFolderTabAtBottom = bottom;
    for (TFrame2 *p : {FFrame21, FFrame22})
        p->Tabs()->SetFolderTabsAtBottom(bottom);
}

namespace {

// One side's stored filter, as pointers into the settings.
struct TSideFilterSettings
{
    QString *Name;
    std::array<QDateTime *, 6> Bounds; // modified, created, last access: from, to
    int *Attributes;
    std::array<bool *, 5> Apply;       // name, modified, created, last access, attributes
};

TSideFilterSettings SideFilterSettings(bool left)
{
    using namespace ZMSettings;
    if (left)
        return {&CurrentFilterNameLV1,
                {&CurrentFilterModDateFromLV1, &CurrentFilterModDateToLV1, &CurrentFilterCreatDateFromLV1,
                 &CurrentFilterCreatDateToLV1, &CurrentFilterLastAccDateFromLV1, &CurrentFilterLastAccDateToLV1},
                &CurrentFilterAttributesLV1,
                {&ApplyFilterFNLV1, &ApplyFilterModLV1, &ApplyFilterCreatLV1, &ApplyFilterLastAccLV1,
                 &ApplyFilterAttributesLV1}};
    return {&CurrentFilterNameLV2,
            {&CurrentFilterModDateFromLV2, &CurrentFilterModDateToLV2, &CurrentFilterCreatDateFromLV2,
             &CurrentFilterCreatDateToLV2, &CurrentFilterLastAccDateFromLV2, &CurrentFilterLastAccDateToLV2},
            &CurrentFilterAttributesLV2,
            {&ApplyFilterFNLV2, &ApplyFilterModLV2, &ApplyFilterCreatLV2, &ApplyFilterLastAccLV2,
             &ApplyFilterAttributesLV2}};
}

std::array<QCheckBox *, 5> RuleBoxes(TfrmFilterSettings *dialog)
{
    return {dialog->TntChkFileName, dialog->TntChkModDate, dialog->TntChkCreatDate, dialog->TntChkLastAccDate,
            dialog->TntChkAttrs};
}

const TFilterMode BoundModes[] = {fmModDate, fmCreatDate, fmLastAccDate};

// The rule a side keeps in the settings, its bounds as UTC file times.
TFilterAttributes StoredFilterRule(const TSideFilterSettings &side)
{
    TFilterAttributes rule;
    rule.CurFilterFN = *side.Name;
    quint64 *bounds[] = {&rule.CurFilterModDateFrom, &rule.CurFilterModDateTo, &rule.CurFilterCreatDateFrom,
                         &rule.CurFilterCreatDateTo, &rule.CurFilterLastAccDateFrom, &rule.CurFilterLastAccDateTo};
    for (int i = 0; i < 6; ++i)
        *bounds[i] = LocalDateTimeToFileTime(*side.Bounds[i]);
    rule.CurFilterAttributes = quint32(*side.Attributes);
    bool *switches[] = {&rule.bFilterOnFN, &rule.bFilterOnModDate, &rule.bFilterOnCreatDate,
                        &rule.bFilterOnLastAccDate, &rule.bFilterOnAttr};
    for (int i = 0; i < 5; ++i)
        *switches[i] = *side.Apply[i];
    return rule;
}

} // namespace

void TfrmMainGui::ApplyStoredFilters()
{
    // The display rule each side was left with hides what it hid then,
    // from the first listing on.
    for (TFrame2 *pane : {FFrame21, FFrame22})
        if (pane->Controler())
            pane->ResetFilter(StoredFilterRule(SideFilterSettings(IsLeft(pane))));
}

void TfrmMainGui::ShowFilterDialog(TFilterUsage usage, TFrame2 *pane)
{
    if (!pane)
        pane = FFocused;
    if (!pane)
        return;
    if (!FFilterDialog) {
        FFilterDialog = new TfrmFilterSettings(this);
        FFilterDialog->setObjectName(QStringLiteral("frmFilterSettings"));
    }
    FFilterDialog->FilterUsage = usage;
    const TSideFilterSettings side = SideFilterSettings(IsLeft(pane));
    FFilterDialog->TntEdFilterName->clear();
    FFilterDialog->TntEdFilterName->addItems(ZMSettings::FilterHistory);
    FFilterDialog->SetFilterAttributes(StoredFilterRule(side));
    for (int i = 0; i < 5; ++i)
        RuleBoxes(FFilterDialog)[i]->setChecked(*side.Apply[i]);
    // Answered when it closes: no loop waits for it here.
    disconnect(FFilterDialog, &QDialog::accepted, this, nullptr);
    connect(FFilterDialog, &QDialog::accepted, this,
            [this, pane = QPointer<TFrame2>(pane), usage] { ApplyFilterDialog(pane, usage); });
    FFilterDialog->open();
}

void TfrmMainGui::ApplyFilterDialog(TFrame2 *pane, TFilterUsage usage)
{
    if (!pane)
        return;
    TFilterAttributes rule = FFilterDialog->FilterAttributesFromControls();
    if (rule.bFilterOnFN) {
        AddToFilterHistory(rule.CurFilterFN);
        FFilterDialog->TntEdFilterName->setEditText(rule.CurFilterFN);
    }
    // A search pane's filter is what the dialog shows; nothing of it is kept.
    if (!pane->Can(&TLocationCapabilities::BrowseFolders)) {
        if (usage == fuFilterList) {
            pane->ResetFilter(rule);
            pane->tbToolRefreshClick(true);
        } else {
            pane->Selection()->ResetSelFilter(rule);
            usage == fuSelect ? pane->Selection()->SelectByFilter() : pane->Selection()->DeSelectByFilter();
        }
        return;
    }
    const TSideFilterSettings side = SideFilterSettings(IsLeft(pane));
    const std::array<QCheckBox *, 5> boxes = RuleBoxes(FFilterDialog);
    for (int i = 0; i < 5; ++i)
        *side.Apply[i] = boxes[i]->isChecked();
    *side.Name = rule.CurFilterFN;
    for (int i = 0; i < 6; ++i)
        *side.Bounds[i] = FFilterDialog->LocalBound(BoundModes[i / 2], i % 2 == 1);
    *side.Attributes = int(rule.CurFilterAttributes);
    switch (usage) {
    case fuFilterList:
        pane->ResetFilter(rule);
        pane->tbToolRefreshClick(true);
        break;
    case fuSelect:
        pane->Selection()->ResetSelFilter(rule);
        pane->Selection()->SelectByFilter();
        break;
    case fuDeselect:
        pane->Selection()->ResetSelFilter(rule);
        pane->Selection()->DeSelectByFilter();
        break;
    }
}

void TfrmMainGui::RefreshBoth()
{
    // A tip would stay over rows that change under it.
    HideHintWindows();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FFrame21->tbToolRefreshClick(false);
    FFrame22->tbToolRefreshClick(false);
    QApplication::restoreOverrideCursor();
    // An empty list does not take the keys from where they are.
    if (FFocused && FFocused->Controler() && FFocused->Controler()->ModelInUse()->Count() > 0)
        FFocused->setFocus(); // the pane hands it to its list
}

// ----------------------------------------------------------------- event log, title, tray

void TfrmMainGui::LogEvent(const QString &message, const QString &className)
{
    AppendToEventLog(ZMText("ZMUnexpectedError") + u'\n' + message + u'\n' + className);
}

void TfrmMainGui::AppendToEventLog(const QString &entry)
{
    QString text = entry;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (FEventLog->document()->lineCount() + text.count(u'\n') + 2 > EventLogMaxLines)
        FEventLog->clear();
    FEventLog->appendPlainText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                               QStringLiteral(" - ") + text + u'\n' + QString(40, u'-'));
}

void TfrmMainGui::UpdateTitle()
{
    // "Zelmarosh [(Portable)] <version>"; without version information the title stops there.
    QString title = ZMText("ZMTitle");
    if (PortableMode)
        title += QStringLiteral(" (") + ZMText("ZMPortable") + u')';
    if (const QString version = TCEVersionInfo(QCoreApplication::applicationFilePath()).ProductVersion; !version.isEmpty())
        title += u' ' + version;
    if (UserIsAdministrator())
        title += QStringLiteral(" (") + ZMText("ZMAdminInstance") + u')';
    // Messages without a caption of their own are titled so.
    SetApplicationTitle(title);
    if (const QString location = PaneDisplayPath(FFocused); !location.isEmpty())
        title = location + QStringLiteral(" - ") + title;
    setWindowTitle(title);
}

void TfrmMainGui::HideToTray()
{
    if (FTray) {
        hide();
        FTray->show();
    } else {
        showMinimized();
    }
}

void TfrmMainGui::RestoreFromTray()
{
    if (FTray)
        FTray->hide();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TfrmMainGui::RestoreMainWindow(const QString &activationToken)
{
    if (FTray)
        FTray->hide();
    BringWindowToFront(this, activationToken);
}

void TfrmMainGui::closeEvent(QCloseEvent *event)
{
    // "Close to tray" without a tray minimises; the end of the session closes.
    if (Action(TActionId::CloseToTray)->isChecked() && !FSessionEnding) {
        event->ignore();
        HideToTray();
        return;
    }
    SaveEverything();
    event->accept();
    // The user closing the window reads why the settings were not saved; the
    // end of the session has no one to read it.
    if (!FSettingsNotSaved.isEmpty() && !FSessionEnding)
        ShowNotice(nullptr, FSettingsNotSaved);
}

void TfrmMainGui::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && FTray &&
        Action(TActionId::SendToTray)->isChecked())
        QTimer::singleShot(0, this, &TfrmMainGui::HideToTray);
}

void TfrmMainGui::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    SetSplitterPercent(FSplitterPercent);
}

bool TfrmMainGui::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        QString text = static_cast<QStatusTipEvent *>(event)->tip();
        text.replace(u'\n', u' ');
        FHint->setText(text);
        return true;
    }
    if (event->type() == QEvent::WindowActivate)
        PreviewsOnActivate();
    const bool refreshing = event->type() == QEvent::WindowActivate && TfrmFileOpProgr::ProgressWindowCount() == 0;
    if (refreshing)
        for (TFrame2 *pane : {FFrame21, FFrame22})
            if (pane->Controler())
                pane->RefreshListIfChangeInFolder();
    const bool handled = QMainWindow::event(event);
    // Back in the window, the keys go to the focused pane's list (after the
    // window has given the focus back where it was), unless a name is being
    // edited there.
    if (refreshing && FFocused && !FFocused->Views()->IsEditing())
        if (QWidget *list = FFocused->Views()->CurrentListView(); list && CanFocusControl(list))
            list->setFocus(Qt::ActiveWindowFocusReason);
    return handled;
}

bool TfrmMainGui::focusNextPrevChild(bool next)
{
    // Each pane's list would lead the chain through its own pane's widgets
    // (its view frame hands the focus back to the list): the lists lead to
    // each other, the other widgets keep the window's order.
    QWidget *focus = QApplication::focusWidget();
    if (TFrame2 *pane = PaneOf(focus); pane && focus == pane->Views()->CurrentListView())
        if (TFrame2 *other = ShownPaneOfSide(!IsLeft(pane)); other && CanFocusControl(other->Views()->CurrentListView())) {
            other->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    return QMainWindow::focusNextPrevChild(next);
}

// ----------------------------------------------------------------- services

bool TfrmMainGui::ExecuteDetailsViewCommand()
{
    if (!FFocused)
        return false;
    SetViewMode(FFocused, 0);
    return true;
}

void TfrmMainGui::FrameQueryShellNew(TFrame2 *pane, int typeIndex)
{
    if (!pane->Can(&TLocationCapabilities::BrowseFolders))
        return;
    if (!FCreateItem)
        FCreateItem = new TformCreateItem(this);
    FCreateItem->SetControlerToUse(pane->Controler());
    if (!FCreateItem->AllowCreation()) {
        TaskMessageBox(ZMText("frmMainShellNewInVirtual"), MB_OK | MB_ICONERROR);
    } else {
        FCreateItem->SelectType(typeIndex + 3);
        if (FCreateItem->exec() == QDialog::Accepted) {
            const int after = FCreateItem->AfterCreationChoice();
            if (after == 1 && ZMPosix::IsRegularFile(FCreateItem->CreatedItem()))
                EditWithConfiguredEditor(FCreateItem->CreatedItem());
            else if (after == 2)
                ShellExecuteFile(this, FCreateItem->CreatedItem(), QString());
            (IsLeft(pane) ? FFrame22 : FFrame21)->RefreshListIfChangeInFolder();
        }
    }
    if (CanFocusControl(pane))
        pane->setFocus();
}

void TfrmMainGui::FrameQueryMoreDiskInfos(TFrame2 *pane)
{
    const QString path = pane->ReturnIsPathVirtual() ? QStringLiteral("/") : pane->ReturnPath();
    const auto mount = MountOfPath(VisibleMounts(), path);
    TDiskInfos dialog(this);
    dialog.DiskToAnalyse = mount ? mount->MountPoint : QStringLiteral("/");
    dialog.Populate();
    dialog.exec();
}

bool TfrmMainGui::DropSourceDrop(TFrame2 *target, QObject *source)
{
    // A drag from an archive or a server pane dropped on a pane of local
    // files: a copy between the two panes by the operation route (the
    // source's extraction or download, with its dialog and progress), rather
    // than the drop fetching them through a temporary folder while the window
    // waits. Any other drop is the list's own.
    auto *widget = qobject_cast<QWidget *>(source);
    TFrame2 *from = nullptr;
    for (TFrame2 *pane : {FFrame21, FFrame22})
        if (widget && pane != target && pane->isAncestorOf(widget))
            from = pane;
    if (!from || !from->Controler() || !target->Controler() || from->Can(&TLocationCapabilities::LocalPaths)
        || !target->Can(&TLocationCapabilities::LocalPaths) || target->ReturnIsPathVirtual())
        return false;
    return StartPaneRoute(from, target, okCopy);
}

void TfrmMainGui::HandleDriveChange()
{
    for (TFrame2 *pane : {FFrame21, FFrame22})
        pane->SidePanels()->UpdateVolumeList();
    ReloadSyncRoots(); // an rclone mount is a sync folder while it is mounted
}

void TfrmMainGui::RefreshPanesAfterElevatedOperation()
{
    for (TFrame2 *pane : {FFrame21, FFrame22})
        if (pane->Controler())
            pane->RefreshListIfChangeInFolder();
}

// ----------------------------------------------------------------- the role

QString NoticeLine(const QString &text)
{
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(u'\n', u' ');
    return line;
}

void ShowNotice(QWidget *window, const QString &text)
{
    // A warning box over the window that does not hold up the start: the
    // window is usable and the event loop runs while the box is up.
    TTaskDialog dialog;
    dialog.WindowCaption = ZMText("ZMTitle");
    dialog.BodyText = text;
    TTaskDialogOptions options;
    options.Buttons = CommonButton(cbOK);
    options.DefaultButton = mrOk;
    options.MainIcon = tiWarning;
    options.Parent = window;
    auto *box = new TZMTaskDialogForm(dialog, options);
    // Without a window the box belongs to none (not to the one that may be
    // closing): it keeps the program up until it is read.
    if (!window)
        box->setParent(nullptr, box->windowFlags());
    box->setObjectName(QStringLiteral("frmStartupNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

namespace {

// For the tests beside the window's picture: each pane's location and the
// names it lists, one a line ("left"/"right", a tab and the location, then a
// tab and a name per item), then each notice shown over the window
// ("notice", a tab and its text on one line).
void WritePanesListing(TfrmMainGui &window, const QString &fileName)
{
    QByteArray text;
    for (TFrame2 *pane : {window.Frame21(), window.Frame22()}) {
        text += (pane == window.Frame21() ? "left\t" : "right\t") + pane->ReturnPath().toUtf8() + '\n';
        const TFrmLVControler *list = pane->Controler();
        TCommonFrmLVModel *shown = list ? list->ModelInUse() : nullptr;
        for (int i = 0; shown && i < shown->Count(); ++i)
            text += '\t' + shown->GetItemName(i, false).toUtf8() + '\n';
    }
    for (const TZMTaskDialogForm *box : window.findChildren<TZMTaskDialogForm *>(QStringLiteral("frmStartupNotice")))
        if (const QLabel *body = box->findChild<QLabel *>(QStringLiteral("lblBody")); body && box->isVisible())
            text += "notice\t" + NoticeLine(body->text()).toUtf8() + '\n';
    ZMReplaceFile(fileName, text);
}

} // namespace

namespace {

std::unique_ptr<TSplash> ShowStartSplash()
{
    // The theme is chosen before the splash looks up its icon: choosing it
    // later (the window does so for itself too) would make every theme read
    // for the splash be read again. The themes' folders are listed meanwhile.
    EnsureIconTheme(QStringLiteral("Adwaita"));
    ZMListIconThemeAhead();
    auto splash = std::make_unique<TSplash>();
    splash->SetStatus("frmSplashLoadSettings");
    splash->show();
    SetSplash(splash.get());
    return splash;
}

// The window built under the splash, which goes when the window is built.
std::unique_ptr<TfrmMainGui> BuildUnder(std::unique_ptr<TSplash> splash, const QStringList &args)
{
    // Said again: a splash on the screen shows it now (each status is drawn
    // as it is set, the window being built between two of them).
    splash->SetStatus("frmSplashLoadSettings");
    auto window = std::make_unique<TfrmMainGui>(args);
    SetSplash(nullptr);
    return window;
}

std::unique_ptr<TFileManagerBus> StartMainWindow(TfrmMainGui &window, const QString &notWritable, bool &startedByBus);

} // namespace

std::unique_ptr<TfrmMainGui> BuildMainWindowUnderSplash(const QStringList &args)
{
    return BuildUnder(ShowStartSplash(), args);
}

void TfrmMainGui::CloseForSessionEnd()
{
    FSessionEnding = true;
    close();
}

int RunMainWindowRole(const QStringList &args)
{
    SetApplicationTitle(ZMText("ZMTitle"));
    // A SIGTERM (the session ending without a session manager, a "kill") ends
    // the program as the end of the session does, heard once the loop runs.
    ZMOnTerminationRequest(qApp, [] {
        if (TfrmMainGui *window = TfrmMainGui::Instance())
            window->CloseForSessionEnd();
        QCoreApplication::exit(0); // a dialog open or the window in the tray: the loops end all the same
    });
    const QString notWritable = SettingsNotWritableNotice();
    // The splash goes on the screen first; the event loop draws it, and the
    // window is then built under it, each step's status drawn as it starts
    // (built before the splash was drawn, the splash would come and go
    // unseen). A splash that is not drawn within a second (a desktop that
    // does not show it) holds nothing up for longer.
    std::unique_ptr<TSplash> splash = ShowStartSplash();
    std::unique_ptr<TfrmMainGui> built;
    std::unique_ptr<TFileManagerBus> fileManager;
    bool startedByBus = false;
    const auto build = [&] {
        if (built || !splash)
            return;
        built = BuildUnder(std::move(splash), args);
        fileManager = StartMainWindow(*built, notWritable, startedByBus);
    };
    // (Built from a call of its own: the splash, which the build frees, is
    // not to go while its own event is being delivered.)
    ZMAfterFirstPaint(splash.get(), [&build] { QTimer::singleShot(0, qApp, build); });
    QTimer::singleShot(1000, qApp, build);
    const int exitCode = QApplication::exec();
    GetSingleInst().OnProcessParam = nullptr;
    fileManager.reset();
    return exitCode;
}

namespace {

std::unique_ptr<TFileManagerBus> StartMainWindow(TfrmMainGui &window, const QString &notWritable, bool &startedByBus)
{
    // Later starts hand their command line to this window.
    TSingleInst &gate = GetSingleInst();
    gate.OnProcessParam = [&window](const TForwardedStart &start) {
        window.ProcessCommandLine(start.Arguments, start.WorkingFolder);
        window.RestoreMainWindow(start.ActivationToken);
    };
    gate.Listen();
    // The desktop's file manager interface belongs to the main window alone
    // (never to a tool's or the viewer's process); a second window leaves the
    // name to the first.
    // A process the bus started for a request shows that request itself: it
    // is the one new window the caller asked for. (The bus names itself in
    // the environment of the processes it starts; this one's children are
    // not started by it.)
    startedByBus = qEnvironmentVariableIsSet("DBUS_STARTER_BUS_TYPE") || qEnvironmentVariableIsSet("DBUS_STARTER_ADDRESS");
    qunsetenv("DBUS_STARTER_BUS_TYPE");
    qunsetenv("DBUS_STARTER_ADDRESS");
    auto fileManager = std::make_unique<TFileManagerBus>([&window, &startedByBus](const TFileManagerRequest &request) {
        window.ShowFileManagerRequest(request, std::exchange(startedByBus, false));
    });
    fileManager->RegisterOnSessionBus();
    // Buttons added once the window shows would need a second picture.
    window.AppBarHost()->AppBar().TakeGatheredApplications();
    ZMReadButtonIconsBeforeFirstPaint(&window);
    window.show();
    ZMPrepareBackingStore(&window);
    window.Frame21()->setFocus();
    window.ShowItemsOfStart();
    window.StartWebServices();
    if (!notWritable.isEmpty()) {
        // Said once; the program runs on what it could read, its defaults otherwise.
        std::fprintf(stderr, "%s\n", qPrintable(notWritable));
        ShowNotice(&window, notWritable);
    }
    // A damaged settings file was set aside at start (said on stderr then).
    if (const QString damaged = SettingsDamageNotice(); !damaged.isEmpty()) {
        window.AppendToEventLog(damaged);
        ShowNotice(&window, damaged);
    }
    // Test hook: leave once the window is built (as every role does).
    if (qEnvironmentVariableIntValue("ZM_EXIT_AFTER_INIT") == 1)
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });

    // Hooks for the tests and the start-up benchmark: leave once both panes
    // have listed and the window has painted, or save a picture of it first.
    const QString grabFile = qEnvironmentVariable("ZM_GRAB_WINDOW");
    if (qEnvironmentVariableIntValue("ZM_EXIT_AFTER_FIRST_PAINT") == 1 || !grabFile.isEmpty()) {
        auto *poll = new QTimer(&window);
        poll->setInterval(grabFile.isEmpty() ? 1 : 300);
        QObject::connect(poll, &QTimer::timeout, &window, [&window, grabFile, poll] {
            const bool shown = window.windowHandle() && window.windowHandle()->isExposed();
            if (!shown || window.Frame21()->IsRefreshing() || window.Frame22()->IsRefreshing())
                return;
            poll->stop();
            if (!grabFile.isEmpty()) {
                window.grab().save(grabFile);
                WritePanesListing(window, grabFile + QStringLiteral(".panes"));
                QCoreApplication::quit();
                return;
            }
            // The benchmark times the start alone: painted on the screen, the
            // process ends without the work of closing.
            window.repaint();
            std::fflush(nullptr);
            std::_Exit(0);
        });
        QTimer::singleShot(grabFile.isEmpty() ? 0 : qEnvironmentVariableIntValue("ZM_GRAB_DELAY_MS"), poll,
                           qOverload<>(&QTimer::start));
    }
    return fileManager;
}

} // namespace
