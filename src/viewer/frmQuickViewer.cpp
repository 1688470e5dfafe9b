#include "viewer/frmQuickViewer.h"

#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uSettingsLists.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uFirstPaint.h"
#include "UtilsUI/uSkins.h"
#include "UtilsUI/uZMCommons.h"
#include "lang/uLang.h"
#include "platform/uHelperPipes.h"
#include "platform/uLocalChannel.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uTermination.h"
#include "platform/uThemeIcon.h"
#include "viewer/ExifTool.h"
#include "viewer/frmDocumentHost.h"
#include "viewer/frmMetadataPane.h"
#include "viewer/frmViewer.h"
#include "viewer/uListerManager.h"
#include "viewer/uZMATBinHex.h"
#include "viewer/uZMMetadataMM.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QTextEdit>
#include <QWindow>
#include <QTimer>

#include <cmath>
#include <limits>
#include <memory>

namespace {

const QString ViewerSection = QStringLiteral("QuickView");
// How long the first paint may wait for what workers read for the first screen.
constexpr int FirstPaintWaitMs = 40;

// Used by tests, screenshots and the benchmark: once the file shows, the
// window (optionally moved to the file's end) is painted, saved as a picture
// and described by its status and visible lines, then closed.
void SnapshotWhenShown(TZMQuickViewer &window)
{
    const QString snapshot = qEnvironmentVariable("ZM_VIEWER_SNAPSHOT");
    if (snapshot.isEmpty())
        return;
    const int delay = qEnvironmentVariableIsSet("ZM_VIEWER_SNAPSHOT_DELAY") ? qEnvironmentVariableIntValue("ZM_VIEWER_SNAPSHOT_DELAY") : 300;
    QTimer::singleShot(delay, &window, [&window, snapshot] {
        TFrmViewer *frame = window.FrmViewerOut();
        if (qEnvironmentVariableIntValue("ZM_VIEWER_END") == 1) {
            QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QApplication::sendEvent(frame->BinHex(), &end);
        }
        if (qEnvironmentVariableIntValue("ZM_VIEWER_NO_PICTURE") != 1)
            window.grab().save(snapshot + QStringLiteral(".png"));
        // Described once the screen as it is now has been painted on the
        // display: a window not exposed yet paints when it is.
        ZMAfterFirstPaint(&window, [&window, frame, snapshot] {
            QFile facts(snapshot + QStringLiteral(".txt"));
            if (facts.open(QIODevice::WriteOnly)) {
                QStringList lines = {window.windowTitle(), QString::number(int(frame->CurrentMode())),
                                     frame->StatusTexts().join(QLatin1Char('|'))};
                if (!frame->CurrentViewer())
                    lines += frame->EmptyText();
                if (frame->CurrentViewer() == frame->BinHex())
                    lines += frame->BinHex()->VisibleLines();
                if (frame->IsShowing(frame->DocumentHost())) {
                    const TfrmDocumentHost *host = frame->DocumentHost();
                    lines += host->IsLoaded() ? QStringLiteral("pages %1").arg(host->PageCount()) : host->ErrorText();
                }
                facts.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
            }
            window.close();
        });
        window.update();
    });
}

// Used by tests: each list opened, each file shown and each time the window
// comes to the front or leaves it, one line each.
void Trace(const QString &line)
{
    const QString trace = qEnvironmentVariable("ZM_VIEWER_TRACE");
    if (!trace.isEmpty())
        ZMPosix::AppendToFile(trace, line.toUtf8() + '\n');
}

// Used by tests that click and type in the window: where the text view's
// first row lies on the screen with its cell size once it is painted
// ("view: WINDOW X Y CHARWIDTH LINEHEIGHT"), and the status bar after each caret
// or selection change ("status: ...").
void TraceTextView(TZMQuickViewer &window)
{
    if (qEnvironmentVariable("ZM_VIEWER_TRACE").isEmpty())
        return;
    TFrmViewer *frame = window.FrmViewerOut();
    TZMATBinHex *view = frame->BinHex();
    const auto status = [frame] { Trace(QStringLiteral("status: ") + frame->StatusTexts().join(QLatin1Char('|'))); };
    QObject::connect(view, &TZMATBinHex::PositionChanged, &window, status);
    QObject::connect(view, &TZMATBinHex::SelectionChanged, &window, status);
    if (QTextEdit *rich = frame->RichEdit())
        QObject::connect(rich, &QTextEdit::cursorPositionChanged, &window, status);
    ZMAfterFirstPaint(&window, [&window, view] {
        const QPoint origin = view->viewport()->mapToGlobal(QPoint(0, 0));
        const QFontMetrics metrics = view->fontMetrics();
        Trace(QStringLiteral("view: %1 %2 %3 %4 %5")
                  .arg(window.winId())
                  .arg(origin.x())
                  .arg(origin.y())
                  .arg(metrics.horizontalAdvance(QLatin1Char('0')))
                  .arg(metrics.height()));
    });
}

// A SIGTERM closes the window as its user would (settings saved, handed-over
// files removed); the loop ends even if a dialog of its own is open.
void CloseOnTermination(TZMQuickViewer &window)
{
    ZMOnTerminationRequest(&window, [&window] {
        window.close();
        QCoreApplication::quit();
    });
}

// Lays out a window at once, as its posted layout requests would after its
// first paint: polished, each layout from the window down. A layout that
// changes its widget's size hint asks its parent's layout again (a status bar
// whose field got its text, for one); those requests are taken too, a level
// of parents per pass, so none is left to move the window's parts after the
// first paint and paint the window a second time.
void LayOutNow(QWidget &window)
{
    window.ensurePolished();
    QList<QWidget *> widgets{&window};
    widgets += window.findChildren<QWidget *>(); // each after its parent
    for (QWidget *w : std::as_const(widgets)) {
        if (w != &window && (w->isWindow() || !w->isVisible()))
            continue;
        if (QLayout *layout = w->layout())
            layout->activate();
    }
    // A request posted while one is taken waits for the next pass.
    for (int pass = 0; pass < 8; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

QRect ScreenArea(const QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

bool ParseTilePosition(const QString &text, int &n, int &m)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return false;
    n = text.left(slash).trimmed().toInt();
    m = text.mid(slash + 1).trimmed().toInt();
    return n >= 1 && m >= 1 && n <= m;
}

std::optional<QRect> GetTileRect(int n, int m, const QRect &workArea)
{
    if (n < 1 || m < 1 || n > m || workArea.isEmpty())
        return std::nullopt;
    const double ratio = double(workArea.width()) / workArea.height();
    int bestRows = 1, bestCols = m, bestWaste = 0;
    double bestGap = std::numeric_limits<double>::infinity();
    for (int r = 1; r <= m; ++r) {
        const int c = (m + r - 1) / r;
        const int waste = r * c - m;
        const double gap = std::abs(double(c) / r - ratio);
        if (waste < bestWaste || (waste == bestWaste && gap < bestGap)) {
            bestRows = r, bestCols = c, bestWaste = waste, bestGap = gap;
        }
    }
    const int w = workArea.width() / bestCols, h = workArea.height() / bestRows;
    if (w < 400 || h < 300)
        return std::nullopt;
    const int col = (n - 1) % bestCols, row = (n - 1) / bestCols;
    return QRect(workArea.left() + col * w, workArea.top() + row * h, w, h);
}

TZMQuickViewer::TZMQuickViewer(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(ZMText("ZMViewerCaption"));
    resize(847, 511);
    FFrame = new TFrmViewer(this, SettingsFilePath, ViewerSection);
    setCentralWidget(FFrame);
    connect(FFrame, &TFrmViewer::FileOpened, this, [this](const QString &path) {
        setWindowTitle(ZMPathForDisplay(path.mid(path.lastIndexOf(u'/') + 1)));
        Trace(QStringLiteral("shown: ") + path);
    });
    connect(FFrame, &TFrmViewer::CloseQuery, this, &QWidget::close);
    // The skin chosen at start-up is applied already; another one is taken
    // as it comes (from the main window, or chosen here).
    TakeSkinColors();
    connect(&TZMSkinManager::Instance(), &TZMSkinManager::SkinChanged, this, [this] {
        ApplySkinToControlTree(this);
        TakeSkinColors();
    });
    connect(FFrame->InfoPane(), &TFrmMetadataPane::MetadataShown, this, [this](const QString &path) {
        const TExifToolStayOpen &reader = FFrame->InfoPane()->Reader();
        const bool ofTheFile = reader.GetExifInfoRecord(QStringLiteral("Other"), QStringLiteral("FileName")).Value
                               == path.mid(path.lastIndexOf(u'/') + 1);
        Trace(QStringLiteral("info: exiftool %1 %2").arg(reader.InternalProcess()).arg(ofTheFile ? "read the file" : "failed"));
    });
}

TZMQuickViewer::~TZMQuickViewer() = default;

void TZMQuickViewer::ApplySkin(const QString &skinName)
{
    ReadImmersiveSkinSetting();
    TZMSkinManager &skins = TZMSkinManager::Instance();
    if (skinName.compare(skins.CurrentSkinName(), Qt::CaseInsensitive) != 0) {
        skins.SetCurrentSkin(skinName); // its SkinChanged takes the colours
        return;
    }
    ApplySkinToControlTree(this);
    TakeSkinColors();
}

void TZMQuickViewer::TakeSkinColors()
{
    TFrmViewer &frame = *FFrame;
    frame.ColorBackGround = GetSkinColor(skBackground);
    frame.ColorForeGround = GetSkinColor(skText);
    frame.ColorBackGroundSel = GetSkinColor(skSelectedBackground);
    frame.ColorForeGroundSel = GetSkinColor(skSelectedText);
    frame.ColorBackGroundFoc = GetSkinColor(skFocusedBackground);
    frame.ColorForeGroundFoc = GetSkinColor(skFocusedText);
    // The skin's panels and the text of its buttons, as the palette holds them.
    const QPalette skin = QApplication::palette();
    frame.ColorPanelBackGround = skin.color(QPalette::Window);
    frame.ColorPanelForeGround = skin.color(QPalette::ButtonText);
    frame.ColorAccent = QColor(0xC0, 0xC0, 0xC0);
    frame.CommitColorChanges(ZMSettings::LastTheme.compare(QLatin1String("Dark"), Qt::CaseInsensitive) == 0);
}

void TZMQuickViewer::ShowAndOpen()
{
    const QRect area = ScreenArea(this);
    if (!FHost)
        resize(area.width() / 4 * 3, area.height() / 4 * 3);
    int n = 0, m = 0;
    // Started side by side (also when the position does not tile): the
    // media wait for the user instead of all playing at once.
    if (!FMultiInstancePosNum.isEmpty())
        FFrame->StartMMPaused();
    if (ParseTilePosition(FMultiInstancePosNum, n, m))
        if (const auto tile = GetTileRect(n, m, area))
            setGeometry(*tile);
    show();
    // While the file opens (the Info pane's list asks the server where the
    // pointer is on its first paint).
    ZMPrepareBackingStore(this);
    Trace(QStringLiteral("list: ") + Filelist.join(QLatin1Char('|')));
    FFrame->OpenFileList(Filelist, DeleteFilesOnDestroy);
    // What the first screen shows that workers read from the open on (a
    // plain text file's Info pane, the Open-with bar's applications) is taken
    // now when it comes soon, and the window laid out with it: the window is
    // then painted once, whole, instead of painted, then laid out and painted
    // again as each arrived (while a first key waited behind).
    const QDeadlineTimer firstPaint(FirstPaintWaitMs);
    // The bar first: its buttons are made while the count, started after its read, still runs.
    FFrame->SettleOpenWithBar(int(firstPaint.remainingTime()));
    FFrame->InfoPane()->Reader().SettleOwnCount(int(firstPaint.remainingTime()));
    LayOutNow(*this);
    TraceTextView(*this);
    SnapshotWhenShown(*this);
}

void TZMQuickViewer::EmbedInto(qint64 parentWindow)
{
    // Only X11 lets a window of one process live inside another's; elsewhere
    // (and for a parent that is gone) the viewer stays a window of its own.
    if (parentWindow == 0 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QWindow *host = QWindow::fromWinId(WId(parentWindow));
    if (!host)
        return;
    winId();
    windowHandle()->setParent(host);
    FHost = host;
    FFrame->SetEmbedded(true);
    FitHost(host->geometry().size());
    Trace(QStringLiteral("embedded"));
}

void TZMQuickViewer::FitHost(const QSize &size)
{
    if (FHost && !size.isEmpty())
        setGeometry(0, 0, size.width(), size.height());
}

void TZMQuickViewer::Detach()
{
    FEmbedded = false;
    FFrame->ForceFocusInTextMode = true;
    FFrame->SetServesPreview(false);
    FFrame->SetEmbedded(false);
    if (FHost) {
        hide();
        windowHandle()->setParent(nullptr);
        delete FHost.data();
        const QRect area = ScreenArea(this);
        setGeometry(area.left() + area.width() / 8, area.top() + area.height() / 8, area.width() / 4 * 3,
                    area.height() / 4 * 3);
        show();
    }
    raise();
    activateWindow();
    Trace(QStringLiteral("detached"));
}

void TZMQuickViewer::keyPressEvent(QKeyEvent *event)
{
    // Escape belongs to a video playing in full screen while it does.
    if (event->key() == Qt::Key_Escape && !FFrame->PlayingFullScreen()) {
        if (FFrame->SearchPaneVisible())
            FFrame->CloseSearchPane();
        else
            FFrame->RequestClose();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TZMQuickViewer::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        Trace(isActiveWindow() ? QStringLiteral("active") : QStringLiteral("inactive"));
    // Back in the window: a file changed meanwhile is offered for reloading.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !FOnFileChangedMessageShowing) {
        FOnFileChangedMessageShowing = true;
        QTimer::singleShot(0, this, [this] {
            FFrame->ReloadIfNeeded();
            FOnFileChangedMessageShowing = false;
        });
    }
}

void TZMQuickViewer::closeEvent(QCloseEvent *event)
{
    if (!FSaved) {
        FSaved = true;
        FFrame->CloseSearchPane();
        // The values searched here join the program's search history.
        if (QString failure; !SaveSettings(SettingsFilePath, &failure))
            qWarning("%s", qUtf8Printable(failure)); // the window is going: said where the log goes
        FFrame->SaveToIni(SettingsFilePath, ViewerSection);
    }
    QMainWindow::closeEvent(event);
}

namespace {

// Started without a file (the desktop's "View a File" from a menu): the
// viewer asks for one; closing the chooser ends the role.
int AskForFileThenView()
{
    std::unique_ptr<TZMQuickViewer> window;
    QFileDialog chooser(nullptr, ZMText("ZMDialogOpenSelectFile"), QString(),
                        ZMText("ZMDialogFiltersAllFiles") + QStringLiteral(" (*)"));
    chooser.setObjectName(QStringLiteral("pickFileToView"));
    chooser.setFileMode(QFileDialog::ExistingFile);
    if (ZMSettings::ShowHiddenSystem)
        chooser.setFilter(chooser.filter() | QDir::Hidden);
    QObject::connect(&chooser, &QFileDialog::fileSelected, &chooser, [&window](const QString &file) {
        window = std::make_unique<TZMQuickViewer>();
        CloseOnTermination(*window);
        window->Filelist = {ZMPathFromDialog(file)};
        window->ShowAndOpen();
    });
    QObject::connect(&chooser, &QFileDialog::rejected, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    ZMOnTerminationRequest(&chooser, [] { QCoreApplication::quit(); });
    chooser.open();
    return QApplication::exec();
}

} // namespace

int RunViewerRole(const QStringList &args)
{
    SetApplicationTitle(ZMText("ZMTitleViewer"));
    // "-ZMViewer PATH [skin of the starting tool, unused] [n/m]"
    if (args.size() < 3 || args.at(2).isEmpty())
        return AskForFileThenView();
    // The name by its bytes, absolute (start-up made it so).
    const QString path = args.at(2);
    if (!ZMPosix::Exists(path)) {
        TaskMessageDlg(ZMText("ZMViewInvalidParameters"), ApplicationTitle(), CommonButton(cbOK),
                       tiError);
        return 1;
    }
    // The Open-with bar's first icon looks through the icon themes before the
    // first paint: their folders are listed meanwhile, while the window is made.
    ZMListIconThemeAhead();
    TZMQuickViewer window;
    CloseOnTermination(window);
    window.Filelist = {path};
    if (args.size() >= 5)
        window.FMultiInstancePosNum = args.at(4);
    // Opened from the main loop: a SIGTERM while a box of the opening shows
    // (a playlist too big) ends that box's loop and the program; before the
    // main loop runs, quit() does nothing and the viewer stayed.
    QTimer::singleShot(0, &window, [&window] { window.ShowAndOpen(); });
    return QApplication::exec();
}

namespace {

// The viewer's side of the conversation: one request at a time, with a
// time-out, tried again a few times before it counts as failed.
class TViewerClient
{
public:
    TViewerClient(TZMChannelConnection *connection, const QString &token) : FConnection(connection), FToken(token) {}

    bool Call(const QString &key, const QString &value, TZMIPCMessage *answer = nullptr)
    {
        if (!FConnection)
            return false;
        const QByteArray request = TZMIPCMessage{FToken, {{key, value}}}.Encode();
        for (int attempt = 0; attempt < 11; ++attempt) {
            QByteArray bytes;
            if (FConnection->Call(request, bytes, attempt == 0 ? 5000 : 100)) {
                if (answer)
                    *answer = TZMIPCMessage::Decode(bytes);
                return true;
            }
            if (!FConnection->IsOpen())
                break;
        }
        return false;
    }

private:
    QPointer<TZMChannelConnection> FConnection;
    QString FToken;
};

// Takes the main window's skin ("skin" request); no answer, or an empty one, changes nothing.
void ApplySkinOfMainInstance(TViewerClient &client, TZMQuickViewer &window, const TFrmViewer &frame)
{
    TZMIPCMessage answer;
    if (!client.Call(QStringLiteral("skin"), QStringLiteral("ready"), &answer))
        return;
    const QString skin = answer.Values.value(QStringLiteral("skin"));
    if (skin.isEmpty())
        return;
    window.ApplySkin(skin);
    Trace(QStringLiteral("skin: %1 %2").arg(skin, frame.BinHex()->palette().color(QPalette::Base).name()));
}

int FailIPC(const char *key)
{
    TaskMessageDlg(ZMText(key), ZMText("ZMIPCViewErrTitle"), CommonButton(cbOK), tiError);
    return 1;
}

// The main instance's exiftool, through the pipe ends this process inherited.
// Ends that are not open here are ignored: the viewer then starts its own.
void ShareExifTool(qint64 pid, int toExifTool, int fromExifTool)
{
    if (pid <= 0 || !ZMAdoptInheritedFd(toExifTool) || !ZMAdoptInheritedFd(fromExifTool))
        return;
    TExifToolStayOpen &reader = ZMMetadataReader();
    reader.StartupET(false);
    reader.SetProcessFromOutside(pid);
    reader.SetPipeToWriteTo(toExifTool);
    reader.SetPipeToReadFrom(fromExifTool);
}

} // namespace

int RunViewerIPCRole(const QStringList &args)
{
    SetApplicationTitle(ZMText("ZMTitleViewer"));
    // -ZMViewerIPC DELETE SERVER TOKEN EMBED [EXIFTOOL-PID TO-EXIFTOOL FROM-EXIFTOOL]
    const qsizetype count = args.size() - 1;
    if ((count != 5 && count != 8) || !IsValidChannelName(args.at(3))) {
        TaskMessageDlg(ZMText("ZMViewInvalidParameters"), ApplicationTitle(),
                       CommonButton(cbOK), tiError);
        return 1;
    }
    if (count == 8)
        ShareExifTool(args.at(6).toLongLong(), args.at(7).toInt(), args.at(8).toInt());
    TZMQuickViewer window;
    CloseOnTermination(window);
    window.DeleteFilesOnDestroy = args.at(2) != QLatin1String("0");
    TZMChannelConnection *connection = TZMChannelConnection::ConnectTo(args.at(3), 5000, &window);
    TViewerClient client(connection, args.at(4));
    TFrmViewer *frame = window.FrmViewerOut();
    if (!client.Call(QStringLiteral("myhandle"), QString::number(window.winId())))
        return FailIPC("ZMIPCViewErrEmbedCaption");
    if (args.at(5) == QLatin1String("1")) {
        window.FEmbedded = true;
        frame->ForceFocusInTextMode = false;
        frame->SetServesPreview(true);
        TZMIPCMessage answer;
        if (!client.Call(QStringLiteral("embedded"), QStringLiteral("True"), &answer))
            return FailIPC("ZMIPCViewErrPositionCaption");
        window.EmbedInto(answer.Values.value(QStringLiteral("parenthandle")).toLongLong());
    }
    // The main window's skin may be newer than the one its settings hold.
    ApplySkinOfMainInstance(client, window, *frame);
    TZMIPCMessage search;
    if (client.Call(QStringLiteral("searchparams"), QStringLiteral("ready"), &search)) {
        const QString value = search.Values.value(QStringLiteral("searchparams"));
        if (value.size() > 3)
            frame->SetLastSearch(value.at(0) == u'1', value.at(1) == u'1', value.at(2) == u'1', value.mid(3));
    }
    TZMIPCMessage list;
    if (!client.Call(QStringLiteral("list"), QStringLiteral("ready"), &list))
        return FailIPC("ZMIPCViewErrListFilesCaption");
    for (int i = 0;; ++i) {
        const QString path = list.Values.value(QStringLiteral("list_%1").arg(i));
        if (path.isEmpty())
            break;
        window.Filelist << path;
    }
    // An embedded viewer asks its host before it closes; without an answer it closes itself.
    QObject::disconnect(frame, &TFrmViewer::CloseQuery, &window, nullptr);
    QObject::connect(frame, &TFrmViewer::CloseQuery, &window, [&window, &client] {
        if (!window.FEmbedded || !client.Call(QStringLiteral("closequery"), QStringLiteral("ready")))
            window.close();
    });
    // Leaving the host: it is told, and whatever it answers the viewer becomes a window of its own.
    QObject::connect(frame, &TFrmViewer::DetachQuery, &window, [&window, &client] {
        if (!window.FEmbedded)
            return;
        client.Call(QStringLiteral("detachingembeddedwindow"), QStringLiteral("ready"));
        window.Detach();
    });
    if (connection) {
        QObject::connect(connection, &TZMChannelConnection::NotificationReceived, &window,
                         [&window, &client, frame](const QByteArray &payload) {
                             const TZMIPCMessage note = TZMIPCMessage::Decode(payload);
                             if (note.ID == QLatin1String("close")) {
                                 window.close();
                             } else if (note.ID == QLatin1String("filechanged") && window.FEmbedded) {
                                 TZMIPCMessage answer;
                                 if (!client.Call(QStringLiteral("filename"), QStringLiteral("ready"), &answer))
                                     return;
                                 const QString name = answer.Values.value(QStringLiteral("filename"));
                                 if (name.isEmpty()) {
                                     frame->Clear();
                                     Trace(QStringLiteral("cleared"));
                                 } else if (name != frame->FilePlaying()) {
                                     // A copy made for this viewer goes when it shows another file or ends.
                                     frame->OpenFileList({name}, answer.Values.value(QStringLiteral("delete")) == QLatin1String("1"));
                                 }
                             } else if (note.ID == QLatin1String("resize")) {
                                 const QStringList size = note.Values.value(QStringLiteral("value")).split(u' ');
                                 if (size.size() == 2)
                                     window.FitHost(QSize(size[0].toInt(), size[1].toInt()));
                             } else if (note.ID == QLatin1String("appcommand")) {
                                 frame->AppCommand(note.Values.value(QStringLiteral("value")).toInt());
                             } else if (note.ID == QLatin1String("activate") && !window.FEmbedded) {
                                 // Chosen in the main window's list of viewers: to the front.
                                 if (window.isMinimized())
                                     window.showNormal();
                                 window.raise();
                                 window.activateWindow();
                                 Trace(QStringLiteral("activated: ") + frame->FilePlaying());
                             } else if (note.ID == QLatin1String("hostactivated")) {
                                 frame->ReloadIfNeeded();
                             } else if (note.ID == QLatin1String("languagechanged")) {
                                 const int language = note.Values.value(QStringLiteral("value")).toInt();
                                 TZMLanguageTable::Instance().SelectLanguage(language);
                                 Trace(QStringLiteral("language: %1").arg(language));
                             } else if (note.ID == QLatin1String("skinchanged")) {
                                 ApplySkinOfMainInstance(client, window, *frame);
                             }
                         });
        QObject::connect(connection, &TZMChannelConnection::Closed, &window, &QWidget::close);
    }
    window.ShowAndOpen();
    return QApplication::exec();
}
