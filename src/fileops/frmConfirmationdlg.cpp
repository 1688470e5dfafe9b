/*
 * Asks one question and turns the button pressed into a single answer code, with a new path when
 * the item is to be renamed. Design fits the prepared widgets to the question, reading the rename
 * and replacing paths set before it, and button clicks go to Choose. Plain answers pass straight
 * to Finish, while Rename goes through AnswerRename, which takes a typed name or leads into a
 * chain of save dialog and follow-up question. Finish lets one answer through, closes the dialog
 * and emits Answered. Escape goes through reject() instead, so finished() reports it and Answered
 * stays silent.
 */
#include "fileops/frmConfirmationdlg.h"

#include "Utils/libFileUtils.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "Utils/uThumbnails.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uTaskDialog.h"
#include "UtilsUI/uWindowServices.h"
#include "UtilsUI/uZMCommons.h"
#include "lang/uLang.h"
#include "platform/FindData.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Ties a button to its caption and hint, which are text keys for ZMText, and to the code the
// dialog ends with. A null Hint means no tooltip.
struct TButtonInfo
{
    TBtnType Type;
    const char *Caption;
    const char *Hint;
    int Result;
};

// In the order they are shown.
const TButtonInfo KButtons[] = {
    {btYes, "ZMConfirmYes", nullptr, dmmrYes},
    {btNo, "ZMConfirmNo", nullptr, dmmrNo},
    {btOK, "ZMConfirmOK", nullptr, dmmrOK},
    {btCancel, "ZMConfirmCancel", "ZMConfirmHintCancel", dmmrCancel},
    {btRetry, "ZMConfirmRetry", "ZMConfirmHintRetry", dmmrRetry},
    {btIgnore, "ZMConfirmIgnore", "ZMConfirmHintIgnore", dmmrIgnore},
    {btRename, "ZMConfirmRename", "ZMConfirmHintRename", dmmrRename},
    {btElevate, "ZMConfirmElevate", "ZMConfirmHintElevate", dmmrTryElevated},
    {btViewLog, "ZMConfirmViewLog", "ZMConfirmHintViewLog", dmmrNone},
};

constexpr int KTextWidth = 750;
constexpr int KTextMinHeight = 100;

// "size, date" of a file as the lists show them; empty when it cannot be read.
QString SizeAndDate(const QString &path)
{
    FindData data;
    if (!GetFindData(path, data))
        return QString();
    return FormatFileSize(ZMSettings::FormatSize, qint64(data.nFileSize)) + QStringLiteral(", ")
           + QLocale().toString(FileTimeToLocalDateTime(data.ftLastWriteTime), QLocale::ShortFormat);
}

// A path whose folder the file system holds (not one inside an archive or on a server).
bool IsOnTheDisk(const QString &path)
{
    return path.startsWith(u'/') && ZMPosix::IsFolder(path.left(path.lastIndexOf(u'/') + 1));
}

// A name the destination's folder can take as one name.
bool IsUsableName(const QString &name)
{
    // Dot names and slashes would lead to another folder once AnswerRename joins the name to the
    // old one, and a NUL cannot be part of a POSIX file name.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/')
           && !name.contains(QChar(0));
}

} // namespace

// Counts up from 2 until the disk has no entry of that name, and returns the name without its
// folder. With report (2).txt present, the path of report.txt gives report (3).txt. Nothing is
// reserved, so the name may be taken by the time it is used.
QString FreeNameBeside(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    // A leading dot starts a hidden name, not an extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    // For .bashrc the dot is at 0, so the whole name is the stem and the result is .bashrc (2);
    // for a.tar.gz the last dot counts, giving a.tar (2).gz.
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = stem + QStringLiteral(" (%1)").arg(n) + extension;
        if (!ZMPosix::Exists(folder + candidate))
            return candidate;
    }
}

QIcon ZMQuestionIcon(TDlgType type)
{
    QStyle *style = QApplication::style();
    switch (type) {
    case dtWarning: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case dtError: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case dtConfirmation: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case dtInformation:
    case dtLockedFile: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    default: return {};
    }
}

