#include "viewer/frmViewer.h"

#include "UtilsUI/uFirstPaint.h"
#include "UtilsUI/uOpenWithMenu.h"
#include "UtilsUI/uOptionsLauncher.h"
#include "UtilsUI/uSkins.h"
#include "UtilsUI/uWindowServices.h"

#include "Utils/uImageFormats.h"
#include "Utils/uThumbnails.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/libFileUtils.h"
#include "Utils/uSettingsLists.h"
#include "Utils/uUserQuestions.h"
#include "UtilsUI/uZMCommons.h"
#include "lang/uLang.h"
#include "platform/uAtomicFile.h"
#include "platform/uCodePages.h"
#include "platform/uFolderScan.h"
#include "platform/uMappedFile.h"
#include "platform/uMediaPlayerBus.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uProcessLocks.h"
#include "platform/uZMRemoval.h"
#include "viewer/ExifTool.h"
#include "viewer/uViewerPrint.h"
#include "viewer/ZMPlayListsMngr.h"
#include "viewer/uCodeLexers.h"
#include "viewer/uCodeView.h"
#include "viewer/frmDocumentHost.h"
#include "viewer/frmGoto.h"
#include "viewer/frmMetadataPane.h"
#include "viewer/frmMediaPlayer.h"
#include "viewer/uHostPreview.h"
#include "viewer/uViewerMedia.h"
#include "viewer/uRtfReader.h"
#include "viewer/uViewerSearch.h"
#include "viewer/uZMATBinHex.h"
#include "viewer/uZMMaps.h"
#include "viewer/uViewerModules.h"
#include "viewer/uZMDocument.h"
#include "platform/TZMIniFile.h"


#include <QTextDocumentFragment>

#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QMainWindow>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

namespace {

constexpr qint64 PlaylistSizeLimit = 52428800;
// Every match is marked only in files below this size.
constexpr qint64 HighlightAllSizeLimit = 524288000;
constexpr qint64 WebPageSizeLimit = 64 * 1024 * 1024;

const QString PlaylistMasks = QStringLiteral("asx;wax;wvx;wmx;lap;m3u;m3u8;bsl;mpcpl;pls;wpl;zpl;xspf;xml;txt");
// What the text view's own detection takes by name before it looks at the bytes.
const QString DefaultTextExtensions = QStringLiteral("txt,log,ini,inf,csv,json,md,c,cpp,h,hpp,py,sh,pas,java,js,css");
const QString DefaultRtfExtensions = QStringLiteral("rtf");
const QString DefaultWebExtensions = QStringLiteral("htm,html,xhtml,shtml");
// The paged documents, shown when a registered reader takes the name.
const QStringList SumatraExtensions = QStringLiteral("pdf xps oxps djvu cbz cbr cb7 cbt chm epub mobi fb2 fb2z zfb2 fb2.zip pdb prc")
                                          .split(u' ');

bool IsReadableDocument(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(u'/') + 1).toLower();
    return std::any_of(SumatraExtensions.begin(), SumatraExtensions.end(),
                       [&](const QString &ext) { return name.endsWith(u'.' + ext); })
           && ZMDocumentOpenerFor(ZMPathToBytes(path));
}

const QString MediaExtensions = QStringLiteral(
    "3ga 669 a52 aac ac3 adt adts aif aifc aiff amr aob ape awb caf dts flac it kar m4a m4b m4p m5p mka mlp mod mpa mp1 "
    "mp2 mp3 mpc mpga mus oga ogg oma opus qcp ra rmi s3m sid spx thd tta voc vqf w64 wav wma wv xa xm 3g2 3gp 3gp2 3gpp "
    "amv asf avi bik divx drc dv f4v flv gvi gxf iso m1v m2v m2t m2ts m4v mkv mov mp2 mp2v mp4 mp4v mpe mpeg mpeg1 mpeg2 "
    "mpeg4 mpg mpv2 mts mtv mxf mxg nsv nuv ogg ogm ogv ogx ps rec rm rmvb rpl thp tod ts tts txd vob vro webm wm wmv wtv "
    "xesc");

QString ExtensionOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/'), dot = path.lastIndexOf(u'.');
    return dot > slash ? path.mid(dot + 1).toLower() : QString();
}

// Split by hand: a pattern compiled for it cost the first file opened more
// than the whole look-up.
bool InList(const QString &ext, const QString &commaList)
{
    if (ext.isEmpty())
        return false;
    const QStringView list(commaList);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= list.size(); ++i) {
        if (i < list.size() && list.at(i) != u',' && list.at(i) != u';' && list.at(i) != u' ')
            continue;
        if (i > start && list.sliced(start, i - start).compare(ext, Qt::CaseInsensitive) == 0)
            return true;
        start = i + 1;
    }
    return false;
}

const QStringList &ImageExtensions()
{
    static const QStringList list = [] {
        QStringList exts = ReadableImageFormats();
        // With the drawings whose preview our own decoder reads.
        exts << QStringLiteral("svg") << QStringLiteral("qoi") << QStringLiteral("dwg") << QStringLiteral("dwf")
             << QStringLiteral("dxf");
        exts.removeDuplicates();
        return exts;
    }();
    return list;
}

// The text view's own guess from the first bytes.
TZMViewerMode DetectByContent(const QByteArray &head)
{
    if (head.startsWith("{\\rtf"))
        return vZMmodeRTF;
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return vZMmodeUnicode;
    int controls = 0;
    for (const char c : head) {
        const uchar b = uchar(c);
        if (b == 0)
            return vZMmodeBinary;
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != 0x0C && b != 0x1B)
            ++controls;
    }
    return controls * 20 > head.size() ? vZMmodeBinary : vZMmodeText;
}

QByteArray ReadHead(const QString &path, qint64 bytes)
{
    QFile file;
    if (!ZMPosix::OpenFile(file, path, QIODevice::ReadOnly))
        return {};
    return file.read(bytes);
}

QString FolderOf(const QString &path) { return path.left(path.lastIndexOf(u'/') + 1); }

QString NameOf(const QString &path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// A web page's resources: local files only; nothing is fetched from a network.
class TZMWebView : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl &name) override
    {
        const QUrl url = document()->baseUrl().resolved(name);
        if (!url.isLocalFile())
            return {};
        const QString path = ZMPathFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
        QFile file;
        if (!ZMPosix::IsRegularFile(path) || !ZMPosix::OpenFile(file, path, QIODevice::ReadOnly)
            || file.size() > WebPageSizeLimit)
            return {};
        const QByteArray bytes = file.readAll();
        if (type == QTextDocument::ImageResource) {
            QImage image;
            image.loadFromData(bytes);
            return image;
        }
        return bytes;
    }
};

} // namespace

namespace {

// By name as a person reads them: "2" before "10", letter case aside.
bool NameOrderLess(const QString &a, const QString &b)
{
    static const QCollator collator = [] {
        // As the panes sort: the C locale's collation knows no numbers.
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator c(locale);
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int order = collator.compare(NameOf(a), NameOf(b));
    return order != 0 ? order < 0 : a < b;
}

} // namespace

QStringList FilesBeside(const QString &path)
{
    const QString folder = path.left(path.lastIndexOf(u'/') + 1);
    QStringList files;
    const std::unique_ptr<TZMFolderScan> scan = TZMFolderScan::Open(ZMPathToBytes(folder), true);
    if (!scan)
        return files;
    const char *name = nullptr;
    TZMFolderScan::TKind kind = TZMFolderScan::ekUnknown;
    while (scan->Next(name, kind)) {
        if (name[0] == '.' && !ZMSettings::ShowHiddenSystem)
            continue;
        const QString file = folder + ZMPathFromBytes(QByteArray(name));
        if (kind == TZMFolderScan::ekFile || ((kind == TZMFolderScan::ekLink || kind == TZMFolderScan::ekUnknown)
                                              && ZMPosix::IsRegularFile(file)))
            files << file;
    }
    std::sort(files.begin(), files.end(), NameOrderLess);
    return files;
}

TZMViewerMode ChooseViewerMode(const QString &path, const QByteArray &head, qint64 size, const TFrmViewerIni &ini,
                               bool detect, int forcedMode)
{
    if (forcedMode >= vZMmodeText && forcedMode <= vZMmodeWLX)
        return TZMViewerMode(forcedMode);
    if (!detect) {
        const int mode = ini.Int(QStringLiteral("ModeToUse"));
        return mode >= 0 && mode <= vZMmodeWLX ? TZMViewerMode(mode) : vZMmodeText;
    }
    if (size == 0)
        return vZMmodeText;
    const QString ext = ExtensionOf(path);
    auto listOr = [&](const char *key, const QString &fallback) {
        const QString value = ini.Value(QString::fromLatin1(key));
        return value.isEmpty() ? fallback : value;
    };
    // Each later rule overrides the earlier ones.
    TZMViewerMode mode = DetectByContent(head);
    if (InList(ext, listOr("ExtText", DefaultTextExtensions)) && mode != vZMmodeUnicode)
        mode = vZMmodeText;
    if (InList(ext, listOr("ExtRTF", DefaultRtfExtensions)))
        mode = vZMmodeRTF;
    if (InList(ext, listOr("ExtInternet", DefaultWebExtensions)))
        mode = vZMmodeWeb;
    if (ImageExtensions().contains(ext))
        mode = vZMmodeImage;
    if (MediaExtensions.split(u' ').contains(ext))
        mode = vZMmodeVideo;
    if (ini.PEExtensions().contains(ext))
        mode = vZMmodeBinary;
    if (IsReadableDocument(path))
        mode = vZMmodeSumatra;
    if (ext == QLatin1String("gif"))
        mode = vZMmodeWeb;
    return mode;
}

QString SaveAsTarget(const QString &chosen, const QString &shownFile, QString *reason)
{
    QString target = chosen;
    const QString ext = ExtensionOf(shownFile);
    if (ExtensionOf(target).isEmpty() && !ext.isEmpty())
        target += u'.' + ext;
    const auto a = ZMPosix::FileIdentity(target), b = ZMPosix::FileIdentity(shownFile);
    if (target == shownFile || (a && b && *a == *b)) {
        if (reason)
            *reason = ZMText("ZMViewSaveAsSameFile");
        return {};
    }
    return target;
}

void DeleteTempFiles(const QStringList &paths)
{
    QString temp = ZMPosix::CanonicalPath(GetProgramTempFolder());
    if (temp.isEmpty() || paths.isEmpty())
        return;
    if (!temp.endsWith(u'/'))
        temp += u'/';
    // The folder resolved, the name itself never followed.
    auto insideTemp = [&](const QString &path) {
        const QString folder = ZMPosix::CanonicalPath(FolderOf(path));
        return !folder.isEmpty() && (folder + u'/').startsWith(temp) && !NameOf(path).isEmpty();
    };
    for (const QString &path : paths) {
        const auto st = ZMPosix::EntryStat(path);
        if (st && !st->IsSymLink && !st->IsFolder && insideTemp(path))
            RemoveFileNoFollow(path);
    }
    const QString firstFolder = FolderOf(paths.first());
    if (insideTemp(paths.first()) && ZMPosix::CanonicalPath(firstFolder) + u'/' != temp)
        ZMPosix::RemoveEmptyFolder(firstFolder);
}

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
    QHash<QString, const char *> keyOfText;
    for (const char *key : FrameCaptionKeys)
        keyOfText.insert(ZMText(key), key);
    for (QObject *object : findChildren<QObject *>()) {
        const QString caption = CaptionOf(object);
        if (const char *key = keyOfText.value(caption); key && !caption.isEmpty())
            object->setProperty("zmCaptionKey", QByteArray(key));
    }
    FActNonPrintable->setProperty("zmToolTipKey", QByteArrayLiteral("ZMViewNonPrintable"));
}

