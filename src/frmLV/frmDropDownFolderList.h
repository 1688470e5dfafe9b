#pragma once
// The drop-down folder list of the breadcrumb bar: a borderless pop-up list
// of the sub-folders of one folder, cascading like a menu. A release on an
// entry's text chooses it, a folder with sub-folders too; the arrow column
// beside an entry that has sub-folders (a click on it, or the pointer
// resting on it for half a second, or Right Arrow) opens a further list of
// them beside it, filled when it opens. Shell folders are listed from an
// item-ID list, folders inside archives or on FTP servers from a path by the
// segment's list model. Entries on the way to the highlighted location are
// bold. Choosing an entry closes the cascade and reports the choice.
#include "platform/ItemIdList.h"

#include <QFrame>
#include <QIcon>
#include <QTimer>
#include <QVector>

#include <functional>

class QTreeWidget;
class TCommonFrmLVModel;

class TPopupComboVT : public QFrame
{
    Q_OBJECT
public:
    TPopupComboVT(TCommonFrmLVModel *model, QWidget *parent = nullptr);
    ~TPopupComboVT() override;

    bool ShowHidden = true;
    ItemIdList PIDLPathToHighlight;
    QString PathToHighlight;

    // The widest the list (and each list it opens) grows; longer names are
    // shortened in their middle. 0: no limit.
    void SetMaximumListWidth(int pixels);
    // Fill the list; false (the list stays empty) when the folder has no sub-folder.
    bool SetRootPIDL(const ItemIdList &root);
    bool SetRootPath(const QString &root);
    // Plain entries above the listed ones (the bar puts the desktop and a
    // separator, a none list, there).
    void InsertPIDLItem(const ItemIdList &item, int position);
    // The entries shown, in order (separators left out).
    QStringList EntryTexts() const;

    // Entries by their row (separators included), for the bar and the tests.
    int EntryCount() const { return int(FEntries.size()); }
    int EntryRow(const QString &text) const; // -1 when there is none
    bool EntryHasSubFolders(int row) const;
    QIcon EntryIcon(int row) const;
    // Where a row's text and its arrow column are, in this widget's
    // coordinates (empty while the row is scrolled out of view).
    QRect EntryTextRect(int row) const;
    QRect EntryArrowRect(int row) const;
    int FocusedEntry() const;
    // The list opened from this one, or none.
    TPopupComboVT *SubList() const { return FSubForm; }
    bool IsShowingSubMenu() const { return FSubForm && FSubForm->isVisible(); }

    QSize sizeHint() const override;
    // Shows the list with its top-left corner at a point of the screen, kept
    // on the screen (left of callerLeftEdge when it would overflow the right
    // edge); a list longer than its maximum height scrolls, the way to the
    // location shown in view.
    void PopupAt(const QPoint &at, int callerLeftEdge = -1);

signals:
    // A choice anywhere in the cascade: the entry's item-ID list (none for a
    // path entry) and its path.
    void Chosen(const ItemIdList &pidl, const QString &path);
    // The list closes (chosen, Escape, a click elsewhere).
    void aboutToHide();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    struct TEntry
    {
        QString Text;
        ItemIdList PIDL;
        QString Path;
        bool HasSubFolder = false;
        bool Bold = false;
        bool Separator = false;
    };
    void InsertEntry(const TEntry &entry, const QIcon &icon, int position);
    TEntry MakeEntry(const QString &text, bool hasSubFolders, bool bold, const ItemIdList &pidl, const QString &path) const;
    QIcon EntryPicture(const ItemIdList &pidl) const;
    int RowAt(const QPoint &viewportPos) const;
    bool OverArrow(const QPoint &viewportPos, int row) const;
    void SetHotButton(int row);
    void ShowSubMenu(int row);
    void CloseSubMenu();
    void Choose(int row);
    TPopupComboVT *RootList();
    void FitToContent();
    void KeepOnScreen(QPoint at, int callerLeftEdge);
    bool KeyPressed(QKeyEvent *e);

    TCommonFrmLVModel *FModel;
    QTreeWidget *FList;
    QVector<TEntry> FEntries; // row i shows entry i
    int FMaxWidth = 0;
    int FLongestText = 0;
    int FBoldedRow = -1;      // the first entry on the way to the location shown
    int FHotButtonRow = -1;   // the row whose arrow the pointer is on
    bool FPressedInside = false;
    QTimer FHoverTimer;       // the pointer resting on an arrow opens its list
    TPopupComboVT *FSubForm = nullptr;
    int FSubFormRow = -1;
};
