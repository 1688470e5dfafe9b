/*
 * Asks the user through the task dialog and hands back the answers. AppDialog supplies the texts
 * and MessageOptions the buttons and icon, then ShowTaskDialog runs the question; the message-box
 * style calls first translate their flags and go through TaskMessageDlg. The title and the sound
 * player are process-wide, so a change to either counts from the next message on.
 * InstallTaskDialogQuestions connects these dialogs to the question interface, and small helpers
 * deal with focus, Enter and captions.
 */
#include "UtilsUI/uZMCommons.h"

#include "Utils/libShellExecute.h"
#include "Utils/uSettingsFiles.h"
#include "UtilsUI/frmChooseApp.h"
#include "lang/uLang.h"
#include "platform/uDisplayBell.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QAbstractButton>
#include <QGroupBox>
#include <QMenu>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>

namespace {

QString &StoredApplicationTitle()
{
    static QString title;
    return title;
}

// A task dialog captioned with the application's title.
TTaskDialog AppDialog(const QString &mainInstruction, const QString &text)
{
    TTaskDialog dialog;
    dialog.WindowCaption = ApplicationTitle();
    dialog.MainInstruction = mainInstruction;
    dialog.BodyText = text;
    return dialog;
}

// Buttons and main icon of a plain message.
TTaskDialogOptions MessageOptions(TCommonButtons buttons, int iconKind)
{
    TTaskDialogOptions options;
    options.Buttons = buttons;
    options.MainIcon = iconKind;
    return options;
}

std::function<void(int)> &IconSoundPlayer()
{
    static std::function<void(int)> player;
    return player;
}

} // namespace

void SetApplicationTitle(const QString &title) { StoredApplicationTitle() = title; }

QString ApplicationTitle()
{
    const QString &title = StoredApplicationTitle();
    return title.isEmpty() ? ZMText("ZMTitle") : title;
}

namespace {
// The sound theme's event of each icon kind (freedesktop sound naming).
const char *IconSoundName(int iconKind)
{
    switch (iconKind) {
    case tiWarning: return "dialog-warning";
    case tiQuestion: return "dialog-question";
    case tiError: return "dialog-error";
    default: return "dialog-information"; // information and shield
    }
}
} // namespace

void PlayIconSound(int iconKind)
{
    if (iconKind == tiNone)
        return;
    if (IconSoundPlayer())
        IconSoundPlayer()(iconKind);
    else if (!ZMDisplayBell::Ring(IconSoundName(iconKind)))
        QApplication::beep();
}

void SetIconSoundPlayer(std::function<void(int)> player) { IconSoundPlayer() = std::move(player); }

int TaskMessageWithCheckBox(const QString &text, TCommonButtons buttons, int iconKind, bool &checked,
                            const QString &checkBoxText)
{
    PlayIconSound(iconKind);
    TTaskDialog dialog = AppDialog(QString(), text);
    dialog.VerificationText = checkBoxText;
    TTaskDialogOptions options = MessageOptions(buttons, iconKind);
    options.FooterIcon = tfiWarning;
    const int result = ShowTaskDialog(dialog, options);
    // Written for every answer, Cancel included; what checked held on entry is not passed to the
    // dialog.
    checked = dialog.VerificationChecked;
    return result;
}

int MessageDlgRemembered(const QString &key, const QString &text, const QString &checkBoxText, int iconKind,
                         TCommonButtons buttons)
{
    // -1 stands for no stored answer, so any other value is returned at once, with no dialog and
    // no sound.
    const int remembered = ReadRememberedChoice(key);
    if (remembered != -1)
        return remembered;
    bool checked = false;
    const int result = TaskMessageWithCheckBox(text, buttons, iconKind, checked, checkBoxText);
    // Whatever button closed the dialog is stored: a ticked box with Cancel makes Cancel the
    // answer from then on.
    if (checked)
        WriteRememberedChoice(key, result); // a failure to store is ignored
    return result;
}

int TaskMessageDlg(const QString &text, const QString &mainInstruction, TCommonButtons buttons, int iconKind)
{
    PlayIconSound(iconKind);
    TTaskDialog dialog = AppDialog(mainInstruction, text);
    return ShowTaskDialog(dialog, MessageOptions(buttons, iconKind));
}

