#pragma once
// The borderless, stay-on-top window that holds the video and the player's
// control panel in full screen. The panel and the mouse cursor hide after
// three seconds without movement and come back when the mouse moves; any key
// closes the window. While it shows, the screen saver and the monitor's power
// saving are held off (one idle inhibitor covers both here).
//
// It is shown without a nested loop: the engine that made it puts the
// controls back when Closed is raised.
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class TFullScreenForm : public QWidget
{
    Q_OBJECT
public:
    explicit TFullScreenForm(QWidget *parent = nullptr);
    ~TFullScreenForm() override;

    static constexpr int HideAfterMs = 3000;
    bool BlockScreenSaver = true;
    bool HideMouseCursor = false;
    QPointer<QWidget> DisplayControl;
    QPointer<QWidget> ControlPanel;

    // Starts watching the display control and its children for mouse moves.
    void Start();
    bool ControlsHidden() const { return FControlsHidden; }
    // A mouse move at a screen position; one that repeats the last position is ignored.
    void MouseMovedTo(const QPoint &globalPos);

signals:
    void Closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetControlsHidden(bool hidden);
    void Watch(QWidget *widget);

    QTimer FHideTimer;
    QPoint FSavCursorPos{-1, -1};
    bool FControlsHidden = false;
    bool FHoldsInhibitor = false;
    bool FClosed = false;
    QList<QPointer<QWidget>> FWatched;
};
