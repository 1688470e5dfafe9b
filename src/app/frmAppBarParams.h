#pragma once
// "Applications parameters": edits the buttons of the application bar on a
// private copy of its records (target, parameters, start folder, window mode,
// icon, info-tip, Run As, order, which buttons exist) and hands the copy to
// the bar only on Apply, OK and a "Yes" to the closing question. A record's
// edits are checked when another button is chosen and before anything is
// applied: a target must exist, an icon must be a file or a theme icon.
// Never waits in an event loop of its own: questions and pickers are opened
// and answered later. UI thread only.
#include "app/uAppBar.h"
#include "UtilsUI/uTaskDialog.h"

#include <QDialog>
#include <QPointer>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolBar;
class QToolButton;


class TformAppBarParams : public QDialog
{
    Q_OBJECT
public:
    // bigIcons: the window's command that switches the bar's icon size.
    TformAppBarParams(TAppBar &bar, QAction *bigIcons, QWidget *parent = nullptr);

    TAppBar &AppBarMngr;
    int PreSelectedItem = 0;

    // Shows the dialog on button `index`, with a fresh copy of the bar.
    void ShowFor(int index);
    // A fresh copy of the bar (it changed while the dialog showed).
    void RefreshFromBar();

    const QList<TRecAppBar> &ClonedAppBarList() const { return FCopy; }
    int Selected() const { return FSelected; }
    // Chooses a button; false when the shown edits were refused (the
    // selection stays).
    bool SelectButton(int index);
    bool EditsDiffer() const;
    // The shown edits into the copy at `index`; false (with a message and
    // the faulty field focused) when the target or the icon does not exist.
    bool StoreEditedItem(int index);
    // Whether the copy holds anything the bar does not, order included.
    bool CopyDiffers() const;
    // The copy onto the bar; false when the shown edits were refused.
    bool Apply();

    // The order panel.
    void MoveLeft() { MoveSelected(-1); }
    void MoveRight() { MoveSelected(+1); }
    void RemoveSelected();
    void AddEmpty();

    // What the file pickers hand back.
    void TargetFileChosen(const QString &file);
    void IconFileChosen(const QString &file);

    // The question asked while closing, while it shows.
    TZMTaskDialogForm *OpenQuestion() const { return FQuestion; }

public slots:
    void reject() override; // Escape and the close box: asks about unapplied changes
    void accept() override; // OK: the same

signals:
    // The bar took the copy; its owner saves it.
    void Applied();

private:
    void BuildControls(QAction *bigIcons);
    QLineEdit *AddPathRow(class QFormLayout *form, const char *labelKey, const char *name, const char *hintKey,
                          const char *browseHintKey, void (TformAppBarParams::*browse)());
    void ClearPreview();
    void BuildPreviewToolbar();
    void ShowItemInEdits();
    void ClearEdits();
    void UpdateEnabling();
    void FillIconIndexList(int selectId);
    void IconIndexChosen();
    void MoveSelected(int step);
    void FillTargetMenu();
    void BrowseTarget();
    void BrowseStartDir();
    void BrowseIcon();
    void TryClose();
    void CloseNow(int result);
    void Refuse(const char *textKey, QWidget *field);
    const TRecAppBar *SelectedRecord() const;

    QList<TRecAppBar> FCopy;
    int FSelected = -1;
    bool FSuspendUpdate = false;
    QPointer<TZMTaskDialogForm> FQuestion;

    QScrollArea *FScroller;
    QToolBar *FPreview;
    QActionGroup *FPreviewGroup;
    QToolButton *FMoveLeft, *FRemove, *FMoveRight, *FAdd;
    QCheckBox *FBigIcons;
    QLineEdit *FPath, *FParams, *FStartDir, *FIconPath;
    QToolButton *FPathBrowse, *FPathList;
    QComboBox *FWindowMode, *FIconIndex;
    QPlainTextEdit *FPersonalHint;
    QCheckBox *FRunAs;
    QPushButton *FApply, *FOk, *FCancel;
    QList<QWidget *> FDetailEditors; // enabled for a button with a target only
};
