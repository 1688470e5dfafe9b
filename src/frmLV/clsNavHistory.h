#pragma once
// A pane's navigation history: the back/forward list of the locations it has
// shown and the list of recently visited paths. An entry is an absolute
// item-ID list, a path, or both (locations inside archives, on FTP servers or
// search results have no item-ID list). No user interface of its own.
#include "platform/ItemIdList.h"

#include <QString>
#include <QStringList>
#include <QVector>

class THistorique
{
public:
    THistorique() = default;

    int CurrentIndex() const { return FCurrentIndex; }
    void SetCurrentIndex(int value) { FCurrentIndex = value; }
    int MaxItemsToKeep() const { return FMaxItemsToKeep; }
    bool CanGoBackward() const { return FCurrentIndex > 0; }
    bool CanGoForward() const { return FCurrentIndex < int(FEntries.size()) - 1; }
    int Count() const { return int(FEntries.size()); }
    const QStringList &PathHistory() const { return FPathHistory; }
    QString CurrentPath() const { return FCurrentIndex >= 0 && FCurrentIndex < FEntries.size() ? FEntries[FCurrentIndex].Path : QString(); }
    // The item-ID list stored with an entry: none for a path-only entry or an index out of range.
    ItemIdList PIDLAt(int index) const { return index >= 0 && index < FEntries.size() ? FEntries[index].PIDL : ItemIdList(); }

    // Records a new current location; the forward part is discarded.
    void AddPIDL(const ItemIdList &list);
    void AddPath(const QString &path, const ItemIdList &list = {});

    // Move one step when possible and return the entry reached (none / empty
    // when the move is not possible; none for a path-only entry).
    ItemIdList GetPreviousID();
    ItemIdList GetNextID();
    QString GetPreviousPath();
    QString GetNextPath();

    // "path%index" per entry, nearest first; empty when the move is not possible.
    QStringList GetPreviousItems() const;
    QStringList GetNextItems() const;
    // The recent paths appended to the given list, all sorted ignoring case.
    void GetHistoryItems(QStringList &list) const;
    // Takes the number behind the last "%" of a menu entry as the current
    // index; false (nothing changed) when there is none or it is out of range.
    bool ChosenPathTagIndex(const QString &entry);
    // The path part of a menu entry (before the last "%").
    static QString PathOfEntry(const QString &entry);

private:
    struct TEntry
    {
        ItemIdList PIDL;
        QString Path;
    };
    QStringList Items(int from, int to, int step) const;

    QStringList FPathHistory;
    QVector<TEntry> FEntries;
    int FCurrentIndex = -1;
    int FMaxItemsToKeep = 50;
};
