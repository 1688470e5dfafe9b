/*
 * Replaces a combo box's own drop-down with a popup list that can show an icon beside each path.
 * Opening it rebuilds the list from the combo's entries, gives icons to folders that exist, and
 * places the popup below or above the edit. A click reaches the combo through the list form's
 * signal and Enter through an event filter; both end in Pick, which relies on list rows and combo
 * entries having the same order. A delegate paints the rows from the form's images and its
 * row-to-image table.
 */
#include "UtilsUI/formSpComboList.h"

#include "Utils/uImageLists.h"
#include "UtilsUI/uDarkStyle.h"
#include "platform/uPosixFiles.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

class TSpComboListDelegate : public QStyledItemDelegate
{
public:
    explicit TSpComboListDelegate(TMyFormSpComboList *form)
        : QStyledItemDelegate(form)
        , FForm(form)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The style draws the background and the selection, then the row
        // under the pointer is tinted, then come the icon and the text.
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // With text and icon emptied the style paints only the row itself; drawing them here as
        // well would otherwise show them twice.
        opt.text.clear();
        opt.icon = QIcon();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        // A selected row is left alone, so the tint does not blur the selection colour.
        if ((option.state & QStyle::State_MouseOver) && !(option.state & QStyle::State_Selected))
            painter->fillRect(option.rect, HotTint());

        QRect textRect = option.rect;
        if (!FForm->FImages.isEmpty()) {
            const QSize size = FForm->FImageSize;
            // A row without an entry in the table gets -1 and so no icon.
            const int imageIndex = FForm->ImagesIndex.value(index.row(), -1);
            if (imageIndex >= 0 && imageIndex < FForm->FImages.size()) {
                const QRect iconRect(option.rect.left() + 4, option.rect.top() + (option.rect.height() - size.height()) / 2,
                                     size.width(), size.height());
                FForm->FImages[imageIndex].paint(painter, iconRect);
            }
            // Once the list has images, every row is indented, with an icon or not, so the texts
            // line up. A 16 pixel icon has 4 pixels on either side, and the text starts at 24.
            textRect.setLeft(option.rect.left() + size.width() + 8);
        }
        painter->save();
        painter->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(textRect, Qt::AlignVCenter | Qt::TextSingleLine | int(QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                          text);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // One height for all rows, which the list's uniform item sizes depend on.
        size.setHeight(FForm->ItemHeight());
        return size;
    }

private:
    // The program's style draws no hover state for a list's rows: the row
    // under the pointer gets a light wash of the colour the application
    // marks things with. Not the list's own selection colour: the user's
    // list colours may give it the background's colour.
    static QColor HotTint()
    {
        QColor tint = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
        // 96 of 255 is a little over a third, so the row's background still shows through.
        tint.setAlpha(96);
        return tint;
    }

    TMyFormSpComboList *FForm;
};

TMyFormSpComboList::TMyFormSpComboList(QWidget *owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint)
    , FListBox(new QListWidget(this))
{
    setObjectName(QStringLiteral("MyFormSpComboList"));
    setMinimumSize(200, 100);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FListBox);
    FListBox->setObjectName(QStringLiteral("SpTBXListBox"));
    // Without tracking, the list hears of mouse moves only while a button is held, and the row
    // under the pointer would not be tinted.
    FListBox->setMouseTracking(true);
    FListBox->setFrameShape(QFrame::Box);
    FListBox->setUniformItemSizes(true);
    FListBox->setItemDelegate(new TSpComboListDelegate(this));
    connect(FListBox, &QListWidget::itemClicked, this, [this] {
        // Stored before the signal, because the receiver reads ItemIndex().
        FItemIndex = FListBox->currentRow();
        emit OnSelectItem(this);
    });
}

void TMyFormSpComboList::showEvent(QShowEvent *event)
{
    ApplySkinToControlTree(this);
    QWidget::showEvent(event);
}

void TMyFormSpComboList::AddItem(const QString &itemToAdd, int imageIndex, const QVariant &object)
{
    // Creating the item with the list as parent already appends it, so its row is the last one.
    auto *item = new QListWidgetItem(itemToAdd, FListBox);
    item->setData(Qt::UserRole, object);
    const int row = FListBox->count() - 1;
    if (ImagesIndex.size() <= row)
        ImagesIndex.resize(row + 1);
    ImagesIndex[row] = imageIndex;
}

// ImagesIndex keeps its old entries; AddItem overwrites them row by row as the list is filled
// again.
void TMyFormSpComboList::Clear() { FListBox->clear(); }

QStringList TMyFormSpComboList::Items() const
{
    QStringList items;
    for (int i = 0; i < FListBox->count(); ++i)
        items << FListBox->item(i)->text();
    return items;
}

