/*
 * Builds and runs the dialog that asks where entries go, for extraction from archives and for
 * downloads from a server. OpenExtractDialog creates it, hands it the preset and the kind of
 * showing, and returns while the user still decides. Becoming visible refills the history and
 * resets the options around the preset; pressing OK resolves the typed folder, creates it and
 * records it, and a failure there leaves the dialog up. The result reaches the caller through one
 * of two callbacks. The preset, base folder and download flag have to be set before showing,
 * because the show event reads them.
 */
#include "nonwinfs/frmUnArchive.h"

#include "Utils/uRecentDestinations.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uWebAddresses.h"
#include "UtilsUI/formSpComboList.h"
#include "UtilsUI/libFolderPickers.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uZMCommons.h"
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"
#include "platform/uPosixFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TformExtractArchive::TformExtractArchive(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formExtractArchive"));
    setWindowTitle(ZMText("ZMUnArcCaption"));
    FDest = new TZMPathHistoryCombo(this);
    FDest->setObjectName(QStringLiteral("cboPathAndHist"));
    FDest->setToolTip(ZMText("ZMUnArcDestHint"));
    FDest->setMinimumWidth(380);
    auto *browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("btnBrowseDest"));
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, &TformExtractArchive::BrowseClick);
    auto *destRow = new QHBoxLayout;
    destRow->addWidget(FDest, 1);
    destRow->addWidget(browse);

    FMask = new QComboBox(this);
    FMask->setObjectName(QStringLiteral("cboFilter"));
    FMask->setEditable(true);
    FMask->addItem(QStringLiteral("*.*"));
    FMask->setToolTip(ZMText("ZMCommMaskHint"));
    AcceptOnEnter(FMask, [this] { accept(); });
    FFolderPerArchive = new QCheckBox(ZMText("ZMUnArcFolderPerArc"), this);
    FFolderPerArchive->setObjectName(QStringLiteral("chkCreateFolderForEach"));

    FPasswordBox = new QGroupBox(ZMText("ZMArcPwdPassword"), this);
    FPasswordBox->setObjectName(QStringLiteral("gbSetPassword"));
    FPassword = new QLineEdit(FPasswordBox);
    FPassword->setObjectName(QStringLiteral("TntEdTypePwd"));
    FPassword->setEchoMode(QLineEdit::Password);
    FPassword->setToolTip(ZMText("ZMUnArcPwdHint"));
    FShowPassword = new QCheckBox(ZMText("ZMArcPwdShow"), FPasswordBox);
    FShowPassword->setObjectName(QStringLiteral("TntChkShowPwd"));
    FShowPassword->setToolTip(ZMText("ZMUnArcShowPwdHint"));
    // The tick box alone decides the echo mode, so unticking it in showEvent also masks the field
    // again.
    connect(FShowPassword, &QCheckBox::toggled, this,
            [this](bool shown) { FPassword->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });
    auto *passwordLayout = new QVBoxLayout(FPasswordBox);
    passwordLayout->addWidget(FPassword);
    passwordLayout->addWidget(FShowPassword);

    auto *fields = new QFormLayout;
    auto *destLabel = new QLabel(ZMText("ZMUnArcDestPath"), this);
    destLabel->setObjectName(QStringLiteral("lblDestPath"));
    destLabel->setBuddy(FDest);
    auto *maskLabel = new QLabel(ZMText("ZMUnArcMask"), this);
    maskLabel->setObjectName(QStringLiteral("lblMaskOfFilesToExtract"));
    maskLabel->setBuddy(FMask);
    fields->addRow(destLabel, destRow);
    fields->addRow(maskLabel, FMask);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons->setObjectName(QStringLiteral("pnlBtns"));
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setText(ZMText("ZMUnArcOK"));
    ok->setToolTip(ZMText("ZMUnArcOKHint"));
    QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setText(ZMText("ZMUnArcCancel"));
    cancel->setToolTip(ZMText("ZMUnArcCancelHint"));
    QPushButton *help = buttons->button(QDialogButtonBox::Help);
    help->setObjectName(QStringLiteral("TBXBtnHelp"));
    help->setText(ZMText("ZMUnArcHelp"));
    // Connected to this class's accept(), not straight to closing, so OK can be held back when the
    // folder cannot be made.
    connect(buttons, &QDialogButtonBox::accepted, this, &TformExtractArchive::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] { OpenWebAddress(WebAddress(waDoc)); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(FFolderPerArchive);
    layout->addWidget(FPasswordBox);
    layout->addStretch();
    layout->addWidget(buttons);
    // The window keeps to its layout's size hint, so it shrinks when showEvent hides the password
    // box and the folder tick box for a download.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString TformExtractArchive::DstPath() const { return FDest->currentText(); }
void TformExtractArchive::SetDstPath(const QString &path) { FDest->setEditText(path); }
QString TformExtractArchive::Filter() const { return FMask->currentText(); }
void TformExtractArchive::SetFilter(const QString &mask) { FMask->setEditText(mask); }
QString TformExtractArchive::Password() const { return FPassword->text(); }
bool TformExtractArchive::CreateOneFolderPerArc() const { return FFolderPerArchive->isChecked(); }

// Works on text alone and touches no disk. With the base "/data/in", "sub/../out" becomes
// "/data/in/sub/../out", is cleaned to "/data/in/out" and is returned as "/data/in/out/"; blanks
// alone give an empty string.
QString ResolveTypedFolder(const QString &text, const QString &baseFolder)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return {};
    QString path = typed.startsWith(u'~') ? QDir::homePath() + typed.mid(1) : typed;
    if (!path.startsWith(u'/'))
        path = QDir(baseFolder.isEmpty() ? QDir::homePath() : baseFolder).filePath(path);
    path = QDir::cleanPath(path);
    // cleanPath drops a trailing slash except on the root, so "/" is returned as it is and not as
    // "//".
    return path.endsWith(u'/') ? path : path + u'/';
}

