#include "frmLV/frmFrame2AltView.h"

#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVAlterCoverFlow.h"
#include "frmLV/frmLVSyncsManager.h"
#include "Utils/uSettings.h"

#include <QApplication>
#include <QVBoxLayout>

TPaneAlternativeView::TPaneAlternativeView(TFrame2 &pane, QWidget *parent) : QObject(&pane), FPane(pane)
{
    FAltDock = new QWidget(parent);
    FAltDock->setObjectName(QStringLiteral("dckpnlAltView"));
    auto *dockLayout = new QVBoxLayout(FAltDock);
    dockLayout->setContentsMargins(0, 0, 0, 0);
    FAltDock->hide();
}

void TPaneAlternativeView::ShowAlternativeView(QWidget *widget, TLVAlterView *view)
{
    if (!widget)
        return;
    HideAlternativeView();
    FAltWidget = widget;
    widget->setParent(FAltDock);
    FAltDock->layout()->addWidget(widget);
    widget->show();
    FAltDock->show();
    Fit();
    if (FPane.Controler())
        FPane.Controler()->SetAlternativeView(view);
}

void TPaneAlternativeView::HideAlternativeView()
{
    if (!FAltWidget)
        return;
    FAltDock->hide();
    if (FPane.Controler())
        FPane.Controler()->SetAlternativeView(nullptr);
    QWidget *old = FAltWidget;
    FAltWidget = nullptr;
    // The list takes the focus back only from the view that goes, never from the other pane.
    const bool hadFocus = old->isAncestorOf(QApplication::focusWidget());
    old->hide();
    old->deleteLater(); // after the click that may have asked for it
    if (hadFocus)
        FPane.FocusList();
}

void TPaneAlternativeView::ShowThumbFlow()
{
    FPane.SetViewMode(vmReport);
    if (ThumbFlowShown())
        return;
    auto *flow = new TfrmLVAlterCoverFlow;
    flow->SetParentLV(FPane.Controler());
    flow->OnFocusedItemChanged = [this](TfrmLVAlterBase *, int index) {
        if (FPane.Shown()->SetFocusedItem(index, false))
            FPane.Views()->MakeVisible(index, false);
        // The item picked is the one the keys act on next: this pane's list
        // takes them, also from the other pane.
        FPane.FocusList();
    };
    flow->OnCloseRequest = [this](TfrmLVAlterBase *) {
        HideThumbFlow();
        FPane.Notify(pcViewStyleWithThumb, false);
    };
    ShowAlternativeView(flow, flow);
    FPane.Notify(pcViewStyleWithThumb, false);
}

void TPaneAlternativeView::HideThumbFlow()
{
    if (ThumbFlowShown())
        HideAlternativeView();
}

bool TPaneAlternativeView::ThumbFlowShown() const { return qobject_cast<TfrmLVAlterCoverFlow *>(FAltWidget) != nullptr; }

void TPaneAlternativeView::Fit()
{
    if (!FAltWidget)
        return;
    // A third of the pane at most, else one and a half thumbnails high (the
    // thumbnail size is held at the screen's resolution already).
    const int thumbs = qRound(1.5 * ZMSettings::Size);
    FAltDock->setFixedHeight(qMin(FPane.height() / 3, thumbs));
}