void TFrmViewer::RefreshCaptions()
{
    for (QObject *object : findChildren<QObject *>()) {
        if (const QByteArray key = object->property("zmCaptionKey").toByteArray(); !key.isEmpty())
            SetControlCaption(object, ZMText(key.constData()));
    }
    FActNonPrintable->setToolTip(ZMText("ZMViewNonPrintable"));
}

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
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The toolbars dock on any side of the frame and stay where the user put
    // them (ZMToolBars.ini); they neither float nor close, which would lose
    // the commands of an embedded viewer.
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
    // The shown path, shortened to the width; a click turns it into an edit
    // to select and copy from, leaving it (or Escape) turns it back.
    FFileLabel = new QLabel(client);
    FFileLabel->setObjectName(QStringLiteral("lblFileName"));
    FFileLabel->setContentsMargins(4, 2, 4, 2);
    FFileLabel->setMinimumWidth(1);
    FFileLabel->setCursor(Qt::IBeamCursor);
    FFileLabel->installEventFilter(this);
    layout->addWidget(FFileLabel);
    // The edit in its place is made on the first click (see ShowFileEdit).

    FSplitter = new QSplitter(client);
    FPlaylistPane = new QWidget(FSplitter);
    auto *paneLayout = new QVBoxLayout(FPlaylistPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    auto *paneButtons = new QToolBar(FPlaylistPane);
    paneButtons->setObjectName(QStringLiteral("PlaylistButtons"));
    const struct
    {
        const char *Name, *Key;
        void (TFrmViewer::*Run)();
    } paneCommands[] = {
        {"SpItPlaylistOpen", "ZMViewOpenPlaylist", &TFrmViewer::AskOpenPlaylist},
        {"SpItPlaylistSave", "ZMViewSavePlaylist", &TFrmViewer::AskSavePlaylist},
        {"SpItPlaylistAdd", "ZMViewAddToPlaylist", &TFrmViewer::AskAddToPlaylist},
        {"SpItPlaylistRemove", "ZMViewRemoveFromPlaylist", &TFrmViewer::RemoveSelectedFromPlaylist},
    };
    for (const auto &command : paneCommands)
        paneButtons->addAction(ZMText(command.Key), this, command.Run)->setObjectName(QString::fromLatin1(command.Name));
    paneLayout->addWidget(paneButtons);
    FPlaylistView = new QListView(FPlaylistPane);
    FPlaylistView->setObjectName(QStringLiteral("lvPlaylist"));
    paneLayout->addWidget(FPlaylistView);
    FPlaylistView->setModel(&FPlaylist);
    FPlaylistView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FPlaylistView->setAcceptDrops(true);
    FPlaylistView->viewport()->installEventFilter(this);
    FPlaylistView->installEventFilter(this);
    // The items keep the list's selection (Remove takes the selected ones).
    connect(FPlaylistView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        for (int i = 0; i < FPlaylist.Count(); ++i)
            FPlaylist.SetSelected(i, FPlaylistView->selectionModel()->isRowSelected(i, QModelIndex()));
    });
    FPlaylistPane->hide();
    connect(FPlaylistView, &QListView::activated, this, [this](const QModelIndex &index) {
        const TZMPlayListItem *item = FPlaylist.PlayListItem(index.row());
        if (FPlaylist.Count() >= 2 && item && item->Filename != FLongFileName)
            OpenIndex(index.row());
    });
    FViewers = new QStackedWidget(FSplitter);
    FSplitter->setStretchFactor(1, 1);
    FNothing = new QLabel(ZMText("ZMViewNothingToPreview"), FViewers);
    FNothing->setAlignment(Qt::AlignCenter);
    FNothing->setWordWrap(true);
    FBinHex = new TZMATBinHex(FViewers);
    FMedia = new TZMViewerMedia(FViewers, FPlaylist);
    connect(FMedia, &TZMViewerMedia::RetryWithNextEngine, this, [this] { PlayMedia(); });
    connect(FMedia, &TZMViewerMedia::GiveUp, this, [this] { ShowTextFamily(vZMmodeBinary); });
    connect(FMedia, &TZMViewerMedia::NeedNextFile, this, [this] { GoNext(); });
    connect(FMedia, &TZMViewerMedia::NeedPrevFile, this, [this] { GoPrev(); });
    // What the user switches in the player is the setting (Repeat also walks the list).
    connect(FMedia, &TZMViewerMedia::PlayerSettingsChanged, this, [this] {
        const TZMViewerMedia::TPlayerSettings player = FMedia->PlayerSettings();
        FIni.SetBool(QStringLiteral("RepeatMultimediaPlaylist"), player.RepeatList);
        FIni.SetInt(QStringLiteral("MMAudioVisualType"), player.AudioVisualType);
        FIni.SetBool(QStringLiteral("MMAudioVisShowPresetName"), player.ShowPresetName);
    });
    ZMRegisterModuleDocumentFormats(); // the readers load with their module, on first use
    // The first view added shows at once: the empty one, so that no other
    // view is laid out and styled before a file shows in it.
    for (QWidget *w : {static_cast<QWidget *>(FNothing), static_cast<QWidget *>(FBinHex)})
        FViewers->addWidget(w);
    FViewers->setCurrentWidget(FNothing);
    // The desktop's media keys reach the player while the media mode shows,
    // also with another program in front.
    connect(FViewers, &QStackedWidget::currentChanged, this, &TFrmViewer::UpdateMediaBus);
    FInfoPane = new TFrmMetadataPane(FSplitter);
    FInfoPane->setMinimumWidth(300); // never squeezed away: "Show/hide info" hides it
    FSplitter->setStretchFactor(2, 0);
    FSplitter->setCollapsible(2, false);
    // The list's menu is the Info pane's: it copies the shown file's metadata.
    FPlaylistView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FPlaylistView, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        FInfoPane->Popup()->popup(FPlaylistView->viewport()->mapToGlobal(p));
    });
    layout->addWidget(FSplitter, 1);

    // The search pane is made the first time it shows, above the status bar.

    FStatusBar = new QWidget(client);
    auto *status = new QHBoxLayout(FStatusBar);
    status->setContentsMargins(4, 1, 4, 1);
    for (int i = 0; i < 6; ++i) {
        auto *label = new QLabel(FStatusBar);
        FStatusLabels << label;
        status->addWidget(label);
    }
    status->addStretch(1);
    layout->addWidget(FStatusBar);

    connect(FBinHex, &TZMATBinHex::PositionChanged, this, [this] {
        KeepTextPosition();
        UpdateStatusBar();
    });
    connect(FBinHex, &TZMATBinHex::UnreadablePart, this,
            [] { AskUser(ZMText("ZMViewErrFileUnreadable"), QString(), MB_OK | MB_ICONERROR, IDOK); });
    connect(FBinHex, &TZMATBinHex::SelectionChanged, this, [this] {
        KeepTextPosition();
        UpdateStatusBar();
    });
    FBinHex->installEventFilter(this); // Enter finds the next match while the search pane shows
    FWatch = new QFileSystemWatcher(this);
    connect(FWatch, &QFileSystemWatcher::fileChanged, this, &TFrmViewer::OnFileChanged);
    FSearch->SetViewerObject(FBinHex);
}

// The views of the other modes are made when a file first shows in them:
// most viewers only ever show text.

QTextEdit *TFrmViewer::MakeRichEdit()
{
    if (!FRichEdit) {
        FRichEdit = new QTextEdit(FViewers);
        FRichEdit->setReadOnly(true);
        FRichEdit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        FRichEdit->setLineWrapMode(QTextEdit::WidgetWidth);
        for (auto signal : {&QTextEdit::cursorPositionChanged, &QTextEdit::selectionChanged})
            connect(FRichEdit, signal, this, [this] {
                if (CurrentViewer() == FRichEdit)
                    UpdateStatusBar();
            });
        FRichEdit->installEventFilter(this); // Enter finds the next match while the search pane shows
        AttachTextMenu(FRichEdit);
        FViewers->addWidget(FRichEdit);
    }
    return FRichEdit;
}

TfrmDocumentHost *TFrmViewer::MakeDocumentHost()
{
    if (!FDocHost) {
        FDocHost = new TfrmDocumentHost(FViewers);
        FViewers->addWidget(FDocHost);
    }
    return FDocHost;
}

TFrmPrevHdlr *TFrmViewer::MakePreviewFrame()
{
    if (!FPrevHdlr) {
        FPrevHdlr = new TFrmPrevHdlr(FViewers);
        FViewers->addWidget(FPrevHdlr);
    }
    return FPrevHdlr;
}

QTextBrowser *TFrmViewer::MakeWebView()
{
    if (!FWeb) {
        FWeb = new TZMWebView(FViewers);
        FWeb->setOpenLinks(false);
        FWeb->setOpenExternalLinks(false);
        connect(FWeb, &QTextBrowser::anchorClicked, this, &TFrmViewer::OnWebLink);
        FViewers->addWidget(FWeb);
    }
    return FWeb;
}

