/*
 * Lists installed applications in a dialog, either to open one file or to tick entries for a bar.
 * A request goes from Gather or Restore to WhenGathered, which takes the stored result, joins the
 * running gathering or starts one, and the answer comes back through the event loop to ShowList.
 * ShowList fills the tree so that row i stands for FAppList[i]; ItemChanged and Chosen depend on
 * that match. The gathered result is shared by the dialogs of the process, while check marks and
 * browsed programs belong to one dialog. SetFile must come before OpenChosen, which does nothing
 * without a file.
 */
#include "UtilsUI/frmChooseApp.h"

#include "Utils/libShellExecute.h"
#include "Utils/uAssocHandlers.h"
#include "Utils/uSettings.h"
#include "Utils/uUserQuestions.h"
#include "Utils/uZMJob.h"
#include "lang/uLang.h"
#include "platform/uPathBytes.h"
#include "platform/uXdgApps.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

// Lets a QVariant carry the list from the background job to its completion.
Q_DECLARE_METATYPE(QList<TAppListRec>)

namespace {

// The order must match the header labels and the texts given to each new tree item.
enum { KColApp, KColCmdLine, KColPath };

// The one gathering of the process: its result once done, and the dialogs
// waiting for one that runs. A result stands for the application folders of
// the environment it was gathered under.
struct TGathering
{
    // Guards the other fields. Running and Waiting change together under it, so a request either
    // finds a result or is sure to be in the list that gets served.
    QMutex Lock;
    bool Running = false;
    std::shared_ptr<const QList<TAppListRec>> Result;
    QString ResultEnvironment;
    QList<std::function<void(const QList<TAppListRec> &)>> Waiting;
};

TGathering &Gathering()
{
    static TGathering gathering;
    return gathering;
}

QList<TAppListRec> GatherInstalled()
{
    QList<TAppListRec> apps;
    for (const TZMDesktopEntry &entry : ZMXdgApps::InstalledApplications()) {
        TAppListRec rec;
        // An entry without a name shows its id, so the row is not left blank.
        rec.Application = entry.Name.isEmpty() ? entry.Id : entry.Name;
        rec.CmdLine = entry.Exec;
        rec.AppPath = entry.FilePath;
        rec.DesktopId = entry.Id;
        // Only the text is taken here; ShowList turns it into an icon later, on the dialog's
        // thread.
        rec.Icon = entry.Icon;
        apps << rec;
    }
    return apps;
}

// Calls done with the gathered list on context's thread: at once when there
// is one, after the running gathering, or after a new one.
void WhenGathered(QObject *context, bool again, std::function<void(const QList<TAppListRec> &)> done)
{
    TGathering &g = Gathering();
    QPointer<QObject> guard(context);
    // Queued, so done runs after WhenGathered has returned, even when the result is at hand. That
    // also lets it be called with the lock held. The guard is tested twice because the dialog may
    // go away before the call is posted or while it waits in the queue.
    auto deliver = [guard, done](const QList<TAppListRec> &apps) {
        if (guard)
            QMetaObject::invokeMethod(guard, [guard, done, apps] { if (guard) done(apps); }, Qt::QueuedConnection);
    };
    QMutexLocker lock(&g.Lock);
    const QString environment = ZMXdgApps::SourcesEnvironment();
    // During a run there is no result to drop: the request joins that run, even when a fresh list
    // was asked for.
    if ((again || g.ResultEnvironment != environment) && !g.Running)
        g.Result.reset();
    if (g.Result) {
        deliver(*g.Result);
        return;
    }
    g.Waiting << deliver;
    if (g.Running)
        return;
    // Set before the lock is released, so that a second request waits instead of starting another
    // run. The lock is still held during the call below and QMutex is not recursive, so the
    // completion must not run inside that call.
    g.Running = true;
    RunInBackground(
        qApp, [] { return QVariant::fromValue(GatherInstalled()); },
        [environment](const QVariant &value) {
            TGathering &g = Gathering();
            QList<std::function<void(const QList<TAppListRec> &)>> waiting;
            const auto apps = value.value<QList<TAppListRec>>();
            {
                QMutexLocker lock(&g.Lock);
                g.Result = std::make_shared<const QList<TAppListRec>>(apps);
                // The environment as it was at the start of the run. If it has changed since, the
                // next request sees the difference and gathers again.
                g.ResultEnvironment = environment;
                g.Running = false;
                waiting.swap(g.Waiting);
            }
            // The waiting calls were swapped out under the lock and are served after its release,
            // from a list no other request can change.
            for (const auto &deliver : waiting)
                deliver(apps);
        });
}

} // namespace

