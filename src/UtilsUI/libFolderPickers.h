#pragma once
// Folder pickers and path completion in edit boxes.
#include "platform/ItemIdList.h"

#include <QString>
#include <QStringList>

#include <functional>

class QLineEdit;
class QWidget;

bool BrowseForFolder(const QString &title, QString &path, bool multiSelect, QWidget *parent = nullptr);
// Where a file or folder chooser starts when it is given no folder: the
// desktop, else (no desktop folder) the home folder.
QString ChooserStartFolder();
// A left click in the edit (not a drag over its text) runs browse once the
// edit has taken the click, as the browse button beside it would.
void BrowseOnClick(QLineEdit *edit, const std::function<void()> &browse);
// Also gives the item-ID list of the (first) chosen folder; none when cancelled.
bool BrowseForFolderPIDL(const QString &title, QString &path, ItemIdList &pidl, bool multiSelect,
                         QWidget *parent = nullptr);
// A folder list ("a;b") and a chosen folder: an empty list becomes the
// folder; otherwise the user is asked (without waiting here) whether to add
// it, to search it alone or to leave the list; apply gets the new list.
void AddFolderToList(QWidget *parent, const QString &list, const QString &folder, const QString &instruction,
                     const std::function<void(const QString &newList)> &apply);
// Lists a folder the file system does not hold (one inside an archive shown
// in a pane), given as typed with its "/": the names of its entries, a
// folder's ending with "/". False when it knows no such folder.
using TFolderEntryLister = std::function<bool(const QString &folder, QStringList &names)>;
// Paths typed into the box complete from the folders they name; relative
// ones from workingFolder. Folders the file system does not hold are asked
// of lister, where one is given.
void SetEditAutoComplete(QLineEdit *edit, bool foldersOnly, const QString &workingFolder,
                         const TFolderEntryLister &lister = {});
void RemoveEditAutoComplete(QLineEdit *edit);
