/*
 * Shows which process holds a file and lets the user bring it to the front, ask it to close, end
 * it, or answer ignore, retry or cancel. Query fetches the holders and ShowHolders redraws the
 * dialog from them; the details and the buttons concern the first holder only. After a close
 * request or an attempt to end the process, ReCheck runs Query again and closes the dialog with
 * dmmrOK once no holder is found. FHolders and FHolderWindow are the shared state, so both must be
 * refreshed together, which ShowHolders does.
 */
#include "fileops/FormLockingProcess.h"

#include "UtilsUI/uZMCommons.h"
#include "fileops/frmConfirmationdlg.h"
#include "lang/uLang.h"
#include "platform/IconRegistry.h"
#include "platform/uThemeIcon.h"
#include "platform/uWindowControl.h"
#include "platform/uXdgApps.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QStyle>
#include <QVBoxLayout>

#include <cstring>

namespace {

constexpr int IconSide = 48;

// An icon given as an absolute path is loaded from that file; a bare name such as "gimp" is looked
// up in the theme.
QIcon IconOfEntry(const QString &icon)
{
    return icon.startsWith(u'/') ? QIcon(icon) : ZMThemeIcon(icon);
}

// The program's icon: that of the desktop entry that starts the executable,
// else a generic program icon.
QPixmap ProgramPixmap(const QString &executable, const QStyle *style)
{
    QIcon icon;
    if (const auto entry = ZMXdgApps::ApplicationOfProgram(executable); entry && !entry->Icon.isEmpty())
        icon = IconOfEntry(entry->Icon);
    // Reached with a null icon when no desktop entry matches or the entry names no icon.
    if (icon.isNull())
        icon = ZMThemeIcon(QStringLiteral("application-x-executable"), style->standardIcon(QStyle::SP_ComputerIcon));
    return icon.pixmap(IconSide, IconSide);
}

QString AppTypeText(int type)
{
    switch (type) {
    case ptMainWindow: return ZMText("ZMLockAppTypeMainWindow");
    case ptOtherWindow: return ZMText("ZMLockAppTypeOtherWindow");
    case ptService: return ZMText("ZMLockAppTypeService");
    case ptConsole: return ZMText("ZMLockAppTypeConsole");
    default: return ZMText("ZMLockAppTypeUnknown");
    }
}

// The fixed size keeps the text beside it from moving when the pixmap is cleared or replaced.
QLabel *IconLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(IconSide, IconSide);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

TfrmFileInUseDialog::TfrmFileInUseDialog(const QString &filePath, QWidget *parent)
    : QDialog(parent), FFilePath(filePath)
{
    // Closing through done() also deletes the dialog, so it has to be created with new, and its
    // answer read no later than in a handler of its finished signal.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ZMText("ZMLockCaption"));
    auto *layout = new QVBoxLayout(this);
    auto *locked = new QLabel(ZMText("ZMLockIsLocked"), this);
    QFont bold = locked->font();
    bold.setBold(true);
    locked->setFont(bold);
    layout->addWidget(locked);
    auto *fileRow = new QGridLayout;
    FFileIcon = IconLabel(this);
    // Spans the two text rows, the path and the name, that the loop below places in column 1.
    fileRow->addWidget(FFileIcon, 0, 0, 2, 1);
    FFileLine = new QLabel(this);
    FNameLine = new QLabel(this);
    int row = 0;
    for (QLabel *l : {FFileLine, FNameLine}) {
        // File names may contain markup characters; as plain text a name like "<b>x" is shown as
        // it is written. The process labels below need the same.
        l->setTextFormat(Qt::PlainText);
        fileRow->addWidget(l, row++, 1);
    }
    fileRow->setColumnStretch(1, 1);
    layout->addLayout(fileRow);
    auto *usedBy = new QLabel(ZMText("ZMLockUsedBy"), this);
    usedBy->setFont(bold);
    layout->addWidget(usedBy);

    auto *process = new QGridLayout;
    FProcessIcon = IconLabel(this);
    // The icon and the text column span three rows, one for each button in column 2.
    process->addWidget(FProcessIcon, 0, 0, 3, 1, Qt::AlignTop);
    FProcessLines = new QLabel(this);
    FProcessLines->setTextFormat(Qt::PlainText);
    FAppType = new QLabel(this);
    FAppType->setTextFormat(Qt::PlainText);
    auto *lines = new QVBoxLayout;
    lines->addWidget(FProcessLines);
    lines->addWidget(FAppType);
    lines->addStretch();
    process->addLayout(lines, 0, 1, 3, 1);
    process->setColumnStretch(1, 1);
    FBringToFront = new QPushButton(ZMText("ZMLockBringToFront"), this);
    FRequestClose = new QPushButton(ZMText("ZMLockRequestClose"), this);
    FTerminate = new QPushButton(ZMText("ZMLockTerminate"), this);
    process->addWidget(FBringToFront, 0, 2);
    process->addWidget(FRequestClose, 1, 2);
    process->addWidget(FTerminate, 2, 2);
    layout->addLayout(process);
    FReport = new QLabel(this);
    FReport->setTextFormat(Qt::PlainText);
    FReport->setWordWrap(true);
    // Stays hidden until Terminated has an outcome to show.
    FReport->hide();
    layout->addWidget(FReport);
    connect(FTerminate, &QPushButton::clicked, this, &TfrmFileInUseDialog::AskTerminate);
    // The handler reads FHolderWindow at the click, so it acts on the window found by the latest
    // query.
    connect(FBringToFront, &QPushButton::clicked, this, [this] { ZMWindowControl::Activate(FHolderWindow); });
    connect(FRequestClose, &QPushButton::clicked, this, [this] {
        // The program gets a second to close before the file is looked at again. With this dialog
        // as the timer's context, the check is dropped if the dialog is gone by then.
        if (ZMWindowControl::RequestClose(FHolderWindow))
            QTimer::singleShot(1000, this, &TfrmFileInUseDialog::ReCheck);
    });

    auto *buttons = new QDialogButtonBox(this);
    auto *ignore = buttons->addButton(ZMText("ZMConfirmIgnore"), QDialogButtonBox::ActionRole);
    auto *retry = buttons->addButton(ZMText("ZMConfirmRetry"), QDialogButtonBox::ActionRole);
    auto *cancel = buttons->addButton(ZMText("ZMConfirmCancel"), QDialogButtonBox::RejectRole);
    retry->setDefault(true);
    connect(ignore, &QPushButton::clicked, this, [this] { done(dmmrIgnore); });
    connect(retry, &QPushButton::clicked, this, [this] { done(dmmrRetry); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(dmmrCancel); });
    layout->addWidget(buttons);
    FApplyToAll = new QCheckBox(ZMText("ZMConfirmApplyToAll"), this);
    layout->addWidget(FApplyToAll);
    // Comes last because ShowHolders fills the widgets made above. The result is not used: without
    // a holder the dialog still opens, with the process part empty.
    Query();
}

void TfrmFileInUseDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    PlayIconSound(tiWarning);
}

