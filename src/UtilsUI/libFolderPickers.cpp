#include "UtilsUI/libFolderPickers.h"

#include "UtilsUI/uTaskDialog.h"
#include "Utils/uPIDL.h"
#include "lang/uLang.h"
#include "platform/FindData.h"
#include "platform/uPaths.h"
#include "platform/uPosixFiles.h"
#include "platform/uXdgDirs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QStringListModel>
#include <QTimer>

#include <algorithm>
#include <utility>

// ---------------------------------------------------------------------------
// Folder picker

namespace {

class TBrowseOnClick : public QObject
{
public:
    TBrowseOnClick(QLineEdit *edit, std::function<void()> browse) : QObject(edit), FBrowse(std::move(browse)) {}

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        if (event->type() == QEvent::MouseButtonPress)
            FPressedAt = at;
        else if (mouse->button() == Qt::LeftButton && !FPending
                 && (at - FPressedAt).manhattanLength() < QApplication::startDragDistance()) {
            FPending = true;
            QTimer::singleShot(0, this, [this] {
                FPending = false;
                FBrowse();
            });
        }
        return false;
    }

private:
    std::function<void()> FBrowse;
    QPoint FPressedAt;
    bool FPending = false; // a click will open the picker
};

} // namespace

void BrowseOnClick(QLineEdit *edit, const std::function<void()> &browse)
{
    if (edit)
        edit->installEventFilter(new TBrowseOnClick(edit, browse));
}

QString ChooserStartFolder()
{
    const QString desktop = XdgUserDir(QStringLiteral("DESKTOP"));
    return ZMPosix::IsFolder(desktop) ? desktop : HomeFolder();
}

