#pragma once
// The drop-down of the auto-selection's "Folder" page: the folders holding
// result items, each with a check box that shows whether its row is
// selected; selection by folder takes the checked ones.
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;

class TFormFoldersCheck : public QWidget
{
    Q_OBJECT
public:
    explicit TFormFoldersCheck(QWidget *parent = nullptr);

    QStringList ItemsList() const { return FItemList; }
    void SetItemsList(const QStringList &folders);
    QStringList CheckedItemsList() const;
    // Checks exactly the folders matching the mask (letter case ignored).
    void SelectByMask(const QString &mask);
    void SetAllChecked(bool checked);

signals:
    void CheckedCountChanged(int count);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ChecksFollowSelection();
    void UpdateCheckedCount();

    QStringList FItemList;
    QListWidget *VTV;
    QLineEdit *btnedMask;
    QLabel *lblCheckCnt;
    bool FSyncingChecks = false;
};
