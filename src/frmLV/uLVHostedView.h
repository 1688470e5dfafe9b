#pragma once
// The input every view of a pane's list area hands to its frame, once for the
// tree, list and cell views: mouse, keys, focus, the focused row and the info
// tip. The frame decides what a press, a key or a click means; the Qt view only
// does what the frame leaves to it (moving the current row, scrolling).
#include "frmLV/uLVViewHost.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <utility>

template <class TView>
class TLVHostedView : public TView
{
public:
    TLVHostedView(TLVViewHost *frame, QWidget *parent) : TView(parent), FFrame(frame)
    {
        this->setSelectionMode(QAbstractItemView::NoSelection); // the pane's items hold the selection
        this->setEditTriggers(QAbstractItemView::NoEditTriggers);
        this->setMouseTracking(true);
        this->setDragEnabled(false);
        this->setFrameShape(QFrame::NoFrame);
    }
    void keyboardSearch(const QString &) override {} // the frame's type-ahead searches
    TLVViewHost *Frame() const { return FFrame; }

protected:
    // Keys the view itself acts on after the pane had them (true = consumed).
    virtual bool OwnKey(QKeyEvent *) { return false; }

    // The mouse's back and forward buttons are the pane's (its history): they
    // go on to it, whatever is under the pointer.
    static bool IsHistoryButton(const QMouseEvent *e)
    {
        return e->button() == Qt::BackButton || e->button() == Qt::ForwardButton;
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        if (IsHistoryButton(e))
            return e->ignore();
        FPressPos = e->position().toPoint();
        FPressButton = e->button();
        FPressWasDouble = false;
        if (FFrame->ViewMouseDown(e))
            return;
        TView::mousePressEvent(e); // moves the current row only onto an item
    }

    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (FFrame->ViewMouseMove(e))
            return;
        TView::mouseMoveEvent(e);
    }

    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (IsHistoryButton(e))
            return e->ignore();
        const QPoint pos = e->position().toPoint();
        // The release that ends a double-click is no click of its own: the
        // double-click already acted for the second press.
        const bool click = e->button() == FPressButton && e->button() == Qt::LeftButton && !FPressWasDouble
                           && (pos - FPressPos).manhattanLength() < QApplication::startDragDistance();
        FPressButton = Qt::NoButton;
        FPressWasDouble = false;
        const bool consumed = FFrame->ViewMouseUp(e);
        if (!consumed)
            TView::mouseReleaseEvent(e);
        if (click)
            FFrame->ViewClick(pos, e->modifiers());
        if (e->button() == Qt::RightButton && std::exchange(FContextMenuAtRelease, false))
            FFrame->ViewContextPopup(pos, e->modifiers());
    }

    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        if (IsHistoryButton(e))
            return e->ignore();
        FPressPos = e->position().toPoint();
        FPressButton = e->button();
        FPressWasDouble = true;
        if (e->button() == Qt::LeftButton)
            FFrame->ViewDblClick(e->position().toPoint(), e->modifiers());
        e->accept();
    }

    void contextMenuEvent(QContextMenuEvent *e) override
    {
        e->accept();
        // A right press opens its menu at the release: a right-button drag
        // paints a selection first.
        if (e->reason() == QContextMenuEvent::Mouse && (QApplication::mouseButtons() & Qt::RightButton)) {
            FContextMenuAtRelease = true;
            return;
        }
        // (-1, -1): asked for from the keyboard.
        FFrame->ViewContextPopup(e->reason() == QContextMenuEvent::Keyboard ? QPoint(-1, -1) : e->pos(),
                                 e->modifiers());
    }

    void keyPressEvent(QKeyEvent *e) override
    {
        if (FFrame->ViewKeyDown(e) || OwnKey(e))
            return;
        const QString text = e->text();
        const bool printable = !text.isEmpty() && text.at(0).isPrint()
                               && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (printable && FFrame->ViewCharInput(text))
            return;
        TView::keyPressEvent(e);
    }

    void focusInEvent(QFocusEvent *e) override
    {
        TView::focusInEvent(e);
        FFrame->ViewFocusIn();
    }

    void focusOutEvent(QFocusEvent *e) override
    {
        TView::focusOutEvent(e);
        FFrame->ViewFocusOut();
    }

    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
    {
        TView::currentChanged(current, previous);
        // A view put aside (hidden by the frame) keeps its row to itself.
        if (current.row() == previous.row() || this->isHidden())
            return;
        FFrame->ViewFocusChanged(previous.isValid() ? previous.row() : -1, current.isValid() ? current.row() : -1);
    }

    void wheelEvent(QWheelEvent *e) override
    {
        const QPoint before(this->horizontalScrollBar()->value(), this->verticalScrollBar()->value());
        TView::wheelEvent(e);
        if (QPoint(this->horizontalScrollBar()->value(), this->verticalScrollBar()->value()) != before)
            FFrame->ViewWheelScrolled();
    }

    bool viewportEvent(QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip) {
            // Only the pane's own info tip is shown, never the view's.
            const QModelIndex idx = this->indexAt(static_cast<QHelpEvent *>(e)->pos());
            if (idx.isValid())
                FFrame->ViewInfotip(idx.row());
            return true;
        }
        if (e->type() == QEvent::Leave)
            FFrame->ViewMouseLeave();
        return TView::viewportEvent(e);
    }

private:
    TLVViewHost *FFrame;
    QPoint FPressPos;
    Qt::MouseButton FPressButton = Qt::NoButton;
    bool FPressWasDouble = false;
    bool FContextMenuAtRelease = false;
};
