#pragma once
// The breadcrumb address bar above a pane's list: one segment per folder from
// the outermost to the current one; a segment's caption navigates to its
// folder, its arrow drops down the folder's sub-folders. A click on the
// location icon or on the empty part of the bar turns it into an edit box for
// typing a path. The bar never navigates itself: it emits NewPath and the
// pane hands the new location back as the segments the location gives
// (TLocationSource::Crumbs): the bar knows no kind of location.
#include "frmLV/uLocationSource.h"
#include "platform/ItemIdList.h"

#include <QColor>
#include <QVector>
#include <QWidget>

class QHBoxLayout;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class TCommonFrmLVModel;
class TPopupComboVT;

// Scrolls one wide widget sideways inside a narrower strip: an arrow button
// at each end, shown while the widget is wider than the strip, brings the
// part hidden on its side into view, a child of the widget at a time.
class TZMPageScroller : public QWidget
{
    Q_OBJECT
public:
    explicit TZMPageScroller(QWidget *parent = nullptr);
    // The widget scrolled; the scroller takes it as its child.
    void SetContent(QWidget *content);
    // The widget's width changed: its range again, and its end in view.
    void ScrollToEnd();
    // How far the widget is scrolled, in pixels from its left edge.
    int Position() const { return FPosition; }
    int Range() const;
    QToolButton *BackButton() const { return FBack; }
    QToolButton *ForwardButton() const { return FForward; }
    // The strip the widget shows through (between the arrows), in the scroller's pixels.
    QRect Viewport() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Layout();
    void Step(bool forward);

    QWidget *FContent = nullptr;
    QWidget *FClip;
    QToolButton *FBack;
    QToolButton *FForward;
    int FPosition = 0;
};

class TZMCrumbBar : public QWidget
{
    Q_OBJECT
public:
    explicit TZMCrumbBar(QWidget *parent = nullptr);

    // The folder shown: its item-ID list when it is a folder of the file
    // system (none elsewhere), and its text.
    ItemIdList PIDL() const { return FPIDL; }
    QString Path() const { return FPath; }
    // Shows a location: its segments, and its text (the edit box starts with
    // it). ShellModel lists the segments' sub-folders named by item-ID lists,
    // locationModel those named by the location's paths.
    void SetLocation(const TLocationCrumbs &crumbs, const QString &path, TCommonFrmLVModel *locationModel);
    bool Editing() const { return FEditing; }
    void SetEditing(bool value);
    bool Active() const { return FActive; }
    void SetActive(bool value);
    // Background and text by active state; an invalid colour: the palette's
    // (base and text when active, window and placeholder text when not).
    void SetColors(const QColor &activeCaption, const QColor &inactiveCaption, const QColor &activeCaptionText,
                   const QColor &inactiveCaptionText);
    QColor BackgroundColor() const;
    QColor TextColor() const;
    void SetFilteredButtonVisible(bool visible);

    TCommonFrmLVModel *ShellModel = nullptr;
    bool ShowHidden = true;
    // Size limits of the drop-down lists at 96 dpi; 0 or less: the defaults
    // (400 high; 300 wide, 200 for the root list).
    int PopupMaxHeight = 0;
    int PopupMaxWidth = 0;

    // Segments shown: captions and paths, outermost first.
    int SegmentCount() const { return int(FSegments.size()); }
    QString SegmentCaption(int index) const;
    QString SegmentPath(int index) const;
    ItemIdList SegmentPIDL(int index) const;
    QToolButton *SegmentButton(int index) const;
    QToolButton *SegmentArrow(int index) const;
    QToolButton *FilterButton() const { return FFilterButton; }
    QToolButton *LocationButton() const { return FLocationButton; }
    QToolButton *RootArrow() const { return FRootArrow; }
    QToolButton *GoButton() const { return FGoButton; }
    TZMPageScroller *Scroller() const { return FScroller; }
    // The segment whose caption or arrow shows at a point of the bar; -1 none.
    int SegmentAt(const QPoint &pos) const;
    // The text a segment's caption opens (none for a segment opened by its
    // item-ID list).
    QString SegmentOpens(int index) const;
    // The drop-down list open now (null when none).
    TPopupComboVT *OpenDropDown() const { return FOpenList; }
    QLineEdit *Editor() const { return FEdit; }
    // The list dropped down for a segment (-1: the root list); null when the
    // folder has no sub-folder. The caller shows it.
    TPopupComboVT *DropDownFor(int segment);
    // Runs the text of the edit box as a typed path.
    void ConfirmEdit();

signals:
    void NewPath(const QString &path, const ItemIdList &pidl);
    void BeginEdit();
    void EndEdit();
    void FilterClicked();
    void CrumbContextPopup(const QPoint &globalPos, int segment);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *e) override;

private:
    struct TSegment
    {
        TLocationCrumb Crumb;
        TCommonFrmLVModel *Model = nullptr;
        QToolButton *Caption = nullptr;
        QToolButton *Arrow = nullptr;
    };
    // Pixels given at 96 dpi, at the screen's resolution.
    int AtDpi(int pixelsAt96Dpi) const;
    void ClearCrumbs();
    void AddCrumb(const TLocationCrumb &crumb, TCommonFrmLVModel *model);
    void ShowDropDown(int segment, QToolButton *under);
    // A segment's caption or a drop-down entry chosen: the folder it names.
    void Open(const ItemIdList &pidl, const QString &path);
    void ApplyColors();
    void Notify(const ItemIdList &pidl, const QString &path);
    // The entries of a folder of the location shown, typed as it opens it
    // (with its prefix and a closing "/"), for the edit box's completion.
    bool ListLocationFolder(const QString &folder, QStringList &names);

    ItemIdList FPIDL;
    QString FPath;
    TLocationCrumbs FCrumbs;
    TCommonFrmLVModel *FLocationModel = nullptr; // lists the folders named by the location's paths
    TPopupComboVT *FOpenList = nullptr;
    bool FEditing = false;
    bool FActive = true;
    QColor FColorActiveCaption, FColorInactiveCaption, FColorActiveCaptionText, FColorInactiveCaptionText;
    QVector<TSegment> FSegments;
    QStackedWidget *FStack;
    QWidget *FCrumbPage;
    QToolButton *FFilterButton;
    QToolButton *FLocationButton;
    QToolButton *FRootArrow;
    TZMPageScroller *FScroller;
    QWidget *FSegmentHost;
    QHBoxLayout *FSegmentLayout;
    QLineEdit *FEdit;
    QToolButton *FGoButton;
};
