/*
 * Builds the header of a details view from either the default columns or a set that a folder or
 * another model supplies. InsertDefaultColumnHeaders puts the default set into the view; for
 * another set, FItems is filled first, by GetColumnsTitles or AddColumn, and ApplyColumnTitles
 * then shows it. IsDefaultColumns records which set the view holds, and so whether its column
 * positions may be read back into ColOrdering. ColOrdering maps display position to column number
 * and must stay a permutation, because the rebuild inverts it.
 */
#include "frmLV/clsZMColumnHeader.h"

#include "Utils/uSettings.h"
#include "frmLV/uFSItem.h"
#include "lang/uLang.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int OnlineStatusWidth = 26;
constexpr QColor OnlineStatusColumnColor(0x2a, 0x7f, 0xd4);
// Widths of the default columns until the pane hands over the saved ones.
constexpr std::array<int, DefaultColumnCount> DefaultWidths = {270, 26, 90, 120, 120, 120, 120, 50};
constexpr std::array<quint32, DefaultColumnCount> DefaultTypes = {
    TColumnFlag::TypeText, TColumnFlag::TypeInteger, TColumnFlag::TypeInteger, TColumnFlag::TypeText,
    TColumnFlag::TypeDate, TColumnFlag::TypeDate,    TColumnFlag::TypeDate,    TColumnFlag::TypeText};
// With the online-status column skipped, list position 6 reads default width 7, the last one, so a
// larger count would run past the array.
constexpr int SavedWidthColumns = 7;
constexpr int CellPadding = 16; // the cell's margins on both sides