QScrollArea *TFrmViewer::MakePictureView()
{
    if (!FPictureArea) {
        FPictureArea = new QScrollArea(FViewers);
        FPictureArea->setAlignment(Qt::AlignCenter);
        FPicture = new QLabel(FPictureArea);
        FPicture->setAlignment(Qt::AlignCenter);
        FPicture->setAutoFillBackground(true);
        FPictureArea->setWidget(FPicture);
        FPictureArea->setWidgetResizable(true);
        FViewers->addWidget(FPictureArea);
        ApplyViewColors();
    }
    return FPictureArea;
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

void TFrmViewer::BuildMenus()
{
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
        FModeActions.insert(m.Mode, action);
        // One "MM" button for pictures and for what the player plays.
        if (m.Mode == vZMmodeImage)
            FModeActions.insert(vZMmodeVideo, action);
        const TZMViewerMode mode = m.Mode;
        connect(action, &QAction::triggered, this, [this, mode] { ShowMode(mode, true); });
    }
    FToolBar->addSeparator();
    FActPrev = FToolBar->addAction(ZMText("ZMViewPrev"), this, [this] { GoPrev(); });
    FActNext = FToolBar->addAction(ZMText("ZMViewNext"), this, [this] { GoNext(); });
    FActPrev->setEnabled(false);
    FActNext->setEnabled(false);
    // A viewer living in the main window's Preview offers to leave it or to close instead.
    FActDetach = FToolBar->addAction(ZMText("ZMViewMenuDetach"), this, &TFrmViewer::DetachQuery);
    FActExit = FToolBar->addAction(ZMText("ZMViewMenuClose"), this, &TFrmViewer::RequestClose);
    FToolBar->addSeparator();

    FMenuFile = new QMenu(ZMText("ZMViewMenuFile"), this);
    FActOpen = FMenuFile->addAction(ZMText("ZMViewMenuOpen"), this, &TFrmViewer::AskOpen);
    FMenuOpenWith = FMenuFile->addMenu(ZMText("ZMViewMenuOpenWith"));
    connect(FMenuOpenWith, &QMenu::aboutToShow, this, [this] { FillOpenWithMenu(FMenuOpenWith, FLongFilePath); });
    FActSaveAs = FMenuFile->addAction(ZMText("ZMViewMenuSaveAs"), this, &TFrmViewer::AskSaveAs);
    FActSaveSelection = FMenuFile->addAction(ZMText("ZMViewMenuSaveSelection"), this, &TFrmViewer::AskSaveSelection);
    FActExportHtml = FMenuFile->addAction(ZMText("ZMViewMenuExportHTML"), this, &TFrmViewer::AskExportHtml);
    FMenuFile->addSeparator();
    FMenuFile->addAction(ZMText("ZMViewMenuClose"), this, &TFrmViewer::RequestClose);
    FActDetachItem = FMenuFile->addAction(ZMText("ZMViewMenuDetach"), this, &TFrmViewer::DetachQuery);

    FMenuEdit = new QMenu(ZMText("ZMViewMenuEdit"), this);
    FActSelectLine = FMenuEdit->addAction(ZMText("ZMViewMenuSelectLine"), this, [this] {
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
    FActCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(FActCopy);
    FActCopyHexValues = FMenuEdit->addAction(ZMText("ZMViewMenuCopyHexValues"), this, &TFrmViewer::CopyHexValues);
    FActCopyHexView = FMenuEdit->addAction(ZMText("ZMViewMenuCopyHexView"), this, &TFrmViewer::CopyHexView);
    FMenuEdit->addSeparator();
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
    FMenuCodePage = FMenuEdit->addMenu(ZMText("ZMViewMenuCodePage").arg(QString()));
    connect(FMenuCodePage, &QMenu::aboutToShow, this, [this] {
        // The pages are listed, and asking the system for each loads its
        // converter, the first time the menu opens, not at every start.
        if (!FCodePagesChecked) {
            FCodePagesChecked = true;
            FillCodePageMenu();
        }
        // The Unicode modes offer the byte orders, the others the code pages
        // (their groups' submenus with them).
        const bool unicode = FBinHex->IsUnicodeMode();
        const QByteArray current = unicode ? (FBinHex->UnicodeBigEndian() ? "UTF-16BE" : "UTF-16LE") : FBinHex->CodePage();
        for (QAction *action : FMenuCodePage->actions())
            action->setVisible(action->data().toByteArray().startsWith("UTF-16") == unicode);
        for (QAction *action : FMenuCodePage->findChildren<QAction *>())
            if (const QByteArray name = action->data().toByteArray(); !name.isEmpty())
                action->setChecked(name.compare(current, Qt::CaseInsensitive) == 0); // the view keeps it in capitals
    });
    // The status bar's first field: the code page, a menu to choose another.
    FCodePageButton = new QToolButton(FStatusBar);
    FCodePageButton->setMenu(FMenuCodePage);
    FCodePageButton->setPopupMode(QToolButton::InstantPopup);
    FCodePageButton->setAutoRaise(true);
    static_cast<QBoxLayout *>(FStatusBar->layout())->insertWidget(0, FCodePageButton);
    FCodePageButton->hide();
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
    preferences->setEnabled(HasOptionsLauncher());
    FActPlaylist = FToolBar->addAction(ZMText("ZMViewMenuPlaylist"));
    FActPlaylist->setCheckable(true);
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
    auto *fileButton = new QToolButton(FToolBar);
    fileButton->setText(FMenuFile->title());
    fileButton->setMenu(FMenuFile);
    fileButton->setPopupMode(QToolButton::InstantPopup);
    FToolBar->insertWidget(FToolBar->actions().first(), fileButton);
    auto *editButton = new QToolButton(FToolBar);
    editButton->setText(FMenuEdit->title());
    editButton->setMenu(FMenuEdit);
    editButton->setPopupMode(QToolButton::InstantPopup);
    FToolBar->insertWidget(FToolBar->actions().at(1), editButton);
    connect(FMenuEdit, &QMenu::aboutToShow, this, [this] {
        UpdateEditMenu();
        UpdateTextMenuItems();
    });
    // The keys of the items work whatever the menu showed.
    connect(FMenuEdit, &QMenu::aboutToHide, this, [this] {
        for (QAction *action : FMenuEdit->actions())
            action->setEnabled(true);
    });
    AttachTextMenu(FBinHex);
    BuildCodeViewActions();
}

void TFrmViewer::AttachTextMenu(QWidget *view)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint &p) { FMenuEdit->popup(view->mapToGlobal(p)); });
}

void TFrmViewer::FillCodePageMenu()
{
    auto *pages = new QActionGroup(this);
    for (const bool big : {false, true}) {
        QAction *action = FMenuCodePage->addAction(ZMText(big ? "ZMViewUnicodeBE" : "ZMViewUnicodeLE"));
        action->setCheckable(true);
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
        if (qstrcmp(page.Group, groupName) != 0) {
            groupName = page.Group;
            group = *groupName ? FMenuCodePage->addMenu(QString::fromLatin1(groupName)) : nullptr;
        }
        QAction *action = (group ? group : FMenuCodePage)->addAction(QString::fromLatin1(page.Name));
        action->setCheckable(true);
        action->setData(name);
        action->setEnabled(ZMCodePageShowable(page));
        pages->addAction(action);
        connect(action, &QAction::triggered, this, [this, name] {
            FBinHex->SetCodePage(name);
            ApplyTextFont();
            UpdateStatusBar();
        });
    }
    RememberCaptions();
}

void TFrmViewer::EnsureSearchPane()
{
    if (FSearchPane)
        return;
    FSearchPane = new QWidget(this);
    auto *row = new QHBoxLayout(FSearchPane);
    row->setContentsMargins(4, 2, 4, 2);
    FFindValue = new QComboBox(FSearchPane);
    FFindValue->setEditable(true);
    FFindValue->setInsertPolicy(QComboBox::NoInsert);
    FFindValue->setMinimumWidth(240);
    FFindValue->addItems(ZMSettings::ContentHistory);
    FFindValue->setCurrentText(QString());
    row->addWidget(FFindValue, 1);
    auto addButton = [&](const QString &text, auto slot) {
        auto *button = new QToolButton(FSearchPane);
        button->setText(text);
        connect(button, &QToolButton::clicked, this, slot);
        row->addWidget(button);
        return button;
    };
    addButton(QStringLiteral("\u25B2"), [this] { FindPrev(); });
    addButton(QStringLiteral("\u25BC"), [this] { FindNext(); });
    auto addToggle = [&](const char *key, const char *setting, void (TZMViewerSearch::*set)(bool)) {
        auto *button = new QToolButton(FSearchPane);
        button->setText(ZMText(key));
        button->setCheckable(true);
        const QString name = QString::fromLatin1(setting);
        connect(button, &QToolButton::toggled, this, [this, set, name](bool on) {
            FIni.SetBool(name, on);
            (FSearch->*set)(set == &TZMViewerSearch::SetHighlightAll ? on && HighlightAllFits() : on);
        });
        row->addWidget(button);
        return button;
    };
    FFindHexa = addToggle("ZMViewFindHexa", "FindHexa", &TZMViewerSearch::SetValueIsHexa);
    FFindCase = addToggle("ZMViewFindMatchCase", "CaseSensitive", &TZMViewerSearch::SetCaseSensitive);
    FFindWord = addToggle("ZMViewFindWholeWord", "FindWholeWord", &TZMViewerSearch::SetWholeWordOnly);
    FFindHighlight = addToggle("ZMViewFindHighlightAll", "FindHighlightAll", &TZMViewerSearch::SetHighlightAll);
    addButton(ZMText("ZMViewFindDone"), [this] { CloseSearchPane(); });
    connect(FFindValue, &QComboBox::editTextChanged, this, [this](const QString &text) { FSearch->SetSearchValue(text); });
    connect(FFindValue->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        const bool boxHadFocus = FFindValue->lineEdit()->hasFocus();
        FindNext();
        if (boxHadFocus)
            FocusSearchedView();
    });
    FFindValue->lineEdit()->installEventFilter(this);
    FSearchPane->hide();
    FClientLayout->insertWidget(FClientLayout->indexOf(FStatusBar), FSearchPane);
    ApplySearchSettings();
    RememberCaptions();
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

// The search's options from the settings, and the pane's buttons once it is made.
void TFrmViewer::ApplySearchSettings()
{
    for (auto [button, key, set] : {std::tuple{FFindHexa, "FindHexa", &TZMViewerSearch::SetValueIsHexa},
                                    std::tuple{FFindCase, "CaseSensitive", &TZMViewerSearch::SetCaseSensitive},
                                    std::tuple{FFindWord, "FindWholeWord", &TZMViewerSearch::SetWholeWordOnly},
                                    std::tuple{FFindHighlight, "FindHighlightAll", &TZMViewerSearch::SetHighlightAll}}) {
        const bool on = FIni.Bool(QString::fromLatin1(key));
        if (button) {
            button->blockSignals(true);
            button->setChecked(on);
            button->blockSignals(false);
        }
        (FSearch->*set)(set == &TZMViewerSearch::SetHighlightAll ? on && HighlightAllFits() : on);
    }
}

bool TFrmViewer::HighlightAllFits() const { return FFileSize < HighlightAllSizeLimit; }

// --- opening and modes ------------------------------------------------------

QWidget *TFrmViewer::CurrentViewer() const
{
    QWidget *w = FViewers->currentWidget();
    return w == FNothing ? nullptr : w;
}

