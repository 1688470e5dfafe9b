/*
 * Asks for a type and a name and has the model of FControlerToUse create the item. The chosen type
 * drives the rest: it sets the tag, the proposed name and which fields are enabled. OK splits the
 * typed text into folder and name and refuses bad or existing names with the dialog still open;
 * otherwise it hides the dialog, creates the item and accepts or rejects by the result.
 * FControlerToUse must be set before OK can create anything.
 */
#include "app/frmCreateItem.h"

#include "frmLV/clsFrmLVControler.h"
#include "lang/uLang.h"
#include "platform/uPaths.h"
#include "platform/uPosixFiles.h"
#include "Utils/libShellNew.h"
#include "UtilsUI/libShellNewMenus.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uTaskDialog.h"

#include <algorithm>

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Positions in the type combo, so they must match the order in which FillNewItemCombo adds the
// entries.
constexpr int FolderEntry = 1;
constexpr int ShortcutEntry = 2;

bool IsOneValidName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/')
           && !name.contains(QChar(0));
}

// "a/b/c" below the pane's folder: a new folder is made with every level it
// needs; each level a name of its own (no "..", no empty level).
bool IsValidRelativePath(const QString &path)
{
    // split keeps empty parts, so "a//b" gives "a", "" and "b" and fails, as do "a/" and the empty
    // text.
    const QStringList levels = path.split(u'/');
    return std::all_of(levels.begin(), levels.end(), IsOneValidName);
}

} // namespace