int TMyFormSpComboList::ItemCount() const { return FListBox->count(); }

// Selecting by code does not emit OnSelectItem, which is tied to clicks.
void TMyFormSpComboList::SetItemIndex(int index)
{
    FItemIndex = index;
    FListBox->setCurrentRow(index);
}

void TMyFormSpComboList::SetImages(const QList<QIcon> &images, const QSize &imageSize)
{
    FImages = images;
    FImageSize = imageSize;
    // Row height depends on the images, so rows already laid out must be measured again.
    FListBox->doItemsLayout();
}

int TMyFormSpComboList::ItemHeight() const
{
    // The sample has an accented capital and characters reaching below the baseline, so the height
    // fits tall and deep letters alike.
    const int textHeight = FListBox->fontMetrics().boundingRect(QStringLiteral("\u00C9{_j")).height() + 4;
    if (FImages.isEmpty())
        return textHeight;
    return qMax(textHeight, ScaledPx(FImageSize.height() + 1));
}

bool DirectoryExistsFollowLinks(const QString &path) { return ZMPosix::IsFolder(path); }

TZMPathHistoryCombo::TZMPathHistoryCombo(QWidget *parent)
    : QComboBox(parent)
    , FPathList(new TMyFormSpComboList(this))
{
    // Pick needs the line edit, which exists only in an editable combo box.
    setEditable(true);
    // Pressing Enter in the edit does not add the typed text to the entries.
    setInsertPolicy(QComboBox::NoInsert);
    FPathList->setObjectName(QStringLiteral("FormEditPathList"));
    connect(FPathList, &TMyFormSpComboList::OnSelectItem, this, [this] { Pick(FPathList->ItemIndex()); });
    FPathList->ListBox()->installEventFilter(this);
}

bool TZMPathHistoryCombo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FPathList->ListBox() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Takes the list's current row, since ItemIndex() does not follow the arrow keys.
            Pick(FPathList->ListBox()->currentRow());
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void TZMPathHistoryCombo::showPopup()
{
    // No recent folder yet (a fresh profile): nothing to drop down, not an empty box.
    if (count() == 0)
        return;
    FPathList->Clear();
    QList<QIcon> icons;
    const TZMImageList systemIcons(true, TImgListStyle::ilsSmall);
    for (int i = 0; i < count(); ++i) {
        const QString path = itemText(i);
        QIcon icon;
        // The folder test comes first, so no icon is looked up for a path that is gone; such a
        // path is still listed.
        const bool shown = DirectoryExistsFollowLinks(path) && systemIcons.ExtractIcon(path, icon);
        // The icon is appended just after, so the present size is its index. If the second of
        // three folders is missing, the rows get 0, -1 and 1.
        FPathList->AddItem(path, shown ? int(icons.size()) : -1);
        if (shown)
            icons << icon;
    }
    // Must come before ItemHeight() is used below, as the icons can make the rows taller.
    FPathList->SetImages(icons, QSize(systemIcons.Width(), systemIcons.Height()));
    FPathList->SetItemIndex(-1);
    FPathList->ListBox()->clearSelection();
    // Under the edit, as wide as it, as tall as its entries allow on the screen.
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    // With 25 entries and a limit of 10, the popup is 10 rows tall and the list scrolls.
    const int rows = qBound(1, count(), maxVisibleItems());
    const int frame = 2 * FPathList->ListBox()->frameWidth();
    const int height = rows * FPathList->ItemHeight() + frame;
    QPoint at = mapToGlobal(QPoint(0, this->height()));
    // Moves above the edit only when the list would pass the screen's bottom and fits above. With
    // the bottom at 1079, an edit from 976 to 1000 and a height of 202, below would reach 1202, so
    // the popup starts at 774.
    if (screen.isValid() && at.y() + height > screen.bottom() && mapToGlobal(QPoint(0, 0)).y() - height >= screen.top())
        at.setY(mapToGlobal(QPoint(0, 0)).y() - height);
    FPathList->setGeometry(QRect(at, QSize(qMax(width(), FPathList->minimumWidth()), qMax(height, FPathList->minimumHeight()))));
    FPathList->show();
    // The list needs the focus for the arrow keys and for the Enter that the event filter waits
    // for.
    FPathList->ListBox()->setFocus();
}

void TZMPathHistoryCombo::hidePopup()
{
    FPathList->hide();
    QComboBox::hidePopup();
}

void TZMPathHistoryCombo::Pick(int row)
{
    // Covers -1, which the list reports when no row is current.
    if (row < 0 || row >= count())
        return;
    const QString path = itemText(row);
    hidePopup();
    // Changes the edited text only; the combo's current index stays as it was.
    setEditText(path);
    lineEdit()->setFocus();
}