QAction *TFrmViewer::ModeAction(TZMViewerMode mode) const { return FModeActions.value(mode); }

void TFrmViewer::CloseViewersExcept(QWidget *keep)
{
    CloseSearchPane();
    if (!FWatch->files().isEmpty())
        FWatch->removePaths(FWatch->files());
    FFileHasChanged = FFileDoesntExistButKeepIt = false;
    if (keep != FBinHex)
        FBinHex->Close();
    if (FRichEdit && keep != FRichEdit)
        FRichEdit->clear();
    if (FWeb && keep != FWeb)
        FWeb->clear();
    if (FPicture && keep != FPictureArea)
        FPicture->clear();
    if (FDocHost && keep != FDocHost)
        FDocHost->Close();
    if (FPrevHdlr && keep != FPrevHdlr)
        FPrevHdlr->Close();
    if (FCodeView && keep != FCodeView) {
        if (FCodeView->CurrentLanguage() != NullLanguage)
            FLastLexerUsed = FCodeView->CurrentLanguage();
        FCodeView->SetCurrentLanguage(QString());
        FCodeView->Clear();
    }
    if (FMedia->HasPlayer() && keep != FMedia->Player())
        FMedia->Player()->Close(true);
    // With no viewer left, a folder shown says what it is.
    if (!keep)
        FNothing->setText(!FLongFilePath.isEmpty() && ZMPosix::IsFolder(FLongFilePath)
                              ? ZMText("ZMViewItemIsFolder").arg(ZMPathForDisplay(FLongFilePath))
                              : ZMText("ZMViewNothingToPreview"));
    FViewers->setCurrentWidget(keep ? keep : FNothing);
}

QString TFrmViewer::Message(const char *key) const { return ZMText(key); }

QString TFrmViewer::EmptyText() const { return FNothing->text(); }

bool TFrmViewer::OpenPath(QString path)
{
    if (FPlaylist.Count() == 0 && !FLongFilePath.isEmpty()) {
        FPlaylist.AddPlaylistItemPath(FLongFilePath);
        FCurrentIdxFromList = 0;
        FPreviousCurrentIdxFromList = -1;
    }
    if (path.isEmpty()) {
        FLongFilePath.clear();
        FLongFileName.clear();
        SetFileLabelText(QString());
        UpdateOpenWithBar();
        CloseViewersExcept(nullptr);
        UpdateStatusBar();
        return false;
    }
    const bool isFile = ZMPosix::IsRegularFile(path);
    if (isFile) {
        QFile probe;
        int error = 0;
        if (!ZMPosix::OpenFile(probe, path, QIODevice::ReadOnly, &error)) {
            // The file is named (the view goes blank: "Permission denied"
            // alone told of no file), so are the processes that hold it.
            QString message = ZMPathForDisplay(path) + QLatin1Char('\n') + ZMPosix::ErrorText(error);
            QStringList holders;
            for (const TZMProcessHolding &p : ProcessesHoldingFile(path))
                holders << QStringLiteral("%1 (%2)").arg(p.ProcessName).arg(p.ProcessId);
            if (!holders.isEmpty())
                message += QLatin1Char('\n') + ZMText("ZMViewErrOpenHeldBy").arg(holders.join(QStringLiteral(", ")));
            FLongFilePath.clear();
            FLongFileName.clear();
            SetFileLabelText(QString());
            FInfoPane->Clear(); // the facts of the file shown before are not this one's
            CloseViewersExcept(nullptr);
            ReportOpenFailure(message);
            return false;
        }
    }
    FLongFilePath = path;
    FLongFileName = NameOf(path);
    FFileIsUTF8 = false;
    FInfoPane->Clear();
    SetFileLabelText(ZMPathForDisplay(path));
    UpdateOpenWithBar();
    emit FileOpened(path);
    FRealPlayListPlaying = false;
    FPlaylistFileShown = false;
    FSavSelStart = FSavSelLength = FSavPos = 0;

    const bool detect = FIni.Bool(QStringLiteral("ModeDetect")) && !FDetectionSuspended;
    if (isFile && detect && PlaylistMasks.split(u';').contains(ExtensionOf(path))
        && TZMPlaylistManager::DetectPlaylistType(path) != ptUnk && LoadPlaylistFile(path)) {
        FRealPlayListPlaying = true;
        return true;
    }
    bool shown = true;
    if (isFile) {
        FFileSize = ZMPosix::EntryStat(path) ? ZMPosix::EntryStat(path)->Size : 0;
        const int forced = GetForcedViewMode(FLongFileName);
        TZMViewerMode mode = FModeToUse;
        if (forced >= 0 || detect)
            mode = ChooseViewerMode(path, ReadHead(path, 4096), FFileSize, FIni, detect, forced);
        // A provider's preview stands in for bytes and web pages, never for
        // plain text: it is looked for only where it may take a file's place.
        const bool preview = detect && forced < 0
                             && (mode == vZMmodeBinary || mode == vZMmodeWeb || mode == vZMmodeUnicode)
                             && MakePreviewFrame()->FileSupported(path)
                             && FPrevHdlr->LastCheckedPreviewType() == ptPreviewHandler;
        if (preview && (mode == vZMmodeBinary || mode == vZMmodeWeb))
            mode = vZMmodeOLE;
        FBinHex->SetSelection(0, 0);
        switch (mode) {
        case vZMmodeVideo:
            FMedia->ResetEngine();
            break;
        case vZMmodeOLE:
            if (!preview || QStringList{"txt", "csv", "xml"}.contains(ExtensionOf(path)))
                mode = vZMmodeText;
            break;
        case vZMmodeUnicode:
            // A document with a preview that no lexer takes shows its preview.
            if (preview && !QStringList{"txt", "csv", "xml"}.contains(ExtensionOf(path))
                && LexersForFileName(FLongFileName).isEmpty())
                mode = vZMmodeOLE;
            break;
        case vZMmodeWLX:
            mode = vZMmodeText;
            break;
        default:
            break;
        }
        // Pages and rich text with a lexer show their source.
        if (!((mode == vZMmodeRTF || mode == vZMmodeWeb) && OpenInCodeView()))
            ShowMode(mode);
        shown = CurrentViewer() != nullptr;
        FMedia->StartPaused = false; // only the first file of a tiled viewer
    } else if (ZMPosix::IsFolder(path)) {
        CloseViewersExcept(nullptr);
    } else if (IsMMProtocolPath(path)) {
        FMedia->ResetEngine();
        ShowMode(vZMmodeVideo);
    } else {
        FLongFilePath.clear();
        FLongFileName.clear();
        SetFileLabelText(QString());
        CloseViewersExcept(nullptr);
        ReportOpenFailure(ZMText("ZMErrItemNotFound") + QLatin1Char('\n') + ZMPathForDisplay(path));
        return false;
    }
    FPlaylist.SetCurrentIndex(FCurrentIdxFromList);
    for (int i = 0; i < FPlaylist.Count(); ++i)
        if (FPlaylist.PlayListItem(i)->Filename == FLongFileName) {
            FPlaylistView->setCurrentIndex(FPlaylist.index(i));
            // A hidden list is scrolled when it shows: laying it out now would
            // look up every item's icon before the file is painted.
            if (FPlaylistPane->isVisibleTo(this))
                FPlaylistView->scrollTo(FPlaylist.index(i));
            break;
        }
    return shown;
}

void TFrmViewer::ShowMode(TZMViewerMode mode, bool fromButton)
{
    // A folder has no content to show in any mode.
    if (FLongFilePath.isEmpty() || ZMPosix::IsFolder(FLongFilePath)) {
        CloseViewersExcept(nullptr);
        return;
    }
    // While a playlist plays, a mode command shows the playlist file itself;
    // its list stays, with the item that played as the current one.
    if (FRealPlayListPlaying && ZMPosix::IsRegularFile(FPlaylist.PlaylistPath())) {
        ReopenWithMode(FPlaylist.PlaylistPath(), mode);
        FPlaylistFileShown = FLongFilePath == FPlaylist.PlaylistPath();
        return;
    }
    // The media command on that playlist file plays its list on, from the
    // item that played when the file was shown.
    const TZMPlayListItem *current = FPlaylist.PlayListItem(FCurrentIdxFromList);
    if ((mode == vZMmodeVideo || mode == vZMmodeImage) && FPlaylistFileShown
        && FLongFilePath == FPlaylist.PlaylistPath() && current) {
        ReopenWithMode(current->FilePath, vZMmodeVideo);
        FRealPlayListPlaying = FLongFilePath == current->FilePath;
        return;
    }
    switch (mode) {
    case vZMmodeRTF:
        ShowRtf();
        break;
    case vZMmodeWeb:
        ShowWeb();
        break;
    case vZMmodeSumatra:
        ShowDocument();
        break;
    case vZMmodeOLE:
        CloseViewersExcept(MakePreviewFrame());
        FPrevHdlr->Open(FLongFilePath);
        FinishModeCommand(vZMmodeOLE, FPrevHdlr);
        break;
    case vZMmodeImage:
    case vZMmodeVideo:
        // The media command: a picture by its extension, anything else plays.
        if (!ImageExtensions().contains(ExtensionOf(FLongFilePath)))
            PlayMedia();
        else if (!ShowImage())
            ShowTextFamily(vZMmodeBinary);
        break;
    case vZMmodeText:
    case vZMmodeUnicode: {
        // Text pressed while the code view shows a UTF-8 file: its text as
        // the text view shows it, in UTF-8.
        const bool utf8AsText = fromButton && mode == vZMmodeText && FCurrentMode == vZMmodeUnicode && FFileIsUTF8
                                && FCodeView && CurrentViewer() == FCodeView;
        if (utf8AsText || !OpenInCodeView())
            ShowTextFamily(mode);
        break;
    }
    case vZMmodeBinary:
    case vZMmodeHex:
    case vZMmodeUHex:
        ShowTextFamily(mode);
        break;
    default:
        ShowTextFamily(vZMmodeText);
        break;
    }
}

void TFrmViewer::ReopenWithMode(const QString &path, TZMViewerMode mode)
{
    FModeToUse = mode;
    FDetectionSuspended = true;
    OpenPath(path);
    FDetectionSuspended = false;
    FModeToUse = TZMViewerMode(qBound(0, FIni.Int(QStringLiteral("ModeToUse")), int(vZMmodeWLX)));
}

void TFrmViewer::PlayMedia()
{
    CloseViewersExcept(FMedia->Player());
    if (FMedia->PlayMedia(FLongFilePath, FCurrentIdxFromList))
        FinishModeCommand(vZMmodeVideo, FMedia->Player());
    else
        ShowTextFamily(vZMmodeBinary);
}

