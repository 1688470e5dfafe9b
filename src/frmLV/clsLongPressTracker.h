#pragma once
// Two small helpers of the view frame: TLongPressTracker reports a left
// button held still over a control of a watched window for a while (a
// touch-style press and hold); TIncrementalSearch collects the characters
// typed in a view into a search text that expires after a pause between keys
// (counted from when each key was typed, also for a key handled later).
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
    // Appends the printable characters of a key and returns the buffer. The
    // key was typed at typedAtMs (Now()'s clock; -1: now): a key typed a
    // pause after the one before starts a new text, and the pause that
    // empties the buffer runs from the last key typed.
    QString UpdateBuffer(const QString &key, Qt::KeyboardModifiers keyState = {}, qint64 typedAtMs = -1);
    void Reset();
    // Keys typed wait to be handled: the buffer is kept until Release, then
    // the pause goes on from the last key typed.
    void Hold();
    void Release();
    static bool IsPrintable(QChar key);
    static qint64 Now();

private:
    QString FBuffer;
    QTimer FTimer;
    int FTimeoutMS;
    qint64 FLastTypedMs = 0;
};
