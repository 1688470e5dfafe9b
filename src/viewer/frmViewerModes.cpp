// The viewer frame's mode switch: which mode a file opens in (its name, its
// first bytes, the settings), the views of the modes, made when a file first
// shows in them, and showing the file in the mode a command asks for.
#include "viewer/uViewerModules.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerStatusBar.h"
#include "viewer/frmViewerParts.h"

#include "Utils/uAssocHandlers.h"
#include "Utils/uImageFormats.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsLists.h"
#include "Utils/uThumbnails.h"
#include "Utils/uUserQuestions.h"
#include "lang/uLang.h"
#include "platform/uCodePages.h"
#include "platform/uMappedFile.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uProcessLocks.h"
#include "viewer/ZMPlayListsMngr.h"
#include "viewer/frmDocumentHost.h"
#include "viewer/frmMediaPlayer.h"
#include "viewer/frmMetadataPane.h"
#include "viewer/uCodeLexers.h"
#include "viewer/uCodeView.h"
#include "viewer/uHostPreview.h"
#include "viewer/uRtfReader.h"
#include "viewer/uViewerMedia.h"
#include "viewer/uZMATBinHex.h"
#include "viewer/uZMDocument.h"

#include <QFileSystemWatcher>
#include <QSplitter>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>

namespace {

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

// The stack of views, the empty one on top; the text view and the player are
// made with it, the others when a file first shows in them.
void TFrmViewer::BuildViews()
{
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
    const QString ext = ViewerExtensionOf(path);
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

QString TFrmViewer::EmptyText() const { return FNothing->text(); }

bool TFrmViewer::OpenPath(QString path)
{
    if (FPlaylist.Count() == 0 && !FLongFilePath.isEmpty()) {
        FPlaylist.AddPlaylistItemPath(FLongFilePath);
        FCurrentIdxFromList = 0;
        FPreviousCurrentIdxFromList = -1;
    }
    if (path.isEmpty()) {
        ForgetShownFile();
        UpdateOpenWithBar();
        CloseViewersExcept(nullptr);
        UpdateStatusBar();
        return false;
    }
    const bool isFile = ZMPosix::IsRegularFile(path);
    if (isFile && !CanOpenFile(path))
        return false;
    TakeShownFile(path);
    const bool detect = FIni.Bool(QStringLiteral("ModeDetect")) && !FDetectionSuspended;
    if (isFile && detect && PlaylistMasks.split(u';').contains(ViewerExtensionOf(path))
        && TZMPlaylistManager::DetectPlaylistType(path) != ptUnk && LoadPlaylistFile(path)) {
        FRealPlayListPlaying = true;
        return true;
    }
    bool shown = true;
    if (isFile) {
        shown = ShowFileInItsMode(path, detect);
    } else if (ZMPosix::IsFolder(path)) {
        CloseViewersExcept(nullptr);
    } else if (IsMMProtocolPath(path)) {
        FMedia->ResetEngine();
        ShowMode(vZMmodeVideo);
    } else {
        ForgetShownFile();
        CloseViewersExcept(nullptr);
        ReportOpenFailure(ZMText("ZMErrItemNotFound") + QLatin1Char('\n') + ZMPathForDisplay(path));
        return false;
    }
    MarkShownInList();
    return shown;
}

void TFrmViewer::ForgetShownFile()
{
    FLongFilePath.clear();
    FLongFileName.clear();
    FFileLabel->SetText(QString());
}

// A file that cannot be read is named (the view goes blank: "Permission
// denied" alone told of no file), so are the processes that hold it.
bool TFrmViewer::CanOpenFile(const QString &path)
{
    QFile probe;
    int error = 0;
    if (ZMPosix::OpenFile(probe, path, QIODevice::ReadOnly, &error))
        return true;
    QString message = ZMPathForDisplay(path) + QLatin1Char('\n') + ZMPosix::ErrorText(error);
    QStringList holders;
    for (const TZMProcessHolding &p : ProcessesHoldingFile(path))
        holders << QStringLiteral("%1 (%2)").arg(p.ProcessName).arg(p.ProcessId);
    if (!holders.isEmpty())
        message += QLatin1Char('\n') + ZMText("ZMViewErrOpenHeldBy").arg(holders.join(QStringLiteral(", ")));
    ForgetShownFile();
    FInfoPane->Clear(); // the facts of the file shown before are not this one's
    CloseViewersExcept(nullptr);
    ReportOpenFailure(message);
    return false;
}

// The path becomes the shown one: its label, its Open-with bar, no place kept.
void TFrmViewer::TakeShownFile(const QString &path)
{
    FLongFilePath = path;
    FLongFileName = ViewerNameOf(path);
    FFileIsUTF8 = false;
    FInfoPane->Clear();
    FFileLabel->SetText(ZMPathForDisplay(path));
    UpdateOpenWithBar();
    emit FileOpened(path);
    FRealPlayListPlaying = false;
    FPlaylistFileShown = false;
    FSavSelStart = FSavSelLength = FSavPos = 0;
}

bool TFrmViewer::ShowFileInItsMode(const QString &path, bool detect)
{
    FFileSize = ZMPosix::EntryStat(path) ? ZMPosix::EntryStat(path)->Size : 0;
    const TZMViewerMode mode = ModeToOpen(path, detect);
    FBinHex->SetSelection(0, 0);
    if (mode == vZMmodeVideo)
        FMedia->ResetEngine();
    // Pages and rich text with a lexer show their source.
    if (!((mode == vZMmodeRTF || mode == vZMmodeWeb) && OpenInCodeView()))
        ShowMode(mode);
    FMedia->StartPaused = false; // only the first file of a tiled viewer
    return CurrentViewer() != nullptr;
}

// The mode a file opens in: the one forced for its name, the detected one or
// the setting's; a provider's preview stands in for bytes and web pages.
TZMViewerMode TFrmViewer::ModeToOpen(const QString &path, bool detect)
{
    const int forced = GetForcedViewMode(FLongFileName);
    TZMViewerMode mode = FModeToUse;
    if (forced >= 0 || detect)
        mode = ChooseViewerMode(path, ReadHead(path, 4096), FFileSize, FIni, detect, forced);
    // Never for plain text: the preview is looked for only where it may take a file's place.
    const bool preview = detect && forced < 0 && (mode == vZMmodeBinary || mode == vZMmodeWeb || mode == vZMmodeUnicode)
                         && MakePreviewFrame()->FileSupported(path)
                         && FPrevHdlr->LastCheckedPreviewType() == ptPreviewHandler;
    const bool plainByName = QStringList{"txt", "csv", "xml"}.contains(ViewerExtensionOf(path));
    if (preview && (mode == vZMmodeBinary || mode == vZMmodeWeb))
        mode = vZMmodeOLE;
    switch (mode) {
    case vZMmodeOLE:
        if (!preview || plainByName)
            mode = vZMmodeText;
        break;
    case vZMmodeUnicode:
        // A document with a preview that no lexer takes shows its preview.
        if (preview && !plainByName && LexersForFileName(FLongFileName).isEmpty())
            mode = vZMmodeOLE;
        break;
    case vZMmodeWLX:
        mode = vZMmodeText;
        break;
    default:
        break;
    }
    return mode;
}

// The shown file is the list's current item, selected in the playlist pane.
void TFrmViewer::MarkShownInList()
{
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
        if (!ImageExtensions().contains(ViewerExtensionOf(FLongFilePath)))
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

void TFrmViewer::ReportOpenFailure(const QString &message)
{
    // The Preview is told of files as the focus passes them; one gone meanwhile
    // must not stop it behind a box nobody asked for.
    if (FServesPreview) {
        FFileLabel->SetText(QString(message).replace(QLatin1Char('\n'), QLatin1Char(' ')));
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
    const QByteArray bytes = ReadHead(FLongFilePath, WebPageSizeLimit);
    QTextDocument *doc = FRichEdit->document();
    if (!ZMRtfToDocument(bytes, *doc))
        FRichEdit->setPlainText(TZMTextDecoder(ZMSystemCodePage()).Decode(bytes));
    FRichEdit->moveCursor(QTextCursor::Start); // the text was built in front of it
    // Not an RTF file by name: black on white, as its author saw it.
    QPalette palette = QApplication::palette(FRichEdit);
    const bool rtfByName = ViewerExtensionOf(FLongFilePath) == QLatin1String("rtf");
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
    FWeb->document()->setBaseUrl(QUrl::fromLocalFile(ZMPathForDisplay(ViewerFolderOf(FLongFilePath))));
    if (ViewerExtensionOf(FLongFilePath) == QLatin1String("gif") || ImageExtensions().contains(ViewerExtensionOf(FLongFilePath))) {
        FWeb->setHtml(QStringLiteral("<img src=\"%1\">").arg(QString::fromLatin1(QUrl::toPercentEncoding(FLongFileName))));
    } else {
        FWeb->setHtml(QString::fromUtf8(ReadHead(FLongFilePath, WebPageSizeLimit)));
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
