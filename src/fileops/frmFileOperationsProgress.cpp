#include "fileops/frmFileOperationsProgress.h"

#include "Utils/libFileUtils.h"
#include "Utils/uMainWindowServices.h"
#include "UtilsUI/uFormPlacement.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uElidedLabel.h"
#include "UtilsUI/uSkins.h"
#include "UtilsUI/uTaskDialog.h"
#include "UtilsUI/uWindowServices.h"
#include "fileops/FormLockingProcess.h"
#include "fileops/frmConfirmationdlg.h"
#include "fileops/frmGetPassWord.h"
#include "fileops/trdFileOperations.h"
#include "fileops/uDesktopAlert.h"
#include "fileops/uElevatedReplay.h"
#include "lang/uLang.h"
#include "lang/uLangDirection.h"
#include "platform/uTaskbarProgress.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

int &WindowCount()
{
    static int count = 0;
    return count;
}

QString Fill(const char *key, const QString &value)
{
    return ZMText(key).replace(QLatin1String("%s"), value);
}

QString Thousands(qint64 value) { return QLocale().toString(value); }

TTaskbarProgress &Taskbar() { return TTaskbarProgress::Instance(); }

const char *EndKey(TOperationKind kind)
{
    switch (kind) {
    case okCopy: return "ZMOpsEndCopy";
    case okMove: return "ZMOpsEndMove";
    case okRecycle: return "ZMOpsEndRecycle";
    case okKill: return "ZMOpsEndKill";
    case okCreateShortcut: return "ZMOpsEndShortcut";
    case okExtract: return "ZMOpsEndExtract";
    case okAddToArchive: return "ZMOpsEndInsert";
    case okDownload: return "ZMOpsEndDownload";
    case okUpload: return "ZMOpsEndUpload";
    case okRename: return "ZMOpsEndRename";
    case okCreateFolder: return "ZMOpsEndCreateDir";
    case okPack:
    case okNone: break;
    }
    return "ZMOpsEnd";
}

// The operation's name in the title.
QString KindTitle(TOperationKind kind)
{
    switch (kind) {
    case okExtract: return ZMText("ZMOpsTrdExtract");
    case okPack:
    case okAddToArchive: return ZMText("ZMOpsTrdArchive");
    case okDownload: return ZMText("ZMOpsTrdDownload");
    case okUpload: return ZMText("ZMOpsTrdUpload");
    case okRename: return ZMText("ZMOpsTrdRename");
    case okCreateFolder: return ZMText("ZMOpsTrdCreateDir");
    default: return TtrdFileOperations::OperationName(kind);
    }
}

} // namespace

