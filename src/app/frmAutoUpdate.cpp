/*
 * Builds a window-modal dialog that shows two version texts and lets the user close it or put the
 * question off. The constructor creates the widgets without captions; one text pass fills them at
 * the start, on a language change and before each showing. ShowConfirm takes the versions and
 * returns while the dialog is still open. OK and a postpone choice both end in reject(), so the
 * result code does not tell them apart; only the postpone choice writes a date to the settings.
 */
#include "app/frmAutoUpdate.h"
#include "app/uNamedLabel.h"

#include "Utils/uSettings.h"
#include "Utils/uWebAddresses.h"
#include "app/frmAbout.h"
#include "lang/uLang.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The button starts without a caption: ApplyTexts sets it, and sets it again on a language change.
// The parent owns it.
QPushButton *NamedButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

TfrmAutoUpdate::TfrmAutoUpdate(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAutoUpdate"));
    setWindowModality(Qt::WindowModal);
    FTitle = NamedLabel(this, "lblNewVersion");
    QFont bold = FTitle->font();
    bold.setBold(true);
    FTitle->setFont(bold);
    FFromCaption = NamedLabel(this, "lblFromCaption");
    FToCaption = NamedLabel(this, "lblToCaption");
    lblVersionFrom = NamedLabel(this, "lblVersionFrom");
    lblVersionTo = NamedLabel(this, "lblVersionTo");
    FQuestion = NamedLabel(this, "lblQuestion");
    lblWhatsNew = NamedLabel(this, "lblWhatsNew");
    lblWhatsNew->setTextFormat(Qt::RichText);
    lblWhatsNew->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label does not open links itself: it emits linkActivated, and this connection hands the
    // address to OpenWebAddress.
    connect(lblWhatsNew, &QLabel::linkActivated, this, [](const QString &link) { OpenWebAddress(link); });

    FHelp = NamedButton(this, "btnHelp");
    connect(FHelp, &QPushButton::clicked, this, [] { OpenWebAddress(WebAddress(waDoc)); });
    FPostpone = NamedButton(this, "btnPostpone");
    auto *postpone = new QMenu(FPostpone);
    postpone->setObjectName(QStringLiteral("popAUPostpone"));
    // Each name serves twice: as the action's object name and as the key by which ApplyTexts looks
    // up its caption. A new row therefore needs a text under the same name.
    const struct
    {
        const char *Name;
        void (TfrmAutoUpdate::*Run)();
    } items[] = {{"itAUNextDay", &TfrmAutoUpdate::itAUNextDayClick},
                 {"itAUNextWeek", &TfrmAutoUpdate::itAUNextWeekClick},
                 {"itAUNextMonth", &TfrmAutoUpdate::itAUNextMonthClick}};
    for (const auto &item : items) {
        QAction *action = postpone->addAction(QString());
        action->setObjectName(QString::fromLatin1(item.Name));
        connect(action, &QAction::triggered, this, item.Run);
    }
    FPostpone->setMenu(postpone);
    FOK = NamedButton(this, "btnOK");
    FOK->setDefault(true);
    connect(FOK, &QPushButton::clicked, this, &QDialog::reject);

    auto *versions = new QGridLayout;
    versions->addWidget(FFromCaption, 0, 0);
    versions->addWidget(lblVersionFrom, 0, 1);
    versions->addWidget(FToCaption, 1, 0);
    versions->addWidget(lblVersionTo, 1, 1);
    versions->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(FHelp);
    buttons->addStretch(1);
    buttons->addWidget(FPostpone);
    buttons->addWidget(FOK);
    auto *column = new QVBoxLayout(this);
    column->addWidget(FTitle);
    column->addLayout(versions);
    column->addWidget(FQuestion);
    column->addWidget(lblWhatsNew);
    column->addStretch(1);
    column->addLayout(buttons);
    ApplyTexts();
    connect(&TZMLanguageTable::Instance(), &TZMLanguageTable::LanguageChanged, this, &TfrmAutoUpdate::ApplyTexts);
}

void TfrmAutoUpdate::ApplyTexts()
{
    setWindowTitle(ZMText("frmAutoUpdateCaption"));
    FTitle->setText(ZMText("frmAutoUpdateNewVersion"));
    FFromCaption->setText(ZMText("frmAutoUpdateCurrent"));
    FToCaption->setText(ZMText("frmAutoUpdateNew"));
    FQuestion->setText(ZMText("frmAutoUpdateQuestion"));
    SetWebLink(lblWhatsNew, ZMText("frmAutoUpdateWhatsNew"), WebAddress(waChangeLog), true);
    FHelp->setText(ZMText("frmAutoUpdateHelp"));
    FPostpone->setText(ZMText("frmAutoUpdatePostpone"));
    FOK->setText(ZMText("frmAutoUpdateOK"));
    FOK->setToolTip(ZMText("ZMWebSiteDownload").arg(WebAddress(waDownload)));
    for (QAction *item : FPostpone->menu()->actions())
        item->setText(ZMText(item->objectName()));
}

void TfrmAutoUpdate::ShowConfirm(const QString &current, const QString &newer)
{
    lblVersionFrom->setText(current);
    lblVersionTo->setText(newer);
    ApplyTexts(); // in the colours of the skin in force
    // A dialog is a window of its own and does not inherit its parent's font, so the font is
    // copied at each showing.
    if (parentWidget())
        setFont(parentWidget()->font());
    open();
    FOK->setFocus();
}

// The date is stored before reject(), so whatever reacts to the closing already finds it in the
// settings.
void TfrmAutoUpdate::Postpone(const QDateTime &until)
{
    ZMSettings::DontAskBefore = until;
    reject();
}

void TfrmAutoUpdate::itAUNextDayClick() { Postpone(QDateTime::currentDateTime().addDays(1)); }
void TfrmAutoUpdate::itAUNextWeekClick() { Postpone(QDateTime::currentDateTime().addDays(7)); }
// addMonths steps by the calendar, not by 30 days, and falls back to the month's last day where
// needed: 31 January gives 28 or 29 February.
void TfrmAutoUpdate::itAUNextMonthClick() { Postpone(QDateTime::currentDateTime().addMonths(1)); }