TformCreateItem::TformCreateItem(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formCreateItem"));
    setWindowTitle(ZMText("ZMCreateItemTitle"));
    auto *layout = new QVBoxLayout(this);
    auto *typeLabel = new QLabel(ZMText("ZMCreateItemChooseType"), this);
    cbItemType = new QComboBox(this);
    cbItemType->setObjectName(QStringLiteral("cbItemType"));
    cbItemType->setMaxVisibleItems(20);
    typeLabel->setBuddy(cbItemType);
    FNameLabel = new QLabel(ZMText("ZMCreateItemTypeName"), this);
    FNameLabel->setWordWrap(true);
    edItemName = new QLineEdit(this);
    edItemName->setObjectName(QStringLiteral("edItemName"));
    FNameLabel->setBuddy(edItemName);
    lblError = new QLabel(this);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setWordWrap(true);
    lblError->setStyleSheet(QStringLiteral("QLabel { color: #C00000; }"));
    lblError->hide();
    rgAfterCreation = new QGroupBox(ZMText("ZMCreateItemAfter"), this);
    auto *afterLayout = new QVBoxLayout(rgAfterCreation);
    FAfter = new QButtonGroup(this);
    int id = 0;
    // The ids run 0, 1, 2 in the order of these keys, and AfterCreationChoice returns them;
    // reordering the keys changes what callers receive.
    for (const char *key : {"ZMCreateItemNothing", "ZMCreateItemEditor", "ZMCreateItemAssociated"}) {
        auto *radio = new QRadioButton(ZMText(key), rgAfterCreation);
        FAfter->addButton(radio, id++);
        afterLayout->addWidget(radio);
    }
    FAfter->button(0)->setChecked(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    NameStandardButtons(buttons);
    buttons->button(QDialogButtonBox::Ok)->setToolTip(ZMText("ZMCreateItemOKHint"));
    buttons->button(QDialogButtonBox::Cancel)->setToolTip(ZMText("ZMCreateItemCancelHint"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TformCreateItem::btnOKClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (QWidget *w : std::initializer_list<QWidget *>{typeLabel, cbItemType, FNameLabel, edItemName, lblError, rgAfterCreation})
        layout->addWidget(w);
    layout->addWidget(buttons);

    FillNewItemCombo(cbItemType);
    connect(cbItemType, &QComboBox::activated, this, &TformCreateItem::cbItemTypeClick);
    connect(edItemName, &QLineEdit::textEdited, lblError, &QLabel::hide);
    SelectType(FolderEntry);
    resize(460, 0);
}

bool TformCreateItem::AllowCreation() const { return FControlerToUse && FControlerToUse->ModelInUse()->CanCreateDir(); }

// setCurrentIndex does not emit activated, so the dependent fields are updated by an explicit
// call. An entry past the end selects the last one.
void TformCreateItem::SelectType(int entry)
{
    cbItemType->setCurrentIndex(qBound(0, entry, cbItemType->count() - 1));
    cbItemTypeClick();
}

void TformCreateItem::cbItemTypeClick()
{
    const int entry = cbItemType->currentIndex();
    // The first three entries get negative tags: 0 gives -3, 1 gives -2, 2 gives -1. Entries from
    // 3 on count up from 0.
    FItemToCreateTag = entry - 3;
    lblError->hide();
    const bool shortcut = entry == ShortcutEntry;
    FNameLabel->setEnabled(!shortcut);
    edItemName->setEnabled(!shortcut);
    if (shortcut) {
        edItemName->clear(); // the link's name comes from its target
    } else {
        // "Text Document [.txt]" proposes "New Text Document".
        const QString text = cbItemType->currentText();
        const qsizetype cut = text.indexOf(QLatin1String(" [."));
        edItemName->setText(ZMText("ZMNewSmthg").arg(cut >= 0 ? text.left(cut) : text));
    }
    const bool onDisk = FControlerToUse && FControlerToUse->Can(&TLocationCapabilities::NewFromTemplates);
    rgAfterCreation->setEnabled(entry != FolderEntry && !shortcut && onDisk);
}

// -1 means that the choice does not apply to the current type or location; otherwise the result is
// 0 to 2.
int TformCreateItem::AfterCreationChoice() const { return rgAfterCreation->isEnabled() ? FAfter->checkedId() : -1; }

void TformCreateItem::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    ApplySkinToControlTree(this); // the colours in force now, a skin or the user's
    // The controller may have changed since the last showing, so the fields that depend on it are
    // worked out again. A name typed earlier gives way to the proposal.
    cbItemTypeClick();
    if (edItemName->isEnabled()) {
        edItemName->setFocus();
        edItemName->selectAll();
    } else {
        cbItemType->setFocus();
    }
}

// An absolute path is cut at its last slash: "/tmp/a.txt" gives folder "/tmp/" and name "a.txt".
// Other text leaves folder empty, and the check then uses the model's own path. On false, error
// holds the message. FControlerToUse must be set.
bool TformCreateItem::SplitName(const QString &text, QString &folder, QString &name, QString &error) const
{
    folder.clear();
    name = text;
    if (text.startsWith(u'/')) {
        const qsizetype slash = text.lastIndexOf(u'/');
        folder = text.left(slash + 1);
        name = text.mid(slash + 1);
    }
    // The edit is empty for a shortcut, and the name check below would refuse that.
    if (FItemToCreateTag == ZMNewShortcut)
        return true;
    // Several levels pass only for a new folder typed as a relative path. After an absolute path,
    // name holds the last level alone, so "/tmp/" fails on an empty name.
    if (!IsOneValidName(name) && !(FItemToCreateTag == ZMNewFolder && folder.isEmpty() && IsValidRelativePath(name))) {
        error = ZMText("ZMCreateItemBadName").arg(text);
        return false;
    }
    const QString where = folder.isEmpty() ? FControlerToUse->ModelInUse()->Path : folder;
    if (!where.isEmpty() && ZMPosix::Exists(IncludeTrailingSlash(where) + name)) {
        error = ZMText("ZMCreateItemExists").arg(name);
        return false;
    }
    return true;
}

void TformCreateItem::btnOKClick()
{
    if (!FControlerToUse) {
        lblError->setText(ZMText("ZMErrDestPathNotSet"));
        lblError->show();
        return;
    }
    QString folder, name, error;
    if (!SplitName(edItemName->text(), folder, name, error)) {
        lblError->setText(error);
        lblError->show();
        edItemName->setFocus();
        return;
    }
    // Holds the typed text until the creation succeeds; then the returned name replaces it. After
    // a failure the typed text stays.
    FCreatedItem = edItemName->text();
    hide();
    // The location reports its own failures; the dialog then ends as failed.
    const QString created = FControlerToUse->ModelInUse()->CreateShortcut(FItemToCreateTag, folder, name);
    if (created.isEmpty()) {
        reject();
        return;
    }
    FCreatedItem = created;
    accept();
}
