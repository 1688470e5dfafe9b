#pragma once
// The program's hint window: a borderless pop-up with an optional bold header
// and a rule under it, a body text of explicit lines (never wrapped), and an
// optional picture (an item's thumbnail) at its left. The panes use one
// instance for their item info tips; InstallZMHintWindow makes it show the
// ordinary tooltips of every control too.
#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;

class TZMHintWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TZMHintWindow(QObject *caller = nullptr);
    ~TZMHintWindow() override;

    QObject *Caller() const { return FCaller; }

    // The size needed for the hint (and the header and picture when set);
    // stores the hint as WideCaption and computes HeaderHeight.
    QRect CalcHintRect(int maxWidth, const QString &hint, const QVariant &data = {});
    // Places, sizes and shows the window.
    void ActivateHint(const QRect &rect, const QString &hint);
    void ActivateHintData(const QRect &rect, const QString &hint, const QVariant &data);
    // Shows the image as the picture (a null image removes it) and re-lays out
    // the window at the same top-left corner.
    void UpdateBitmap(const QImage &thumb);
    // Hides the window and the picture; the tag becomes -1.
    void Hide();

    QString WideCaption;
    QString Header;
    int HeaderHeight = 0;
    bool FollowMouse = false;
    int Tag = -1; // the pane keeps the index of the item whose tip is shown
    bool PictureVisible() const;
    QLabel *Picture() const { return ABitmap; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QObject> FCaller;
    QLabel *ABitmap = nullptr;
};

// Shows the tooltips of all controls in a process-wide TZMHintWindow.
void InstallZMHintWindow();
