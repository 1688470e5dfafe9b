// The main window's viewers. The Preview sheets: each shows, in a viewer
// process of this program, the focused item of the other side's pane, follows
// that focus, and lets go of a file that is about to be renamed or deleted.
// The external viewers: windows of their own on the selected files, listed in
// the viewers menus.
#include "app/frmMainGui.h"

#include "app/uPaneQueries.h"

#include "Utils/uMainWindowServices.h"
#include "Utils/uSettingsLists.h"
#include "UtilsUI/uZMCommons.h"
#include "UtilsUI/uZMHintWindow.h"
#include "app/frmRibbon.h"
#include "frmLV/frmLVSyncsManager.h"
#include "lang/uLang.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "viewer/uListerManager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>

namespace {

// After a viewer starts or changes its file, the keys go back to the list.
constexpr int RefocusDelayMs = 700;
constexpr int PreviewTab = 1;

// Tells the manager when a Preview sheet changes its size.
class TPreviewResizeWatch : public QObject
{
public:
    TPreviewResizeWatch(TZMListerManager &manager, QObject *parent) : QObject(parent), FManager(manager) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            FManager.ResizeHandle(static_cast<QWidget *>(watched));
        return false;
    }

private:
    TZMListerManager &FManager;
};

} // namespace

void TfrmMainGui::BuildPreviewSheets()
{
    auto *resizeWatch = new TPreviewResizeWatch(*FListerManager, this);
    for (QTabWidget *tabs : {FPcLeft, FPcRight}) {
        auto *sheet = new QWidget(tabs);
        sheet->setObjectName(tabs == FPcLeft ? QStringLiteral("LVisual") : QStringLiteral("RVisual"));
        sheet->installEventFilter(resizeWatch);
        tabs->insertTab(PreviewTab, sheet, ZMText("MainTabPreview"));
        (tabs == FPcLeft ? FLVisual : FRVisual) = sheet;
        connect(tabs, &QTabWidget::currentChanged, this, [this, tabs](int index) { PreviewTabChanged(tabs, index); });
    }
    FQuickViewRefocus = new QTimer(this);
    FQuickViewRefocus->setSingleShot(true);
    FQuickViewRefocus->setInterval(RefocusDelayMs);
    connect(FQuickViewRefocus, &QTimer::timeout, this, &TfrmMainGui::RefocusAfterQuickView);
    connect(FListerManager.get(), &TZMListerManager::OnEmbeddedProcessTerminate, this,
            &TfrmMainGui::EmbeddedViewerTerminated);
    connect(FListerManager.get(), &TZMListerManager::OnEmbeddedProcessCloseQuery, this,
            &TfrmMainGui::EmbeddedViewerCloseQuery);
}

void TfrmMainGui::RelabelSheets()
{
    const std::pair<QWidget *, const char *> sheets[] = {
        {FFrame21, "MainTabExploration"}, {FFrame22, "MainTabExploration"}, {FLVisual, "MainTabPreview"},
        {FRVisual, "MainTabPreview"},     {FEventLog, "MainTabEventsLog"},
    };
    for (QTabWidget *tabs : {FPcLeft, FPcRight})
        for (const auto &[sheet, key] : sheets)
            if (const int index = tabs->indexOf(sheet); index >= 0)
                tabs->setTabText(index, ZMText(key));
}

void TfrmMainGui::PreviewTabChanged(QTabWidget *tabs, int index)
{
    if (index == PreviewTab)
        ActQuickView(tabs == FPcLeft ? FLVisual : FRVisual);
}

