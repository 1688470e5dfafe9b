#pragma once
// The modal "Create file or folder" dialog: a folder, an empty file, a
// shortcut (a symbolic link to the focused item) or a file of a template
// type, in the pane's folder or, for a name starting with "/", in the folder
// that path names. A name that is not one valid name, or that exists already,
// is refused while the dialog stays open; a creation that fails ends it as
// failed, so no after-creation action runs.
#include <QDialog>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class TFrmLVControler;

class TformCreateItem : public QDialog
{
    Q_OBJECT
public:
    explicit TformCreateItem(QWidget *parent = nullptr);

    void SetControlerToUse(TFrmLVControler *controler) { FControlerToUse = controler; }
    TFrmLVControler *ControlerToUse() const { return FControlerToUse; }
    // A controller is set and its location can take new items.
    bool AllowCreation() const;
    // Entry of the type list: 0 empty file, 1 folder, 2 shortcut, then templates.
    void SelectType(int entry);
    // The type-change handler: tag, proposed name, enabled parts.
    void cbItemTypeClick();
    int ItemToCreateTag() const { return FItemToCreateTag; }
    // The name typed, then the full path of the created item.
    QString CreatedItem() const { return FCreatedItem; }
    // 0 nothing, 1 the editor, 2 the associated program; -1 when the choice is off.
    int AfterCreationChoice() const;

    QComboBox *cbItemType = nullptr;
    QLineEdit *edItemName = nullptr;
    QLabel *lblError = nullptr;
    QGroupBox *rgAfterCreation = nullptr;

    void btnOKClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    // The folder and the name the text stands for; false with the reason.
    bool SplitName(const QString &text, QString &folder, QString &name, QString &error) const;

    TFrmLVControler *FControlerToUse = nullptr;
    int FItemToCreateTag = -2;
    QString FCreatedItem;
    QLabel *FNameLabel = nullptr;
    QButtonGroup *FAfter = nullptr;
};
