#pragma once
// The modal "Disk properties" dialog: label, UUID, kind, sizes and
// file-system features of one mounted volume, with a list to switch to any
// other. Its space comes from the free-space service: a volume that does not
// answer in time is "not ready" and never freezes the dialog.
#include "platform/uMounts.h"
#include "platform/uVolumeSpace.h"

#include <QDialog>

class QComboBox;
class QProgressBar;
class QTableWidget;
class QLabel;
class TRollPanel;

// A number with the locale's group separators and at most one decimal
// (mode 0), or scaled to o, Ko, Mo, Go (mode 3; other modes read as 0).
QString FormatDiskNumber(double value, int mode);
// Colour of the used-space gauge: green when empty, red when full.
QColor DiskInfosGaugeColor(int percent);

class TDiskInfos : public QDialog
{
    Q_OBJECT
public:
    explicit TDiskInfos(QWidget *parent = nullptr);

    // The mount point shown (with its trailing "/"), set before Populate.
    QString DiskToAnalyse;
    void Populate();

    QComboBox *ComboBoxEx1 = nullptr;
    QTableWidget *ValueListEditor1 = nullptr; // drive
    QTableWidget *ValueListEditor2 = nullptr; // sizes
    QTableWidget *ValueListEditor3 = nullptr; // file system
    QProgressBar *Gauge1 = nullptr;
    TRollPanel *Panel(int index) const { return FPanels[index]; }
    // The rows of a list as "title=value" (tests, and a text to copy).
    static QStringList Rows(const QTableWidget *list);
    // Shows a message; a test replaces it.
    std::function<void(const QString &)> OnMessage;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ComboBoxEx1Click(int index);
    void FillCombo();
    void ApplyGauge(const ZMVolumeSpace::TSpace &space);

    QList<TMountEntry> FMounts;
    TRollPanel *FPanels[3] = {}; // drive, sizes, file system: each rolls up
    QLabel *FPicture = nullptr;
};