TfrmConfirmDialog::TfrmConfirmDialog(QWidget *parent) : QDialog(parent)
{
    // The dialog deletes itself once closed, so it must be created with new, and a plain pointer
    // to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    StayOnTopWithOwner(this);
    auto *layout = new QVBoxLayout(this);
    FLog = new QPlainTextEdit(this);
    FLog->setReadOnly(true);
    FLog->hide();
    layout->addWidget(FLog);

    auto *textRow = new QHBoxLayout;
    FIcon = new QLabel(this);
    FIcon->setAlignment(Qt::AlignTop);
    FText = new QLabel(this);
    FText->setTextFormat(Qt::PlainText); // "&" shows as itself
    FText->setWordWrap(true);
    FText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    FText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textRow->addWidget(FIcon);
    textRow->addWidget(FText, 1);
    layout->addLayout(textRow, 1);
    FFiles = new QLabel(this);
    FFiles->setObjectName(QStringLiteral("lblFiles"));
    FFiles->setTextFormat(Qt::PlainText);
    FFiles->hide();
    layout->addWidget(FFiles);
    FRenamePanel = new QWidget(this);
    auto *renameRow = new QHBoxLayout(FRenamePanel);
    renameRow->setContentsMargins(0, 0, 0, 0);
    renameRow->addWidget(new QLabel(ZMText("ZMConfirmNewName"), FRenamePanel));
    FNewName = new QLineEdit(FRenamePanel);
    FNewName->setObjectName(QStringLiteral("edNewName"));
    renameRow->addWidget(FNewName, 1);
    FRenamePanel->hide();
    layout->addWidget(FRenamePanel);
    connect(FNewName, &QLineEdit::returnPressed, this, &TfrmConfirmDialog::AnswerRename);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    for (const TButtonInfo &info : KButtons) {
        auto *button = new QPushButton(ZMText(info.Caption), this);
        if (info.Hint)
            button->setToolTip(ZMText(info.Hint));
        // With auto default on, Qt would hand Enter to whichever button has the focus, overruling
        // the default that Design chose.
        button->setAutoDefault(false);
        button->hide();
        buttonRow->addWidget(button);
        FButtons.insert(info.Type, button);
        connect(button, &QPushButton::clicked, this, [this, type = info.Type] { Choose(type); });
    }
    layout->addLayout(buttonRow);
    // Try Elevated carries the small elevation shield.
    if (QPixmap shield; shield.loadFromData(ShieldIconPNG(), "PNG"))
        FButtons.value(btElevate)->setIcon(QIcon(shield));

    FApplyPanel = new QWidget(this);
    auto *applyRow = new QHBoxLayout(FApplyPanel);
    applyRow->setContentsMargins(0, 0, 0, 0);
    FApplyToAll = new QCheckBox(ZMText("ZMConfirmApplyToAll"), FApplyPanel);
    FApplyToAll->setFocusPolicy(Qt::NoFocus); // the focus stays on the buttons
    applyRow->addWidget(FApplyToAll);
    applyRow->addStretch();
    layout->addWidget(FApplyPanel);
}

