#pragma once
// The column model of a pane's details view: which columns it shows, their
// captions, widths, alignment and order. Two kinds of sets: the eight default
// columns of a file-system listing (name, online status, size, type, three
// dates, attributes), whose widths and order the pane keeps, and a
// folder-specific set (columns a virtual folder announces, or those an
// archive, FTP or search model puts in).
//
// The model does not know the view: it rebuilds the header through
// TColumnHeaderView, which the details view implements.
#include "platform/ItemIdList.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

#include <array>

struct TFSItem;

// Value types of a column (low four bits of Flag) and the state bits.
namespace TColumnFlag {
constexpr quint32 TypeText = 1;
constexpr quint32 TypeInteger = 2;
constexpr quint32 TypeDate = 3;
constexpr quint32 ShownByDefault = 0x10;
constexpr quint32 Hidden = 0x100;
} // namespace TColumnFlag

enum TDefaultColumn { dcName, dcOnlineStatus, dcSize, dcType, dcModified, dcLastAccess, dcCreated, dcAttributes };
constexpr int DefaultColumnCount = 8;

struct TColumnItem
{
    QString Name;
    int Width = 0;
    Qt::Alignment Alignment = Qt::AlignLeft;
    int Index = 0;     // shell column number, or default column number 0-7
    quint32 Flag = 0;  // TColumnFlag bits
};
using PColumnItem = TColumnItem *;

// One column of the view's header as the model builds it.
struct TColumnSpec
{
    QString Caption;
    int Width = 0;
    Qt::Alignment Alignment = Qt::AlignLeft;
    int Tag = 0;          // list position (default column number for the default set)
    int Position = 0;     // display position
    bool FixedWidth = false;
    bool Hidden = false;
    QIcon Image; // the header's picture of the column, if any
};

// A default column's width until the user sets one.
int DefaultColumnWidth(int column);

// The header's picture of the cloud-state column: a cloud.
QIcon OnlineStatusColumnImage();

// What the model needs of the details view's header.
class TColumnHeaderView
{
public:
    virtual ~TColumnHeaderView() = default;
    virtual int ColumnCount() const = 0;
    virtual int ColumnPosition(int column) const = 0; // display position of a column
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void ClearColumns() = 0;
    virtual void AddColumn(const TColumnSpec &spec) = 0;
    virtual void SetColumnHidden(int column, bool hidden) = 0;
    virtual int TextWidth(const QString &text) const = 0;
    virtual int ScaledPx(int pixelsAt96Dpi) const = 0;
};

// A folder that has columns of its own (captions, and a text per item).
struct TShellColumnInfo
{
    QString Caption;
    int Format = 0;          // 0 left, 1 right, 2 centre
    int AverageChars = 0;    // the column's width in average characters
    quint32 State = 0;       // TColumnFlag bits
    bool HasState = false;   // false: every column is listed, with no state
};
class TShellColumnSource
{
public:
    virtual ~TShellColumnSource() = default;
    // False past the last column.
    virtual bool GetColumnInfo(int column, TShellColumnInfo &info) = 0;
    virtual bool GetColumnText(const ItemIdList &child, int column, QString &text) = 0;
};

class TZMColumnHeader
{
public:
    explicit TZMColumnHeader(TColumnHeaderView *view);
    ~TZMColumnHeader();
    TZMColumnHeader(const TZMColumnHeader &) = delete;
    TZMColumnHeader &operator=(const TZMColumnHeader &) = delete;

    void SetDefaultColumnsTitles();
    void InsertDefaultColumnHeaders();
    void ApplyColumnTitles(bool virtualFolder);
    void AddColumn(const QString &name, int width, Qt::Alignment alignment, int index, quint32 flag);
    void ClearList();
    // The width, at least least, of a column whose cells show each of the
    // texts whole (the cell's margins included).
    int WidthFitting(const QStringList &texts, int least) const;
    int Count() const { return int(FItems.size()); }
    PColumnItem ColumnItem(int index) const;

    // Loads a folder's own columns; the count, or -1 when there are none.
    int GetColumnsTitles(TShellColumnSource *parentFolder, const ItemIdList &pidl);
    // Fills the item's VirtColDetails; 0 when a text was obtained, else -1.
    int GetColumnDetails(TShellColumnSource *parentFolder, const ItemIdList &pidl, const ItemIdList &fullPidl,
                         TFSItem &item);

    // The display order as eight digits, one per default column.
    QString GetColumnsArrayAsString();
    // The persisted order ("0123456"): digit p names the default column at
    // display position p; a text that is not part of an order is ignored.
    void SetColumnsArrayFromString(const QString &order);
    void SetColumnWidths(const QList<int> &widths);

    bool IsOnlineStorageFolder() const { return FIsOnlineStorageFolder; }
    void SetIsOnlineStorageFolder(bool value);

    bool IsDefaultColumns = false;
    bool IsDefaultColumnChanged = false;
    QStringList ColDefaultTitleText;
    std::array<int, DefaultColumnCount> ColDefaultTitleSizes{};
    std::array<int, DefaultColumnCount> ColOrdering{};

private:
    void RecordDisplayOrder();
    bool DefaultColumnVisible(int column) const;

    TColumnHeaderView *myLV;
    QList<PColumnItem> FItems;
    bool FIsOnlineStorageFolder = false;
    ItemIdList ParentPIDL;
};
