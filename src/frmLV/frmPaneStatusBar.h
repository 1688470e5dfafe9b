#pragma once
// The two status bars of a pane: the disk gauge, the folder statistics and
// the disk space on the first, the selection statistics on the second.
#include <QWidget>

class QLabel;

// Colour of the gauge for a used percentage: green when empty, red when full.
QColor DiskGaugeColor(int percent);

class TDiskGauge : public QWidget
{
    Q_OBJECT
public:
    explicit TDiskGauge(QWidget *parent = nullptr);
    int Position() const { return FPosition; }
    void SetPosition(int value);
    // The percentage drawn (position clamped into 0..100).
    int Percent() const;
    QSize sizeHint() const override;

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    int FPosition = 0;
};

class TPaneStatusBars : public QWidget
{
    Q_OBJECT
public:
    explicit TPaneStatusBars(QWidget *parent = nullptr);

    TDiskGauge *Gauge() const { return FGauge; }
    QLabel *FolderStats() const { return FLbl0; }
    QLabel *DiskSpace() const { return FLbl1; }
    QLabel *SelectionStats() const { return FLbl2; }

    // Free space of the volume of a folder; total 0 or unknown shows an empty
    // gauge. An empty folder (virtual locations) hides gauge and text.
    void ShowDiskSpace(const QString &folder);

private:
    TDiskGauge *FGauge;
    QLabel *FLbl0, *FLbl1, *FLbl2;
};
