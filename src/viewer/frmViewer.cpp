#include "viewer/frmViewer.h"
#include "viewer/frmViewerStatusBar.h"

#include "Utils/uSettingsFiles.h"
#include "Utils/uUserQuestions.h"
#include "UtilsUI/uFirstPaint.h"
#include "UtilsUI/uOpenWithMenu.h"
#include "UtilsUI/uSkins.h"
#include "UtilsUI/uZMCommons.h"
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"
#include "platform/uCodePages.h"
#include "platform/uMediaPlayerBus.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "viewer/ExifTool.h"
#include "viewer/ZMPlayListsMngr.h"
#include "viewer/frmMediaPlayer.h"
#include "viewer/frmMetadataPane.h"
#include "viewer/uCodeView.h"
#include "viewer/uViewerMedia.h"
#include "viewer/uViewerSearch.h"
#include "viewer/uZMATBinHex.h"
#include "viewer/uZMMaps.h"

#include <QAction>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

QString ExifToolLanguageFor(int languageId)
{
    static const QHash<int, QString> languages = {
        {1025, QString()},         {1029, QStringLiteral("cs")}, {1030, QString()},
        {1031, QStringLiteral("de")}, {1033, QStringLiteral("en")}, {1034, QStringLiteral("es")},
        {1036, QStringLiteral("fr")}, {1038, QString()},         {1040, QStringLiteral("it")},
        {1041, QStringLiteral("ja")}, {1043, QStringLiteral("nl")}, {1045, QStringLiteral("pl")},
        {1049, QStringLiteral("ru")}, {1051, QString()},         {1053, QStringLiteral("sv")},
        {1060, QString()},         {2052, QStringLiteral("zh_cn")},
    };
    return languages.value(languageId, QStringLiteral("en"));
}

// The metadata's descriptions in the interface language, where the reader has it.
void TFrmViewer::ApplyMetadataLanguage()
{
    const int id = TZMLanguageTable::Instance().CurrentLanguageID();
    if (const QString language = ExifToolLanguageFor(id != 0 ? id : ZMBuiltinLangID); !language.isEmpty())
        FInfoPane->Reader().SetLanguage(language);
}

TFrmViewer::TFrmViewer(QWidget *parent) : TFrmViewer(parent, QString(), QString()) {}

TFrmViewer::TFrmViewer(QWidget *parent, const QString &iniFileName, const QString &iniSection)
    : QWidget(parent), FPlaylist(GetPlaylistManager())
{
    FSearch = new TZMViewerSearch(this);
    BuildUi();
    BuildMenus();
    SetEmbedded(false);
    if (iniFileName.isEmpty())
        UpdateViewerSettings();
    else
        LoadFromIni(iniFileName, iniSection); // applies them
    // The Info pane's reader (perl loading exiftool) starts once the first
    // screen is painted, at a lower priority: started with the window, it
    // took the processors from that window's first paint.
    ZMAfterFirstPaint(this, [this] {
        FPaintedOnce = true;
        if (!isVisible()) // a window closed at once starts no metadata reader
            return;
        // A plain text file's lines are made without it.
        if (FInfoPane->isVisibleTo(this) && !FInfoPane->Reader().AnswersItself(FLongFilePath))
            FInfoPane->Reader().StartAhead();
        RefreshInfoPane();
    });
    // The desktop's applications changed for the shown type: the bar reads them again.
    connect(&TAssocHandlerManager::Instance(), &TAssocHandlerManager::ExtInvalidated, this,
            [this](const QString &mimeType) {
                if (!FLongFilePath.isEmpty() && mimeType == FShownMimeType)
                    UpdateOpenWithBar();
            });
    connect(FSearch, &TZMViewerSearch::FindResult, this, &TFrmViewer::OnFindResult);
    // Another skin: the hex colours of the settings that name system colours
    // take the new ones (the rest comes from the window, CommitColorChanges).
    connect(&TZMSkinManager::Instance(), &TZMSkinManager::SkinChanged, this, [this] { ApplyHexColors(); });
    ApplyMetadataLanguage();
    RememberCaptions();
    connect(&TZMLanguageTable::Instance(), &TZMLanguageTable::LanguageChanged, this, [this] {
        RefreshCaptions();
        UpdateStatusBar();
        UpdateEditMenu();
        ApplyMetadataLanguage();
        FInfoPane->Clear();
        RefreshInfoPane();
    });
    connect(FSearch, &TZMViewerSearch::FileShrank, this, [this] {
        // The search ended; the view shows what is left of the file.
        OnFindResult(false, false);
        if (FBinHex->IsOpen())
            FBinHex->RefreshFile();
        AskUser(ZMText("ZMViewErrFileShrank"), QString(), MB_OK | MB_ICONERROR, IDOK);
    });
    connect(FSearch, &TZMViewerSearch::InvalidHexValue, this, [](const QString &value) {
        AskUser(ZMText("ZMListFindErrHexaCaption").arg(value), ZMText("ZMListFindErrHexaTitle"), MB_OK | MB_ICONERROR, IDOK);
    });
}

