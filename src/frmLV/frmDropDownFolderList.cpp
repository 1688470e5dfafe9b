#include "frmLV/frmDropDownFolderList.h"

#include "frmLV/clsCommonFrmLVModel.h"
#include "frmLV/uShellItemPicture.h"
#include "Utils/uPIDL.h"
#include "UtilsUI/uZMStyle.h"

#include <QApplication>
#include <QCollator>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace {

bool HasSubFolders(const ItemIdList &pidl)
{
    ShellFolderPtr parent;
    ItemIdList child;
    return BindToParentFolder(pidl, parent, child) && ShellItemHasSubFolders(parent, child);
}

QString LastName(const QString &path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const qsizetype at = p.lastIndexOf(u'/');
    return at < 0 ? p : p.mid(at + 1);
}

QString WithoutEndSlash(QString p)
{
    while (p.size() > 1 && (p.endsWith(u'/') || p.endsWith(u'\\')))
        p.chop(1);
    return p;
}

// A folder list longer than its maximum height scrolls, one column: a menu
// otherwise spreads its entries over columns as high as the screen, and the
// list's height limit then cuts most of them off.
class TScrollingListStyle : public QProxyStyle
{
public:
    TScrollingListStyle() : QProxyStyle(new TZMStyle) {} // the application's own style beneath
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const override
    {
        if (hint == SH_Menu_Scrollable)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle *ScrollingListStyle()
{
    static QPointer<TScrollingListStyle> style;
    if (!style) {
        style = new TScrollingListStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

TPopupComboVT::TPopupComboVT(TCommonFrmLVModel *model, QWidget *parent) : QMenu(parent), FModel(model)
{
    setStyle(ScrollingListStyle());
}

QAction *TPopupComboVT::MakeEntry(const QString &text, bool hasSubFolders, bool bold, const ItemIdList &pidl,
                                  const QString &path)
{
    QString caption = text;
    if (FMaxWidth > 0) {
        // Room for the icon, the sub-list arrow and the margins of a menu row.
        const int room = FMaxWidth - 2 * style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this)
                         - 6 * style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, this) - fontMetrics().height() * 2;
        caption = fontMetrics().elidedText(caption, Qt::ElideMiddle, qMax(room, fontMetrics().height() * 3));
    }
    caption.replace(u'&', QStringLiteral("&&"));
    // A folder of the shell shows its own icon (a drive, the Trash, home) as
    // the views draw it: ghosted as the shell says (a hidden folder), with the
    // link overlay, or the shared one where [General] ForceSharedOverlay asks.
    QIcon icon = ShellItemSmallPicture(pidl, this);
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_DirIcon);
    auto *entry = new QAction(icon, caption, this);
    if (bold) {
        if (!FBolded)
            FBolded = entry;
        QFont f = entry->font();
        f.setBold(true);
        entry->setFont(f);
    }
    connect(entry, &QAction::triggered, this, [this, pidl, path] { emit Chosen(pidl, path); });
    if (hasSubFolders) {
        // The sub-list is filled when it opens; an empty one loses its arrow.
        auto *sub = new TPopupComboVT(FModel, this);
        sub->SetMaximumListWidth(FMaxWidth);
        sub->ShowHidden = ShowHidden;
        sub->PIDLPathToHighlight = PIDLPathToHighlight;
        sub->PathToHighlight = PathToHighlight;
        connect(sub, &TPopupComboVT::Chosen, this, &TPopupComboVT::Chosen);
        // A menu entry with a sub-menu cannot be chosen itself: the sub-list
        // carries the folder as its first entry, its sub-folders below.
        QAction *self = sub->addAction(caption);
        connect(self, &QAction::triggered, sub, [sub, pidl, path] { emit sub->Chosen(pidl, path); });
        sub->addSeparator();
        sub->FFill = [sub, pidl, path] { return pidl.IsNone() ? sub->SetRootPath(path) : sub->SetRootPIDL(pidl); };
        connect(sub, &QMenu::aboutToShow, sub, [this, sub, entry] {
            // Beside its entry, no higher than this list.
            sub->FTop = mapToGlobal(actionGeometry(entry).topLeft()).y();
            sub->setMaximumHeight(maximumHeight());
            if (sub->Filled())
                return;
            // No sub-folder after all: the list does not open and the entry
            // loses its arrow, a plain choice again.
            QTimer::singleShot(0, entry, [sub, entry] {
                sub->hide();
                entry->setMenu(static_cast<QMenu *>(nullptr));
            });
        });
        entry->setMenu(sub);
    }
    return entry;
}

QSize TPopupComboVT::sizeHint() const
{
    QSize size = QMenu::sizeHint();
    // A list taller than its limit asks for more than the screen holds: a menu
    // scrolls only what overflows the screen.
    if (size.height() > maximumHeight() && screen())
        size.setHeight(qMax(size.height(), screen()->geometry().height() + 1));
    return size;
}

void TPopupComboVT::PopupAt(const QPoint &at)
{
    FTop = at.y();
    popup(at);
}

void TPopupComboVT::showEvent(QShowEvent *e)
{
    QMenu::showEvent(e);
    // At its place (a menu too tall for the screen goes to the screen's top),
    // moved up only as far as it would overflow the screen's bottom.
    const QRect room = screen() ? screen()->availableGeometry() : QRect();
    int top = FTop;
    if (room.isValid() && top + height() > room.bottom() + 1)
        top = qMax(room.top(), room.bottom() + 1 - height());
    move(x(), top);
    // The way to the location shown is scrolled into view (the entry takes
    // the highlight with it) when the list scrolls.
    if (FBolded && QMenu::sizeHint().height() > height()) {
        setActiveAction(FBolded);
        if (FBolded->menu())
            FBolded->menu()->hide();
    }
}

bool TPopupComboVT::Filled()
{
    if (!FFilledYet) {
        FFilledYet = true;
        FHasEntries = FFill && FFill();
    }
    return FHasEntries;
}

void TPopupComboVT::ChoosableAsPlainEntry(QAction *entry)
{
    // The entry's sub-list is filled now, before the menu acts on the click
    // or the key: an entry without sub-folders after all is a plain entry,
    // chosen by them (a menu would open its empty sub-list instead).
    auto *sub = entry ? qobject_cast<TPopupComboVT *>(entry->menu()) : nullptr;
    if (!sub || sub->Filled())
        return;
    sub->hide();
    entry->setMenu(static_cast<QMenu *>(nullptr));
}

void TPopupComboVT::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        ChoosableAsPlainEntry(actionAt(e->position().toPoint()));
    QMenu::mouseReleaseEvent(e);
}

