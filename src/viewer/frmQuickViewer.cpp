#include "viewer/frmQuickViewer.h"

#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uSettingsLists.h"
#include "UtilsUI/uZMCommons.h"
#include "lang/uLang.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "viewer/frmViewer.h"
#include "viewer/uZMATBinHex.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

const QString ViewerSection = QStringLiteral("QuickView");

// Used by tests, screenshots and the benchmark: once the file shows, the
// window (optionally at the file's end) is saved as a picture with its
// status and visible lines beside it, then closed.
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
        QFile facts(snapshot + QStringLiteral(".txt"));
        if (facts.open(QIODevice::WriteOnly)) {
            QStringList lines = {window.windowTitle(), QString::number(int(frame->CurrentMode())),
                                 frame->StatusTexts().join(QLatin1Char('|'))};
            if (frame->CurrentViewer() == frame->BinHex())
                lines += frame->BinHex()->VisibleLines();
            facts.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        }
        window.close();
    });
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
    FFrame = new TFrmViewer(this);
    setCentralWidget(FFrame);
    FFrame->LoadFromIni(SettingsFilePath, ViewerSection);
    connect(FFrame, &TFrmViewer::FileOpened, this, [this](const QString &path) {
        const QString name = ZMPathForDisplay(path.mid(path.lastIndexOf(u'/') + 1));
        setWindowTitle(name);
        QGuiApplication::setApplicationDisplayName(name);
    });
    connect(FFrame, &TFrmViewer::CloseQuery, this, &QWidget::close);
}

TZMQuickViewer::~TZMQuickViewer() = default;

void TZMQuickViewer::ShowAndOpen()
{
    const QRect area = ScreenArea(this);
    resize(area.width() / 4 * 3, area.height() / 4 * 3);
    int n = 0, m = 0;
    if (ParseTilePosition(FMultiInstancePosNum, n, m))
        if (const auto tile = GetTileRect(n, m, area))
            setGeometry(*tile);
    show();
    FFrame->OpenFileList(Filelist, DeleteFilesOnDestroy);
    SnapshotWhenShown(*this);
}

void TZMQuickViewer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (FFrame->SearchPaneVisible())
            FFrame->CloseSearchPane();
        else
            close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TZMQuickViewer::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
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
        FFrame->SaveToIni(SettingsFilePath, ViewerSection);
    }
    QMainWindow::closeEvent(event);
}

int RunViewerRole(const QStringList &args)
{
    // "-ZMViewer PATH [skin of the starting tool, unused] [n/m]"
    const QString path = args.size() >= 3 ? ZMPathFromBytes(QFile::encodeName(args.at(2))) : QString();
    if (path.isEmpty() || !ZMPosix::Exists(path)) {
        TaskMessageDlg(ZMText("ZMViewInvalidParameters"), QGuiApplication::applicationDisplayName(), CommonButton(cbOK),
                       tiError);
        return 1;
    }
    TZMQuickViewer window;
    window.Filelist = {path};
    if (args.size() >= 5)
        window.FMultiInstancePosNum = args.at(4);
    window.ShowAndOpen();
    return QApplication::exec();
}