TFrmViewer::~TFrmViewer()
{
    FSearch->CloseSearch();
    if (!FHandedOver.isEmpty())
        DeleteTempFiles(FHandedOver);
}

// --- construction -----------------------------------------------------------

void TFrmViewer::BuildUi()
{
    BuildToolBarDock();
    BuildFileLabel();
    FSplitter = new QSplitter(FBars->centralWidget());
    BuildPlaylistPane();
    BuildViews();
    BuildInfoPane();
    FClientLayout->addWidget(FSplitter, 1);
    // The search pane is made the first time it shows, above the status bar.
    BuildStatusBar();
    FWatch = new QFileSystemWatcher(this);
    connect(FWatch, &QFileSystemWatcher::fileChanged, this, &TFrmViewer::OnFileChanged);
    FSearch->SetViewerObject(FBinHex);
}

// The toolbars dock on any side of the frame and stay where the user put
// them (ZMToolBars.ini); they neither float nor close, which would lose
// the commands of an embedded viewer.
void TFrmViewer::BuildToolBarDock()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    FBars = new QMainWindow(this);
    FBars->setWindowFlags(Qt::Widget); // made a window whatever it is given: a part of the frame
    FBars->setObjectName(QStringLiteral("ViewerToolBars"));
    FBars->setContextMenuPolicy(Qt::PreventContextMenu);
    outer->addWidget(FBars);
    auto *client = new QWidget(FBars);
    FBars->setCentralWidget(client);
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FClientLayout = layout;
    // The widgets of the client area are made in it: moved there once
    // built, each would take the frame's style again, down its whole tree.
    FToolBar = new QToolBar(FBars);
    FToolBar->setObjectName(QStringLiteral("tbViewer"));
    FToolBar->setFloatable(false);
    FBars->addToolBar(Qt::TopToolBarArea, FToolBar);
    FBars->addToolBarBreak(Qt::TopToolBarArea);
    FHandlersBar = new QToolBar(FBars);
    FHandlersBar->setObjectName(QStringLiteral("tbHandlers"));
    FHandlersBar->setFloatable(false);
    FHandlersBar->setIconSize(QSize(32, 32));
    FHandlersBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    FHandlersBar->hide();
    FBars->addToolBar(Qt::TopToolBarArea, FHandlersBar);
}

// The metadata of the shown file, right of the views.
void TFrmViewer::BuildInfoPane()
{
    FInfoPane = new TFrmMetadataPane(FSplitter);
    FInfoPane->setMinimumWidth(300); // never squeezed away: "Show/hide info" hides it
    FSplitter->setStretchFactor(2, 0);
    FSplitter->setCollapsible(2, false);
    // The list's menu is the Info pane's: it copies the shown file's metadata.
    FPlaylistView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FPlaylistView, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        FInfoPane->Popup()->popup(FPlaylistView->viewport()->mapToGlobal(p));
    });
}

// The text view and the picture view on the frame's background, the text
// in its text colour.
void TFrmViewer::ApplyViewColors()
{
    if (ColorBackGround.isValid() || ColorForeGround.isValid()) {
        QPalette text = FBinHex->palette();
        if (ColorBackGround.isValid())
            text.setColor(QPalette::Base, ColorBackGround);
        if (ColorForeGround.isValid())
            text.setColor(QPalette::Text, ColorForeGround);
        FBinHex->setPalette(text);
    }
    if (FPictureArea && ColorBackGround.isValid()) {
        for (QWidget *w : {static_cast<QWidget *>(FPictureArea->viewport()), static_cast<QWidget *>(FPicture)}) {
            QPalette picture = w->palette();
            picture.setColor(QPalette::Window, ColorBackGround);
            picture.setColor(QPalette::Base, ColorBackGround);
            w->setPalette(picture);
        }
    }
}