void TPopupComboVT::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        QAction *entry = activeAction();
        ChoosableAsPlainEntry(entry);
        // Enter chooses a folder with sub-folders too (Right Arrow is the key
        // that opens them): every list of the cascade closes, the choice goes out.
        if (entry && qobject_cast<TPopupComboVT *>(entry->menu())) {
            for (QWidget *level = this; auto *list = qobject_cast<QMenu *>(level); level = level->parentWidget())
                list->hide();
            entry->trigger();
            return;
        }
    }
    // Left Arrow closes a level as Escape does, the first list too (a menu
    // closes only the lists opened from another with it).
    if (e->key() == Qt::Key_Left && e->modifiers() == Qt::NoModifier && !qobject_cast<QMenu *>(parentWidget())) {
        close();
        return;
    }
    QMenu::keyPressEvent(e);
}

void TPopupComboVT::SetMaximumListWidth(int pixels)
{
    FMaxWidth = qMax(0, pixels);
    setMaximumWidth(FMaxWidth > 0 ? FMaxWidth : QWIDGETSIZE_MAX);
}

bool TPopupComboVT::SetRootPIDL(const ItemIdList &root)
{
    QList<ItemIdList> lists;
    if (!FModel || root.IsNone())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FModel->EnumeratePIDL(root, true, ShowHidden, lists);
    struct TRow
    {
        QString Name;
        ItemIdList PIDL;
    };
    QVector<TRow> rows;
    for (const ItemIdList &l : lists)
        rows.append({GetPIDLDisplayName(l), l});
    // The desktop and the computer folder keep the shell's order.
    if (!root.IsDesktop() && root != ItemIdList::RootItem(TItemRoot::Computer)) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(rows.begin(), rows.end(), [&](const TRow &a, const TRow &b) { return collator.compare(a.Name, b.Name) < 0; });
    }
    for (const TRow &r : rows) {
        const bool bold = !PIDLPathToHighlight.IsNone() && PIDLPathToHighlight.StartsWith(r.PIDL);
        addAction(MakeEntry(r.Name, HasSubFolders(r.PIDL), bold, r.PIDL, PIDLToPath(r.PIDL)));
    }
    QApplication::restoreOverrideCursor();
    return !rows.isEmpty();
}

bool TPopupComboVT::SetRootPath(const QString &root)
{
    QStringList paths;
    if (!FModel || root.isEmpty())
        return false;
    FModel->EnumeratePath(root, true, true, ShowHidden, paths);
    for (const QString &p : paths) {
        // The folder shown and the folders on the way to it (a whole name: "a" is not on the way to "ab").
        const QString folder = WithoutEndSlash(p);
        const bool bold = !PathToHighlight.isEmpty()
                          && (WithoutEndSlash(PathToHighlight) == folder
                              || PathToHighlight.startsWith(folder + u'/') || PathToHighlight.startsWith(folder + u'\\'));
        addAction(MakeEntry(LastName(p), FModel->HasSubFolder(p), bold, ItemIdList(), p));
    }
    return !paths.isEmpty();
}

void TPopupComboVT::InsertPIDLItem(const ItemIdList &item, int position)
{
    const QList<QAction *> existing = actions();
    QAction *before = position >= 0 && position < existing.size() ? existing[position] : nullptr;
    QAction *entry = item.IsNone() ? new QAction(this) : MakeEntry(GetPIDLDisplayName(item), false, false, item, PIDLToPath(item));
    if (item.IsNone())
        entry->setSeparator(true);
    insertAction(before, entry);
}

QStringList TPopupComboVT::EntryTexts() const
{
    QStringList texts;
    for (const QAction *a : actions())
        if (!a->isSeparator())
            texts << a->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    return texts;
}
