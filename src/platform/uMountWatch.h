#pragma once
// Tells when volumes are mounted or unmounted: the kernel marks the open
// /proc/self/mountinfo with an exception condition after every change. A
// burst of changes (a desktop mounting several partitions) is told once.
// Forgets the free space and volume facts known so far. UI thread only.
#include <QObject>
#include <QTimer>

class QSocketNotifier;

class TMountWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int SettleMs = 150;

    explicit TMountWatch(QObject *parent = nullptr);
    ~TMountWatch() override;

signals:
    void Changed();

private:
    void Drain();

    int FFd = -1;
    QSocketNotifier *FNotifier = nullptr;
    QTimer FSettle;
};
