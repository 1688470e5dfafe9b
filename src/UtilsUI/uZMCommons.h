#pragma once
// Message boxes and simple questions (all through the task dialog, titled
// with the application title), answers remembered in [MsgBoxRemChoices], the
// task-dialog implementation of the foundation's question interface, and the
// focus test. The widget-free helpers live in Utils/uZMCommonsCore.h.
#include "Utils/uUserQuestions.h"
#include "Utils/uZMCommonsCore.h"
#include "UtilsUI/uTaskDialog.h"

#include <QString>

#include <functional>

class QComboBox;
class QObject;
class QWidget;

// The application's title, as the role the process runs names it ("Zelmarosh"
// when none did): message boxes without a caption of their own show it. It is
// not handed to the window system, which would end every window's caption
// with it; each window's caption is its own.
void SetApplicationTitle(const QString &title);
QString ApplicationTitle();

// The remembered answer of the key, without showing anything; otherwise asks
// with a check box and, when it was ticked, remembers the answer.
int MessageDlgRemembered(const QString &key, const QString &text, const QString &checkBoxText, int iconKind,
                         TCommonButtons buttons);
// Task dialog with the application title, the text as body and a check box.
int TaskMessageWithCheckBox(const QString &text, TCommonButtons buttons, int iconKind, bool &checked,
                            const QString &checkBoxText);
// Task dialog with the application title, an instruction and the text.
int TaskMessageDlg(const QString &text, const QString &mainInstruction, TCommonButtons buttons, int iconKind);
// The message-box style call used by most of the system; answers 1 OK,
// 2 Cancel, 4 Retry, 6 Yes, 7 No, 8 Close.
int TaskMessageBox(const QString &text, unsigned flags);
// The buttons and the icon kind of message-box flags.
TCommonButtons MessageBoxButtons(unsigned flags);
int MessageBoxIconKind(unsigned flags);
// One OK button; kind 0 information, kind 1 error.
void ShowTypedMessage(const QString &text, int kind);
// OK/Cancel with an input field (style 1: masked); true on OK with the edited value.
bool TaskInputQuery(const QString &mainInstruction, const QString &text, QString &value, int style);
// Plays the sound of an icon kind: the display's bell named after the kind's
// sound (dialog-warning, -question, -error, -information), else the plain bell.
void PlayIconSound(int iconKind);
// Where the sounds go instead of the bell (tests listen); none restores the bell.
void SetIconSoundPlayer(std::function<void(int iconKind)> player);
// Registers the task-dialog answerer of AskUser (uUserQuestions.h) and the
// open-with chooser offered for files without an application; the
// start-up of every role calls it once.
void InstallTaskDialogQuestions();

// Whether the control can take the focus now: it accepts focus, is enabled and
// shown, and so is its window.
bool CanFocusControl(const QWidget *control);

// Enter in the editable combo box runs `accept` (its dialog's OK) unless the
// box's list is open, where Enter picks the entry. Without it the box's
// completion takes the first Enter for itself whenever the text shown,
// chosen whole, is one of the box's entries, and that Enter does nothing.
void AcceptOnEnter(QComboBox *box, std::function<void()> accept);

// A control's caption: an action's or a button's text, a menu's or a group
// box's title, a label's text; other controls have none.
void SetControlCaption(QObject *control, const QString &text);