TCommonButtons MessageBoxButtons(unsigned flags)
{
    auto b = [](TCommonButton button) { return CommonButton(button); };
    // The low four bits choose the buttons and the next four the icon, so MB_YESNO |
    // MB_ICONQUESTION gives Yes and No here and tiQuestion in MessageBoxIconKind.
    switch (flags & 0x0F) {
    case MB_OKCANCEL: return b(cbOK) | b(cbCancel);
    // No Abort or Ignore button is made: the answers are Cancel, Retry and Close, and a caller
    // must test for those.
    case MB_ABORTRETRYIGNORE: return b(cbCancel) | b(cbRetry) | b(cbClose);
    case MB_YESNOCANCEL: return b(cbYes) | b(cbNo) | b(cbCancel);
    case MB_YESNO: return b(cbYes) | b(cbNo);
    case MB_RETRYCANCEL: return b(cbCancel) | b(cbRetry);
    case MB_CANCELTRYCONTINUE: return b(cbYes) | b(cbCancel) | b(cbRetry);
    }
    // Plain OK and values not listed end here, so the set is never empty.
    return b(cbOK);
}

int MessageBoxIconKind(unsigned flags)
{
    switch (flags & 0xF0) {
    case MB_ICONERROR: return tiError;
    case MB_ICONQUESTION: return tiQuestion;
    case MB_ICONWARNING: return tiWarning;
    case MB_ICONINFORMATION: return tiInformation;
    }
    // No icon also means no sound, as PlayIconSound is silent for tiNone.
    return tiNone;
}

int TaskMessageBox(const QString &text, unsigned flags)
{
    return TaskMessageDlg(text, QString(), MessageBoxButtons(flags), MessageBoxIconKind(flags));
}

void ShowTypedMessage(const QString &text, int kind)
{
    // The title serves as caption and as instruction; this function plays no sound.
    TTaskDialog dialog = AppDialog(ApplicationTitle(), text);
    TTaskDialogOptions options = MessageOptions(CommonButton(cbOK), kind == 1 ? tiError : tiInformation);
    options.DefaultButton = mrOk;
    ShowTaskDialog(dialog, options);
}

bool TaskInputQuery(const QString &mainInstruction, const QString &text, QString &value, int style)
{
    TTaskDialog dialog = AppDialog(mainInstruction, text);
    dialog.QueryText = value;
    TTaskDialogOptions options = MessageOptions(CommonButton(cbOK) | CommonButton(cbCancel), tiQuestion);
    options.Flags = tdfQuery | tdfQueryFieldFocused | (style == 1 ? tdfQueryMasked : 0);
    if (ShowTaskDialog(dialog, options) != mrOk)
        return false;
    // Reached only on OK, so after Cancel the caller's value is as it was.
    value = dialog.QueryText;
    return true;
}

bool CanFocusControl(const QWidget *control)
{
    // isVisible is false while an ancestor is hidden, so a control on a tab page that is not in
    // front fails here.
    if (!control || control->focusPolicy() == Qt::NoFocus || !control->isEnabled() || !control->isVisible())
        return false;
    const QWidget *form = control->window();
    return form->isEnabled() && form->isVisible();
}

namespace {
class TTaskDialogQuestions final : public TZMUserQuestions
{
public:
    int MessageBox(const QString &text, const QString &mainInstruction, unsigned flags) override
    {
        return TaskMessageDlg(text, mainInstruction, MessageBoxButtons(flags), MessageBoxIconKind(flags));
    }
};
} // namespace

void InstallTaskDialogQuestions()
{
    // SetUserQuestions takes a pointer, so the object is static and lives until the process ends.
    static TTaskDialogQuestions questions;
    SetUserQuestions(&questions);
    SetOpenWithChooser(&TfrmChooseApp::ShowForFile);
}

namespace {

class TEnterInComboAccepts : public QObject
{
public:
    TEnterInComboAccepts(QComboBox *box, std::function<void()> accept) : QObject(box), FBox(box), FAccept(std::move(accept))
    {
        // The box is also the parent, so the filter is deleted with it and FBox stays valid while
        // events arrive.
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != FBox || event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) || FBox->view()->isVisible())
            return false;
        FAccept();
        // The key is used up here, so neither the box nor its dialog's default button acts on it
        // as well.
        return true;
    }

private:
    QComboBox *FBox;
    std::function<void()> FAccept;
};

} // namespace

void AcceptOnEnter(QComboBox *box, std::function<void()> accept)
{
    // The box owns the filter. Of two filters on one box Qt runs the newer first, and as that one
    // uses up Enter, the older accept is not called.
    new TEnterInComboAccepts(box, std::move(accept));
}

void SetControlCaption(QObject *control, const QString &text)
{
    // qobject_cast gives null for a null control, so nothing happens then. Subclasses match too: a
    // check box is taken as a QAbstractButton.
    if (auto *action = qobject_cast<QAction *>(control))
        action->setText(text);
    else if (auto *menu = qobject_cast<QMenu *>(control))
        menu->setTitle(text);
    else if (auto *group = qobject_cast<QGroupBox *>(control))
        group->setTitle(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(control))
        label->setText(text);
}