QPixmap TfrmFileInUseDialog::FileIcon() const { return FFileIcon->pixmap(); }
QPixmap TfrmFileInUseDialog::ProcessIcon() const { return FProcessIcon->pixmap(); }
QString TfrmFileInUseDialog::ApplicationTypeText() const { return FAppType->text(); }
QString TfrmFileInUseDialog::TerminateReport() const { return FReport->text(); }

bool TfrmFileInUseDialog::ApplyToAll() const { return FApplyToAll->isChecked(); }

// The box changes only an ignore: ticked, dmmrIgnore becomes dmmrIgnoreAll, while a retry or
// cancel is returned as it is. A caller that wants the box for those asks ApplyToAll itself.
int TfrmFileInUseDialog::AnswerCode() const
{
    return result() == dmmrIgnore && ApplyToAll() ? dmmrIgnoreAll : result();
}

// True while at least one process holds the file. The display is refreshed either way.
bool TfrmFileInUseDialog::Query()
{
    FHolders = ProcessesHoldingFile(FFilePath);
    ShowHolders();
    return !FHolders.isEmpty();
}

void TfrmFileInUseDialog::ShowHolders()
{
    const QFontMetrics fm(FFileLine->font());
    // The middle of a long path is cut to fit 420 pixels; the line below repeats the last part, so
    // "/home/u/a.txt" always shows "a.txt" in full.
    FFileLine->setText(fm.elidedText(FFilePath, Qt::ElideMiddle, 420));
    FNameLine->setText(FFilePath.section(u'/', -1));
    IconRegistry &icons = IconRegistry::Instance();
    FFileIcon->setPixmap(icons.Pixmap(icons.IndexForPath(FFilePath), IconSide));
    // Zero stands for no window. It is set before the buttons and the type text below, which both
    // depend on it.
    FHolderWindow = FHolders.isEmpty() ? 0 : ZMWindowControl::MainWindowOfProcess(FHolders.first().ProcessId);
    // Say why they cannot act rather than leave two dead buttons.
    const QString why = FHolderWindow ? QString()
                        : ZMWindowControl::Available() ? ZMText("ZMLockNoWindow")
                                                        : ZMText("ZMLockNoWindowControl");
    for (QPushButton *button : {FBringToFront, FRequestClose}) {
        button->setEnabled(FHolderWindow != 0);
        button->setToolTip(why);
    }
    // The first holder may be read only past this point, as first() needs a list that is not
    // empty.
    if (FHolders.isEmpty()) {
        FProcessLines->clear();
        FAppType->clear();
        FProcessIcon->clear();
        FTerminate->setEnabled(false);
        return;
    }
    const TZMProcessHolding &p = FHolders.first();
    FProcessIcon->setPixmap(ProgramPixmap(p.ProcessPath, style()));
    // A main window that was found outweighs the type reported for the process. The "%s" is
    // replaced in the template before the texts are joined, so a "%s" in a process name is left
    // alone.
    FAppType->setText(ZMText("ZMLockAppType").replace(QLatin1String("%s"),
                                                      AppTypeText(FHolderWindow ? int(ptMainWindow) : p.ApplicationType)));
    FProcessLines->setText(p.ProcessName + '\n'
                           + ZMText("ZMLockProcessId").replace(QLatin1String("%s"), QString::number(p.ProcessId)) + '\n'
                           + p.ProcessPath + '\n' + ZMText("ZMLockUser").replace(QLatin1String("%s"), p.ProcessUser));
    FTerminate->setEnabled(true);
}