void TFrmViewer::CommitColorChanges(bool isDarkerTheme)
{
    // The document pages follow the application's palette, dark or light:
    // the skin reaches them without a setting of their own.
    Q_UNUSED(isDarkerTheme)
    ApplyViewColors();
    SetWaveFFTRendererColors(ColorBackGround, ColorPanelForeGround, ColorPanelForeGround, ColorPanelForeGround,
                             ColorAccent, ColorPanelForeGround, false);
    if (FBinHex->isVisible())
        FBinHex->viewport()->update();
    if (ColorAccent.isValid())
        FSearch->HighlightColor = ColorAccent;
    ReloadScintillaStyles();
    if (SearchPaneVisible() && FSearch->SearchIsStarted())
        FSearch->RefreshResults();
}

void TFrmViewer::SetWaveFFTRendererColors(const QColor &background, const QColor &channelRight,
                                          const QColor &channelLeft, const QColor &channelMiddel,
                                          const QColor &peaks2And3, const QColor &channelDiff, bool allowClNone)
{
    ColorWaveFFTBackground = background;
    ColorWaveFFTChannelRight = channelRight;
    ColorWaveFFTChannelLeft = channelLeft;
    ColorWaveFFTChannelMiddel = channelMiddel;
    ColorWaveFFTPeaks2And3 = peaks2And3;
    ColorWaveFFTChannelDiff = channelDiff;
    FMedia->SetScopeColors({background, channelRight, channelLeft, channelMiddel, peaks2And3, channelDiff, allowClNone});
}

void TFrmViewer::LoadFromIni(const QString &fileName, const QString &section)
{
    if (const auto bars = OpenIniWithRetry(ToolBarsIniPath(), 0)) {
        const QString state = bars->ReadString(section, QStringLiteral("State"), QString());
        // Whether the Open-with bar shows is the shown file's matter, not the layout's.
        const bool handlersHidden = FHandlersBar->isHidden();
        if (!state.isEmpty())
            FBars->restoreState(QByteArray::fromBase64(state.toLatin1()));
        FHandlersBar->setHidden(handlersHidden);
        FToolBar->show();
    }
    FIni.LoadFromIni(fileName, section);
    UpdateViewerSettings();
    // The map tiles cache is pruned about once a week.
    const QString cleanUpKey = QStringLiteral("CachedTilesLastCleanUpDate");
    bool known = false;
    const double days = FIni.Value(cleanUpKey).toDouble(&known);
    const QDateTime last = known ? QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(qint64(days * 86400000.0))
                                 : QDateTime();
    FIni.SetValue(cleanUpKey, TZMIniFile::DateTimeText(CleanMapTilesCache(last)));
}

void TFrmViewer::SaveToIni(const QString &fileName, const QString &section)
{
    WriteIniStringRetry(ToolBarsIniPath(), section, QStringLiteral("State"),
                        QString::fromLatin1(FBars->saveState().toBase64()));
    FIni.SetInt(QStringLiteral("PlaylistPanelWidth"), FPlaylistPane->width());
    if (FCodeView) {
        FIni.SetBool(QStringLiteral("ShowMinimapOnRight"), FCodeView->MinimapOnRight());
        FIni.SetBool(QStringLiteral("ShowMinimapOnCodeView"), FCodeView->MinimapVisible());
    }
    FIni.SaveToIni(fileName, section);
}