// The mode decides which optional controls exist: the check box only for ForOpenWith, Restore and
// Select all only for ForAppBar. The others stay null, so code using them has to test for that.
TfrmChooseApp::TfrmChooseApp(TMode mode, QWidget *parent) : QDialog(parent), FMode(mode)
{
    qRegisterMetaType<QList<TAppListRec>>();
    setWindowTitle(ZMText("frmChooseAppCaption"));
    setMinimumWidth(700);
    auto *layout = new QVBoxLayout(this);
    FLabel = new QLabel(ZMText(mode == ForAppBar ? "frmChooseAppLabel" : "frmChooseAppOpenWithLabel"), this);
    FLabel->setWordWrap(true);
    layout->addWidget(FLabel);
    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("VT"));
    FTree->setRootIsDecorated(false);
    FTree->setHeaderLabels({ZMText("frmChooseAppColApp"), ZMText("frmChooseAppColCmdLine"),
                            ZMText("frmChooseAppColPath")});
    FTree->setColumnWidth(KColApp, 250);
    FTree->setColumnWidth(KColCmdLine, 350);
    layout->addWidget(FTree);
    FBusy = new QProgressBar(this);
    // An empty range makes the bar a busy indicator without a percentage.
    FBusy->setRange(0, 0);
    layout->addWidget(FBusy);
    if (mode == ForOpenWith) {
        FAlwaysUse = new QCheckBox(ZMText("frmChooseAppAlwaysUse"), this);
        FAlwaysUse->setObjectName(QStringLiteral("chkAlwaysUse"));
        layout->addWidget(FAlwaysUse);
    }
    auto *buttons = new QDialogButtonBox(this);
    FOk = buttons->addButton(ZMText("frmChooseAppOK"), QDialogButtonBox::AcceptRole);
    FOk->setToolTip(ZMText("frmChooseAppOKHint"));
    FBrowse = buttons->addButton(ZMText("frmChooseAppBrowse"), QDialogButtonBox::ActionRole);
    FBrowse->setToolTip(ZMText("frmChooseAppBrowseHint"));
    if (mode == ForAppBar) {
        FRestore = buttons->addButton(ZMText("frmChooseAppRestore"), QDialogButtonBox::ResetRole);
        FRestore->setToolTip(ZMText("frmChooseAppRestoreHint"));
        FSelectAll = buttons->addButton(ZMText("frmChooseAppSelectAll"), QDialogButtonBox::ActionRole);
        FSelectAll->setToolTip(ZMText("frmChooseAppSelectAllHint"));
        connect(FRestore, &QPushButton::clicked, this, &TfrmChooseApp::Restore);
        connect(FSelectAll, &QPushButton::clicked, this, &TfrmChooseApp::SelectAll);
    }
    QPushButton *cancel = buttons->addButton(ZMText("frmChooseAppCancel"), QDialogButtonBox::RejectRole);
    cancel->setToolTip(ZMText("frmChooseAppCancelHint"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FBrowse, &QPushButton::clicked, this, &TfrmChooseApp::BrowseClicked);
    connect(FTree, &QTreeWidget::itemChanged, this, &TfrmChooseApp::ItemChanged);
    // For a bar, a double click flips the check mark through ItemChanged, so a row already on the
    // bar springs back to checked.
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (FMode == ForOpenWith)
            accept();
        else
            item->setCheckState(KColApp, item->checkState(KColApp) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    resize(960, 520);
}

void TfrmChooseApp::SetFile(const QString &path)
{
    FFile = path;
    FLabel->setText(ZMText("frmChooseAppOpenWithLabel").arg(ZMPathForDisplay(path)));
}

// On a repeated call browsed rows stay, but check marks not yet applied are lost, since ShowList
// sets them anew. ListShown is then emitted before this returns, otherwise later, so connect to it
// first.
void TfrmChooseApp::Gather()
{
    if (FInitialized) {
        ShowList(FAppList); // not gathered again; what is on the bar now is marked anew
        return;
    }
    EnableControls(false);
    WhenGathered(this, false, [this](const QList<TAppListRec> &apps) { ShowList(apps); });
}

// Drops browsed rows and check marks too. FInitialized is cleared so that a Gather in the meantime
// waits for the new list instead of showing the emptied one.
void TfrmChooseApp::Restore()
{
    FTree->clear();
    FAppList.clear();
    FInitialized = false;
    EnableControls(false);
    WhenGathered(this, true, [this](const QList<TAppListRec> &apps) { ShowList(apps); });
}

void TfrmChooseApp::ShowList(const QList<TAppListRec> &apps)
{
    FAppList = apps;
    for (TAppListRec &rec : FAppList)
        rec.Checked = rec.PreSelected = FMode == ForAppBar && FIsOnBar && FIsOnBar(rec);
    // Setting icons and check marks emits itemChanged; the flag keeps ItemChanged from taking that
    // for the user's doing.
    FFilling = true;
    FTree->clear();
    for (const TAppListRec &rec : std::as_const(FAppList)) {
        auto *item = new QTreeWidgetItem(FTree, {rec.Application, rec.CmdLine, ZMPathForDisplay(rec.AppPath)});
        item->setIcon(KColApp, DesktopEntryIcon(rec.Icon));
        // Without a check state an item draws no check box, as wanted for ForOpenWith.
        if (FMode == ForAppBar)
            item->setCheckState(KColApp, rec.Checked ? Qt::Checked : Qt::Unchecked);
    }
    FFilling = false;
    FInitialized = true;
    EnableControls(true);
    emit ListShown();
}

// Cancel is not in the list, so the dialog can be left while a gathering runs.
void TfrmChooseApp::EnableControls(bool enabled)
{
    for (QPushButton *button : {FOk, FBrowse, FRestore, FSelectAll})
        if (button)
            button->setEnabled(enabled);
    FBusy->setVisible(!enabled);
}

void TfrmChooseApp::ItemChanged(QTreeWidgetItem *item, int column)
{
    const int row = FTree->indexOfTopLevelItem(item);
    if (FFilling || column != KColApp || row < 0 || row >= FAppList.size() || FMode != ForAppBar)
        return;
    TAppListRec &rec = FAppList[row];
    const bool checked = item->checkState(KColApp) == Qt::Checked;
    if (rec.PreSelected && !checked) {
        // What is on the bar already is removed from the bar, not here.
        QApplication::beep();
        // The record still says checked; only the item is put back, and the flag stops that change
        // from re-entering here.
        FFilling = true;
        item->setCheckState(KColApp, Qt::Checked);
        FFilling = false;
        return;
    }
    rec.Checked = checked;
}

// Changes only the item; ItemChanged carries the mark into FAppList. A row out of range is
// ignored.
void TfrmChooseApp::SetCheckedAt(int row, bool checked)
{
    if (QTreeWidgetItem *item = FTree->topLevelItem(row))
        item->setCheckState(KColApp, checked ? Qt::Checked : Qt::Unchecked);
}

void TfrmChooseApp::SelectAll()
{
    for (int row = 0; row < FTree->topLevelItemCount(); ++row)
        SetCheckedAt(row, true);
}

// Record and item are both appended, which keeps rows and FAppList in step. For /usr/bin/foo the
// name is "foo" and DesktopId stays empty, which tells OpenChosen to start the program directly.
void TfrmChooseApp::AddBrowsed(const QString &program)
{
    TAppListRec rec;
    rec.Application = QFileInfo(program).fileName();
    rec.AppPath = program;
    rec.Checked = true;
    FAppList << rec;
    FFilling = true;
    auto *item = new QTreeWidgetItem(FTree, {rec.Application, QString(), ZMPathForDisplay(program)});
    item->setIcon(KColApp, DesktopEntryIcon(QString()));
    if (FMode == ForAppBar)
        item->setCheckState(KColApp, Qt::Checked);
    FFilling = false;
    // Makes the new row the one Chosen returns.
    FTree->setCurrentItem(item);
    FTree->scrollToItem(item);
}

void TfrmChooseApp::BrowseClicked()
{
    auto *dialog = new QFileDialog(this, ZMText("ZMDialogOpenSelectFile"), QStringLiteral("/usr/bin"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (ZMSettings::ShowHiddenSystem)
        dialog->setFilter(dialog->filter() | QDir::Hidden);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &file) {
        if (QFileInfo(file).isFile())
            AddBrowsed(file);
    });
    dialog->open();
}

// With A on the bar and B and C not, ticking B gives only B: A is checked but PreSelected, C is
// unchecked.
QList<TAppListRec> TfrmChooseApp::NewlyChecked() const
{
    QList<TAppListRec> result;
    for (const TAppListRec &rec : FAppList)
        if (rec.Checked && !rec.PreSelected)
            result << rec;
    return result;
}

// The pointer leads into FAppList, so it must not be kept across ShowList, Restore or AddBrowsed.
const TAppListRec *TfrmChooseApp::Chosen() const
{
    const int row = FTree->indexOfTopLevelItem(FTree->currentItem());
    return row >= 0 && row < FAppList.size() ? &FAppList[row] : nullptr;
}

bool TfrmChooseApp::AlwaysUse() const { return FAlwaysUse && FAlwaysUse->isChecked(); }

bool TfrmChooseApp::OpenChosen()
{
    const TAppListRec *rec = Chosen();
    if (!rec || FFile.isEmpty())
        return false;
    // "Always use" has no effect here, as there is no desktop id to record as the default.
    if (rec->DesktopId.isEmpty()) { // a browsed program: the file is its one argument
        const int code = StartLaunchPlan(TLaunchPlan{rec->AppPath, {FFile}, seOk});
        ReportShellExecuteError(this, code);
        return code == seOk;
    }
    // A default that cannot be set is reported, but the file is still opened below.
    if (AlwaysUse()) {
        QString error;
        const QString type = TAssocHandlerManager::MimeTypeOfFile(FFile);
        // Handlers cached for the type would otherwise still reflect the former default.
        if (ZMXdgApps::SetDefaultApplication(type, rec->DesktopId, &error))
            TAssocHandlerManager::Instance().InvalidateCacheFor(type);
        else
            AskUser(ZMText("frmChooseAppDefaultFailed").arg(ZMPathForDisplay(ZMXdgApps::UserMimeAppsListFile()), error),
                    ZMText("ZMExecErrError"), MB_OK | MB_ICONERROR, IDOK);
    }
    const int code = TAssocHandlerManager::InvokeHandler(rec->DesktopId, {FFile});
    ReportShellExecuteError(this, code);
    return code == seOk;
}

// The dialog deletes itself on closing. If that happens during a gathering, the guard in
// WhenGathered drops the delivery.
void TfrmChooseApp::ShowForFile(QWidget *parent, const QString &path)
{
    auto *dialog = new TfrmChooseApp(ForOpenWith, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetFile(path);
    connect(dialog, &QDialog::accepted, dialog, [dialog] { dialog->OpenChosen(); });
    dialog->open();
    dialog->Gather();
}