void TFrmViewer::SetFileLabelText(const QString &text)
{
    FFileLabelText = text;
    ElideFileLabel();
    if (FFileEdit && FFileEdit->isVisible())
        ShowFileLabel();
}

void TFrmViewer::ElideFileLabel()
{
    const int room = FFileLabel->width() - FFileLabel->contentsMargins().left() - FFileLabel->contentsMargins().right();
    const QFontMetrics metrics(FFileLabel->font());
    // A label without a buddy shows "&" as it is: the path needs no escaping.
    FFileLabel->setText(EllipsizeText(&metrics, FFileLabelText, qMax(1, room), 0));
}

void TFrmViewer::ShowFileEdit(const QPoint *contextMenuAt)
{
    if (!FFileEdit) {
        FFileEdit = new QLineEdit(this);
        FFileEdit->setObjectName(QStringLiteral("edCurFile"));
        FFileEdit->setReadOnly(true);
        FFileEdit->installEventFilter(this);
        FClientLayout->insertWidget(FClientLayout->indexOf(FFileLabel) + 1, FFileEdit);
    }
    FFileEdit->setText(FFileLabelText.trimmed());
    FFileLabel->hide();
    FFileEdit->show();
    FFileEdit->selectAll();
    FFileEdit->setFocus();
    if (contextMenuAt) {
        const QPoint at = FFileEdit->mapFromGlobal(*contextMenuAt);
        QTimer::singleShot(0, FFileEdit, [this, at] {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, FFileEdit->mapToGlobal(at));
            QApplication::sendEvent(FFileEdit, &menu);
        });
    }
}

void TFrmViewer::ShowFileLabel()
{
    if (FFileEdit)
        FFileEdit->hide();
    FFileLabel->show();
}

bool TFrmViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (FindNextOnKeyEnter(watched, event))
        return true;
    if (FFindValue && watched == FFindValue->lineEdit() && event->type() == QEvent::KeyPress) {
        // Ctrl+Enter finds the next match as Enter does; Escape closes the pane.
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() & Qt::ControlModifier) {
            emit FFindValue->lineEdit()->returnPressed();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            CloseSearchPane();
            FocusSearchedView();
            return true;
        }
    }
    if (watched == FPlaylistView && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Period) {
        RemoveSelectedFromPlaylist();
        return true;
    }
    if (FPlaylistView && watched == FPlaylistView->viewport() && PlaylistDropEvent(event))
        return true;
    if (watched == FFileLabel && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        ShowFileEdit(mouse->button() == Qt::RightButton ? &global : nullptr);
        return true;
    }
    if (watched == FFileLabel && event->type() == QEvent::Resize)
        ElideFileLabel();
    if (watched == FFileEdit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        ShowFileLabel();
        return true;
    }
    // Leaving the edit, except for its own context menu.
    if (watched == FFileEdit && event->type() == QEvent::FocusOut
        && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
        ShowFileLabel();
    return QWidget::eventFilter(watched, event);
}

void TFrmViewer::ReportOpenFailure(const QString &message)
{
    // The Preview is told of files as the focus passes them; one gone meanwhile
    // must not stop it behind a box nobody asked for.
    if (FServesPreview) {
        SetFileLabelText(QString(message).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return;
    }
    AskUser(message, QString(), MB_OK | MB_ICONERROR, IDOK);
}

bool TFrmViewer::ShowTextFamily(TZMViewerMode mode)
{
    const qint64 selStart = FSavSelStart, selLength = FSavSelLength, pos = FSavPos;
    const bool sameFile = FBinHex->IsOpen() && FBinHex->File()->Path() == FLongFilePath;
    CloseViewersExcept(FBinHex);
    if (!sameFile && !FBinHex->Open(FLongFilePath)) {
        CloseViewersExcept(nullptr);
        ReportOpenFailure(FBinHex->ErrorText());
        return false;
    }
    static const QHash<int, TZMBinHexMode> modes = {
        {vZMmodeText, TZMBinHexMode::Text},       {vZMmodeBinary, TZMBinHexMode::Binary},
        {vZMmodeHex, TZMBinHexMode::Hex},         {vZMmodeUnicode, TZMBinHexMode::Unicode},
        {vZMmodeUHex, TZMBinHexMode::UHex},
    };
    if (mode == vZMmodeUnicode || mode == vZMmodeUHex) {
        // A byte-order mark says which; without one, little-endian.
        const QByteArray head = ReadHead(FLongFilePath, 2);
        FBinHex->SetUnicodeBigEndian(head == QByteArray("\xFE\xFF", 2));
    } else if (mode == vZMmodeText && !sameFile) {
        const QByteArray head = ReadHead(FLongFilePath, 3);
        const bool utf8 = FFileIsUTF8 || head == QByteArray("\xEF\xBB\xBF", 3);
        FBinHex->SetCodePage(utf8 ? QByteArrayLiteral("UTF-8") : ZMSystemCodePage());
    }
    FBinHex->SetMode(modes.value(mode));
    ApplyTextFont();
    // The hex views start at their left edge, the offsets column.
    if (mode == vZMmodeHex || mode == vZMmodeUHex)
        FBinHex->horizontalScrollBar()->setValue(0);
    // The place kept from the mode shown before.
    if (selLength > 0)
        FBinHex->SetSelection(selStart, selLength);
    else
        FBinHex->SetPosOffset(pos);
    FinishModeCommand(mode, FBinHex);
    StartFileNotification(FLongFilePath);
    return true;
}

void TFrmViewer::ShowRtf()
{
    CloseViewersExcept(MakeRichEdit());
    QFile file;
    QByteArray bytes;
    if (ZMPosix::OpenFile(file, FLongFilePath, QIODevice::ReadOnly))
        bytes = file.read(WebPageSizeLimit);
    QTextDocument *doc = FRichEdit->document();
    if (!ZMRtfToDocument(bytes, *doc))
        FRichEdit->setPlainText(TZMTextDecoder(ZMSystemCodePage()).Decode(bytes));
    FRichEdit->moveCursor(QTextCursor::Start); // the text was built in front of it
    // Not an RTF file by name: black on white, as its author saw it.
    QPalette palette = QApplication::palette(FRichEdit);
    const bool rtfByName = ExtensionOf(FLongFilePath) == QLatin1String("rtf");
    const QColor back = rtfByName ? ColorBackGround : QColor(Qt::white);
    const QColor text = rtfByName ? ColorForeGround : QColor(Qt::black);
    if (back.isValid())
        palette.setColor(QPalette::Base, back);
    if (text.isValid())
        palette.setColor(QPalette::Text, text);
    FRichEdit->setPalette(palette);
    FinishModeCommand(vZMmodeRTF, FRichEdit);
    StartFileNotification(FLongFilePath);
}

void TFrmViewer::ShowWeb()
{
    CloseViewersExcept(MakeWebView());
    FWeb->document()->setBaseUrl(QUrl::fromLocalFile(ZMPathForDisplay(FolderOf(FLongFilePath))));
    if (ExtensionOf(FLongFilePath) == QLatin1String("gif") || ImageExtensions().contains(ExtensionOf(FLongFilePath))) {
        FWeb->setHtml(QStringLiteral("<img src=\"%1\">").arg(QString::fromLatin1(QUrl::toPercentEncoding(FLongFileName))));
    } else {
        QFile file;
        QByteArray bytes;
        if (ZMPosix::OpenFile(file, FLongFilePath, QIODevice::ReadOnly))
            bytes = file.read(WebPageSizeLimit);
        FWeb->setHtml(QString::fromUtf8(bytes));
    }
    FinishModeCommand(vZMmodeWeb, FWeb);
}

bool TFrmViewer::ShowImage()
{
    QFile file;
    if (!ZMPosix::OpenFile(file, FLongFilePath, QIODevice::ReadOnly))
        return false;
    // Turned as the metadata's orientation says; without an answer from the
    // metadata reader, as the decoder reads the same tag.
    const int degrees = FInfoPane->OrientationDegrees(FLongFilePath);
    QImageReader reader(&file);
    reader.setAutoTransform(degrees < 0);
    QImage image = reader.read();
    if (image.isNull()) {
        // Where Qt's readers refuse it, our own decoders (a drawing's preview) may read it.
        TThumbRequestFormats request;
        request.AllowIcon = false;
        request.Width = request.Height = 4096;
        QString sizeText;
        if (!GetImageFileThumbnail(FLongFilePath, sizeText, request))
            return false;
        image = request.Bitmap;
    }
    if (degrees > 0)
        image = image.transformed(QTransform().rotate(degrees));
    CloseViewersExcept(MakePictureView());
    const QSize room = FViewers->size().isEmpty() ? QSize(800, 600) : FViewers->size();
    QPixmap pixmap = QPixmap::fromImage(image);
    if (pixmap.width() > room.width() || pixmap.height() > room.height())
        pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    FPicture->setPixmap(pixmap);
    FinishModeCommand(vZMmodeImage, FPictureArea);
    return true;
}

void TFrmViewer::ShowDocument()
{
    CloseViewersExcept(MakeDocumentHost());
    FDocHost->open(FLongFilePath);
    FinishModeCommand(vZMmodeSumatra, FDocHost);
}

void TFrmViewer::FinishModeCommand(TZMViewerMode mode, QWidget *viewer)
{
    FViewers->setCurrentWidget(viewer);
    if (ForceFocusInTextMode && viewer->isVisible())
        viewer->setFocus();
    if (QAction *action = FModeActions.value(mode))
        action->setChecked(true);
    FCurrentMode = mode;
    UpdateStatusBar();
    UpdateEditMenu();
    RefreshInfoPane();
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

void TFrmViewer::KeepTextPosition()
{
    if (CurrentViewer() != FBinHex)
        return;
    FSavSelStart = FBinHex->SelStart();
    FSavSelLength = FBinHex->SelLength();
    FSavPos = FBinHex->PosOffset();
}

void TFrmViewer::OnWebLink(const QUrl &link)
{
    // Only a click follows a link: a local file shows here, a web page opens
    // in the browser, anything else is left alone.
    const QUrl url = FWeb->document()->baseUrl().resolved(link);
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        QDesktopServices::openUrl(url);
    } else if (url.isLocalFile()) {
        const QString path = ZMPathFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
        if (ZMPosix::IsRegularFile(path))
            OpenPath(path);
    }
}

// --- file list --------------------------------------------------------------

bool TFrmViewer::OpenFileList(const QStringList &paths, bool deleteFilesOnDestroy)
{
    if (!FHandedOver.isEmpty())
        DeleteTempFiles(FHandedOver);
    FHandedOver = deleteFilesOnDestroy ? paths : QStringList();
    FPlaylist.AssignList(paths); // blank paths are left out
    if (FPlaylist.Count() == 0) {
        FLongFilePath.clear();
        FLongFileName.clear();
        SetFileLabelText(QString());
        CloseViewersExcept(nullptr);
        return false;
    }
    FPreviousCurrentIdxFromList = -1;
    FCurrentIdxFromList = 0;
    // One file: Prev and Next walk the files beside it.
    const QString first = FPlaylist.PlayListItem(0)->FilePath;
    const bool several = FPlaylist.Count() > 1;
    FWalksFolder = !several && ZMPosix::IsRegularFile(first);
    FPlaylistPane->setVisible(several);
    FActPlaylist->blockSignals(true);
    FActPlaylist->setChecked(several);
    FActPlaylist->blockSignals(false);
    RefreshPlaylistView();
    return OpenPath(first);
}

bool TFrmViewer::LoadPlaylistFile(const QString &path)
{
    const auto st = ZMPosix::EntryStat(path);
    if (st && st->Size > PlaylistSizeLimit) {
        AskUser(ZMText("ZMViewMMErrPlaylistTooBig"), QString(), MB_OK | MB_ICONERROR, IDOK);
        return false;
    }
    try {
        if (!FPlaylist.LoadFromAnyFile(path))
            return false;
    } catch (const std::exception &e) {
        AskUser(QString::fromUtf8(e.what()), ZMText("ZMUnexpectedError"), MB_OK | MB_ICONERROR, IDOK);
        return false;
    }
    FWalksFolder = false;
    FPreviousCurrentIdxFromList = -1;
    FCurrentIdxFromList = 0;
    RefreshPlaylistView();
    if (FPlaylist.Count() > 0) {
        OpenPath(FPlaylist.PlayListItem(0)->FilePath);
        FRealPlayListPlaying = true;
        FPlaylistPane->show();
        FPlaylistView->scrollTo(FPlaylistView->currentIndex());
    }
    return true;
}

void TFrmViewer::DropFiles(const QStringList &paths)
{
    if (paths.size() == 1 && TZMPlaylistManager::DetectPlaylistType(paths.first()) != ptUnk) {
        LoadPlaylistFile(paths.first());
        return;
    }
    // Dropped files are the user's own: they are never deleted with the list.
    for (const QString &path : paths)
        FPlaylist.AddPlaylistItemPath(path);
    FWalksFolder = false;
    RefreshPlaylistView();
}

bool TFrmViewer::PlaylistDropEvent(QEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto *drop = static_cast<QDropEvent *>(event);
    QStringList paths;
    for (const QUrl &url : drop->mimeData()->urls())
        if (url.isLocalFile())
            paths << ZMPathFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    if (paths.isEmpty()) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop)
        DropFiles(paths);
    return true;
}

