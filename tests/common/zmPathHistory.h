#pragma once
// Drives a dialog's recent-destinations drop-down as a user does: a click on
// the combo's arrow opens the pop-up list, a click on an entry picks it.
#include "UtilsUI/formSpComboList.h"

#include <QCompleter>
#include <QLineEdit>
#include <QListWidget>
#include <QStringListModel>
#include <QTest>

namespace ZMTest {

// Opens the drop-down of a path-history combo; nullptr when it does not open.
inline TMyFormSpComboList *OpenPathHistory(QComboBox *combo)
{
    auto *history = qobject_cast<TZMPathHistoryCombo *>(combo);
    if (!history)
        return nullptr;
    QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(combo->width() - 6, combo->height() / 2));
    TMyFormSpComboList *list = history->PathList();
    return QTest::qWaitFor([&] { return list->isVisible(); }, 5000) ? list : nullptr;
}

// Clicks the entry at row of the open drop-down; true once it closed.
inline bool ClickPathHistoryEntry(TMyFormSpComboList *list, int row)
{
    QListWidget *box = list->ListBox();
    if (!box->item(row))
        return false;
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(box->item(row)).center());
    return QTest::qWaitFor([&] { return !list->isVisible(); }, 5000);
}

// What a destination edit's folder completion offers for its text now.
inline QStringList CompletionProposals(const QLineEdit *edit)
{
    const auto *model = edit->completer() ? qobject_cast<QStringListModel *>(edit->completer()->model()) : nullptr;
    return model ? model->stringList() : QStringList();
}

} // namespace ZMTest
