#pragma once
// Folder pickers and path completion in edit boxes.
#include "platform/ItemIdList.h"

#include <QString>

class QLineEdit;
class QWidget;

bool BrowseForFolder(const QString &title, QString &path, bool multiSelect, QWidget *parent = nullptr);
// Also gives the item-ID list of the (first) chosen folder; none when cancelled.
bool BrowseForFolderPIDL(const QString &title, QString &path, ItemIdList &pidl, bool multiSelect,
                         QWidget *parent = nullptr);
void SetEditAutoComplete(QLineEdit *edit, bool foldersOnly, const QString &workingFolder);
void RemoveEditAutoComplete(QLineEdit *edit);
