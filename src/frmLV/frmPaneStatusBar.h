#pragma once
// The two status bars of a pane: the disk gauge, the folder statistics and
// the disk space on the first, the selection statistics on the second.
#include <QLabel>
#include <QStringList>

#include "platform/uPosixFiles.h"

#include <optional>

// Colour of the gauge for a used percentage: green when empty, red when full.
QColor DiskGaugeColor(int percent);

class QToolButton;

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
    QSize minimumSizeHint() const override;

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    int FPosition = 0;
};

// A status text that stays readable in a narrow pane: it shows the longest of
// its forms that fits its width; only the shortest form is ever cut. text()
// and the tool tip keep the full form.
class TFitLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TFitLabel(QWidget *parent = nullptr);
    // Forms of one text, longest first; none clears the label.
    void SetForms(const QStringList &forms);
    // What the label shows at its present width.
    QString ShownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QStringList FForms;
};

class TPaneStatusBars : public QWidget
{
    Q_OBJECT
public:
    explicit TPaneStatusBars(QWidget *parent = nullptr);

    TDiskGauge *Gauge() const { return FGauge; }
    TFitLabel *FolderStats() const { return FLbl0; }
    TFitLabel *DiskSpace() const { return FLbl1; }
    TFitLabel *SelectionStats() const { return FLbl2; }
    // The view-mode switch at the end of the second bar; the pane gives it its menu.
    QToolButton *ViewModeButton() const { return FViewMode; }

    // Free space of the volume of a folder; total 0 or unknown shows a full
    // gauge. An empty folder (virtual locations) and a volume that does not
    // answer in time hide gauge and text. Asked in the background.
    void ShowDiskSpace(const QString &folder);

private:
    void ApplyDiskSpace(const std::optional<ZMPosix::TZMVolumeSpace> &space);

    QString FDiskFolder;
    TDiskGauge *FGauge;
    TFitLabel *FLbl0, *FLbl1, *FLbl2;
    QToolButton *FViewMode;
};