void TFrmViewer::RemoveSelectedFromPlaylist()
{
    const auto selected = [this](int i) {
        const TZMPlayListItem *item = FPlaylist.PlayListItem(i);
        return item && item->Selected;
    };
    const int count = FPlaylist.Count(), current = FCurrentIdxFromList;
    for (int i = 0; i < count; ++i) // as the list shows it now (a reset list selects nothing)
        FPlaylist.SetSelected(i, FPlaylistView->selectionModel()->isRowSelected(i, QModelIndex()));
    const bool currentGoes = selected(current);
    // The shown item's stand-in: the first one kept from it on, else the nearest kept before it.
    int replacement = -1;
    for (int i = current; currentGoes && i < count && replacement < 0; ++i)
        if (!selected(i))
            replacement = i;
    for (int i = current - 1; currentGoes && i >= 0 && replacement < 0; --i)
        if (!selected(i))
            replacement = i;
    int goneBeforeCurrent = 0, goneBeforeReplacement = 0;
    {
        // The items keep their marks while rows go; the list's selection follows after.
        const QSignalBlocker quiet(FPlaylistView->selectionModel());
        for (int i = count - 1; i >= 0; --i)
            if (selected(i)) {
                goneBeforeCurrent += i < current;
                goneBeforeReplacement += i < replacement;
                FPlaylist.RemovePlaylistItem(i);
            }
    }
    FPlaylistView->clearSelection();
    if (!currentGoes) {
        FCurrentIdxFromList = current - goneBeforeCurrent;
        RefreshPlaylistView();
        return;
    }
    RefreshPlaylistView();
    if (replacement >= 0 && OpenIndex(replacement - goneBeforeReplacement))
        return;
    FCurrentIdxFromList = -1;
    CloseViewersExcept(nullptr);
}

void TFrmViewer::RefreshPlaylistView()
{
    FPlaylist.SetCurrentIndex(FCurrentIdxFromList);
    const bool several = FPlaylist.Count() > 1 || (FWalksFolder && FPlaylist.Count() == 1);
    FActPrev->setEnabled(several);
    FActNext->setEnabled(several);
}

bool TFrmViewer::OpenBeside(int step)
{
    // From the file the walk stands on: the one shown, or the one that could
    // not be shown (the walk goes on past it).
    const TZMPlayListItem *item = FPlaylist.PlayListItem(0);
    const QString from = item ? item->FilePath : FLongFilePath;
    const QStringList files = FilesBeside(from);
    const qsizetype at = files.indexOf(from);
    if (files.size() < 2)
        return false;
    // A file gone meanwhile: its neighbours by name are where it stood.
    qsizetype target = at + step;
    if (at < 0) {
        const qsizetype after = std::lower_bound(files.begin(), files.end(), from, NameOrderLess) - files.begin();
        target = step > 0 ? after : after - 1;
    }
    if (target < 0 || target >= files.size()) {
        if (!RepeatList())
            return false;
        target = target < 0 ? files.size() - 1 : 0;
    }
    FPlaylist.AssignList({files.at(target)});
    FCurrentIdxFromList = 0;
    RefreshPlaylistView();
    // One that cannot be shown stays where the walk stands: the next step goes
    // past it (back on the file before, the walk met it again and again).
    return OpenPath(files.at(target));
}

bool TFrmViewer::RepeatList() const { return FIni.Bool(QStringLiteral("RepeatMultimediaPlaylist")); }

void TFrmViewer::StartMMPaused() { FMedia->StartPaused = true; }

bool TFrmViewer::OpenIndex(int index)
{
    const TZMPlayListItem *item = FPlaylist.PlayListItem(index);
    if (!item)
        return false;
    const int current = FCurrentIdxFromList, previous = FPreviousCurrentIdxFromList;
    FCurrentIdxFromList = index;
    FPreviousCurrentIdxFromList = current;
    const QString path = item->FilePath;
    if (!OpenPath(path)) {
        FCurrentIdxFromList = current;
        FPreviousCurrentIdxFromList = previous;
        FPlaylist.SetCurrentIndex(current);
        return false;
    }
    return true;
}

bool TFrmViewer::GoNext()
{
    const int count = FPlaylist.Count();
    if (count == 1 && FWalksFolder)
        return OpenBeside(1);
    if (count < 2)
        return false;
    int next = FCurrentIdxFromList + 1;
    if (next >= count) {
        if (!RepeatList())
            return false;
        next = 0;
    }
    return OpenIndex(next);
}

bool TFrmViewer::GoPrev()
{
    const int count = FPlaylist.Count();
    if (count == 1 && FWalksFolder)
        return OpenBeside(-1);
    if (count < 2)
        return false;
    int prev = FCurrentIdxFromList - 1;
    if (prev < 0) {
        if (!RepeatList())
            return false;
        prev = count - 1;
    }
    return OpenIndex(prev);
}

bool TFrmViewer::PlaylistVisible() const { return FPlaylistPane->isVisible(); }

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

void TFrmViewer::ShowPreferences()
{
    // The modes this viewer offers, by mode number; the others stay unnamed.
    QStringList modes(int(vZMmodeWLX) + 1);
    for (auto it = FModeActions.cbegin(); it != FModeActions.cend(); ++it)
        modes[int(it.key())] = it.value()->text();
    if (ShowOptions(window(), TOptionsRequest{QStringLiteral("tiViewers"), modes})) {
        FIni.SetInt(QStringLiteral("OpenWithMode"), ZMSettings::OpenWithMode >= 0 && ZMSettings::OpenWithMode <= 2
                                                         ? ZMSettings::OpenWithMode
                                                         : 0);
        UpdateOpenWithBar();
    }
    // The metadata is read again (the options may have changed how it is told).
    FInfoPane->Clear();
    RefreshInfoPane();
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

// --- search and go-to -------------------------------------------------------

bool TFrmViewer::SearchPaneVisible() const { return FSearchPane && !FSearchPane->isHidden(); }

void TFrmViewer::ShowSearchPane(const QString &value) { OpenSearchPane(value, true); }

void TFrmViewer::OpenSearchPane(const QString &value, bool findNext)
{
    EnsureSearchPane();
    // A document's pages and rich text hold text, not bytes: no marks, no hexadecimal.
    const bool characters = IsShowing(FDocHost) || IsShowing(FRichEdit);
    FFindHighlight->setVisible(!characters);
    FFindHexa->setVisible(!characters);
    // The option buttons share one width, the widest caption's.
    int optionWidth = 0;
    for (QToolButton *option : {FFindHexa, FFindCase, FFindWord, FFindHighlight}) {
        option->setMinimumWidth(0);
        option->setMaximumWidth(QWIDGETSIZE_MAX);
        optionWidth = std::max(optionWidth, option->sizeHint().width());
    }
    for (QToolButton *option : {FFindHexa, FFindCase, FFindWord, FFindHighlight})
        option->setFixedWidth(optionWidth);
    if (FCodeView && CurrentViewer() == FCodeView)
        FSearch->SetViewerObject(FCodeView);
    else if (CurrentViewer() == FBinHex)
        FSearch->SetViewerObject(FBinHex);
    else if (IsShowing(FDocHost) && FDocHost->IsLoaded())
        FSearch->SetViewerObject(FDocHost);
    else if (IsShowing(FRichEdit))
        FSearch->SetViewerObject(FRichEdit);
    else
        return;
    FSearchPane->show();
    FSearch->CloseSearch(); // a new sequence
    FSearch->SetHighlightAll(FFindHighlight->isChecked() && HighlightAllFits());
    FSearch->SetSearchValue(value);
    FSearch->Init();
    FFindValue->setCurrentText(FSearch->SearchValue());
    FFindValue->setFocus();
    FFindValue->lineEdit()->selectAll();
    // Hexadecimal stays on only for a value that is hexadecimal.
    if (FFindHexa->isChecked() && !FFindHexa->isHidden() && !IsValidHexText(FSearch->SearchValue()))
        FFindHexa->setChecked(false);
    if (findNext)
        FindNext();
}

void TFrmViewer::FindNext()
{
    EnsureSearchPane();
    if (!SearchPaneVisible()) {
        // Opened with the last value, the pane finds its next match itself.
        OpenSearchPane(LastSearchValue(), true);
        return;
    }
    FSearch->SetSearchValue(FFindValue->currentText());
    if (FSearch->SearchNext() && !FFindValue->currentText().trimmed().isEmpty()) {
        const QString text = FFindValue->currentText();
        // A value shown whole selected (the word the pane opened with) stays
        // so: what the user types next replaces it.
        const bool wholeSelected = FFindValue->lineEdit()->selectedText() == text;
        QStringList history;
        AddToContentHistory(text, &history);
        FFindValue->blockSignals(true);
        FFindValue->clear();
        FFindValue->addItems(history);
        FFindValue->setCurrentText(text);
        if (wholeSelected)
            FFindValue->lineEdit()->selectAll();
        FFindValue->blockSignals(false);
    }
}

void TFrmViewer::FindPrev()
{
    EnsureSearchPane();
    if (!SearchPaneVisible())
        OpenSearchPane(LastSearchValue(), false);
    FSearch->SetSearchValue(FFindValue->currentText());
    FSearch->SearchPrev();
}

QString TFrmViewer::LastSearchValue() const
{
    return FSearch->LastSearchValueUsed().isEmpty() ? FFindValue->currentText() : FSearch->LastSearchValueUsed();
}

// Enter in the searched view while the pane shows a value: the next match.
bool TFrmViewer::FindNextOnKeyEnter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !SearchPaneVisible() || FFindValue->currentText().trimmed().isEmpty())
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    if (watched != FBinHex && !(FCodeView && watched == FCodeView->EditorWidget()) && !(FRichEdit && watched == FRichEdit))
        return false;
    FindNext();
    return true;
}