Qt::Alignment AlignmentOfFormat(int format)
{
    switch (format) {
    case 1: return Qt::AlignRight;
    case 2: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

// Pairs BeginUpdate with EndUpdate on every way out of a scope. It cannot be copied, since a copy
// would end the same update twice.
class TUpdateBracket
{
public:
    explicit TUpdateBracket(TColumnHeaderView *view) : FView(view) { FView->BeginUpdate(); }
    ~TUpdateBracket() { FView->EndUpdate(); }
    TUpdateBracket(const TUpdateBracket &) = delete;
    TUpdateBracket &operator=(const TUpdateBracket &) = delete;

private:
    TColumnHeaderView *FView;
};

} // namespace

TZMColumnHeader::TZMColumnHeader(TColumnHeaderView *view)
    : myLV(view)
{
    SetDefaultColumnsTitles();
    ColDefaultTitleSizes = DefaultWidths;
    for (int i = 0; i < DefaultColumnCount; ++i)
        ColOrdering[i] = i;
}

int DefaultColumnWidth(int column)
{
    return column >= 0 && column < DefaultColumnCount ? DefaultWidths[column] : 0;
}

QIcon OnlineStatusColumnImage()
{
    // Drawn once, on the first call rather than at program start, because a QPixmap needs the
    // application object to exist.
    static const QIcon image = [] {
        QIcon icon;
        for (const int side : {16, 32}) {
            QPixmap pm(side, side);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            // The shapes below are given on a 16-unit grid: at side 32 the factor is 2, and a puff
            // 7 units wide covers 14 pixels.
            p.scale(side / 16.0, side / 16.0);
            // Three puffs on a flat base.
            QPainterPath cloud;
            cloud.setFillRule(Qt::WindingFill); // the overlaps filled too
            cloud.addEllipse(QRectF(1, 6, 7, 7));
            cloud.addEllipse(QRectF(4, 2.5, 8, 8));
            cloud.addEllipse(QRectF(8, 5.5, 7, 7));
            cloud.addRect(QRectF(4.5, 9, 7, 4));
            p.setPen(Qt::NoPen);
            p.setBrush(OnlineStatusColumnColor);
            p.drawPath(cloud);
            icon.addPixmap(pm);
        }
        return icon;
    }();
    return image;
}

TZMColumnHeader::~TZMColumnHeader()
{
    ClearList();
}

void TZMColumnHeader::SetDefaultColumnsTitles()
{
    // The list index is the default column number. The online-status entry only holds its place,
    // as that column is shown with a picture and no caption.
    ColDefaultTitleText = {
        ZMText("ZMListColName"),    QStringLiteral("ZMOnlineStatus"), ZMText("ZMListColSize"),
        ZMText("ZMListColType"),    ZMText("ZMListColModifDT"),       ZMText("ZMListColLastDT"),
        ZMText("ZMListColCreatDT"), ZMText("ZMListColAttrs"),
    };
    // Makes the next InsertDefaultColumnHeaders rebuild even when the default set is already in
    // the view; otherwise the old captions would stay.
    IsDefaultColumnChanged = true;
}

void TZMColumnHeader::AddColumn(const QString &name, int width, Qt::Alignment alignment, int index, quint32 flag)
{
    // FItems owns the item until ClearList deletes it, so a pointer obtained from ColumnItem must
    // not be kept across a reload.
    FItems.append(new TColumnItem{name, width, alignment, index, flag});
}

void TZMColumnHeader::ClearList()
{
    qDeleteAll(FItems);
    FItems.clear();
}

int TZMColumnHeader::WidthFitting(const QStringList &texts, int least) const
{
    // Without a view nothing can be measured and least is returned. With least 90, a text 100
    // pixels wide gives 116.
    int width = least;
    if (myLV)
        for (const QString &text : texts)
            width = std::max(width, myLV->TextWidth(text) + CellPadding);
    return width;
}

PColumnItem TZMColumnHeader::ColumnItem(int index) const
{
    return index >= 0 && index < FItems.size() ? FItems.at(index) : nullptr;
}

bool TZMColumnHeader::DefaultColumnVisible(int column) const
{
    switch (column) {
    case dcOnlineStatus: return FIsOnlineStorageFolder;
    case dcLastAccess: return ZMSettings::ShowColumnLastAccDate;
    case dcCreated: return ZMSettings::ShowColumnCreationDate;
    case dcAttributes: return ZMSettings::ShowColumnAttributes;
    default: return true;
    }
}

void TZMColumnHeader::RecordDisplayOrder()
{
    if (!myLV)
        return;
    // Only meaningful while the view holds the default set, which both callers check first. If
    // column 2 was dragged to the front, ColOrdering[0] becomes 2.
    const int count = std::min(DefaultColumnCount, myLV->ColumnCount());
    for (int k = 0; k < count; ++k) {
        const int position = myLV->ColumnPosition(k);
        if (position >= 0 && position < DefaultColumnCount)
            ColOrdering[position] = k;
    }
}

void TZMColumnHeader::InsertDefaultColumnHeaders()
{
    ClearList();
    if (IsDefaultColumns) {
        // Must come before ClearColumns, which discards the order the user dragged the columns
        // into.
        RecordDisplayOrder();
        if (!IsDefaultColumnChanged)
            return;
    }
    if (!myLV)
        return;
    {
        TUpdateBracket bracket(myLV);
        myLV->ClearColumns();
        // The inverse of ColOrdering: if ColOrdering[0] is 2, column 2 gets display position 0.
        std::array<int, DefaultColumnCount> positionOf{};
        for (int p = 0; p < DefaultColumnCount; ++p)
            positionOf[ColOrdering[p]] = p;
        // Columns are added by number, not by display position, so that a default column number
        // also addresses the view's column, as SetIsOnlineStorageFolder and RecordDisplayOrder
        // expect.
        for (int i = 0; i < DefaultColumnCount; ++i) {
            TColumnSpec spec;
            spec.Tag = i;
            spec.Position = positionOf[i];
            spec.Alignment = i == dcSize ? Qt::AlignRight : Qt::AlignLeft;
            if (i == dcOnlineStatus) {
                spec.Width = myLV->ScaledPx(OnlineStatusWidth);
                spec.FixedWidth = true;
                spec.Image = OnlineStatusColumnImage();
            } else {
                spec.Caption = ColDefaultTitleText.value(i);
                // For the size column, a width equal to the default counts as not set by the user
                // and may be widened below; a different one is kept.
                spec.Width = ColDefaultTitleSizes[i];
                // The default width of the size column is too narrow for sizes
                // of hundreds of megabytes in most fonts: it takes a ten-digit size.
                if (i == dcSize && spec.Width == DefaultWidths[dcSize])
                    spec.Width = WidthFitting({QLocale().toString(9999999999LL)}, spec.Width);
            }
            spec.Hidden = !DefaultColumnVisible(i);
            myLV->AddColumn(spec);
            AddColumn(spec.Caption, myLV->TextWidth(spec.Caption), spec.Alignment, i, DefaultTypes[i]);
        }
    }
    IsDefaultColumns = true;
    IsDefaultColumnChanged = false;
}

void TZMColumnHeader::ApplyColumnTitles(bool /*virtualFolder*/)
{
    // Cleared so that the positions of these columns are never recorded as the default order, and
    // the next InsertDefaultColumnHeaders rebuilds.
    IsDefaultColumns = false;
    if (!myLV)
        return;
    TUpdateBracket bracket(myLV);
    myLV->ClearColumns();
    for (int p = 0; p < FItems.size(); ++p) {
        const TColumnItem &item = *FItems.at(p);
        TColumnSpec spec;
        spec.Caption = item.Name;
        spec.Alignment = item.Alignment;
        spec.Width = item.Width;
        spec.Tag = p;
        spec.Position = p;
        spec.Hidden = (item.Flag & TColumnFlag::Hidden) != 0;
        myLV->AddColumn(spec);
    }
}

int TZMColumnHeader::GetColumnsTitles(TShellColumnSource *parentFolder, const ItemIdList &pidl)
{
    ParentPIDL = pidl;
    ClearList();
    if (!parentFolder)
        return -1;
    TShellColumnInfo info;
    for (int column = 0; parentFolder->GetColumnInfo(column, info); ++column) {
        // Columns that report a state are listed only if shown by default; those without one are
        // all listed.
        if (info.HasState && (info.State & TColumnFlag::ShownByDefault) == 0)
            continue;
        // Index keeps the folder's own column number, which differs from the list position once a
        // column is skipped: without column 1, position 1 holds column 2. GetColumnDetails asks
        // for texts by this number.
        AddColumn(info.Caption, info.AverageChars * 6, AlignmentOfFormat(info.Format), column,
                  info.HasState ? info.State : 0);
        // Reset so that a field the source leaves unfilled does not carry over from the previous
        // column.
        info = {};
    }
    // The first listed columns take the saved widths of the default set
    // (skipping the online-status column).
    for (int k = 0; k < std::min<int>(SavedWidthColumns, int(FItems.size())); ++k)
        FItems[k]->Width = ColDefaultTitleSizes[k == 0 ? 0 : k + 1];
    return FItems.isEmpty() ? -1 : int(FItems.size());
}

int TZMColumnHeader::GetColumnDetails(TShellColumnSource *parentFolder, const ItemIdList &pidl,
                                      const ItemIdList & /*fullPidl*/, TFSItem &item)
{
    QStringList &details = item.ExtraToWrite().VirtColDetails;
    // One entry per listed column, even on failure, so a text's index matches its column's list
    // position.
    details = QStringList(FItems.size(), QString());
    if (!parentFolder)
        return -1;
    bool any = false;
    for (int p = 0; p < FItems.size(); ++p) {
        QString text;
        if (parentFolder->GetColumnText(pidl, FItems.at(p)->Index, text)) {
            details[p] = text;
            any = true;
        }
    }
    return any ? 0 : -1;
}

QString TZMColumnHeader::GetColumnsArrayAsString()
{
    // With another set in the view, the order last recorded or loaded is returned instead.
    if (IsDefaultColumns)
        RecordDisplayOrder();
    QString text;
    for (int column : ColOrdering)
        text += QString::number(column);
    return text;
}

// Call this before the default set is shown: while it is in the view, RecordDisplayOrder replaces
// ColOrdering with the view's own order.
void TZMColumnHeader::SetColumnsArrayFromString(const QString &order)
{
    std::array<int, DefaultColumnCount> result{};
    std::array<bool, DefaultColumnCount> used{};
    const int given = int(std::min<qsizetype>(order.size(), DefaultColumnCount));
    for (int p = 0; p < given; ++p) {
        const int column = order.at(p).digitValue();
        // A bad or repeated digit rejects the whole text. ColOrdering is assigned only at the end,
        // so it keeps its former order.
        if (column < 0 || column >= DefaultColumnCount || used[column])
            return;
        result[p] = column;
        used[column] = true;
    }
    // Positions the text does not name take the remaining columns in order.
    int next = 0;
    // "20" gives 2, 0, then 1, 3, 4, 5, 6, 7. The search for an unused column cannot run past the
    // end, since one remains for each open position.
    for (int p = given; p < DefaultColumnCount; ++p) {
        while (used[next])
            ++next;
        result[p] = next;
        used[next] = true;
    }
    ColOrdering = result;
}

void TZMColumnHeader::SetColumnWidths(const QList<int> &widths)
{
    for (int i = 0; i < std::min<int>(DefaultColumnCount, int(widths.size())); ++i) {
        // Zero or negative keeps the present width: {300, 0, 95} changes columns 0 and 2 only.
        if (widths.at(i) > 0)
            ColDefaultTitleSizes[i] = widths.at(i);
    }
}

void TZMColumnHeader::SetIsOnlineStorageFolder(bool value)
{
    if (value == FIsOnlineStorageFolder)
        return;
    FIsOnlineStorageFolder = value;
    // The shown column is switched in place without a rebuild; otherwise DefaultColumnVisible
    // applies the flag when the default set is next built.
    if (IsDefaultColumns && myLV)
        myLV->SetColumnHidden(dcOnlineStatus, !value);
}
