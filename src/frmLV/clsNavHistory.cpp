/*
 * Keeps two lists that grow together in AddPath: the visited entries with a current index, and the
 * recent paths without duplicates. Going back or forward only moves the index, while a new visit
 * cuts off what lies after it. Menu entries carry their index behind a "%", which
 * ChosenPathTagIndex reads back to jump there, so they hold only until the next visit changes the
 * list.
 */
#include "frmLV/clsNavHistory.h"

#include "Utils/uPIDL.h"

#include <QCollator>

#include <algorithm>

void THistorique::AddPIDL(const ItemIdList &list)
{
    AddPath(ExpandKnownFolderGuids(PIDLToPath(list)), list);
}

void THistorique::AddPath(const QString &path, const ItemIdList &list)
{
    if (!path.trimmed().isEmpty()) {
        // A path already listed, in whatever case, keeps its place instead of moving to the front.
        if (!FPathHistory.contains(path, Qt::CaseInsensitive))
            FPathHistory.prepend(path);
        while (FPathHistory.size() > FMaxItemsToKeep)
            FPathHistory.removeLast();
    }
    ++FCurrentIndex;
    // With five entries and index 1 current, the index becomes 2, two entries stay and the new one
    // lands at 2.
    FEntries.resize(qMin(FCurrentIndex, int(FEntries.size()))); // a new visit drops the forward part
    FEntries.append({list, path});
    // The oldest entries go first; the new one stays current.
    const int excess = int(FEntries.size()) - 10 * FMaxItemsToKeep;
    if (excess > 0) {
        FEntries.remove(0, excess);
        FCurrentIndex -= excess;
    }
}

ItemIdList THistorique::GetPreviousID()
{
    if (!CanGoBackward())
        return {};
    return FEntries[--FCurrentIndex].PIDL;
}

ItemIdList THistorique::GetNextID()
{
    if (!CanGoForward())
        return {};
    return FEntries[++FCurrentIndex].PIDL;
}

QString THistorique::GetPreviousPath()
{
    return CanGoBackward() ? FEntries[--FCurrentIndex].Path : QString();
}

QString THistorique::GetNextPath()
{
    return CanGoForward() ? FEntries[++FCurrentIndex].Path : QString();
}

QStringList THistorique::Items(int from, int to, int step) const
{
    QStringList result;
    // The end is included: from 2 to 0 by -1 gives 2, 1, 0 and stops at -1.
    for (int i = from; i != to + step; i += step) {
        const QString &path = FEntries[i].Path;
        if (!path.trimmed().isEmpty())
            result << path + u'%' + QString::number(i);
    }
    return result;
}

QStringList THistorique::GetPreviousItems() const
{
    return CanGoBackward() ? Items(FCurrentIndex - 1, 0, -1) : QStringList();
}

QStringList THistorique::GetNextItems() const
{
    return CanGoForward() ? Items(FCurrentIndex + 1, int(FEntries.size()) - 1, 1) : QStringList();
}

void THistorique::GetHistoryItems(QStringList &list) const
{
    list << FPathHistory;
    QCollator order;
    order.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin(), list.end(), [&order](const QString &a, const QString &b) { return order.compare(a, b) < 0; });
}

QString THistorique::PathOfEntry(const QString &entry)
{
    const qsizetype at = entry.lastIndexOf(u'%');
    return at < 0 ? entry : entry.left(at);
}

bool THistorique::ChosenPathTagIndex(const QString &entry)
{
    // The last "%" counts, as a path may hold others: "/a%b%3" gives index 3.
    const qsizetype at = entry.lastIndexOf(u'%');
    bool ok = false;
    const int index = at < 0 ? -1 : entry.mid(at + 1).toInt(&ok);
    if (!ok || index < 0 || index >= FEntries.size())
        return false;
    FCurrentIndex = index;
    return true;
}
