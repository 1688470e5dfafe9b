#pragma once
// The drop-down folder list of the breadcrumb bar: a menu of the sub-folders
// of one folder, cascading like a menu (an entry with sub-folders opens a
// further list beside it, filled when it opens). Shell folders are listed from
// an item-ID list, folders inside archives or on FTP servers from a path by
// the segment's list model. Entries on the way to the highlighted location
// are bold. Choosing an entry closes the cascade and reports the choice.
#include "platform/ItemIdList.h"

#include <QMenu>

#include <functional>

class TCommonFrmLVModel;

class TPopupComboVT : public QMenu
{
    Q_OBJECT
public:
    TPopupComboVT(TCommonFrmLVModel *model, QWidget *parent = nullptr);

    bool ShowHidden = true;
    ItemIdList PIDLPathToHighlight;
    QString PathToHighlight;

    // The widest the list (and each list it opens) grows; longer names are
    // shortened in their middle. 0: no limit.
    void SetMaximumListWidth(int pixels);
    // Fill the list; false (the list stays empty) when the folder has no sub-folder.
    bool SetRootPIDL(const ItemIdList &root);
    bool SetRootPath(const QString &root);
    // Plain entries above the listed ones (the bar puts the desktop and a separator there).
    void InsertPIDLItem(const ItemIdList &item, int position);
    // The entries shown, in order (separators left out).
    QStringList EntryTexts() const;

    QSize sizeHint() const override;
    // Shows the list with its top-left corner at a point of the screen; a list
    // longer than its maximum height scrolls, the way to the location shown
    // in view.
    void PopupAt(const QPoint &at);

signals:
    // A choice anywhere in the cascade: the entry's item-ID list (none for a
    // path entry) and its path.
    void Chosen(const ItemIdList &pidl, const QString &path);

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QAction *MakeEntry(const QString &text, bool hasSubFolders, bool bold, const ItemIdList &pidl, const QString &path);
    TPopupComboVT *MakeSubList(QAction *entry);
    // A sub-list fills itself once, when it first opens or is chosen; false
    // when the folder had no sub-folder to list.
    bool Filled();
    void ChoosableAsPlainEntry(QAction *entry);

    TCommonFrmLVModel *FModel;
    int FMaxWidth = 0;
    QAction *FBolded = nullptr; // the first entry on the way to the location shown
    int FTop = 0;               // where the list's top goes on the screen
    std::function<bool()> FFill; // a sub-list's filling, from its entry's folder
    bool FFilledYet = false;
    bool FHasEntries = false;
};