bool BrowseForFolder(const QString &title, QString &path, bool multiSelect, QWidget *parent)
{
    const QString start = path.trimmed();
    const QString startFolder = ZMPosix::IsFolder(start) ? start : ChooserStartFolder();
    QFileDialog dialog(parent, title, startFolder);
    dialog.setObjectName(QStringLiteral("ZMBrowseForFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog | QFileDialog::DontResolveSymlinks);
    if (multiSelect) {
        for (QAbstractItemView *view : dialog.findChildren<QAbstractItemView *>(QStringLiteral("listView")))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (QAbstractItemView *view : dialog.findChildren<QAbstractItemView *>(QStringLiteral("treeView")))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    QStringList chosen = dialog.selectedFiles();
    if (!multiSelect)
        chosen = chosen.mid(0, 1);
    path = chosen.join(u'|').remove(u'"');
    return true;
}

bool BrowseForFolderPIDL(const QString &title, QString &path, ItemIdList &pidl, bool multiSelect, QWidget *parent)
{
    if (!BrowseForFolder(title, path, multiSelect, parent))
        return false;
    pidl = PathToPIDL(path.section(u'|', 0, 0));
    return true;
}

// ---------------------------------------------------------------------------
// Path completion in edit boxes

namespace {

struct TACRecord
{
    QPointer<QLineEdit> EditBoxHandle;
    QString WorkingDir;             // relative input is completed against it
    QCompleter *AutoCompletion = nullptr;
    QStringListModel *Strings = nullptr;
    bool FoldersOnly = false;
    QString ListedFolder;           // folder whose entries Strings holds
    QString Typed;                  // the text as the user last left it
    TFolderEntryLister Lister;      // folders the file system does not hold
};

QHash<QLineEdit *, TACRecord> &CompletionRecords()
{
    static QHash<QLineEdit *, TACRecord> records;
    return records;
}

void RefreshCompletions(TACRecord &record, const QString &text)
{
    const qsizetype slash = text.lastIndexOf(u'/');
    const QString typedFolder = text.left(slash + 1);
    QString folder;
    if (typedFolder.startsWith(u'/'))
        folder = typedFolder;
    else if (typedFolder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + typedFolder.mid(1);
    else if (!record.WorkingDir.isEmpty())
        folder = IncludeTrailingSlash(record.WorkingDir) + typedFolder;
    const bool wantHidden = text.mid(slash + 1).startsWith(u'.');
    const QString key = folder + (wantHidden ? u'.' : u' ') + typedFolder;
    if (key == record.ListedFolder)
        return;
    record.ListedFolder = key;
    // Listed by the names' bytes, so a name that is not UTF-8 completes to itself.
    QStringList folders, files;
    const auto add = [&](const QString &name, bool isFolder) {
        if (!wantHidden && name.startsWith(u'.'))
            return;
        if (isFolder)
            folders << typedFolder + name + u'/';
        else if (!record.FoldersOnly)
            files << typedFolder + name;
    };
    const bool read = !folder.isEmpty() && ReadFolderEntries(folder, false, [&](const QByteArray &, const FindData &entry) {
        add(entry.cFileName, entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY); // a link to a folder too
        return true;
    });
    QStringList listed;
    if (!read && !folder.isEmpty() && record.Lister && record.Lister(folder, listed))
        for (const QString &name : std::as_const(listed))
            add(name.endsWith(u'/') ? name.chopped(1) : name, name.endsWith(u'/'));
    QStringList items = folders + files;
    std::sort(items.begin(), items.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    record.Strings->setStringList(items);
}

// The text left of a selection that runs to the end: what the user typed.
QString TypedPart(const QLineEdit *edit)
{
    const QString text = edit->text();
    return edit->hasSelectedText() && edit->selectionEnd() == text.size() ? text.left(edit->selectionStart()) : text;
}

// Types the rest of the first proposal ahead of the caret, selected, so that
// the next key replaces it. Only after text was added at the end: deleting
// never brings the proposal back. Nor after a "/": of the next name nothing
// is typed yet, and Enter must take the folder typed, not its first entry.
void TypeAhead(QLineEdit *edit)
{
    auto it = CompletionRecords().find(edit);
    if (it == CompletionRecords().end())
        return;
    // A proposal already typed ahead is not part of what the user typed.
    const QString typed = TypedPart(edit);
    const QString before = std::exchange(it->Typed, typed);
    if (edit->hasSelectedText() || typed.size() <= before.size() || !typed.startsWith(before)
        || edit->cursorPosition() != typed.size() || typed.endsWith(u'/'))
        return;
    QCompleter *completer = it->AutoCompletion;
    completer->setCompletionPrefix(typed);
    const QString first = completer->completionModel()->index(0, 0).data(completer->completionRole()).toString();
    if (first.size() <= typed.size() || !first.startsWith(typed))
        return;
    edit->setText(first);
    edit->setSelection(int(typed.size()), int(first.size() - typed.size()));
}

// Up or Down in a box whose list is closed opens the list. The box of an
// editable combo box gets its keys from the combo, which takes Up and Down
// for itself: there the combo is watched.
class TCompletionKeys final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (auto *combo = qobject_cast<QComboBox *>(watched))
            edit = combo->lineEdit();
        if (!edit)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Down && key->key() != Qt::Key_Up) || key->modifiers() != Qt::NoModifier)
            return false;
        auto it = CompletionRecords().find(edit);
        if (it == CompletionRecords().end() || it->AutoCompletion->popup()->isVisible())
            return false;
        const QString typed = TypedPart(edit);
        RefreshCompletions(*it, typed);
        it->AutoCompletion->setCompletionPrefix(typed);
        if (it->AutoCompletion->completionCount() == 0)
            return false; // nothing to show: the key does what it does without a list
        it->AutoCompletion->complete();
        return true;
    }
};

// Enter in the list of proposals with none of them picked is the box's own
// Enter: the list closes and the key goes on to the box and up to its window
// (a dialog's OK). The completer alone would only close the list and keep
// the key from the window.
class TCompletionEnter final : public QObject
{
public:
    explicit TCompletionEnter(QCompleter *completer) : QObject(completer), FCompleter(completer)
    {
        completer->popup()->installEventFilter(this); // after the completer's own: this one comes first
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        QAbstractItemView *list = FCompleter->popup();
        QWidget *box = FCompleter->widget();
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || list->currentIndex().isValid() || !box)
            return false;
        list->hide();
        // An editable combo box takes the keys of its edit.
        if (auto *combo = qobject_cast<QComboBox *>(box->parentWidget()); combo && combo->lineEdit() == box)
            box = combo;
        QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
        QCoreApplication::sendEvent(box, &again);
        return true;
    }

private:
    QCompleter *FCompleter;
};

} // namespace

