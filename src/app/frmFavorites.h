#pragma once
// "Favorites Manager": the computer's known folders ("System") and the
// user's favourites ("User") in one list of two groups; opens an entry in the
// pane that asked, adds a favourite through a three-step wizard, edits one's
// alias and comment, removes one. Works on the main window's list and tells
// its owner after each change.
#include "platform/ItemIdList.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFrame2;
class TZMFavList;

class TfrmFavorites : public QDialog
{
    Q_OBJECT
public:
    TfrmFavorites(TZMFavList &list, std::function<void()> onListChanged, QWidget *parent = nullptr);

    QPointer<TFrame2> CallingFrame;

    // The "System" group's entries (display name, path), sorted by name.
    struct TSystemFolder
    {
        QString DisplayName;
        QString Path;
        ItemIdList PIDL;
    };
    static QList<TSystemFolder> SystemFolders();

    void RefreshUserGroup();
    // The wizard's last step and the edit's last step, after their questions:
    // false when the user kept the list as it was.
    bool AddFavorite(const ItemIdList &pidl, const QString &alias, const QString &comment);
    bool EditFavorite(int index, QString alias, QString comment);
    bool RemoveFavorite(int index);
    void OpenRow(QTreeWidgetItem *row);

    QTreeWidget *List() const { return FTree; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FillSystemGroup();
    void SelectionChanged();
    int FavoriteIndexOf(const QTreeWidgetItem *row) const;
    void AddClicked();
    void EditClicked();
    void RemoveClicked();
    bool ConfirmSummary(const QString &path, const QString &alias, const QString &comment);
    // The alias an edit keeps: the typed one trimmed, else the last part of the favourite's path.
    QString KeptAlias(int index, const QString &typed) const;

    TZMFavList &FList;
    std::function<void()> FOnListChanged;
    QTreeWidget *FTree;
    QTreeWidgetItem *FSystem, *FUser;
    QLabel *FComment;
    QPushButton *FOpen, *FEdit, *FRemove;
};