void TFrmViewer::CloseSearchPane()
{
    if (!FSearchPane || FSearchPane->isHidden())
        return;
    FSearchPane->hide();
    FSearch->CloseSearch();
    if (ForceFocusInTextMode)
        FocusSearchedView();
}

void TFrmViewer::FocusSearchedView()
{
    if (FCodeView && CurrentViewer() == FCodeView)
        FCodeView->EditorWidget()->setFocus();
    else if (CurrentViewer())
        CurrentViewer()->setFocus();
}

void TFrmViewer::SetLastSearch(bool caseSensitive, bool wholeWord, bool hexa, const QString &value)
{
    FIni.SetBool(QStringLiteral("CaseSensitive"), caseSensitive);
    FIni.SetBool(QStringLiteral("FindWholeWord"), wholeWord);
    FIni.SetBool(QStringLiteral("FindHexa"), hexa);
    UpdateViewerSettings();
    EnsureSearchPane();
    FFindValue->setCurrentText(value);
    FSearch->SetSearchValue(value);
}

void TFrmViewer::OnFindResult(bool found, bool wrapped)
{
    EnsureSearchPane();
    QPalette palette = FFindValue->palette();
    if (found) {
        palette = QApplication::palette(FFindValue);
    } else {
        const QColor fail = FIni.FindFailColor();
        palette.setColor(QPalette::Base, fail);
        palette.setColor(QPalette::Text, fail.red() + fail.green() + fail.blue() <= 384 ? Qt::white : Qt::black);
    }
    FFindBoxResting = palette;
    SetFindBoxPalette(palette);
    if (wrapped || !found) {
        FlashWindowCaption(window(), 2);
        FlashFindBox();
    }
}

void TFrmViewer::SetFindBoxPalette(const QPalette &palette)
{
    FFindValue->setPalette(palette);
    if (FFindValue->lineEdit())
        FFindValue->lineEdit()->setPalette(palette);
}

// A search that went round past the end, or found nothing, says so where
// the user looks too: the search box flashes twice with the caption.
void TFrmViewer::FlashFindBox()
{
    constexpr int StepMs = 150;
    if (!FFindBoxFlash) {
        FFindBoxFlash = new QTimer(this);
        FFindBoxFlash->setInterval(StepMs);
        connect(FFindBoxFlash, &QTimer::timeout, this, [this] {
            if (--FFindBoxFlashSteps <= 0)
                FFindBoxFlash->stop();
            ShowFindBoxFlashStep();
        });
    }
    FFindBoxFlashSteps = 4; // lit, resting, lit, resting
    ShowFindBoxFlashStep();
    FFindBoxFlash->start();
}

void TFrmViewer::ShowFindBoxFlashStep()
{
    if (FFindBoxFlashSteps <= 0 || FFindBoxFlashSteps % 2 == 1) {
        SetFindBoxPalette(FFindBoxResting);
        return;
    }
    QPalette lit = FFindBoxResting;
    lit.setColor(QPalette::Base, FFindBoxResting.color(QPalette::Highlight));
    lit.setColor(QPalette::Text, FFindBoxResting.color(QPalette::HighlightedText));
    SetFindBoxPalette(lit);
}

void TFrmViewer::ShowGotoDialog()
{
    if (CurrentViewer() != FBinHex && !(FCodeView && CurrentViewer() == FCodeView) && !IsShowing(FRichEdit)) {
        QApplication::beep();
        return;
    }
    // Made once: it offers the value given last time.
    if (!FGotoDialog) {
        FGotoDialog = new TZMFrmGoto(this);
        FGotoDialog->SetValidator([this](int mode, const QString &text, QString *error) {
            if (!ApplyGoto(mode, text, error))
                return false;
            FIni.SetInt(QStringLiteral("TextGotoMode"), mode);
            return true;
        });
    }
    FGotoDialog->SetMode(FIni.GotoMode());
    FGotoDialog->open();
}

bool TFrmViewer::ApplyGoto(int mode, const QString &text, QString *error)
{
    bool ok = false;
    const QString t = text.trimmed();
    qint64 value = 0;
    if (mode == 3) {
        value = (t.startsWith(u'$') ? t.mid(1) : t).toLongLong(&ok, 16);
        if (!ok && error)
            *error = ZMText("ZMListFindErrHexaCaption").arg(text);
    } else {
        value = t.toLongLong(&ok);
        if (!ok && error)
            *error = ZMText("ZMErrNumericValueCaption").arg(text);
    }
    if (!ok)
        return false;
    if (FCodeView && CurrentViewer() == FCodeView) {
        // Lines and offsets count from 1.
        if (mode == 0)
            FCodeView->SetPosLine(value - 1);
        else if (mode == 1)
            FCodeView->SetPosPercent(value);
        else
            FCodeView->SetPosOffset(value - 1);
        return true;
    }
    if (IsShowing(FRichEdit)) {
        // The rich text's characters: a line is a paragraph, the caret goes there without a selection.
        QTextCursor cursor(FRichEdit->document());
        const qint64 length = FRichEdit->document()->characterCount() - 1;
        if (mode == 0) {
            const QTextBlock block = FRichEdit->document()->findBlockByNumber(int(std::clamp<qint64>(value - 1, 0, INT_MAX)));
            if (!block.isValid())
                return true; // past the last line: the caret stays
            cursor.setPosition(block.position());
        } else {
            const qint64 at = mode == 1 ? length * std::clamp<qint64>(value, 0, 100) / 100 : value - 1;
            cursor.setPosition(int(std::clamp<qint64>(at, 0, length)));
        }
        FRichEdit->setTextCursor(cursor);
        FRichEdit->ensureCursorVisible();
        return true;
    }
    switch (mode) {
    case 0:
        FBinHex->SetPosLine(value);
        break;
    case 1:
        FBinHex->SetPosPercent(value);
        break;
    default:
        // Offsets count from 1; in the Unicode modes they count characters.
        FBinHex->SetPosOffset(FBinHex->IsUnicodeMode() ? 2 * value - 2 : value - 1);
        break;
    }
    return true;
}

// --- edit commands ----------------------------------------------------------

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
    if (CurrentViewer() == FBinHex && FBinHex->SelLength() > 0 && ReadViewSelection(bytes))
        QApplication::clipboard()->setText(FBinHex->Decoder().Decode(bytes));
}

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

QString TFrmViewer::HexViewOf(const QByteArray &bytes) const
{
    return TZMATBinHex::FormatHexView(bytes, FBinHex->SelStart(), FBinHex->Mode() == TZMBinHexMode::UHex,
                                      FBinHex->Decoder());
}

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
    const bool textView = CurrentViewer() == FBinHex && FBinHex->IsOpen();
    const bool codeView = FCodeView && CurrentViewer() == FCodeView;
    const bool richEdit = IsShowing(FRichEdit);
    const bool hexMode = textView && (FBinHex->Mode() == TZMBinHexMode::Hex || FBinHex->Mode() == TZMBinHexMode::UHex);
    bool content = false, allSelected = false, selection = false;
    if (textView) {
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
    FActSelectAll->setEnabled(content && !allSelected);
    for (QAction *copy : {FActCopy, FActCopyHexValues, FActCopyHexView})
        copy->setEnabled(content && selection);
    FActSelectLine->setEnabled(content);
    FActEditSaveSelection->setEnabled(content && (textView || codeView || richEdit));
    for (QAction *action : FSearchActions)
        action->setEnabled(content);
    FMenuCodePage->menuAction()->setEnabled(content);
}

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
    FActSaveAs->setEnabled(!FLongFilePath.isEmpty() && !FFileDoesntExistButKeepIt);
    FActSaveSelection->setEnabled(textView || codeView || IsShowing(FRichEdit));
    FActPrint->setEnabled(textView || codeView || IsShowing(FRichEdit)
                          || (IsShowing(FDocHost) && !FLongFilePath.isEmpty()));
}