// Asks first and acts in the answer's handler, because open() returns at once. Ending the process
// is asynchronous as well: its outcome arrives in Terminated.
void TfrmFileInUseDialog::AskTerminate()
{
    auto *confirm = new TfrmConfirmDialog(this);
    confirm->Design(Btn(btYes) | Btn(btNo), dtWarning, ZMText("ZMLockTerminateConfirm"));
    // Hides the box together with the widget around it, as the question concerns this one process.
    confirm->ApplyToAll()->parentWidget()->hide();
    connect(confirm, &TfrmConfirmDialog::Answered, this, [this](const TZMAnswer &answer) {
        if (answer.Code != dmmrYes && answer.Code != dmmrYesToAll)
            return;
        // A delayed ReCheck can replace the list while the question is open, so it is tested at
        // the time of the answer.
        if (FHolders.isEmpty())
            return;
        // Keeps a second click from starting another attempt meanwhile; ShowHolders enables the
        // button again if a holder is still found.
        FTerminate->setEnabled(false);
        auto *ender = TZMProcessEnder::Start(FHolders.first().ProcessId, this);
        connect(ender, &TZMProcessEnder::Finished, this,
                [this](TZMProcessEnder::TOutcome outcome, int error) { Terminated(outcome, error); });
    });
    confirm->open();
}

void TfrmFileInUseDialog::Terminated(int outcome, int error)
{
    QString text;
    switch (outcome) {
    case TZMProcessEnder::Ended: text = ZMText("ZMLockTerminated"); break;
    case TZMProcessEnder::Killed: text = ZMText("ZMLockKilled"); break;
    case TZMProcessEnder::StillRunning: text = ZMText("ZMLockStillRunning"); break;
    // Only this case uses the error number; the other outcomes have fixed texts.
    default: text = ZMText("ZMLockNotTerminated").replace(QLatin1String("%s"), QString::fromLocal8Bit(strerror(error)));
    }
    FReport->setText(text);
    FReport->show();
    ReCheck(); // the process has ended (or will not): no need to wait
}

// Closes the dialog when the file is free. Otherwise it stays open with the holder just found,
// which may be a different process from the one shown before.
void TfrmFileInUseDialog::ReCheck()
{
    if (!Query())
        done(dmmrOK); // freed: the caller tries again
    else
        PlayIconSound(tiWarning); // still locked: the user has to look again
}
