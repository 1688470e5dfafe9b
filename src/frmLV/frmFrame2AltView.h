#pragma once
// A pane's alternative view (the Thumb Flow, a cover flow over the details
// view), docked above the list: the pane shows the widget and the controller
// feeds the view the items.
#include <QObject>
#include <QPointer>

class QWidget;
class TFrame2;
class TLVAlterView;

class TPaneAlternativeView : public QObject
{
public:
    // Makes the (hidden) dock in parent (the pane's column).
    TPaneAlternativeView(TFrame2 &pane, QWidget *parent);

    // The pane owns the widget from here. A shown one is hidden first.
    void ShowAlternativeView(QWidget *widget, TLVAlterView *view);
    // Hides it; the widget is freed once the current event is done (it may
    // be the one asking to close).
    void HideAlternativeView();
    QWidget *AlternativeFrmLV() const { return FAltWidget; }
    // The Thumb Flow over the details view; clicking a picture focuses its item.
    void ShowThumbFlow();
    void HideThumbFlow();
    bool ThumbFlowShown() const;
    QWidget *AlternativeViewDock() const { return FAltDock; }
    // The pane's height changed: the dock keeps its share of it.
    void Fit();

private:
    TFrame2 &FPane;
    QWidget *FAltDock = nullptr;
    QPointer<QWidget> FAltWidget;
};