void TfrmMainGui::ActQuickView(QWidget *sender)
{
    if (!FFocused)
        return;
    HideHintWindows();
    FLastFocusedCtrlBeforeQuickView = QApplication::focusWidget();
    QWidget *host = nullptr;
    if (sender == FLVisual || sender == FRVisual) {
        host = sender;
        // A side's Preview hides its own pane: the other pane's item is shown.
        if ((host == FLVisual) == IsLeft(FFocused)) {
            TFrame2 *other = GetOppositePane();
            if (CanFocusControl(other)) {
                other->setFocus();
                FFocused = other;
            }
        }
    } else {
        host = IsLeft(FFocused) ? FRVisual : FLVisual;
        QTabWidget *tabs = IsLeft(FFocused) ? FPcRight : FPcLeft;
        if (tabs->currentIndex() != PreviewTab) {
            tabs->setCurrentIndex(PreviewTab); // the tab change comes back here with the sheet
            return;
        }
    }
    // The keys come back to the list of the pane whose item shows when they
    // were in no control that can have them back (a list the Preview now
    // covers, the sheet itself).
    if (!FLastFocusedCtrlBeforeQuickView || !CanFocusControl(FLastFocusedCtrlBeforeQuickView)
        || FLastFocusedCtrlBeforeQuickView == host || host->isAncestorOf(FLastFocusedCtrlBeforeQuickView))
        FLastFocusedCtrlBeforeQuickView = FFocused->Views() ? FFocused->Views()->CurrentListView() : nullptr;
    // The focused item itself, or its copy when it is an entry of an archive
    // or a server (which the viewer deletes when it is done with it).
    const QString path = FocusedPath(FFocused);
    if (path.isEmpty())
        return;
    // A copy comes when its job ends: the window, the pane and the sheet may be gone by then.
    const QPointer<TfrmMainGui> self = this;
    const QPointer<TFrame2> pane = FFocused.data();
    const QPointer<QWidget> sheet = host;
    RealFilesOfPane(FFocused, true, [self, pane, sheet, path](const QStringList &files, bool copies) {
        if (files.isEmpty() || !self || !pane || !sheet)
            return;
        CopyLastValidSearch(pane);
        TZMListerManager &viewers = *self->FListerManager;
        if (viewers.ContainsChild(sheet))
            viewers.EmbeddedChangeFile(sheet, files.first(), copies);
        else
            viewers.CreateNewZMLister(files, EncodeLastSearchExpression(), sheet, copies);
        self->FQuickViewRefocus->start();
        (self->IsLeft(pane) ? self->FEmbeddedViewFilePathLeft : self->FEmbeddedViewFilePathRight) = path;
    });
}

void TfrmMainGui::RefocusAfterQuickView()
{
    // The viewer may have taken the foreground: the keyboard stays in the list.
    if (QWidget *sheet = FPcLeft->currentWidget(); sheet && CanFocusControl(sheet))
        sheet->setFocus();
    if (FLastFocusedCtrlBeforeQuickView && CanFocusControl(FLastFocusedCtrlBeforeQuickView)) {
        activateWindow();
        FLastFocusedCtrlBeforeQuickView->setFocus();
    }
    FLastFocusedCtrlBeforeQuickView = nullptr;
}

void TfrmMainGui::FrameFocusLastFor500ms(TFrame2 *pane)
{
    if (pane != FFocused)
        return;
    const bool left = IsLeft(pane);
    if ((left ? FPcRight : FPcLeft)->currentIndex() != PreviewTab)
        return;
    if (FocusedPath(pane) != (left ? FEmbeddedViewFilePathLeft : FEmbeddedViewFilePathRight))
        ActQuickView(nullptr);
}

void TfrmMainGui::EmbeddedViewerCloseQuery(QWidget *host)
{
    if (FListerManager->ContainsChild(host))
        FListerManager->EmbeddedChangeFile(host, QString());
    if (host == FRVisual && FPcRight->currentIndex() == PreviewTab)
        FPcRight->setCurrentIndex(0);
    else if (host == FLVisual && FPcLeft->currentIndex() == PreviewTab)
        FPcLeft->setCurrentIndex(0);
}

void TfrmMainGui::EmbeddedViewerTerminated(QWidget *host)
{
    // The side whose viewer ended (or left) shows its pane again; the keys go
    // to the other side's list, whose file it showed.
    const bool right = host == FRVisual;
    if (!right && host != FLVisual)
        return;
    QTabWidget *tabs = right ? FPcRight : FPcLeft;
    TFrame2 *shownPane = right ? FFrame21 : FFrame22;
    (right ? FEmbeddedViewFilePathLeft : FEmbeddedViewFilePathRight).clear();
    if (tabs->currentIndex() != PreviewTab)
        return;
    tabs->setCurrentIndex(0);
    if (CanFocusControl(shownPane))
        shownPane->setFocus();
}

