/*
 * Keeps a list of folder tabs in step with a QTabBar: entry i of FItems describes tab i of the
 * strip, and adding or deleting a tab changes both. SetTabInfos puts a location into an existing
 * tab, a new one or a copy of another. Activate makes a tab current and stamps it from a rising
 * counter; the stamps decide which tab follows a deleted one. While FMuted is set, the strip's
 * currentChanged signal is not passed on as ActiveTabChanged, so changes made by this code stay
 * silent unless the pane is to be told. The list is saved to and rebuilt from an ini section.
 */
#include "frmLV/clsFolderTabs.h"

#include "frmLV/uLocationSource.h"
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"
#include "platform/uThemeIcon.h"
#include "Utils/uPIDL.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uSkins.h"

#include <QFileInfo>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>

#include <algorithm>

namespace {

// A single "&" in a tab caption marks the next letter as its accelerator, so "R&D" has to be
// stored as "R&&D" to be shown right.
QString Doubled(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

// Longest piece, in characters, of an item list's text under one ini key.
constexpr int PIDLPieceLength = 1024;

} // namespace

// Capped at the width all tabs need together, so a strip with a few short tabs does not demand
// more room than it can fill.
QSize TFolderTabBar::minimumSizeHint() const
{
    const QSize least = QTabBar::minimumSizeHint();
    const QSize all = sizeHint();
    return {std::min(least.width(), all.width()), least.height()};
}

// The same cap for one tab: a short caption may need less than the base class's minimum for a
// shortened one.
QSize TFolderTabBar::minimumTabSizeHint(int index) const
{
    const QSize shortened = QTabBar::minimumTabSizeHint(index);
    const QSize whole = tabSizeHint(index);
    return {std::min(shortened.width(), whole.width()), shortened.height()};
}

void TFolderTabBar::paintEvent(QPaintEvent *event)
{
    QTabBar::paintEvent(event);
    const int active = currentIndex();
    if (active < 0)
        return;
    // The right and bottom lines of drawRect lie one pixel outside the rectangle, hence 4 there
    // against 3. In a tab 100 pixels wide the lines fall on columns 3 and 96, which leaves 3
    // pixels free on either side.
    QPainter painter(this);
    painter.setPen(GetSkinColor(skText));
    painter.setBrush(Qt::NoBrush);
    // The outline runs along the inner edge of the inset rectangle.
    painter.drawRect(tabRect(active).adjusted(3, 3, -4, -4));
}

TTabFolder::TTabFolder(QTabBar *tabControl, QObject *parent) : QObject(parent), FTabControl(tabControl)
{
    // Every tab's caption is bold, also after a change of skin: setting the
    // skin's style sheet again gives the strip its inherited font back.
    const auto bold = [this] {
        QFont font = FTabControl->font();
        font.setBold(true);
        FTabControl->setFont(font);
    };
    bold();
    connect(&TZMSkinManager::Instance(), &TZMSkinManager::SkinChanged, this, bold);
    connect(&TZMLanguageTable::Instance(), &TZMLanguageTable::LanguageChanged, this, &TTabFolder::NameTabsAnew);
    SetTabAutoFit(FTabAutoFit);
    // The index is -1 when the strip has lost its last tab; that is not passed on.
    connect(FTabControl, &QTabBar::currentChanged, this, [this](int index) {
        if (!FMuted && index >= 0)
            emit ActiveTabChanged(index);
    });
}

// The strip itself is not deleted here, but it must still exist, as its tabs are removed. Muting
// keeps the changes of current tab this causes from reaching the pane.
TTabFolder::~TTabFolder()
{
    FMuted = true;
    while (FTabControl->count() > 0)
        FTabControl->removeTab(FTabControl->count() - 1);
}

// Appends a tab without caption or location and returns its index; the caller fills it in. Muted
// because QTabBar makes the first tab added to an empty strip current by itself.
// FCurrentUsedByClient is left alone, as only Activate sets it. A lone tab gets no close button.
int TTabFolder::AddNewTab()
{
    TFolderItem item;
    item.Tag = ++FHighestTab;
    FItems.append(item);
    FMuted = true;
    FTabControl->addTab(QString());
    FTabControl->setTabsClosable(FItems.size() > 1);
    FMuted = false;
    return Count() - 1;
}

void TTabFolder::DeleteTab(int index)
{
    if (index < 0 || index >= Count())
        return;
    const bool wasCurrent = index == FCurrentUsedByClient;
    FItems.remove(index);
    FMuted = true;
    FTabControl->removeTab(index);
    FTabControl->setTabsClosable(FItems.size() > 1);
    FMuted = false;
    // Removing a tab at or before the current one makes the stored index stale, so it becomes -1
    // until Activate sets it again. With 3 current, deleting 5 keeps 3, while deleting 1 gives -1.
    if (wasCurrent || index < FCurrentUsedByClient)
        FCurrentUsedByClient = -1;
}

void TTabFolder::UpdateTabItem(int index)
{
    const TFolderItem &item = FItems[index];
    FMuted = true;
    FTabControl->setTabText(index, item.DisplayName);
    FTabControl->setTabToolTip(index, GetHint(index));
    FTabControl->setTabIcon(index, item.Lock ? ZMThemeIcon(QString::fromLatin1(ZMTabLockIconName)) : QIcon());
    FMuted = false;
}

// Runs in a fixed order: a locked tab may turn the call into one for a new tab, then the entry is
// filled or copied, the strip is updated, and a new tab is activated unless it is meant for the
// background. Without createNewTab an invalid index changes nothing.
void TTabFolder::SetTabInfos(int index, const ItemIdList &fullPIDL, const QString &path, const QString &focusedItem,
                             const QString &displayName, int sortCol, int offsetY, bool ascending, int viewStyle,
                             bool thumbs, bool createNewTab, bool createTabBackgrnd, int createTabOverIdx)
{
    // Navigating away from a locked tab opens a new tab for the new location,
    // whatever its kind.
    if (!createNewTab && IsValidIndex(index) && FItems[index].Lock && !HoldsLocation(FItems[index], fullPIDL, path)) {
        // The locked tab keeps its location and caption and takes over only the view state; the
        // new tab is always brought to the front.
        TFolderItem &locked = FItems[index];
        locked.FocusedItem = focusedItem;
        locked.OffsetY = offsetY;
        locked.SortColIndex = sortCol;
        locked.AscendingSort = ascending;
        locked.ViewStyle = viewStyle;
        locked.ShowThumb = thumbs;
        createNewTab = true;
        createTabBackgrnd = false;
    }
    // Appending may move the entries of FItems, so the reference used below is taken only after
    // this.
    if (createNewTab)
        index = AddNewTab();
    if (!IsValidIndex(index))
        return;
    TFolderItem &item = FItems[index];
    if (createNewTab && IsValidIndex(createTabOverIdx)) {
        // The copy keeps its own stamp, since sharing the source's would make the two tie when
        // TabFolderDelete looks for the latest. The location and view arguments are not used for a
        // copy.
        const quint32 tag = item.Tag;
        item = FItems[createTabOverIdx];
        item.Lock = false;
        item.Tag = tag;
    } else {
        // A locked tab gets here when it is given the location it already holds, and keeps its
        // caption. A caption passed in must already have "&" doubled (see TabText); only names
        // looked up here are doubled.
        const QString caption = item.Lock ? item.DisplayName : displayName;
        if (!item.Lock)
            item.Renamed = false; // it takes its new location's name
        item.FullPIDL = fullPIDL;
        if (!fullPIDL.IsNone()) {
            item.Path = path.isEmpty() ? PIDLToPath(fullPIDL) : path;
            item.DisplayName = caption.isEmpty() ? Doubled(GetPIDLDisplayName(fullPIDL)) : caption;
        } else {
            item.Path = path;
            item.DisplayName = caption.isEmpty() ? Doubled(TLocationSource::FolderName(path)) : caption;
        }
        item.FocusedItem = focusedItem;
        item.OffsetY = offsetY;
        item.SortColIndex = sortCol;
        item.AscendingSort = ascending;
        // Keeps the low seven bits only: 0x83 is stored as 3.
        item.ViewStyle = viewStyle & 0x7F;
        item.ShowThumb = thumbs;
    }
    UpdateTabItem(index);
    // A copy of another tab than the one the pane shows: the pane is told, so
    // that it shows the new tab's location rather than write its own into it.
    if (createNewTab && !createTabBackgrnd)
        Activate(index, IsValidIndex(createTabOverIdx) && createTabOverIdx != FCurrentUsedByClient);
}

// Once either side has an item list, only the lists count, so a tab with a list never matches a
// bare path. Otherwise paths are compared without trailing slashes: "/srv/a/" equals "/srv/a", and
// "/" stays as it is.
bool TTabFolder::HoldsLocation(const TFolderItem &tab, const ItemIdList &fullPIDL, const QString &path)
{
    if (!tab.FullPIDL.IsNone() || !fullPIDL.IsNone())
        return tab.FullPIDL == fullPIDL;
    const auto bare = [](QString text) {
        while (text.size() > 1 && text.endsWith(u'/'))
            text.chop(1);
        return text;
    };
    return bare(tab.Path) == bare(path);
}

QString TTabFolder::TabText(const QString &name) { return Doubled(name); }

bool TTabFolder::GetTabInfos(int index, TFolderItem &out) const
{
    if (index < 0 || index >= Count())
        return false;
    out = FItems[index];
    return true;
}

QString TTabFolder::GetHint(int index) const
{
    if (index < 0 || index >= Count())
        return QString();
    // The name is kept with "&" doubled for the tab's caption; a tip has no
    // accelerators and would show both.
    QString name = FItems[index].DisplayName;
    name.replace(QLatin1String("&&"), QLatin1String("&"));
    return name + QStringLiteral(" - ") + FItems[index].Path;
}

void TTabFolder::TabFolderChoose(int index) { Activate(index, false); }

// An index out of range, -1 included, means the last tab. With tellPane set, ActiveTabChanged goes
// out from within setCurrentIndex, while FCurrentUsedByClient still holds the previous tab, and
// not at all if the strip already shows this one.
void TTabFolder::Activate(int index, bool tellPane)
{
    if (FItems.isEmpty())
        return;
    if (index < 0 || index >= Count())
        index = Count() - 1;
    FMuted = !tellPane;
    FTabControl->setCurrentIndex(index);
    FMuted = false;
    // Checked again because a receiver of ActiveTabChanged may have removed tabs.
    if (index >= Count())
        return;
    FCurrentUsedByClient = index;
    FItems[index].Tag = ++FHighestTab;
}

// Tabs known only by path and those the user renamed keep their captions.
void TTabFolder::NameTabsAnew()
{
    for (int i = 0; i < Count(); ++i)
        if (TFolderItem &item = FItems[i]; !item.FullPIDL.IsNone() && !item.Renamed) {
            item.DisplayName = Doubled(GetPIDLDisplayName(item.FullPIDL));
            UpdateTabItem(i);
        }
}

// forceNextSelection is an index from before the deletion, or negative to let the stamps decide.
void TTabFolder::TabFolderDelete(int index, int forceNextSelection)
{
    if (index < 0 || index >= Count())
        return;
    DeleteTab(index);
    if (FItems.isEmpty())
        return;
    int next = forceNextSelection;
    if (next >= 0) {
        // Deleting tab 1 with 3 forced selects 2, the same tab after the shift. Forcing the
        // deleted tab itself selects its left neighbour, or for tab 0 the last tab, through
        // Activate.
        if (index <= next)
            --next;
    } else {
        // The tab activated most recently (the first on equal stamps).
        quint32 best = 0;
        // Stamps 4, 9 and 7 select index 1.
        for (int i = 0; i < Count(); ++i)
            if (FItems[i].Tag > best) {
                best = FItems[i].Tag;
                next = i;
            }
    }
    TabFolderChoose(next);
}

void TTabFolder::ToggleLockPage(int index)
{
    if (!IsValidIndex(index))
        return;
    FItems[index].Lock = !FItems[index].Lock;
    UpdateTabItem(index);
}

// A blank caption is ignored. The Renamed mark guards the caption against a change of language
// until an unlocked tab is given another location.
void TTabFolder::RenameTab(int index, const QString &caption)
{
    const QString shown = caption.trimmed();
    if (!IsValidIndex(index) || shown.isEmpty())
        return;
    FItems[index].DisplayName = Doubled(shown);
    FItems[index].Renamed = true;
    UpdateTabItem(index);
}

void TTabFolder::SetTabAutoFit(bool on)
{
    FTabAutoFit = on;
    FTabControl->setUsesScrollButtons(!on);
}

void TTabFolder::CloseAllUnlockedPageClick()
{
    // Goes from the right so that a deletion does not shift the tabs still to be visited. The last
    // remaining tab is kept even when unlocked.
    for (int i = Count() - 1; i >= 0 && Count() > 1; --i)
        if (!FItems[i].Lock)
            TabFolderDelete(i, -1);
}

void TTabFolder::SaveToIni(TZMIniFile &ini, const QString &section) const
{
    // Leftover keys would do harm: LoadFromIni joins pieces until one is absent, so an old third
    // piece would be appended to a new list of two.
    ini.EraseSection(section);
    ini.WriteBool(section, QStringLiteral("Visible"), Visible);
    ini.WriteBool(section, QStringLiteral("TabAutoFit"), FTabAutoFit);
    ini.WriteInteger(section, QStringLiteral("Count"), Count());
    for (int n = 0; n < Count(); ++n) {
        const TFolderItem &item = FItems[n];
        const QString k = QString::number(n);
        // Archives shown as folders are reopened through their path.
        const bool byPath = item.FullPIDL.IsNone() || QFileInfo(PIDLToPath(item.FullPIDL)).isFile();
        if (byPath) {
            ini.WriteString(section, QStringLiteral("Path") + k, item.Path);
        } else {
            const QString text = PIDLToString(item.FullPIDL);
            // Pieces are numbered from 1 in their keys: a text of 2500 characters gives pieces of
            // 1024, 1024 and 452.
            for (int piece = 0; piece * PIDLPieceLength < text.size(); ++piece)
                ini.WriteString(section, QStringLiteral("FullPIDL%1-%2").arg(n).arg(piece + 1),
                                text.mid(piece * PIDLPieceLength, PIDLPieceLength));
        }
        ini.WriteInteger(section, QStringLiteral("SortColIndex") + k, item.SortColIndex);
        ini.WriteBool(section, QStringLiteral("AscendingSort") + k, item.AscendingSort);
        ini.WriteInteger(section, QStringLiteral("ViewStyle") + k, item.ViewStyle);
        ini.WriteBool(section, QStringLiteral("Lock") + k, item.Lock);
        ini.WriteBool(section, QStringLiteral("Active") + k, n == FCurrentUsedByClient);
        ini.WriteBool(section, QStringLiteral("ShowThumb") + k, item.ShowThumb);
        ini.WriteString(section, QStringLiteral("Alias") + k, item.DisplayName);
    }
}

void TTabFolder::LoadFromIni(const TZMIniFile &ini, const QString &section)
{
    while (Count() > 0)
        DeleteTab(Count() - 1);
    Visible = ini.ReadBool(section, QStringLiteral("Visible"), true);
    SetTabAutoFit(ini.ReadBool(section, QStringLiteral("TabAutoFit"), false));
    const int count = ini.ReadInteger(section, QStringLiteral("Count"), 0);
    // Reads at most 256 entries, however large Count is.
    for (int n = 0; n < count && n <= 255; ++n) {
        const QString k = QString::number(n);
        QString pidlText;
        for (int piece = 1;; ++piece) {
            const QString part = ini.ReadString(section, QStringLiteral("FullPIDL%1-%2").arg(n).arg(piece), QString());
            if (part.isEmpty())
                break;
            pidlText += part;
        }
        const QString path = ini.ReadString(section, QStringLiteral("Path") + k, QString());
        // Skipped entries make tab indexes differ from n: if entry 1 is left out, entry 2 becomes
        // tab 1. From here on the index AddNewTab returned is used for the tab and n only for
        // keys.
        if (pidlText.isEmpty() && path.isEmpty())
            continue;
        const ItemIdList pidl = pidlText.isEmpty() ? ItemIdList() : StringToPIDL(pidlText);
        if (!pidlText.isEmpty() && pidl.IsNone())
            continue; // a damaged list: the entry is left out
        const int index = AddNewTab();
        const QString alias = ini.ReadString(section, QStringLiteral("Alias") + k, QString());
        // The tab already exists, so createNewTab is false. This call also clears the Renamed mark
        // of an unlocked tab, which is why the mark is worked out afterwards.
        SetTabInfos(index, pidl, path, QString(), alias,
                    ini.ReadInteger(section, QStringLiteral("SortColIndex") + k, 0), 0,
                    ini.ReadBool(section, QStringLiteral("AscendingSort") + k, true),
                    ini.ReadInteger(section, QStringLiteral("ViewStyle") + k, 3),
                    ini.ReadBool(section, QStringLiteral("ShowThumb") + k, false), false, true, -1);
        // A caption other than the location's name is one the user gave.
        FItems[index].Renamed = !pidl.IsNone() && !alias.isEmpty() && alias != Doubled(GetPIDLDisplayName(pidl));
        // Locking waits until the location is in place, as SetTabInfos would answer a new location
        // for a locked tab by opening another one.
        if (ini.ReadBool(section, QStringLiteral("Lock") + k, false))
            ToggleLockPage(index);
        // If several entries are marked active, the last one stays current.
        if (ini.ReadBool(section, QStringLiteral("Active") + k, true))
            TabFolderChoose(index);
    }
}
