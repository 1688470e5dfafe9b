#pragma once
// The window of a viewer process: one viewer frame filling it. A stand-alone
// viewer ("-ZMViewer PATH [skin] [n/m]") talks to nobody; several started
// together tile the screen by their n/m positions.
#include <QMainWindow>
#include <QPointer>
#include <QWindow>
#include <QStringList>

#include <optional>

class TFrmViewer;

// "n/m": valid only for 1 <= n <= m.
bool ParseTilePosition(const QString &text, int &n, int &m);
// The cell of position n of m in the work area: the grid with the least waste
// (only exact divisions of m), then the ratio nearest the area's; none when a
// cell would be narrower than 400 or lower than 300 pixels.
std::optional<QRect> GetTileRect(int n, int m, const QRect &workArea);

class TZMQuickViewer : public QMainWindow
{
    Q_OBJECT
public:
    explicit TZMQuickViewer(QWidget *parent = nullptr);
    ~TZMQuickViewer() override;

    TFrmViewer *FrmViewerOut() const { return FFrame; }
    // Files to show when the window is first shown.
    QStringList Filelist;
    bool DeleteFilesOnDestroy = false;
    QString FMultiInstancePosNum;
    // Places the window (three quarters of the screen, or its tile) and opens Filelist.
    void ShowAndOpen();
    bool FEmbedded = false;
    // Lives inside the host's window when the platform lets it (X11).
    void EmbedInto(qint64 parentWindow);
    // Takes the host's size; nothing while the window is its own.
    void FitHost(const QSize &size);
    // Becomes a window of its own at three quarters of the screen.
    void Detach();
    // Selects the skin (the current one is applied again) and gives the
    // frame its colours.
    void ApplySkin(const QString &skinName);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The frame's colours from the skin shown now, committed.
    void TakeSkinColors();

    TFrmViewer *FFrame;
    QPointer<QWindow> FHost;
    bool FOnFileChangedMessageShowing = false;
    bool FSaved = false;
};

// The stand-alone viewer role: "-ZMViewer PATH [skin] [n/m]".
int RunViewerRole(const QStringList &args);
// The conversing viewer role: "-ZMViewerIPC DELETE SERVER TOKEN EMBED", fed by the main instance.
int RunViewerIPCRole(const QStringList &args);
