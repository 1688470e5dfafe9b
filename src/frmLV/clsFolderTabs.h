#pragma once
// The folder tabs of a pane: one record per tab (location, focused item,
// sort, view mode, lock), kept index for index in step with the tabs of a
// tab bar, and their settings section ([TabFolder1] / [TabFolder2]).
#include "platform/ItemIdList.h"

#include <QObject>
#include <QTabBar>
#include <QString>
#include <QVector>

class TZMIniFile;

// The padlock a locked tab wears, the picture of the tab menu's "Lock" command too.
inline constexpr const char *ZMTabLockIconName = "changes-prevent";

struct TFolderItem
{
    ItemIdList FullPIDL; // none for a location without item-ID list (archive, FTP)
    QString Path;
    QString DisplayName; // "&" doubled, as tab captions need
    QString FocusedItem;
    int SortColIndex = 0;
    int OffsetY = 0;
    bool AscendingSort = true;
    int ViewStyle = 0;
    bool ShowThumb = false;
    bool Lock = false;
    // The caption is one the user gave (RenameTab), not the location's own
    // name: a change of language leaves it as it is.
    bool Renamed = false;
    quint32 Tag = 0; // stamp of the last activation
};

// The pane's tab row: the active tab is framed in the skin's text colour, so
// that it stands out from its neighbours in every skin.
class TFolderTabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;
    // No wider than the tabs while they fit: the tab bar keeps room for its
    // scroll arrows even when it shows none, a blank before the "+" button.
    QSize minimumSizeHint() const override;

protected:
    // Never wider than the whole caption: a short name's shortened form ("le...")
    // is wider than the name itself, and the bar then scrolled its lone tab away.
    QSize minimumTabSizeHint(int index) const override;
    void paintEvent(QPaintEvent *event) override;
};

class TTabFolder : public QObject
{
    Q_OBJECT
public:
    explicit TTabFolder(QTabBar *tabControl, QObject *parent = nullptr);
    ~TTabFolder() override;

    int Count() const { return int(FItems.size()); }
    const TFolderItem &Item(int index) const { return FItems[index]; }
    bool IsValidIndex(int index) const { return index >= 0 && index < Count() && index <= 255; }
    int CurrentUsedByClient() const { return FCurrentUsedByClient; }
    int TabUnderPopup = -1;
    bool Visible = true;
    bool TabAutoFit() const { return FTabAutoFit; }
    // On: the tabs shrink to share the row; off: they keep their width and
    // the row scrolls.
    void SetTabAutoFit(bool on);

    void SetTabInfos(int index, const ItemIdList &fullPIDL, const QString &path, const QString &focusedItem,
                     const QString &displayName, int sortCol, int offsetY, bool ascending, int viewStyle, bool thumbs,
                     bool createNewTab, bool createTabBackgrnd, int createTabOverIdx);
    // The caption to hand SetTabInfos for a folder named so (its location's
    // name for it): an "&" in it shows as itself. Without a caption a tab
    // shows the last name of its path.
    static QString TabText(const QString &name);
    bool GetTabInfos(int index, TFolderItem &out) const;
    QString GetHint(int index) const;
    void TabFolderChoose(int index);
    void TabFolderDelete(int index, int forceNextSelection);
    void ToggleLockPage(int index);
    // The caption the user gave a tab (shown as typed); a locked tab keeps it
    // where it goes, an unlocked one takes its next folder's name.
    void RenameTab(int index, const QString &caption);
    void CloseAllUnlockedPageClick();

    void LoadFromIni(const TZMIniFile &ini, const QString &section);
    void SaveToIni(TZMIniFile &ini, const QString &section) const;

signals:
    // Another tab is to be shown: the user chose it on the bar, or a new tab
    // copied from a tab other than the one the pane shows was activated.
    void ActiveTabChanged(int index);

private:
    // Whether the state names the location the tab holds: the same item-ID
    // list, or for a location without one (inside an archive, on a server)
    // the same path.
    static bool HoldsLocation(const TFolderItem &tab, const ItemIdList &fullPIDL, const QString &path);
    void Activate(int index, bool tellPane);
    // Tabs named after their location take its name in the language now chosen.
    void NameTabsAnew();
    int AddNewTab();
    void DeleteTab(int index);
    void UpdateTabItem(int index);

    QTabBar *FTabControl;
    QVector<TFolderItem> FItems;
    int FCurrentUsedByClient = -1;
    quint32 FHighestTab = 0;
    bool FTabAutoFit = false;
    bool FMuted = false; // tab bar changes made here are not the user's
};