void TfrmMainGui::StartExternalViewer()
{
    if (!FFocused)
        return;
    HideHintWindows();
    const QPointer<TfrmMainGui> self = this;
    const QPointer<TFrame2> pane = FFocused.data();
    RealFilesOfPane(FFocused, false, [self, pane](const QStringList &files, bool copies) {
        if (!self)
            return;
        if (!files.isEmpty() && pane) {
            CopyLastValidSearch(pane);
            self->FListerManager->CreateNewZMLister(files, EncodeLastSearchExpression(), nullptr, copies);
        }
        self->ExternalViewerTerminated();
    });
}

void TfrmMainGui::ExternalViewerTerminated()
{
    bool any = false;
    for (int i = 0; i < FListerManager->Count() && !any; ++i)
        any = !FListerManager->IsProcessEmbedded(i);
    Action(TActionId::CloseAllListers)->setEnabled(any);
    if (FRibbonMenus)
        FRibbonMenus->RefreshExternalViewerList();
}

void TfrmMainGui::FillExternalViewerList(QMenu *menu)
{
    menu->clear();
    QAction *closeAll = menu->addAction(ZMText("MenuCloseAllViewers"));
    connect(closeAll, &QAction::triggered, Action(TActionId::CloseAllListers), &QAction::trigger);
    menu->addSeparator();
    const int fixed = int(menu->actions().size());
    for (int i = 0; i < FListerManager->Count(); ++i) {
        const TIPCProcess *record = FListerManager->Process(i);
        if (FListerManager->IsProcessEmbedded(i) || !record || record->FileList.isEmpty())
            continue;
        // Named by its window's title (the file it shows now), else by its first file.
        const QString &first = record->FileList.first();
        const QString title = FListerManager->GetProcessMainformTitle(i);
        auto *item = new QAction(title.isEmpty() ? ZMPathForDisplay(first.mid(first.lastIndexOf(u'/') + 1)) : title, menu);
        QStringList shown;
        for (const QString &path : record->FileList)
            shown << ZMPathForDisplay(path);
        item->setStatusTip(shown.join(u' '));
        item->setData(i);
        // Found again by its token when chosen: viewers that ended meanwhile
        // left the list, and the others moved up.
        connect(item, &QAction::triggered, this, [this, id = record->ID] {
            FListerManager->PostMessageToProcessByIndice(QStringLiteral("activate"), QString(),
                                                         FListerManager->IndexOfID(id));
        });
        // Sorted by caption as the user's language sorts.
        QAction *before = nullptr;
        const QList<QAction *> entries = menu->actions();
        for (int k = fixed; k < entries.size() && !before; ++k)
            if (QString::localeAwareCompare(entries[k]->text().toLower(), item->text().toLower()) > 0)
                before = entries[k];
        menu->insertAction(before, item);
    }
    // Nothing to choose: the submenu and its "Close all" are unavailable.
    const bool any = menu->actions().size() > fixed;
    closeAll->setEnabled(any);
    menu->menuAction()->setEnabled(any);
}

void TfrmMainGui::HideHintWindows()
{
    // An item's tip or a tool tip would stay over the viewer that shows next.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *hint = qobject_cast<TZMHintWindow *>(top); hint && hint->isVisible())
            hint->Hide();
}

void TfrmMainGui::ReleaseViewedFiles(TFrame2 *pane, bool wholeSelection)
{
    const QStringList paths = wholeSelection ? pane->QuerySelectedFilePathList(true) : QStringList{FocusedPath(pane)};
    for (const QString &path : paths)
        if (!path.isEmpty())
            FListerManager->DeleteProcess(path, true);
}

void TfrmMainGui::PreviewsOnActivate()
{
    for (QTabWidget *tabs : {FPcLeft, FPcRight})
        if (tabs->currentIndex() == PreviewTab)
            FListerManager->EmbeddedOnActivate(tabs->currentWidget());
}

void TfrmMainGui::HandleAppCommand(int command)
{
    // Media keys go to the viewer of the Preview that shows, the left one first.
    if (!IsMediaAppCommand(command))
        return;
    QWidget *host = FPcLeft->currentIndex() == PreviewTab    ? FLVisual
                    : FPcRight->currentIndex() == PreviewTab ? FRVisual
                                                             : nullptr;
    if (host)
        FListerManager->PostMessageToProcessByHost(QStringLiteral("appcommand"), QString::number(command), host);
}
