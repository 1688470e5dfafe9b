#pragma once
// Message boxes and simple questions (all through the task dialog, titled
// with the application title), answers remembered in [MsgBoxRemChoices], and
// small shared helpers: focus test, text-encoding detection, pruning of old
// files.
#include "Utils/uTaskDialog.h"

#include <QString>
#include <QThread>

class QIODevice;
class QWidget;

// Message-box style flags: the low 4 bits choose the buttons, the next 4 the icon.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_CANCELTRYCONTINUE = 0x6;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;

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
// Plays the sound of an icon kind (the desktop's bell).
void PlayIconSound(int iconKind);

// Whether the control can take the focus now: it accepts focus, is enabled and
// shown, and so is its window.
bool CanFocusControl(const QWidget *control);

enum TZMTextEncoding { teAnsi, teUtf8, teUtf16LE, teUtf16BE };
// From the byte-order mark (the device stays after it), else UTF-8 when the
// content is valid UTF-8 with at least one multi-byte sequence, else the
// locale's 8-bit encoding.
TZMTextEncoding DetectStreamEncoding(QIODevice &stream);
TZMTextEncoding DetectFileEncoding(const QString &fileName);
// Checks up to about 1 MiB from the start, in blocks; a sequence cut by a block
// end is carried into the next block. True only when no invalid sequence was
// met and at least one multi-byte sequence was seen. Rewinds the device.
bool IsValidUtf8Stream(QIODevice &stream);

// Deletes, at the lowest priority, the files of a folder (and its sub-folders
// when recursive) whose names end with the extension and whose last write is
// more than AgeInDays days old. Symlinks are never followed nor deleted.
// Deletes itself when done.
class TDeleteOldFilesThread : public QThread
{
    Q_OBJECT
public:
    TDeleteOldFilesThread(const QString &rootFolder, const QString &extension, int ageInDays, bool recursive,
                          bool createSuspended = false);
    QString FRootFolder; // with a trailing "/"
    QString FExtension;  // lower-case, with its leading "."
    int FAgeInDays;
    bool FRecursive;

    // The work itself, on the calling thread (run() calls it).
    void PruneFolder(const QString &folder);

protected:
    void run() override;
};
