/*
 * Shows messages and questions as task dialogs, and holds a few helpers that need no dialog. The
 * dialog functions fill in the texts through AppDialog, take buttons and icon from MessageOptions
 * and pass both to ShowTaskDialog; message-box flags are first translated into a button set and an
 * icon kind. Encoding detection looks for a byte-order mark and otherwise scans the bytes.
 * TDeleteOldFilesThread walks a folder on its own thread and frees itself afterwards.
 */
#include "Utils/uZMCommons.h"

#include "Utils/uSettingsFiles.h"
#include "lang/uLang.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

namespace {

QString AppTitle()
{
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? ZMText("ZMTitle") : name;
}

// A task dialog captioned with the application's title.
TTaskDialog AppDialog(const QString &mainInstruction, const QString &text)
{
    TTaskDialog dialog;
    dialog.WindowCaption = AppTitle();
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

} // namespace

void PlayIconSound(int iconKind)
{
    if (iconKind != tiNone)
        QApplication::beep();
}

int TaskMessageWithCheckBox(const QString &text, TCommonButtons buttons, int iconKind, bool &checked,
                            const QString &checkBoxText)
{
    PlayIconSound(iconKind);
    TTaskDialog dialog = AppDialog(QString(), text);
    dialog.VerificationText = checkBoxText;
    TTaskDialogOptions options = MessageOptions(buttons, iconKind);
    options.FooterIcon = tfiWarning;
    const int result = ShowTaskDialog(dialog, options);
    // The incoming value of checked is not read; it is set here whichever button closed the
    // dialog.
    checked = dialog.VerificationChecked;
    return result;
}

int MessageDlgRemembered(const QString &key, const QString &text, const QString &checkBoxText, int iconKind,
                         TCommonButtons buttons)
{
    // -1 stands for no remembered answer; any other value ends the call with no dialog and no
    // sound.
    const int remembered = ReadRememberedChoice(key);
    if (remembered != -1)
        return remembered;
    bool checked = false;
    const int result = TaskMessageWithCheckBox(text, buttons, iconKind, checked, checkBoxText);
    // Whichever button was used is stored, Cancel included, and later calls with this key return
    // it without asking.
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
    // Flags of 0x34 give 4 here, so Yes and No. MB_OK and values without a case fall through to
    // the lone OK button.
    switch (flags & 0x0F) {
    case MB_OKCANCEL: return b(cbOK) | b(cbCancel);
    // The answers are those of Cancel, Retry and Close (2, 4 and 8), so callers must test for
    // these.
    case MB_ABORTRETRYIGNORE: return b(cbCancel) | b(cbRetry) | b(cbClose);
    case MB_YESNOCANCEL: return b(cbYes) | b(cbNo) | b(cbCancel);
    case MB_YESNO: return b(cbYes) | b(cbNo);
    case MB_RETRYCANCEL: return b(cbCancel) | b(cbRetry);
    case MB_CANCELTRYCONTINUE: return b(cbYes) | b(cbCancel) | b(cbRetry);
    }
    return b(cbOK);
}

int MessageBoxIconKind(unsigned flags)
{
    // Flags of 0x34 give 0x30 here, the warning icon. Without icon bits the result is tiNone, for
    // which PlayIconSound stays silent.
    switch (flags & 0xF0) {
    case MB_ICONERROR: return tiError;
    case MB_ICONQUESTION: return tiQuestion;
    case MB_ICONWARNING: return tiWarning;
    case MB_ICONINFORMATION: return tiInformation;
    }
    return tiNone;
}

int TaskMessageBox(const QString &text, unsigned flags)
{
    return TaskMessageDlg(text, QString(), MessageBoxButtons(flags), MessageBoxIconKind(flags));
}

void ShowTypedMessage(const QString &text, int kind)
{
    TTaskDialog dialog = AppDialog(AppTitle(), text);
    // Any kind but 1 is shown as information. Unlike TaskMessageDlg, this plays no sound.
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
    // Any result but OK leaves the caller's value as it was, since the edit happens in the
    // dialog's own copy.
    if (ShowTaskDialog(dialog, options) != mrOk)
        return false;
    value = dialog.QueryText;
    return true;
}

bool CanFocusControl(const QWidget *control)
{
    // The null test has to come first, as the others use the control.
    if (!control || control->focusPolicy() == Qt::NoFocus || !control->isEnabled() || !control->isVisible())
        return false;
    const QWidget *form = control->window();
    return form->isEnabled() && form->isVisible();
}

bool IsValidUtf8Stream(QIODevice &stream)
{
    constexpr qint64 BlockSize = 32768;
    constexpr qint64 ScanLimit = 1024 * 1024;
    // The scan covers the device from its very beginning, wherever the caller had it; a caller
    // that needs its old position must restore it.
    stream.seek(0);
    int pending = 0; // continuation bytes still expected, carried across blocks
    bool sawMultiByte = false, valid = true;
    while (valid) {
        const QByteArray block = stream.read(BlockSize);
        if (block.isEmpty())
            break;
        for (const char ch : block) {
            const auto c = static_cast<unsigned char>(ch);
            if (pending > 0) {
                // This is what exposes most 8-bit text: a Latin-1 "é" (0xE9) looks like the lead
                // of a three-byte sequence, but a following "s" (0x73) gives 0x40 instead of 0x80.
                if ((c & 0xC0) != 0x80) {
                    valid = false;
                    break;
                }
                --pending;
                continue;
            }
            // ASCII bytes are valid but prove nothing, so text made only of them ends with false
            // and is then taken as teAnsi.
            if (c < 0x80)
                continue;
            if ((c & 0xE0) == 0xC0)
                pending = 1;
            else if ((c & 0xF0) == 0xE0)
                pending = 2;
            else if ((c & 0xF8) == 0xF0)
                pending = 3;
            else {
                valid = false;
                break;
            }
            sawMultiByte = true;
        }
        // A short block means the end of the data. Otherwise the scan stops after 32 full blocks
        // (1 MiB), or at the first later block end where no sequence is open, so that the limit
        // itself never cuts a character.
        if (block.size() < BlockSize || (stream.pos() >= ScanLimit && pending == 0))
            break;
    }
    // A sequence cut by the end of the data is invalid.
    if (pending > 0 && stream.atEnd())
        valid = false;
    stream.seek(0);
    return valid && sawMultiByte;
}

TZMTextEncoding DetectStreamEncoding(QIODevice &stream)
{
    const qint64 start = stream.pos();
    const QByteArray two = stream.read(2);
    if (two == QByteArray("\xFF\xFE", 2))
        return teUtf16LE;
    if (two == QByteArray("\xFE\xFF", 2))
        return teUtf16BE;
    // No UTF-16 mark: the bytes read for the test belong to the text or to a UTF-8 mark, so they
    // are read again.
    stream.seek(start);
    if (stream.size() - start >= 3) {
        if (stream.read(3) == QByteArray("\xEF\xBB\xBF", 3))
            return teUtf8;
        stream.seek(start);
    }
    const bool utf8 = IsValidUtf8Stream(stream);
    // The scan left the device at 0, which need not be where the caller had it.
    stream.seek(start);
    return utf8 ? teUtf8 : teAnsi;
}

TZMTextEncoding DetectFileEncoding(const QString &fileName)
{
    QFile file(fileName);
    // A file that cannot be opened gives the same answer as plain 8-bit text; the caller cannot
    // tell the two apart.
    if (!file.open(QIODevice::ReadOnly))
        return teAnsi;
    return DetectStreamEncoding(file);
}

TDeleteOldFilesThread::TDeleteOldFilesThread(const QString &rootFolder, const QString &extension, int ageInDays,
                                             bool recursive, bool createSuspended)
    : FRootFolder(rootFolder.endsWith(u'/') ? rootFolder : rootFolder + u'/')
    , FExtension(extension.toLower())
    , FAgeInDays(ageInDays)
    , FRecursive(recursive)
{
    // Both "LOG" and ".log" end up as ".log". An empty extension becomes ".", which matches only
    // names ending in a dot, not every file.
    if (!FExtension.startsWith(u'.'))
        FExtension.prepend(u'.');
    // The object must be made with new, and its pointer must not be used once the thread may have
    // finished. If it was created suspended, it lives until the caller starts it or deletes it.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (!createSuspended)
        start(QThread::LowestPriority);
}

void TDeleteOldFilesThread::run()
{
    if (QFileInfo(FRootFolder).isDir())
        PruneFolder(FRootFolder);
}

void TDeleteOldFilesThread::PruneFolder(const QString &folder)
{
    if (isInterruptionRequested())
        return;
    // The limit is a moment in UTC, so a change to or from daylight-saving time does not shift it.
    // With 30 days, a file written exactly 30 days ago stays.
    const QDateTime limit = QDateTime::currentDateTimeUtc().addDays(-FAgeInDays);
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo &file : files) {
        if (isInterruptionRequested())
            return;
        if (file.isSymLink() || !file.fileName().toLower().endsWith(FExtension))
            continue;
        if (file.lastModified().toUTC() < limit)
            QFile::remove(file.filePath()); // a file that cannot go stays
    }
    if (!FRecursive)
        return;
    const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo &sub : folders) {
        // Skipping linked folders keeps the walk inside the tree and free of cycles. After an
        // interruption request each further call returns at its first test.
        if (!sub.isSymLink())
            PruneFolder(sub.filePath() + u'/');
    }
}
