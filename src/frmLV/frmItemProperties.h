#pragma once
// The properties of items: type, location, size (a folder's totals are
// summed on a worker that never follows links), dates, owner and permissions.
#include "platform/ItemIdList.h"

#include <QDialog>

#include <atomic>
#include <memory>

class QFormLayout;
class QLabel;

class TfrmItemProperties : public QDialog
{
    Q_OBJECT
public:
    TfrmItemProperties(const QList<ItemIdList> &items, QWidget *parent = nullptr);
    ~TfrmItemProperties() override;

    // The value shown for a field (its label's object name, e.g. "lblSize").
    QString FieldText(const QString &name) const;
    bool IsComputing() const { return FComputing; }

signals:
    void TotalsReady();

private:
    QLabel *AddField(const char *captionKey, const QString &name, const QString &value);
    void StartTotals(const QStringList &folders, qint64 filesSize, int files);

    QFormLayout *FForm;
    std::shared_ptr<std::atomic<bool>> FCancel;
    bool FComputing = false;
    bool FCountRoots = false;
};

// Shows the dialog (modeless, deleted when closed).
void ShowItemProperties(QWidget *parent, const QList<ItemIdList> &items);