void TFrmViewer::UpdateViewerSettings()
{
    FActInfo->setChecked(FIni.Bool(QStringLiteral("MMShowMetadataPane")));
    FInfoPane->setVisible(FActInfo->isChecked());
    if (!FIni.Bool(QStringLiteral("ModeDetect")))
        FModeToUse = TZMViewerMode(qBound(0, FIni.Int(QStringLiteral("ModeToUse")), int(vZMmodeWLX)));
    FMedia->SetOrder(FIni.Value(QStringLiteral("MMFrameworkOrder")));
    FMedia->SetPlayerSettings({FIni.Bool(QStringLiteral("RepeatMultimediaPlaylist")),
                               FIni.Int(QStringLiteral("MMAudioVisualType")),
                               FIni.Bool(QStringLiteral("MMAudioVisShowPresetName"))});
    const bool wrap = FIni.Bool(QStringLiteral("TextWrap"));
    FBinHex->SetWordWrap(wrap);
    FActWordWrap->blockSignals(true);
    FActWordWrap->setChecked(wrap);
    FActWordWrap->blockSignals(false);
    FBinHex->SetTextWidth(FIni.Int(QStringLiteral("TextWidth")));
    FBinHex->SetMaxLineLength(FIni.Int(QStringLiteral("TextMaxLineLength")));
    ApplyHexColors();
    const bool fit = FIni.Bool(QStringLiteral("TextWidthFit"));
    FBinHex->SetWidthFit(fit, fit);
    const bool nonPrintable = FIni.Bool(QStringLiteral("TextPrintNonVisible"));
    FBinHex->SetShowNonPrintable(nonPrintable);
    FActNonPrintable->blockSignals(true);
    FActNonPrintable->setChecked(nonPrintable);
    FActNonPrintable->blockSignals(false);
    ApplyTextFont();
    ApplySearchSettings();
    ApplyCodeViewSettings();
    // Every pane gets its width: a pane left out of the sizes would start collapsed.
    const int width = FIni.Int(QStringLiteral("PlaylistPanelWidth"));
    const int infoWidth = qMax(300, FInfoPane->minimumSizeHint().width());
    FSplitter->setSizes({qMax(80, width), qMax(200, this->width() - width - infoWidth), infoWidth});
}

// System colour words of the settings resolve to the skin's colours of the moment.
void TFrmViewer::ApplyHexColors()
{
    FBinHex->SetHexColors(FIni.Color(QStringLiteral("TextHexColor1")), FIni.Color(QStringLiteral("TextHexColor2")),
                          FIni.Color(QStringLiteral("TextHexColorBack")));
}

// The text font of the settings; a DOS code page shows its text in the OEM font.
void TFrmViewer::ApplyTextFont()
{
    const QString prefix = TextNeedsOemFont() ? QStringLiteral("TextFontOem") : QStringLiteral("TextFont");
    const QString name = FIni.Value(prefix + QStringLiteral("Name"));
    QFont font = FBinHex->font();
    // A family this system lacks leaves the fixed font in place of a proportional stand-in.
    // Looked up in the list of families: matching it would load a font
    // (the stand-in, for a missing one) only to compare its name.
    if (QFontDatabase::families().contains(name, Qt::CaseInsensitive))
        font.setFamily(name);
    if (const int size = FIni.Int(prefix + QStringLiteral("Size")); size > 0)
        font.setPointSize(size);
    font.setBold(FIni.Bool(prefix + QStringLiteral("StyleBold")));
    font.setItalic(FIni.Bool(prefix + QStringLiteral("StyleItalic")));
    FBinHex->setFont(font);
}

bool TFrmViewer::TextNeedsOemFont() const
{
    if (FBinHex->IsUnicodeMode())
        return false;
    const QByteArray page = FBinHex->CodePage();
    for (const TZMCodePageInfo &info : ZMCodePages())
        if (qstricmp(page.constData(), info.Name) == 0)
            return info.Oem;
    return false;
}

// --- keys, media keys and the Open-with bar ----------------------------------

