#pragma once
// Two small helpers of the view frame: TLongPressTracker reports a left
// button held still over a control of a watched window for a while (a
// touch-style press and hold); TIncrementalSearch collects the characters
// typed in a view into a search text that expires after a pause.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWidget;

class TLongPressTracker : public QObject
{
    Q_OBJECT
public:
    // When the owner is a widget, it becomes the watched window.
    explicit TLongPressTracker(QObject *owner = nullptr);
    ~TLongPressTracker() override;

    QWidget *Form() const { return FForm; }
    void SetForm(QWidget *form);
    // Milliseconds the button must be held; 1.5 x the double-click time by default.
    int Duration() const { return FTimer.interval(); }
    void SetDuration(int milliseconds) { FTimer.setInterval(milliseconds); }
    bool IsTracking() const { return FTimer.isActive(); }

signals:
    void OnLongPress(QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StartTracking(QWidget *child, const QPoint &globalPos);
    void StopTracking();
    void TimerFired();
    bool BelongsToForm(QObject *object) const;

    QPointer<QWidget> FForm;
    QPointer<QWidget> FChild;
    QMetaObject::Connection FChildDestroyed;
    QPoint FClickPos;
    QPoint FLastPos;
    QTimer FTimer;
};

class TIncrementalSearch : public QObject
{
    Q_OBJECT
public:
    TIncrementalSearch(QObject *ownerCtrl, int timeoutMS);
    ~TIncrementalSearch() override;

    const QString &Buffer() const { return FBuffer; }
    // Restarts the pause timer, appends a printable key and returns the buffer.
    QString UpdateBuffer(const QString &key, Qt::KeyboardModifiers keyState = {});
    void Reset();
    static bool IsPrintable(QChar key);

private:
    QString FBuffer;
    QTimer FTimer;
};