bool TFrmViewer::PrintTo(QPagedPaintDevice *printer, bool selectionOnly, QString *error)
{
    if (IsShowing(FRichEdit)) {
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
        FBinHex->SelectAll();
    }
    QByteArray bytes;
    const bool read = ReadViewSelection(bytes, error);
    QTextDocument document;
    document.setDefaultFont(FBinHex->font());
    if (read)
        document.setPlainText(hex ? HexViewOf(bytes) : FBinHex->Decoder().Decode(bytes));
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
    setup.OfferSelection = (CurrentViewer() == FBinHex && FBinHex->SelLength() > 0)
                           || (FCodeView && CurrentViewer() == FCodeView && FCodeView->SelLength() > 0)
                           || (IsShowing(FRichEdit) && FRichEdit->textCursor().hasSelection());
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

bool TFrmViewer::SaveSelectionTo(const QString &target, QString *error)
{
    QByteArray bytes;
    if (FCodeView && CurrentViewer() == FCodeView) {
        // The editor holds UTF-8 whatever the file's encoding.
        bytes = FCodeView->SelectedBytes();
        if (!bytes.startsWith("\xEF\xBB\xBF"))
            bytes.prepend("\xEF\xBB\xBF");
    } else if (CurrentViewer() == FBinHex) {
        // The bytes themselves, in the file's own encoding, with its mark.
        if (!ReadViewSelection(bytes, error))
            return false;
        if (FBinHex->IsUnicodeMode()) {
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

bool TFrmViewer::SaveAsTo(const QString &chosen, QString *error)
{
    const QString target = SaveAsTarget(chosen, FLongFilePath, error);
    if (target.isEmpty())
        return false;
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
        if (!SaveAsTo(ZMPathFromBytes(QFile::encodeName(file)), &error) && !error.isEmpty())
            AskUser(error, QString(), MB_OK | MB_ICONERROR, IDOK);
    });
    dialog->open();
}

QStringList TFrmViewer::PlaylistSaveFilters()
{
    const QString simple = ZMText("ZMDialogFiltersSimplePL");
    return {ZMText("ZMDialogFiltersM3U8") + QLatin1String(" (*.m3u8)"),
            ZMText("ZMDialogFiltersM3U8BOM") + QLatin1String(" (*.m3u8)"),
            ZMText("ZMDialogFiltersM3U") + QLatin1String(" (*.m3u)"),
            ZMText("ZMDialogFiltersXSPF") + QLatin1String(" (*.xspf)"),
            simple + QLatin1String(" (*)"),
            simple + QLatin1String(" UTF8 (*)"),
            simple + QLatin1String(" Unicode (*)"),
            simple + QLatin1String(" Unicode Big Endian (*)")};
}

bool TFrmViewer::SavePlaylistAs(const QString &chosen, int filter, QString *error)
{
    static const QString forcedExtensions[] = {QStringLiteral(".m3u8"), QStringLiteral(".m3u8"),
                                               QStringLiteral(".m3u"), QStringLiteral(".xspf")};
    if (filter < 1 || filter > 8 || chosen.isEmpty())
        return false;
    const QString target = filter <= 4 ? PlaylistNameWithExtension(chosen, forcedExtensions[filter - 1]) : chosen;
    // The dialog asked about the name as typed only.
    if (target != chosen && ZMPosix::Exists(target)
        && AskUser(ZMText("ZMViewSaveAsExists").arg(ZMPathForDisplay(target)), QString(), MB_YESNO | MB_ICONQUESTION,
                   IDNO) != IDYES)
        return false;
    try {
        switch (filter) {
        case 1:
        case 2:
            return FPlaylist.SaveToM3U(target, true, filter == 2, true, true);
        case 3:
            return FPlaylist.SaveToM3U(target, false, false, true, true);
        case 4:
            return FPlaylist.SaveToXSPF(target, true);
        default:
            static const TZMListEncoding encodings[] = {leAnsi, leUtf8, leUtf16LE, leUtf16BE};
            return FPlaylist.SaveToFile(target, encodings[filter - 5]);
        }
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

void TFrmViewer::AskSavePlaylist()
{
    QFileDialog *dialog = NewPlaylistDialog(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilters(PlaylistSaveFilters());
    connect(dialog, &QFileDialog::fileSelected, this, [this, dialog](const QString &file) {
        const int filter = int(PlaylistSaveFilters().indexOf(dialog->selectedNameFilter())) + 1;
        QString error;
        if (!SavePlaylistAs(file, filter, &error) && !error.isEmpty())
            AskUser(error, ZMText("ZMUnexpectedError"), MB_OK | MB_ICONERROR, IDOK);
    });
    dialog->open();
}

QStringList TFrmViewer::PlaylistOpenFilters()
{
    const QStringList m3u = {"*.m3u", "*.m3u8", "*.bsl"}, asx = {"*.asx", "*.wax", "*.wvx", "*.wmx"},
                      wpl = {"*.wpl", "*.zpl"};
    const auto filter = [](const QString &caption, const QStringList &patterns) {
        return caption + QStringLiteral(" (") + patterns.join(u' ') + u')';
    };
    return {filter(ZMText("ZMDialogFiltersPlaylists"),
                   m3u + asx + QStringList{"*.lap", "*.pls", "*.mpcpl"} + wpl + QStringList{"*.xspf"}),
            filter(ZMText("ZMDialogFiltersM3U"), m3u),
            filter(ZMText("ZMDialogFiltersXSPF"), {"*.xspf"}),
            filter(ZMText("ZMDialogFiltersWPL"), wpl),
            filter(ZMText("ZMDialogFiltersASX"), asx),
            filter(ZMText("ZMDialogFiltersPLS"), {"*.pls"}),
            filter(ZMText("ZMDialogFiltersMPCPL"), {"*.mpcpl"}),
            filter(ZMText("ZMDialogFiltersLAP"), {"*.lap"}),
            filter(ZMText("ZMDialogFiltersAllFiles"), {"*"})};
}

QFileDialog *TFrmViewer::NewPlaylistDialog(int mode)
{
    QFileDialog *dialog = NewFileDialog(mode);
    dialog->setObjectName(QStringLiteral("PlaylistDialog"));
    return dialog;
}

// A file dialog in the shown file's folder, hidden files listed as the
// panes list them ([Files] ShowHiddenSystem).
QFileDialog *TFrmViewer::NewFileDialog(int mode)
{
    auto *dialog = new QFileDialog(this, QString(), ZMPathForDisplay(FolderOf(FLongFilePath)));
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
    if (FCodeView && CurrentViewer() == FCodeView && FCodeView->CurrentLanguage() != NullLanguage)
        filters << FCodeView->CurrentLanguage() + QStringLiteral(" (")
                       + QString(FCodeView->CurrentExtensions()).replace(u';', u' ') + u')';
    dialog->setNameFilters(filters);
    dialog->selectNameFilter(filters.first());
    dialog->selectFile(ZMPathForDisplay(FLongFileName));
    return dialog;
}

void TFrmViewer::AskOpenPlaylist()
{
    QFileDialog *dialog = NewPlaylistDialog(QFileDialog::ExistingFile);
    dialog->setNameFilters(PlaylistOpenFilters());
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &file) {
        LoadPlaylistFile(ZMPathFromBytes(QFile::encodeName(file)));
    });
    dialog->open();
}

void TFrmViewer::AskAddToPlaylist()
{
    QFileDialog *dialog = NewPlaylistDialog(QFileDialog::ExistingFiles);
    dialog->setNameFilters({ZMText("ZMDialogFiltersAllFiles") + QStringLiteral(" (*)")});
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList &files) {
        for (const QString &file : files)
            FPlaylist.AddPlaylistItemPath(ZMPathFromBytes(QFile::encodeName(file)));
        FWalksFolder = FWalksFolder && FPlaylist.Count() < 2;
        RefreshPlaylistView();
    });
    dialog->open();
}

void TFrmViewer::AskSaveSelection()
{
    QFileDialog *dialog = NewSaveDialog();
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &file) {
        QString error;
        if (!SaveSelectionTo(ZMPathFromBytes(QFile::encodeName(file)), &error))
            AskUser(error, QString(), MB_OK | MB_ICONERROR, IDOK);
    });
    dialog->open();
}

void TFrmViewer::AskOpen()
{
    QFileDialog *dialog = NewFileDialog(QFileDialog::ExistingFiles);
    dialog->setNameFilters({ZMText("ZMDialogFiltersAllFiles") + QStringLiteral(" (*)")});
    dialog->selectFile(ZMPathForDisplay(FLongFileName));
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList &files) {
        QStringList paths;
        for (const QString &file : files)
            paths << ZMPathFromBytes(QFile::encodeName(file));
        OpenFileList(paths, false);
    });
    dialog->open();
}

// --- status and file watch --------------------------------------------------

void TFrmViewer::UpdateStatusBar()
{
    const bool codeView = FCodeView && CurrentViewer() == FCodeView;
    const bool textView = CurrentViewer() == FBinHex && FBinHex->IsOpen();
    const bool richText = FRichEdit && CurrentViewer() == FRichEdit;
    FStatusBar->setVisible(textView || codeView || richText);
    // The code view's encoding is shown; the text view's is chosen there;
    // rich text has none.
    FCodePageButton->setVisible(textView);
    FStatusLabels.first()->setVisible(codeView);
    if (codeView)
        UpdateCodeViewStatus();
    else if (FLexerButton)
        FLexerButton->hide();
    const auto number = [](qint64 n) { return n == 0 ? QStringLiteral("--") : QString::number(n); };
    const auto showPlace = [&](qint64 row, qint64 column, qint64 offset, qint64 selLength, qint64 size) {
        const QStringList texts = {
            ZMText("ZMViewPosRow").arg(number(row)),
            ZMText("ZMViewPosColumn").arg(number(column)),
            ZMText("ZMViewPosOffset").arg(offset).arg(QStringLiteral("%1").arg(offset, 8, 16, QLatin1Char('0')).toUpper()),
            ZMText("ZMViewPosSelLength").arg(selLength),
            ZMText("ZMViewPosFileSize").arg(size).arg(FormatFileSize(DynamicSizeFormat, size)),
        };
        for (int i = 1; i < FStatusLabels.size(); ++i)
            FStatusLabels[i]->setText(texts.value(i - 1));
    };
    if (richText) {
        // Places in the text shown: the offset counts characters from 1, the
        // column from the start of the caret's line.
        const QTextCursor cursor = FRichEdit->textCursor();
        const qint64 offset = cursor.selectionStart() + 1;
        const QTextBlock block = FRichEdit->document()->findBlock(cursor.selectionStart());
        showPlace(block.blockNumber() + 1, offset - block.position(), offset,
                  cursor.selectionEnd() - cursor.selectionStart(), FFileSize);
        return;
    }
    if (!textView)
        return;
    const bool unicode = FBinHex->IsUnicodeMode();
    qint64 offset = FBinHex->CaretPositionOffset(), column = FBinHex->CaretColumnNumber();
    qint64 selLength = FBinHex->SelLength();
    const qint64 row = FBinHex->CaretRowNumber();
    if (unicode) {
        offset = offset / 2 + 1;
        selLength /= 2;
    }
    const qint64 size = FBinHex->FileSize();
    const QString codePage = ZMText("ZMViewCodepage") + QStringLiteral(" - ")
                             + (unicode ? ZMText(FBinHex->UnicodeBigEndian() ? "ZMViewUnicodeBE" : "ZMViewUnicodeLE")
                                        : QString::fromLatin1(FBinHex->CodePage()));
    FStatusLabels.first()->setText(codePage);
    FCodePageButton->setText(codePage);
    showPlace(row, size == 0 ? 0 : column, offset, selLength, size);
}

QStringList TFrmViewer::StatusTexts() const
{
    QStringList texts;
    for (const QLabel *label : FStatusLabels)
        texts << label->text();
    return texts;
}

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