void SetEditAutoComplete(QLineEdit *edit, bool foldersOnly, const QString &workingFolder,
                         const TFolderEntryLister &lister)
{
    if (!edit)
        return;
    auto &records = CompletionRecords();
    const QString folder = ZMPosix::IsFolder(workingFolder) ? workingFolder : QString();
    if (auto it = records.find(edit); it != records.end()) {
        it->WorkingDir = folder;
        it->Lister = lister;
        it->ListedFolder.clear();
        return;
    }
    TACRecord record;
    record.EditBoxHandle = edit;
    record.WorkingDir = folder;
    record.Lister = lister;
    record.FoldersOnly = foldersOnly;
    record.Strings = new QStringListModel;
    record.AutoCompletion = new QCompleter(record.Strings, edit);
    record.Strings->setParent(record.AutoCompletion); // goes with the completer
    record.AutoCompletion->setCaseSensitivity(Qt::CaseSensitive);
    record.AutoCompletion->setCompletionMode(QCompleter::PopupCompletion);
    record.Typed = edit->text();
    records.insert(edit, record);
    // The list must be filled before the completer filters it, so this
    // connection comes before setCompleter's own.
    QObject::connect(edit, &QLineEdit::textEdited, record.AutoCompletion, [edit](const QString &text) {
        auto it = CompletionRecords().find(edit);
        if (it == CompletionRecords().end())
            return;
        RefreshCompletions(*it, text);
        // Once the box has taken the key in and filtered its list.
        QTimer::singleShot(0, it->AutoCompletion, [edit] { TypeAhead(edit); });
    });
    auto *keys = new TCompletionKeys(record.AutoCompletion);
    edit->installEventFilter(keys);
    if (auto *combo = qobject_cast<QComboBox *>(edit->parentWidget()); combo && combo->lineEdit() == edit)
        combo->installEventFilter(keys);
    QObject::connect(edit, &QObject::destroyed, edit, [edit] { CompletionRecords().remove(edit); });
    edit->setCompleter(record.AutoCompletion);
    new TCompletionEnter(record.AutoCompletion);
    RefreshCompletions(records[edit], edit->text());
}

void RemoveEditAutoComplete(QLineEdit *edit)
{
    auto &records = CompletionRecords();
    auto it = records.find(edit);
    if (it == records.end())
        return;
    const TACRecord record = *it;
    records.erase(it);
    QPointer<QCompleter> completer = record.AutoCompletion;
    if (record.EditBoxHandle)
        record.EditBoxHandle->setCompleter(nullptr); // deletes a completer the edit owns
    delete completer.data();
}

void AddFolderToList(QWidget *parent, const QString &list, const QString &folder, const QString &instruction,
                     const std::function<void(const QString &newList)> &apply)
{
    const QString trimmed = list.trimmed();
    if (trimmed.isEmpty()) {
        apply(folder);
        return;
    }
    TTaskDialog dialog;
    dialog.WindowCaption = ZMText("ZMTitle");
    dialog.MainInstruction = instruction;
    dialog.BodyText = folder;
    dialog.CustomButtons = ZMText("ZMListFindAddSrcFolderConfirmAddTitle") + QStringLiteral("\\n")
                           + ZMText("ZMListFindAddSrcFolderConfirmAddCaption") + QLatin1Char('\n')
                           + ZMText("ZMListFindAddSrcFolderConfirmReplaceTitle") + QStringLiteral("\\n")
                           + ZMText("ZMListFindAddSrcFolderConfirmReplaceCaption") + QLatin1Char('\n')
                           + ZMText("ZMListFindAddSrcFolderConfirmCancelTitle");
    TTaskDialogOptions options;
    options.Parent = parent;
    options.Flags = tdfUseCommandLinks;
    OpenTaskDialog(dialog, options, [trimmed, folder, apply](int answer) {
        if (answer == ZMFirstCustomButtonID)
            apply(trimmed + (trimmed.endsWith(QLatin1Char(';')) ? QString() : QStringLiteral(";")) + folder);
        else if (answer == ZMFirstCustomButtonID + 1)
            apply(folder);
    });
}
