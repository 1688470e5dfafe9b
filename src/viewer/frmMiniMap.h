#pragma once
// The document map beside the code view: a second, read-only Scintilla view
// sharing the main view's document at a tiny zoom, with a translucent
// rectangle over the lines the main view shows. Clicking, dragging and the
// wheel over it scroll the main view.
//
// The rectangle and the mouse-catching layer are child widgets above the
// small view; the catcher takes every mouse event so the small view itself
// never scrolls or selects on its own.
#include <QWidget>

class QsciScintillaBase;

class TZMSciMinimap : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MinimapZoom = -8;

    TZMSciMinimap(QWidget *parent, QsciScintillaBase *mainView);
    ~TZMSciMinimap() override;

    QsciScintillaBase *MainView() const { return FMainView; }
    QsciScintillaBase *Minimap() const { return FMinimap; }
    // Shares the main view's document and sets the small view up.
    void InitMinimap();
    void RefreshScrollPos() { UpdateRectangle(); }
    // Copies the main view's style definitions (the lexer's state lives in the
    // shared document).
    void RefreshStyling();
    void AdaptOnResize();
    // The rectangle, in this widget's coordinates.
    QRect VisibleAreaRect() const;

    // The scrolling the mouse does, also for tests: y is a pixel offset into
    // the small view's document.
    void ScrollMainViewTo(int y);
    void MousePress(const QPoint &pos);
    void MouseMove(const QPoint &pos);
    void MouseRelease() { FDragging = false; }
    void Wheel(int lines);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void UpdateRectangle();

    QsciScintillaBase *FMinimap = nullptr;
    QsciScintillaBase *FMainView = nullptr;
    bool FUpdating = false;
    QWidget *FVisibleRect = nullptr;
    QWidget *FInvisibleRect = nullptr;
    bool FDragging = false;
    int FDragOffsetY = 0;
    int FGrabY = 0; // where in the rectangle the drag took it
};