// Fits the dialog to one question. The replacing file must be set before this call too, since the
// lines about both files are worked out here. A default button that is not in the set is dropped:
// with Yes, No and Cancel offered, asking for Retry leaves Yes as the default.
void TfrmConfirmDialog::Design(TBtnTypes buttons, TDlgType type, const QString &text, const QString &title,
                               int defaultButton)
{
    if (defaultButton >= 0 && !(buttons & Btn(TBtnType(defaultButton))))
        defaultButton = -1;
    FDialogType = type;
    // The application's title (with its version) when the box has no caption of its own.
    setWindowTitle(!title.isEmpty() ? title : ApplicationTitle());
    FText->setText(text);
    const QIcon icon = ZMQuestionIcon(type);
    FIcon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(32, 32));
    FIcon->setVisible(!icon.isNull());
    bool first = true;
    for (const TButtonInfo &info : KButtons) {
        const bool shown = buttons & Btn(info.Type);
        QPushButton *button = FButtons.value(info.Type);
        button->setVisible(shown);
        button->setDefault(false);
        if (shown && (defaultButton >= 0 ? info.Type == defaultButton : first)) {
            button->setDefault(true);
            button->setFocus();
        }
        if (shown)
            first = false;
    }
    FApplyPanel->setVisible(buttons & (Btn(btYes) | Btn(btNo) | Btn(btIgnore)));
    // The save dialog shows the disk's folders only: an item elsewhere is renamed in the field.
    const bool renames = (buttons & Btn(btRename)) && !FRenamePath.isEmpty() && !IsOnTheDisk(FRenamePath);
    FRenamePanel->setVisible(renames);
    if (renames)
        FNewName->setText(FreeNameBeside(FRenamePath));
    ShowFiles();
    // Wrap at 750 pixels; a short text still gets a text area 100 pixels high.
    const QRect box = FText->fontMetrics().boundingRect(QRect(0, 0, KTextWidth, 100000), Qt::TextWordWrap, text);
    // The rectangle measured above is far taller than a message needs, so only its width forces a
    // wrap and box.height() is the wrapped height. A text 300 pixels wide gets a minimum width of
    // 302.
    FText->setMinimumWidth(qMin(KTextWidth, box.width() + 2));
    FText->setMinimumHeight(qMax(KTextMinHeight, box.height()));
    adjustSize();
}

void TfrmConfirmDialog::showEvent(QShowEvent *event)
{
    // The sound of the question's kind; a kind without a system sound gets the plain beep.
    int sound = tiNotUsed;
    switch (FDialogType) {
    case dtWarning: sound = tiWarning; break;
    case dtError: sound = tiError; break;
    case dtInformation: sound = tiInformation; break;
    case dtConfirmation: sound = tiQuestion; break;
    default: break;
    }
    PlayIconSound(sound);
    // The skin may have changed since the program started.
    ApplySkinToControlTree(this);
    QDialog::showEvent(event);
}

void TfrmConfirmDialog::SetLog(const QString &log)
{
    FLog->setPlainText(log);
}

// Looks the code up in KButtons, then treats two buttons apart: the log button unfolds the log and
// leaves the question open, and Rename needs a new name before it can end the dialog. Other codes
// go to Finish, so Yes with the box ticked gives dmmrYesToAll, while Cancel and Retry stay as they
// are.
void TfrmConfirmDialog::Choose(TBtnType type)
{
    int code = dmmrNone;
    for (const TButtonInfo &info : KButtons)
        if (info.Type == type)
            code = info.Result;
    if (type == btViewLog) {
        FButtons.value(btViewLog)->setEnabled(false);
        FLog->show();
        resize(width(), height() + FLog->sizeHint().height());
        return;
    }
    if (type == btRename) {
        AnswerRename();
        return;
    }
    // A panel hidden by Design could still hold a ticked box, hence the test of its visibility.
    if (FApplyToAll->isChecked() && FApplyPanel->isVisible()) {
        if (code == dmmrYes)
            code = dmmrYesToAll;
        else if (code == dmmrNo)
            code = dmmrNoToAll;
        else if (code == dmmrIgnore)
            code = dmmrIgnoreAll;
    }
    Finish(code);
}

void TfrmConfirmDialog::Finish(int code)
{
    // Return in the name field also reaches the default button: one answer only.
    if (FAnswered)
        return;
    FAnswered = true;
    // done() sets result(), which Answer() reads, so the signal must come after it. Qt defers the
    // deletion on close to the event loop, so this object still exists for the emit.
    done(code);
    emit Answered(Answer());
}

