#pragma once
// The drop-down under an edit field: a borderless pop-up holding one list of
// entries with an icon each, filled by its owner and reporting the chosen
// entry through OnSelectItem.
#include <QComboBox>
#include <QIcon>
#include <QList>
#include <QSize>
#include <QVariant>
#include <QWidget>

class QListWidget;

class TMyFormSpComboList : public QWidget
{
    Q_OBJECT
public:
    explicit TMyFormSpComboList(QWidget *owner = nullptr);

    void AddItem(const QString &itemToAdd, int imageIndex, const QVariant &object = {});
    void Clear();
    QStringList Items() const;
    int ItemCount() const;
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int index);
    // The icons the entries refer to by index (not owned in spirit: the owner
    // keeps its own list); the entry height follows their size.
    void SetImages(const QList<QIcon> &images, const QSize &imageSize);
    int ItemHeight() const;
    // The image index recorded for an entry; -1 for none.
    int ImageIndex(int row) const { return ImagesIndex.value(row, -1); }
    QListWidget *ListBox() const { return FListBox; }

signals:
    void OnSelectItem(QObject *sender);

protected:
    void showEvent(QShowEvent *event) override;

private:
    friend class TSpComboListDelegate;
    QList<QIcon> FImages;
    QSize FImageSize;
    int FItemIndex = -1;
    QListWidget *FListBox;
    QList<int> ImagesIndex;
};

// An editable combo box of recent folders whose drop-down is a
// TMyFormSpComboList ("FormEditPathList"): as wide as the edit, opened with
// nothing selected, each existing folder with its icon; picking an entry (a
// click, or Enter) closes it and puts the entry into the edit. Without any
// entry it does not open.
class TZMPathHistoryCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit TZMPathHistoryCombo(QWidget *parent = nullptr);
    void showPopup() override;
    void hidePopup() override;
    TMyFormSpComboList *PathList() const { return FPathList; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Pick(int row);
    TMyFormSpComboList *FPathList;
};

// Whether the folder exists, following links.
bool DirectoryExistsFollowLinks(const QString &path);
