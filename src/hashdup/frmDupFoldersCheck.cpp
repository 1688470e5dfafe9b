#include "hashdup/frmDupFoldersCheck.h"

#include "Utils/uSettingsLists.h"
#include "lang/uLang.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFormFoldersCheck::TFormFoldersCheck(QWidget *parent) : QWidget(parent, Qt::Popup)
{
    setWindowTitle(ZMText("ZMDupFoldersCheckTitle"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(ZMText("ZMDupFoldersCheckLabel"), this), 1);
    auto *close = new QPushButton(ZMText("ZMDupClose"), this);
    top->addWidget(close);
    layout->addLayout(top);
    auto *tools = new QHBoxLayout;
    auto *all = new QPushButton(ZMText("ZMDupSelectAll"), this);
    auto *none = new QPushButton(ZMText("ZMDupDeselectAll"), this);
    all->setObjectName(QStringLiteral("btnSelectAll"));
    none->setObjectName(QStringLiteral("btnDeselectAll"));
    tools->addWidget(all);
    tools->addWidget(none);
    tools->addWidget(new QLabel(ZMText("ZMDupSelectByMaskLbl"), this));
    btnedMask = new QLineEdit(this);
    btnedMask->setObjectName(QStringLiteral("btnedMask"));
    btnedMask->setToolTip(ZMText("ZMCommMaskHint"));
    tools->addWidget(btnedMask, 1);
    lblCheckCnt = new QLabel(this);
    tools->addWidget(lblCheckCnt);
    layout->addLayout(tools);
    VTV = new QListWidget(this);
    VTV->setObjectName(QStringLiteral("VTV"));
    layout->addWidget(VTV, 1);
    resize(520, 320);

    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    connect(all, &QPushButton::clicked, this, [this] { SetAllChecked(true); });
    connect(none, &QPushButton::clicked, this, [this] { SetAllChecked(false); });
    connect(btnedMask, &QLineEdit::returnPressed, this, [this] { SelectByMask(btnedMask->text()); });
    // The edit's own button does what Enter does.
    QAction *apply = btnedMask->addAction(QIcon::fromTheme(QStringLiteral("edit-find"), style()->standardIcon(QStyle::SP_ArrowRight)),
                                          QLineEdit::TrailingPosition);
    apply->setObjectName(QStringLiteral("actApplyMask"));
    apply->setToolTip(ZMText("ZMDupSelectByMaskLbl"));
    connect(apply, &QAction::triggered, this, [this] { SelectByMask(btnedMask->text()); });
    connect(VTV, &QListWidget::itemChanged, this, [this] { UpdateCheckedCount(); });
    UpdateCheckedCount();
}

void TFormFoldersCheck::SetItemsList(const QStringList &folders)
{
    const QSignalBlocker block(VTV);
    VTV->clear();
    FItemList = folders;
    for (const QString &folder : folders) {
        auto *row = new QListWidgetItem(folder, VTV);
        row->setToolTip(folder);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
    }
    UpdateCheckedCount();
}

QStringList TFormFoldersCheck::CheckedItemsList() const
{
    QStringList checked;
    for (int i = 0; i < VTV->count(); ++i)
        if (VTV->item(i)->checkState() == Qt::Checked)
            checked << FItemList.at(i);
    return checked;
}

void TFormFoldersCheck::SetAllChecked(bool checked)
{
    {
        const QSignalBlocker block(VTV);
        for (int i = 0; i < VTV->count(); ++i)
            VTV->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    UpdateCheckedCount();
}

void TFormFoldersCheck::SelectByMask(const QString &mask)
{
    // One mask against the whole folder path: "*" crosses the separators.
    {
        const QSignalBlocker block(VTV);
        for (int i = 0; i < VTV->count(); ++i)
            VTV->item(i)->setCheckState(!mask.isEmpty() && MatchesMask(FItemList.at(i), mask) ? Qt::Checked
                                                                                            : Qt::Unchecked);
    }
    UpdateCheckedCount();
}

void TFormFoldersCheck::UpdateCheckedCount()
{
    const int count = int(CheckedItemsList().size());
    lblCheckCnt->setText(ZMText("ZMDupAutoSelCount").arg(QLocale().toString(count)));
    emit CheckedCountChanged(count);
}