bool TFrmViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (FindNextOnKeyEnter(watched, event) || PlaylistViewEvent(watched, event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void TFrmViewer::RefreshInfoPane()
{
    // Read once per file, and only while the pane shows. A reader that has
    // yet to start waits for the first paint; one started ahead is asked at
    // once, and so is a plain text file the reader counts itself on a worker
    // (no helper starts for it): the pane is then filled with the first screen.
    if (!FInfoPane->isVisibleTo(this) || !ZMPosix::IsRegularFile(FLongFilePath))
        return;
    TExifToolStayOpen &reader = FInfoPane->Reader();
    if (FPaintedOnce || reader.IsStarted() || reader.AnswersItself(FLongFilePath))
        FInfoPane->ShowMetadataAndMapLater(FLongFilePath);
}

void TFrmViewer::StartMMPaused() { FMedia->StartPaused = true; }

void TFrmViewer::SetEmbedded(bool embedded)
{
    for (QAction *action : {FActDetach, FActExit, FActDetachItem}) {
        action->setVisible(embedded);
        action->setEnabled(embedded);
    }
    FActPrev->setVisible(!embedded);
    FActNext->setVisible(!embedded);
    FActOpen->setVisible(!embedded);
    FActOpen->setEnabled(!embedded);
    OpenWithModeOverride = embedded ? vZMOpenWithCompact : vZMOpenWithAuto;
    UpdateOpenWithBar();
}

TZMOpenWithMode TFrmViewer::GetOpenWithMode() const
{
    const auto stored = TZMOpenWithMode(FIni.OpenWithMode());
    if (stored != vZMOpenWithAuto)
        return stored;
    return OpenWithModeOverride != vZMOpenWithAuto ? OpenWithModeOverride : vZMOpenWithFull;
}

void TFrmViewer::UpdateOpenWithBar()
{
    const bool shown = !FLongFilePath.isEmpty();
    const bool compact = GetOpenWithMode() == vZMOpenWithCompact;
    FMenuOpenWith->setEnabled(shown);
    FActOpenWithCompact->setVisible(shown && compact);
    qDeleteAll(FHandlersBar->actions());
    FHandlersBar->hide();
    const quint64 request = ++FOpenWithRequest;
    if (!shown || compact)
        return;
    // The full bar lists the applications as buttons once they are read, off
    // the UI thread; a file shown meanwhile keeps its own.
    const QString path = FLongFilePath;
    FShownMimeType = TAssocHandlerManager::MimeTypeOfFile(path);
    TAssocHandlerManager::Instance().LoadHandlersAsync(
        FShownMimeType, this, [this, path, request](const QString &, const TAssocHandlerList &handlers) {
            FillOpenWithBar(request, path, handlers);
        });
}

// The bar's buttons for its newest request, once.
void TFrmViewer::FillOpenWithBar(quint64 request, const QString &path, const TAssocHandlerList &handlers)
{
    if (request != FOpenWithRequest || request == FOpenWithFilled || path != FLongFilePath
        || GetOpenWithMode() == vZMOpenWithCompact)
        return;
    FOpenWithFilled = request;
    qDeleteAll(FHandlersBar->actions());
    AddOpenWithEntries(FHandlersBar, handlers, path);
    FHandlersBar->show();
}

void TFrmViewer::SettleOpenWithBar(int waitMs)
{
    if (FOpenWithFilled == FOpenWithRequest || FLongFilePath.isEmpty() || GetOpenWithMode() == vZMOpenWithCompact)
        return;
    if (const TAssocHandlerList handlers = TAssocHandlerManager::Instance().WaitForCachedHandlers(FShownMimeType, waitMs))
        FillOpenWithBar(FOpenWithRequest, FLongFilePath, handlers);
}

bool TFrmViewer::PlayingFullScreen() const { return FMedia->HasPlayer() && FMedia->Player()->PlayingFullScreen(); }

void TFrmViewer::RequestClose()
{
    if (PlayingFullScreen())
        FMedia->Player()->PlayNormalScreen();
    else
        emit CloseQuery();
}

void TFrmViewer::UpdateMediaBus()
{
    const bool media = FMedia->HasPlayer() && FViewers->currentWidget() == FMedia->Player();
    if (!media) {
        delete std::exchange(FMediaBus, nullptr);
        return;
    }
    if (FMediaBus)
        return;
    const auto request = [this](TMediaBusRequest asked) {
        switch (asked) {
        case TMediaBusRequest::Play: AppCommand(46); break;
        case TMediaBusRequest::Pause: AppCommand(47); break;
        case TMediaBusRequest::PlayPause: AppCommand(14); break;
        case TMediaBusRequest::Stop: AppCommand(13); break;
        case TMediaBusRequest::Next: AppCommand(11); break;
        case TMediaBusRequest::Previous: AppCommand(12); break;
        case TMediaBusRequest::Raise:
            if (window()->isMinimized())
                window()->showNormal();
            window()->raise();
            window()->activateWindow();
            break;
        }
    };
    const auto status = [this] {
        switch (FMedia->HasPlayer() ? FMedia->Player()->PlaybackState() : mmsUninitialized) {
        case mmsPlaying: return TMediaBusStatus::Playing;
        case mmsPaused: return TMediaBusStatus::Paused;
        default: return TMediaBusStatus::Stopped;
        }
    };
    FMediaBus = new TMediaPlayerBus(request, status, this);
    FMediaBus->RegisterOnSessionBus();
}

bool TFrmViewer::AppCommand(int command)
{
    switch (command) {
    case 1:  // browser back
    case 12: // previous track
        GoPrev();
        return true;
    case 2:  // browser forward
    case 11: // next track
        GoNext();
        return true;
    default:
        break;
    }
    // Stop, play and pause go to the player while it plays the shown file.
    if (FCurrentMode != vZMmodeVideo || !FMedia->HasPlayer())
        return false;
    TfrmMMPlayer *player = FMedia->Player();
    switch (command) {
    case 13: // stop
        player->Stop(true);
        return true;
    case 14: // play/pause
        if (player->PlaybackState() == mmsPlaying)
            player->Pause();
        else
            player->Play();
        return true;
    case 46: // play
        player->Play();
        return true;
    case 47: // pause
        player->Pause();
        return true;
    default:
        return false;
    }
}

void TFrmViewer::keyPressEvent(QKeyEvent *event)
{
    static const QHash<int, int> commands{{Qt::Key_Back, 1},       {Qt::Key_MediaPrevious, 12},
                                          {Qt::Key_Forward, 2},    {Qt::Key_MediaNext, 11},
                                          {Qt::Key_MediaStop, 13}, {Qt::Key_MediaTogglePlayPause, 14},
                                          {Qt::Key_MediaPlay, 46}, {Qt::Key_MediaPause, 47}};
    if (const auto command = commands.constFind(event->key()); command != commands.cend() && AppCommand(*command))
        return;
    QWidget::keyPressEvent(event);
}

// --- file watch ---------------------------------------------------------------

void TFrmViewer::StartFileNotification(const QString &path)
{
    if (!FWatch->files().isEmpty())
        FWatch->removePaths(FWatch->files());
    FFileHasChanged = FFileDoesntExistButKeepIt = false;
    if (!ZMPathHasRawBytes(path))
        FWatch->addPath(path);
}

void TFrmViewer::OnFileChanged()
{
    FFileHasChanged = true;
    // A file shortened under the map would fault when drawn: map it anew now,
    // the reload question comes when the window is activated. A file removed
    // stays readable through its map, which is what the user may choose to
    // keep showing (the view itself follows one shortened before it went).
    if (FBinHex->IsOpen()) {
        const auto st = ZMPosix::EntryStat(FLongFilePath);
        if (st && (st->Size < FBinHex->FileSize() || FBinHex->ShowsZerosForBytes()))
            FBinHex->RefreshFile();
    }
    // The pane tells the file's facts as they are now (its size, its times).
    FInfoPane->Clear();
    RefreshInfoPane();
    if (!FWatch->files().contains(FLongFilePath) && ZMPosix::Exists(FLongFilePath) && !ZMPathHasRawBytes(FLongFilePath))
        FWatch->addPath(FLongFilePath); // replaced by a new file: follow it
}

void TFrmViewer::ReloadIfNeeded()
{
    if (FCheckingReload || FLongFilePath.isEmpty())
        return;
    FCheckingReload = true;
    if (!ZMPosix::Exists(FLongFilePath) && !FFileDoesntExistButKeepIt) {
        if (MessageDlgRemembered(QStringLiteral("Viewer_FileDeletedWarning"), ZMText("ZMViewConfirmFileRemoved"),
                                 ZMText("ZMMsgRememberChoice"), tiQuestion,
                                 CommonButton(cbYes) | CommonButton(cbNo))
            == IDNO) {
            FCheckingReload = false;
            OpenPath(QString());
            return;
        }
        FFileDoesntExistButKeepIt = true;
    } else if (FFileHasChanged && !FFileDoesntExistButKeepIt) {
        FFileHasChanged = false;
        if (AskUser(ZMText("ZMViewConfirmFileChanged"), QString(), MB_YESNO | MB_ICONINFORMATION, IDNO) == IDYES
            && FCurrentMode <= vZMmodeRTF) {
            // The status bar of the code view and of rich text tells this size.
            if (const auto st = ZMPosix::EntryStat(FLongFilePath))
                FFileSize = st->Size;
            if (FCurrentMode <= vZMmodeUHex && CurrentViewer() == FBinHex)
                FBinHex->RefreshFile();
            else
                ShowMode(FCurrentMode);
            StartFileNotification(FLongFilePath);
        }
    }
    UpdateEditMenu();
    FCheckingReload = false;
}