// A window of its own, with the desktop as parent and its own taskbar entry:
// it stays on the screen when the window it was started from is minimised
// (the window manager would minimise a dialog, a transient, with its owner).
// It can be minimised, not maximised.
TfrmFileOpProgr::TfrmFileOpProgr(TZMJob *job, TOperationKind kind, QWidget *origin)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      FJob(job), FKind(kind)
{
    ++WindowCount();
    Taskbar().SetState(TTaskbarProgressState::Normal);
    FOrigin = origin ? origin->window() : QApplication::activeWindow();
    // A menu that just closed or a passing notice (the last operation's end alert) is no owner: the main window is.
    if (!FOrigin || FOrigin->windowType() == Qt::Popup || FOrigin->windowType() == Qt::ToolTip
        || FOrigin->windowType() == Qt::Tool)
        FOrigin = MainWindowWidget();
    setWindowTitle(ZMText("ZMOpsProgrCaption"));
    auto *layout = new QVBoxLayout(this);

    FSource = new QLabel(this);
    FTarget = new QLabel(this);
    for (QLabel *l : {FSource, FTarget}) {
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
        l->setTextFormat(Qt::PlainText);
        l->setMinimumWidth(460);
        layout->addWidget(l);
    }
    auto *status = new QGroupBox(ZMText("ZMOpsProgrStatus"), this);
    auto *grid = new QGridLayout(status);
    FItemsToDo = new TZMElidedLabel(status);
    FItemsDone = new TZMElidedLabel(status);
    FSpeed = new TZMElidedLabel(status);
    FRemaining = new TZMElidedLabel(status);
    FVolToDo = new TZMElidedLabel(status);
    FVolDone = new TZMElidedLabel(status);
    FCurSize = new TZMElidedLabel(status);
    const QList<QLabel *> left{FItemsToDo, FItemsDone, FSpeed, FRemaining};
    const QList<QLabel *> right{FVolToDo, FVolDone, FCurSize};
    for (int i = 0; i < left.size(); ++i)
        grid->addWidget(left[i], i, 0);
    for (int i = 0; i < right.size(); ++i)
        grid->addWidget(right[i], i, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(status);

    FBarFile = new QProgressBar(this);
    FBarFile->setObjectName(QStringLiteral("barFile"));
    FBarAll = new QProgressBar(this);
    FBarAll->setObjectName(QStringLiteral("barAll"));
    QFont bold = FBarAll->font();
    bold.setBold(true);
    FBarAll->setFont(bold);
    for (QProgressBar *bar : {FBarFile, FBarAll}) {
        bar->setRange(0, 100);
        bar->setValue(0);
        layout->addWidget(bar);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    FPause = new QPushButton(ZMText("ZMOpsProgrPause"), this);
    FResume = new QPushButton(ZMText("ZMOpsProgrResume"), this);
    FCancel = new QPushButton(ZMText("ZMOpsProgrCancel"), this);
    FResume->hide();
    buttons->addWidget(FPause);
    buttons->addWidget(FResume);
    buttons->addWidget(FCancel);
    layout->addLayout(buttons);
    connect(FPause, &QPushButton::clicked, this, [this] {
        if (FJob)
            FJob->SetPaused(true);
    });
    connect(FResume, &QPushButton::clicked, this, [this] {
        if (FJob)
            FJob->SetPaused(false);
    });
    connect(FCancel, &QPushButton::clicked, this, &TfrmFileOpProgr::RequestCancel);
    // A language chosen while the operation runs renames it at once.
    FollowReadingDirection();
    connect(&TZMLanguageTable::Instance(), &TZMLanguageTable::LanguageChanged, this, [this, status] {
        FollowReadingDirection();
        status->setTitle(ZMText("ZMOpsProgrStatus"));
        FPause->setText(ZMText("ZMOpsProgrPause"));
        FResume->setText(ZMText("ZMOpsProgrResume"));
        FCancel->setText(ZMText("ZMOpsProgrCancel"));
        RefreshProgress(true);
    });

    FTimer = new QTimer(this);
    FTimer->start(1000);
    connect(FTimer, &QTimer::timeout, this, &TfrmFileOpProgr::OnTimer);
    if (job) {
        connect(job, &TZMJob::ProgressChanged, this, [this] { RefreshProgress(); });
        connect(job, &TZMJob::QuestionAsked, this, &TfrmFileOpProgr::OnQuestion);
        connect(job, &TZMJob::PausedChanged, this, &TfrmFileOpProgr::SetPausedUi);
        connect(job, &TZMJob::Finished, this, &TfrmFileOpProgr::OnFinished);
    }
    RefreshProgress(true);
}

TfrmFileOpProgr::~TfrmFileOpProgr()
{
    if (FCounted)
        WindowCount() = qMax(0, WindowCount() - 1);
}

// The window reads the way the chosen language reads.
void TfrmFileOpProgr::FollowReadingDirection()
{
    setLayoutDirection(LanguageReadsRightToLeft(TZMLanguageTable::Instance().CurrentLanguageID()) ? Qt::RightToLeft
                                                                                                   : Qt::LeftToRight);
}

void TfrmFileOpProgr::SetOperation(TtrdFileOperations *operation) { FOperation = operation; }

void TfrmFileOpProgr::SetItemsToDoAtLeastOne(bool value)
{
    FItemsToDoAtLeastOne = value;
    RefreshProgress(true);
}

int TfrmFileOpProgr::ProgressWindowCount() { return WindowCount(); }

qint64 TfrmFileOpProgr::CalcTransfertDebit(qint64 timeElapsedMs, qint64 volumeDone)
{
    if (timeElapsedMs <= 0)
        return 0;
    return volumeDone * 1000 / timeElapsedMs / 1024;
}

QString TfrmFileOpProgr::FormatRemaining(qint64 seconds)
{
    const qint64 days = seconds / 86400;
    const QString hms = QStringLiteral("%1:%2:%3")
                            .arg(seconds % 86400 / 3600, 2, 10, QLatin1Char('0'))
                            .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
                            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return days > 0 ? QStringLiteral("%1d %2").arg(days).arg(hms) : hms;
}

QString TfrmFileOpProgr::SizeText(qint64 bytes) const
{
    return FormatFileSize(5, bytes) + QStringLiteral(" (") + Thousands(bytes) + ' ' + ZMText("ZMUnitByte") + ')';
}

void TfrmFileOpProgr::RefreshProgress(bool force)
{
    if (!FJob)
        return;
    const TZMJobProgress p = FJob->Progress();
    // Deletions count items; everything else writes data and counts bytes.
    const bool bytes = FKind != okRecycle && FKind != okKill && FKind != okCreateShortcut;
    const int overall = p.TotalBytes > 0 ? int(qBound(qint64(0), p.DoneBytes * 100 / p.TotalBytes, qint64(100))) : 0;
    FBarAll->setValue(overall);
    // Counted from where the job named the item: a refresh that first sees
    // it may come after some of its bytes have moved.
    const qint64 fileDone = p.DoneBytes - p.CurrentStartBytes;
    FBarFile->setValue(p.CurrentSize > 0 ? int(qBound(qint64(0), fileDone * 100 / p.CurrentSize, qint64(100))) : 0);
    // The texts change about once a second while a file is copied, and at
    // once when an item is finished.
    const bool itemFinished = p.DoneItems != FTextsDoneItems;
    if (!force && !itemFinished && FLastTexts.isValid() && FLastTexts.elapsed() <= 1000)
        return;
    FLastTexts.start();
    FTextsDoneItems = p.DoneItems;

    const QFontMetrics fm(FSource->font());
    FItemsToDo->setText(Fill("ZMOpsTrdDlgItemsToDo",
                             Thousands(FItemsToDoAtLeastOne ? qMax<qint64>(1, p.TotalItems) : p.TotalItems)));
    FItemsDone->setText(Fill("ZMOpsTrdDlgItemsDone", Thousands(p.DoneItems)));
    FSource->setText(fm.elidedText(Fill("ZMOpsTrdDlgFrom", p.CurrentItem), Qt::ElideMiddle, FSource->width()));
    FTarget->setText(FKind == okKill ? QString()
                                     : fm.elidedText(Fill("ZMOpsTrdDlgTo", p.CurrentTarget), Qt::ElideMiddle,
                                                     FTarget->width()));
    const QString percent = QStringLiteral(" %1%").arg(overall);
    const QString title = KindTitle(FKind);
    // Gathering until something is done: deletions count items, not bytes.
    const bool gathering = p.DoneBytes == 0 && p.DoneItems == 0;
    // The task bar's bar runs without a value while the list is gathered
    // (shortcuts gather nothing); a question or a pause keeps its own state.
    if (isVisible() && FKind != okCreateShortcut) {
        const TTaskbarProgressState state = Taskbar().State();
        if (gathering && state == TTaskbarProgressState::Normal)
            Taskbar().SetState(TTaskbarProgressState::Indeterminate);
        else if (!gathering && state == TTaskbarProgressState::Indeterminate)
            Taskbar().SetState(TTaskbarProgressState::Normal);
    }
    if (gathering) {
        setWindowTitle(ZMText("ZMOpsTrdDlgGather"));
        FSpeed->setText(Fill("ZMOpsTrdDlgAvgSpeed", QStringLiteral("0")));
        FRemaining->setText(Fill("ZMOpsTrdDlgRemainTime", QStringLiteral("?")));
        FVolToDo->setText(Fill("ZMOpsTrdDlgVolToDo", SizeText(p.TotalBytes)));
        FVolDone->setText(Fill("ZMOpsTrdDlgVolDone", QStringLiteral("0")));
        FCurSize->setText(Fill("ZMOpsTrdDlgCurSize", QStringLiteral("0")));
    } else if (!bytes) {
        setWindowTitle(title + percent);
        for (auto [label, key] : {std::pair{FVolToDo, "ZMOpsTrdDlgVolToDo"}, {FVolDone, "ZMOpsTrdDlgVolDone"},
                                  {FCurSize, "ZMOpsTrdDlgCurSize"}, {FSpeed, "ZMOpsTrdDlgAvgSpeed"},
                                  {FRemaining, "ZMOpsTrdDlgRemainTime"}})
            label->setText(Fill(key, QStringLiteral("--")));
    } else {
        setWindowTitle(title + percent
                       + (p.Paused ? ' ' + ZMText("ZMOpsTrdDlgPaused") : QString()));
        FVolToDo->setText(Fill("ZMOpsTrdDlgVolToDo", SizeText(p.TotalBytes)));
        FVolDone->setText(Fill("ZMOpsTrdDlgVolDone", SizeText(p.DoneBytes)));
        FCurSize->setText(Fill("ZMOpsTrdDlgCurSize", SizeText(p.CurrentSize)));
        // Speed over the last second or more of running time (pauses excluded).
        if (p.ElapsedMs - FLastSpeedMs >= 1000) {
            const qint64 speed = CalcTransfertDebit(p.ElapsedMs - FLastSpeedMs, p.DoneBytes - FLastSpeedVolume);
            FLastSpeedMs = p.ElapsedMs;
            FLastSpeedVolume = p.DoneBytes;
            FSpeed->setText(Fill("ZMOpsTrdDlgAvgSpeed", QLocale().toString(speed))); // whole KB/s
            if (speed > 0)
                FRemaining->setText(Fill("ZMOpsTrdDlgRemainTime",
                                         FormatRemaining((p.TotalBytes - p.DoneBytes) / (speed * 1024))));
        }
    }
    // The overall bar's hint names the operation and how far it is.
    FBarAll->setToolTip(windowTitle());
}

void TfrmFileOpProgr::SetFirstRefresh(int ms)
{
    if (!isVisible())
        FTimer->setInterval(ms);
}

void TfrmFileOpProgr::OnTimer()
{
    if (!FJob || FJob->IsFinished())
        return;
    if (!isVisible()) {
        show();
        FTimer->setInterval(500);
    }
    RefreshProgress();
    // Every running operation's window writes its share to the one button.
    if (WindowCount() == 0) {
        WindowCount() = 1;
        Taskbar().SetState(TTaskbarProgressState::Normal);
    }
    Taskbar().SetValue(FBarAll->value() / WindowCount());
}

void TfrmFileOpProgr::OnQuestion(const TZMQuestion &question)
{
    if (!isVisible())
        show();
    if (question.Type == dtLockedFile) {
        auto *dialog = new TfrmFileInUseDialog(question.Text, this);
        connect(dialog, &QDialog::finished, this, [this, dialog] {
            if (FJob)
                FJob->Answer({dialog->AnswerCode(), {}});
        });
        FQuestion = dialog;
        dialog->open();
        return;
    }
    if (question.Type == dtPassword) {
        // The file the password is for travels as the question's file.
        auto *dialog = new TformGetPassword(this);
        dialog->ArcPathName = question.FileToRenameIfNeeded.isEmpty() ? question.Text : question.FileToRenameIfNeeded;
        connect(dialog, &QDialog::finished, this, [this, dialog](int code) {
            if (FJob)
                FJob->Answer({code == QDialog::Accepted ? int(dmmrOK) : int(dmmrCancel),
                              code == QDialog::Accepted ? dialog->Password() : QString()});
        });
        FQuestion = dialog;
        dialog->open();
        return;
    }
    if (question.Type == dtDiskFull) {
        OpenDiskFullQuestion(question.Text);
        return;
    }
    const bool error = question.Type == dtError;
    if (error)
        Taskbar().SetState(TTaskbarProgressState::Error);
    auto *dialog = new TfrmConfirmDialog(this);
    dialog->SetLog(question.Title);
    dialog->SetFileToRename(question.FileToRenameIfNeeded);
    dialog->SetReplacingFile(question.ReplacingFile);
    dialog->Design(TBtnTypes(question.Buttons), TDlgType(question.Type), question.Text, {}, question.DefaultButton);
    // A window closed without a button is a Cancel.
    connect(dialog, &QDialog::finished, this, [this, dialog, error](int code) {
        if (error)
            Taskbar().SetState(TTaskbarProgressState::Normal);
        if (FJob)
            FJob->Answer({code == 0 ? int(dmmrCancel) : code, code == dmmrRename ? dialog->RenamedPath() : QString()});
    });
    FQuestion = dialog;
    dialog->open();
}

void TfrmFileOpProgr::OpenDiskFullQuestion(const QString &text)
{
    TTaskDialog dialog;
    dialog.MainInstruction = ZMText("ZMOpsTrdErrDiskFullTitle");
    dialog.BodyText = text;
    // One link per line, its note after the escaped line break.
    const auto link = [](const char *title, const char *hint) {
        return ZMText(title) + QStringLiteral("\\n") + ZMText(hint);
    };
    dialog.CustomButtons = link("ZMOpsTrdErrDiskFullCancelTitle", "ZMOpsTrdErrDiskFullCancelHint") + QLatin1Char('\n')
                           + link("ZMOpsTrdErrDiskFullContinueTitle", "ZMOpsTrdErrDiskFullContinueHint");
    TTaskDialogOptions options;
    options.Parent = this;
    options.MainIcon = tiWarning;
    options.Flags = tdfUseCommandLinks | tdfAllowDialogCancellation;
    options.DefaultButton = ZMFirstCustomButtonID;
    FQuestion = OpenTaskDialog(dialog, options, [this](int result) {
        if (FJob)
            FJob->Answer({result == ZMFirstCustomButtonID + 1 ? int(dmmrOK) : int(dmmrCancel), {}});
    });
}

void TfrmFileOpProgr::SetPausedUi(bool paused)
{
    FPause->setVisible(!paused);
    FResume->setVisible(paused);
    Taskbar().SetState(paused ? TTaskbarProgressState::Paused : TTaskbarProgressState::Normal);
    RefreshProgress(true);
}

void TfrmFileOpProgr::RequestCancel()
{
    if (!FJob || FJob->IsCancelled() || FJob->IsFinished())
        return;
    // Held while the user decides; whatever the answer, the operation runs
    // on after it (to its end on Yes, which it sees only when running), also
    // one the user had paused: answering "go on" means going on.
    FJob->SetPaused(true);
    // The question is no pause of the user's: the button shows the plain bar.
    Taskbar().SetState(TTaskbarProgressState::Normal);
    auto *confirm = new TfrmConfirmDialog(this);
    confirm->Design(Btn(btYes) | Btn(btNo), dtConfirmation, ZMText("ZMOpsConfirmAbort"));
    confirm->ApplyToAll()->parentWidget()->hide();
    connect(confirm, &QDialog::finished, this, [this](int code) {
        if (!FJob)
            return;
        if (code == dmmrYes || code == dmmrYesToAll)
            FJob->Cancel();
        FJob->SetPaused(false);
        Taskbar().SetState(TTaskbarProgressState::Normal);
    });
    FQuestion = confirm;
    confirm->open();
}

void TfrmFileOpProgr::showEvent(QShowEvent *event)
{
    if (!std::exchange(FPlaced, true)) {
        // The window it was started from (a dialog that asked for the operation) may be gone.
        if (!FOrigin)
            FOrigin = MainWindowWidget();
        adjustSize();
        CenterOnWindow(this, FOrigin);
        // A click on the window it was started from does not bury it.
        RaiseWithOwner(this, FOrigin);
    }
    QWidget::showEvent(event);
}

void TfrmFileOpProgr::closeEvent(QCloseEvent *event)
{
    // Closing a running operation's window asks to cancel it instead.
    if (FJob && !FJob->IsFinished()) {
        event->ignore();
        RequestCancel();
        return;
    }
    QWidget::closeEvent(event);
}

void TfrmFileOpProgr::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        RequestCancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString TfrmFileOpProgr::LabelText(const char *name) const
{
    const QMap<QByteArray, QLabel *> labels{{"source", FSource},     {"target", FTarget},     {"itemsToDo", FItemsToDo},
                                            {"itemsDone", FItemsDone}, {"speed", FSpeed},       {"remaining", FRemaining},
                                            {"volToDo", FVolToDo},     {"volDone", FVolDone},   {"curSize", FCurSize}};
    QLabel *l = labels.value(name);
    return l ? l->text() : QString();
}

void TfrmFileOpProgr::OnFinished(const TZMJobResult &result)
{
    FTimer->stop();
    RefreshProgress(true);
    hide();
    if (FQuestion)
        FQuestion->close();
    WindowCount() = qMax(0, WindowCount() - 1);
    FCounted = false;
    if (WindowCount() == 0) {
        Taskbar().SetState(TTaskbarProgressState::None);
        Taskbar().SetValue(0);
    }
    if (FOperation && FOperation->HandedToElevation()) {
        ShowDesktopAlert = false;
        RelaunchElevated(FOperation->OperationKind, FOperation->ElevationCommand(),
                         FOperation->ElevationPendingCount());
    }
    // Nothing happened when the user said No to the first question.
    if (ShowDesktopAlert && result.Cause != TZMErrorCause::RefusedByUser) {
        auto *alert = new TZMDesktopAlert(MainWindowWidget());
        // The main window's look: its font; button-face body, active-caption strip, the skin's text.
        const QPalette palette = alert->palette();
        TZMDesktopAlertColors colors;
        colors.WindowFrom = colors.WindowTo = palette.color(QPalette::Button);
        colors.CaptionFrom = colors.CaptionTo = palette.color(QPalette::Active, QPalette::Highlight);
        colors.Frame = palette.color(QPalette::Mid);
        colors.Text = GetSkinColor(skText);
        alert->SetColors(colors);
        alert->SetHeader(ZMText("ZMTitle") + QStringLiteral(" - ") + ZMText(EndKey(FKind)));
        const bool ok = result.Code == TZMJobCode::Done;
        QString message = ok ? ZMText("ZMOpsEndSuccess")
                          : result.Code == TZMJobCode::Skipped    ? ZMText("ZMOpsEndSkipped")
                          : result.Cause == TZMErrorCause::NoSpace ? ZMText("ZMErrNoSpaceLeft")
                                                                  : ZMText("ZMOpsEndError");
        // A failure nobody was asked about (the desktop's service asks nothing)
        // is named here, or the user never learns which item stopped it and why.
        if (result.Code == TZMJobCode::Error && !result.Text.isEmpty())
            message += QLatin1Char('\n') + result.Text;
        alert->SetMessage(message);
        alert->SetIcon(ZMQuestionIcon(ok || result.Code == TZMJobCode::Skipped ? dtInformation : dtError));
        alert->SetDisplayDuration(5000);
        alert->Execute();
        emit AlertShown(alert);
    }
    deleteLater();
}

TfrmFileOpProgr *StartFileOperation(TtrdFileOperations *operation, QWidget *owner)
{
    auto *window = new TfrmFileOpProgr(&operation->Job(), operation->OperationKind, owner);
    window->setWindowFlag(Qt::WindowStaysOnTopHint, operation->ProgressOnTop);
    window->SetOperation(operation);
    operation->Start(true);
    return window;
}