// Needs both files readable: when one of them gives no size and date, the label is hidden as a
// whole.
void TfrmConfirmDialog::ShowFiles()
{
    const QString existing = FReplacing.isEmpty() ? QString() : SizeAndDate(FRenamePath);
    const QString replacing = FReplacing.isEmpty() ? QString() : SizeAndDate(FReplacing);
    const bool shown = !existing.isEmpty() && !replacing.isEmpty();
    FFiles->setVisible(shown);
    if (shown)
        FFiles->setText(ZMText("ZMConfirmExistingFile").arg(existing) + u'\n'
                        + ZMText("ZMConfirmReplacingFile").arg(replacing));
}

// Takes the typed name when the name panel is on show; otherwise an empty rename path ends the
// dialog at once and a set one opens the save dialog. Both the Rename button and Return in the
// name field lead here.
void TfrmConfirmDialog::AnswerRename()
{
    // Finish guards the answer code, but this test also keeps FRenamePath unchanged and the save
    // dialog closed once an answer is given.
    if (FAnswered)
        return;
    if (!FRenamePanel->isVisible()) {
        // Nothing to rename here (the question after a cancelled save dialog):
        // the one who asked opens the save dialog again.
        if (FRenamePath.isEmpty())
            Finish(dmmrRename);
        else
            OpenSaveAs();
        return;
    }
    const QString name = FNewName->text().trimmed();
    if (!IsUsableName(name)) {
        FNewName->setFocus();
        FNewName->selectAll();
        QApplication::beep();
        return;
    }
    // Must be set before Finish, because Answer() carries the path in the signal.
    FRenamePath = FRenamePath.left(FRenamePath.lastIndexOf(u'/') + 1) + name;
    Finish(dmmrRename);
}

QFileDialog *TfrmConfirmDialog::SaveAsDialog() const { return FSaveAs; }

// Returns at once; the result arrives in the finished handler. An accepted file becomes
// FRenamePath and ends this dialog, anything else leads to AskAfterSaveAsAborted, which may call
// back here.
void TfrmConfirmDialog::OpenSaveAs()
{
    const qsizetype slash = FRenamePath.lastIndexOf(u'/');
    const QString name = FRenamePath.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    auto *dialog = new QFileDialog(this, ZMText("ZMOpsTrdSaveAs"), FRenamePath.left(slash + 1));
    dialog->setObjectName(QStringLiteral("dlgSaveAs"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // A name that exists is asked about by the operation itself, as any collision.
    dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    // For photo.jpg the suffix is jpg, so typing holiday yields holiday.jpg.
    if (dot > 0)
        dialog->setDefaultSuffix(name.mid(dot + 1));
    dialog->selectFile(FreeNameBeside(FRenamePath));
    connect(dialog, &QDialog::finished, this, [this, dialog](int code) {
        const QStringList chosen = dialog->selectedFiles();
        if (code == QDialog::Accepted && !chosen.isEmpty()) {
            FRenamePath = chosen.first();
            Finish(dmmrRename);
        } else {
            AskAfterSaveAsAborted();
        }
    });
    FSaveAs = dialog;
    dialog->open();
}

// The question gets no rename path, so its own Rename button ends it with dmmrRename instead of
// opening a second save dialog, and the handler below reopens the one of this dialog.
void TfrmConfirmDialog::AskAfterSaveAsAborted()
{
    auto *question = new TfrmConfirmDialog(this);
    question->setObjectName(QStringLiteral("frmSaveAsAborted"));
    question->Design(Btn(btCancel) | Btn(btIgnore) | Btn(btRename), dtConfirmation, ZMText("ZMOpsTrdSaveAsAborted"));
    // Closed without a button, it cancels as its Cancel does.
    connect(question, &QDialog::finished, this, [this](int code) {
        // Escape gives QDialog::Rejected, which is neither Rename nor Ignore and so becomes
        // dmmrCancel. Ignore with the box ticked passes on as dmmrIgnoreAll.
        if (code == dmmrRename)
            OpenSaveAs();
        else
            Finish(code == dmmrIgnore || code == dmmrIgnoreAll ? code : dmmrCancel);
    });
    FSaveAsAborted = question;
    question->open();
}
