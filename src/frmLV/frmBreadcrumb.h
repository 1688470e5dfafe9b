#pragma once
// The breadcrumb address bar above a pane's list: one segment per folder from
// the outermost to the current one; a segment's caption navigates to its
// folder, its arrow drops down the folder's sub-folders. A click on the
// location icon or on the empty part of the bar turns it into an edit box for
// typing a path. The bar never navigates itself: it emits NewPath and the
// pane hands the new location back (PIDL for shell locations, Path for
// locations inside archives and on FTP servers).
#include "platform/ItemIdList.h"

#include <QVector>
#include <QWidget>

class QHBoxLayout;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class TCommonFrmLVModel;
class TPopupComboVT;

class TZMCrumbBar : public QWidget
{
    Q_OBJECT
public:
    explicit TZMCrumbBar(QWidget *parent = nullptr);

    ItemIdList PIDL() const { return FPIDL; }
    void SetPIDL(const ItemIdList &pidl);
    QString Path() const { return FPath; }
    void SetPath(const QString &path);
    bool Editing() const { return FEditing; }
    void SetEditing(bool value);
    bool Active() const { return FActive; }
    void SetActive(bool value);
    void SetFilteredButtonVisible(bool visible);

    TCommonFrmLVModel *ShellModel = nullptr;
    TCommonFrmLVModel *ModelToUseToEnum = nullptr;
    bool ShowHidden = true;

    // Segments shown: captions and paths, outermost first.
    int SegmentCount() const { return int(FSegments.size()); }
    QString SegmentCaption(int index) const;
    QString SegmentPath(int index) const;
    ItemIdList SegmentPIDL(int index) const;
    QToolButton *SegmentButton(int index) const;
    QToolButton *SegmentArrow(int index) const;
    QToolButton *FilterButton() const { return FFilterButton; }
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
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    struct TSegment
    {
        ItemIdList PIDL;
        QString Path;
        TCommonFrmLVModel *Model = nullptr;
        QToolButton *Caption = nullptr;
        QToolButton *Arrow = nullptr;
    };
    void ClearCrumbs();
    void AddCrumb(const ItemIdList &pidl, const QString &path, TCommonFrmLVModel *model, const QString &caption);
    void BuildTextSegments(const QString &text);
    void ShowDropDown(int segment, QToolButton *under);
    void ApplyColors();
    void ScrollToEnd();
    void Notify(const ItemIdList &pidl, const QString &path);

    ItemIdList FPIDL;
    QString FPath;
    bool FEditing = false;
    bool FActive = true;
    QVector<TSegment> FSegments;
    QStackedWidget *FStack;
    QWidget *FCrumbPage;
    QToolButton *FFilterButton;
    QToolButton *FLocationButton;
    QToolButton *FRootArrow;
    QWidget *FSegmentHost;
    QHBoxLayout *FSegmentLayout;
    QLineEdit *FEdit;
    QToolButton *FGoButton;
};
