#pragma once
// The native window an engine draws its picture into: a child of the
// player's video panel that fills it. Qt paints nothing on it; clicks and
// mouse moves are reported so the player can pause and full screen can show
// its panel again.
#include <QWidget>

class TZMVideoSurface : public QWidget
{
    Q_OBJECT
public:
    explicit TZMVideoSurface(QWidget *panel);
    quintptr Handle() { return quintptr(winId()); }
    QPaintEngine *paintEngine() const override { return nullptr; }

signals:
    void Clicked();
    void MouseMoved();
    // The window was resized or uncovered: the engine redraws its picture.
    void Exposed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *) override { emit Exposed(); }
    void resizeEvent(QResizeEvent *) override { emit Exposed(); }

private:
    bool FPressed = false; // a click is a press and a release here, not a release alone
};

// True when pictures can be drawn into native windows here (an X11 display).
bool ZMCanDrawVideo();
