#pragma once
// A tab widget in document mode that does not repaint itself whole each
// time something inside its pages changes size. Qt's tab widget answers
// every layout request (which any label of a page sends up when its text
// changes) by laying out its tab bar and page stack again and repainting
// everything it holds, even when neither moves. This one does that only when
// the tab bar, the page stack or a corner widget is not where the style puts
// it; otherwise it passes the request on to its parents, as Qt's does.
#include <QTabWidget>

class TSteadyTabWidget : public QTabWidget
{
public:
    explicit TSteadyTabWidget(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;

private:
    bool LaidOut() const;
};
