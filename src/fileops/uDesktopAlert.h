#pragma once
// A small notification window of our own: frameless, on top, never taking the
// focus; it fades in, stays DisplayDuration ms (0 = until closed), fades out,
// and stays fully visible while the mouse rests on it. Alerts visible at the
// same time stack upwards from the bottom-right corner of the work area.
#include <QIcon>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QTimer;

class TZMDesktopAlert : public QWidget
{
    Q_OBJECT
public:
    explicit TZMDesktopAlert(QWidget *parent = nullptr);
    ~TZMDesktopAlert() override;

    void SetHeader(const QString &text);
    void SetMessage(const QString &text);
    void SetIcon(const QIcon &icon);
    void SetDisplayDuration(int ms) { FDisplayMs = ms; }
    // Shows the alert; it deletes itself once closed.
    void Execute();

    QString Header() const;
    QString Message() const;
    // The alerts on screen, lowest first.
    static QList<TZMDesktopAlert *> Stack();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void StartEnd();
    static void Arrange();

    QLabel *FIcon = nullptr;
    QLabel *FHeader = nullptr;
    QLabel *FMessage = nullptr;
    QTimer *FDisplayTimer = nullptr;
    QPropertyAnimation *FFade = nullptr;
    int FDisplayMs = 5000;
    bool FEnding = false;
};
