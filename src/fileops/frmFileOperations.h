#pragma once
// The operation dialog: the user sees and confirms a copy, move, deletion or
// shortcut creation (kind, delete mode, destination with its recent list and
// folder completion, the items and what each allows) and Ok starts the
// operation. Relative destinations are resolved against the folder the items
// come from; the process's own current folder is never used or changed.
#include "Utils/libFileQueries.h"
#include "Utils/uRecentDestinations.h"
#include "fileops/uFileOpTypes.h"
#include "frmLV/clsBaseFrmLVModel.h"
#include "platform/ItemIdList.h"

#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class TRollPanel;
class TtrdFileOperations;

// One listed item.
struct TFileOperated
{
    ItemIdList FullPIDL;
    bool FOAllowed = false;
    bool FOVirtual = false;
    QString FODisplayName;
    QString FOFilePath;
};

class TformFileOp : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MaxRecentDestinations = ZMRecentDestinations::MaxCount;

    explicit TformFileOp(QWidget *parent = nullptr);
    ~TformFileOp() override;

    // --- Filled by the caller before show() ---------------------------------
    TFileOpCallbacks Callbacks;
    TOperationKind OperationType = okCopy;
    bool DoOnBackGround = false;
    QString CurrentDirectory; // where the items come from; empty for a search
    ItemIdList PIDLTarget;
    bool ShowDetails = true;
    // Adds items (each ignored when it is listed already).
    void AddItem(const ItemIdList &fullPIDL);
    void AddItems(const QList<ItemIdList> &fullPIDLs);
    void AddPath(const QString &path);
    void AddPaths(const QStringList &paths);
    const QList<TFileOperated> &Items() const { return FItems; }
    void RemoveFO(int index);

    // --- Controls, for tests and the caller ---------------------------------
    QComboBox *Destination() const { return FDest; }
    QAbstractButton *BrowseButton() const { return FBrowse; }
    // The name mask handed to the operation; its group is hidden.
    QComboBox *FilterBox() const { return FFilter; }
    QPushButton *OkButton() const { return FOk; }
    QPushButton *CancelButton() const { return FCancel; }
    QRadioButton *OperationButton(int index) const; // Copy, Move, Deletion, Shortcut
    QRadioButton *DeleteModeButton(int index) const; // Recycle Bin, definitely
    QWidget *WarningLine() const { return FWarning; }
    QTreeWidget *ItemList() const { return FList; }
    QStringList RecentDestinations() const { return FRecent; }

    // Ok: checks the destination and the items, starts the operation; the
    // started operation, or nullptr when the dialog refused (and stays open).
    TtrdFileOperations *Launch();

signals:
    // Emitted before the operation starts, so listeners see its whole run.
    void OperationLaunched(TtrdFileOperations *operation);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void BuildUi();
    void LoadSettings();
    void SaveSettings();
    void OpenWithDetailsRolledUp();
    void ApplyOperationType();
    void OnChoiceChanged();
    void UpdateItemsForOperation();
    void BrowseDestination();
    void RefuseWith(const QString &text);
    TOperationKind ChosenKind() const;
    void Finish();

    QList<TFileOperated> FItems;
    QStringList FRecent;
    QButtonGroup *FOperation = nullptr;
    QButtonGroup *FDeleteMode = nullptr;
    QComboBox *FDest = nullptr;
    QAbstractButton *FBrowse = nullptr;
    QComboBox *FFilter = nullptr;
    QWidget *FWarning = nullptr;
    TRollPanel *FDetails = nullptr;
    QTreeWidget *FList = nullptr;
    QPushButton *FRemove = nullptr;
    QPushButton *FOk = nullptr;
    QPushButton *FCancel = nullptr;
    bool FShownOnce = false;
    bool FSaved = false;
    QSize FStoredSize; // the size the settings gave, if any
};

// Opens the dialog on the request (the operation service's Dialog start).
void OpenFileOperationDialog(const TZMOperationRequest &request);