QString TformExtractArchive::ResolvedDstPath() const { return ResolveTypedFolder(DstPath(), BaseFolder); }

// Runs each time the dialog is shown, so choices left from an earlier showing do not carry over;
// the destination and the mask stay as the caller set them.
void TformExtractArchive::showEvent(QShowEvent *event)
{
    // Saved first because clear() empties the edit text too. Adding items to an empty combo box
    // selects the first of them, so the index goes back to -1 before the preset is written; in
    // another order a recent folder would replace the caller's.
    const QString preset = DstPath();
    FDest->clear();
    // When the settings cannot be opened, the list just stays empty and the dialog is still
    // usable.
    if (const std::unique_ptr<TZMIniFile> ini = OpenIniWithRetry(SettingsFile.isEmpty() ? SettingsFilePath : SettingsFile))
        FDest->addItems(ZMRecentDestinations::Read(*ini));
    FDest->setCurrentIndex(-1);
    FDest->setEditText(preset);
    setWindowTitle(ZMText(ConfirmForFTP ? "ZMUnArcFTP" : "ZMUnArcArc"));
    FPasswordBox->setVisible(!ConfirmForFTP);
    FFolderPerArchive->setVisible(!ConfirmForFTP);
    ConfirmForFTP = false; // the next showing is an archive's again unless the caller says otherwise
    // Also reset when the box is hidden, so a download reports no folder per archive.
    FFolderPerArchive->setChecked(false);
    FPassword->clear();
    FShowPassword->setChecked(false);
    // Folders complete as they are typed, relative ones from the folder a
    // relative destination is taken from.
    SetEditAutoComplete(FDest->lineEdit(), true, BaseFolder.isEmpty() ? QDir::homePath() : BaseFolder);
    ApplySkinToControlTree(this);
    FDest->setFocus();
    QDialog::showEvent(event);
}

// An empty destination skips the creation and is accepted; the caller then gets an empty path.
void TformExtractArchive::accept()
{
    const QString destination = ResolvedDstPath();
    if (!destination.isEmpty() && !ZMPosix::MakePath(destination)) {
        TaskMessageBox(ZMText("ZMErrDestPathCannotCreate"), MB_OK | MB_ICONERROR);
        return;
    }
    // Comes after the folder was made, so a failed destination never enters the list. The trimmed
    // text is stored as typed: "out" stays "out", not its absolute form.
    ZMRecentDestinations::Remember(SettingsFile.isEmpty() ? SettingsFilePath : SettingsFile, DstPath().trimmed());
    QDialog::accept();
}

// The picker starts at the resolved folder and writes the choice into the same variable; when it
// returns false the typed text stays untouched.
void TformExtractArchive::BrowseClick()
{
    QString path = ResolvedDstPath();
    if (BrowseForFolder(ZMText("ZMDialogOpenSelectDir"), path, false, this))
        SetDstPath(path);
}

void OpenExtractDialog(QWidget *owner, const TExtractChoice &preset, bool forFTP,
                       std::function<void(const TExtractChoice &)> accepted, std::function<void()> cancelled)
{
    auto *dialog = new TformExtractArchive(owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetDstPath(preset.Destination);
    dialog->SetFilter(preset.Mask);
    dialog->BaseFolder = preset.Destination; // the folder shown, not the process's unseen working folder
    dialog->ConfirmForFTP = forFTP;
    // Escape and closing the window end here too, as a code other than Accepted. Both callbacks
    // are called without a check, so neither may be empty. The fields can still be read at this
    // point, since the deletion on close is deferred.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, accepted, cancelled](int code) {
        if (code != QDialog::Accepted)
            return cancelled();
        TExtractChoice choice;
        choice.Destination = dialog->ResolvedDstPath();
        choice.Mask = dialog->Filter();
        choice.Password = dialog->Password();
        choice.FolderPerArchive = dialog->CreateOneFolderPerArc();
        accepted(choice);
    });
    dialog->open();
}
