#pragma once
// The question protocol of the workers and the file operations' own types:
// buttons, question kinds, answers, remembered policies, the work list.
#include "Utils/uOperationKind.h"

#include <QString>
#include <QtGlobal>

enum TOperationStatus : quint8 {
    osPending = 0,
    osErrorCancel = 1,   // failed, the operation stops
    osElevate = 2,
    osDone = 3,
    osElevateDelSrc = 4,
    osSkipped = 5,
    osRetryItem = 6,
};

struct TOperationItem
{
    QString SrcItem;
    QString DstItem;
    qint64 Size = 0;
    TOperationStatus OperationStatus = osPending;
};
// A work list of many thousand entries grows by moving its memory, not by
// copying each entry's strings.
Q_DECLARE_TYPEINFO(TOperationItem, Q_RELOCATABLE_TYPE);

// Buttons a question offers: a bit set, bit = 1 << ordinal.
enum TBtnType : quint8 {
    btYes, btNo, btOK, btCancel, btRetry, btIgnore, btNoToAll, btYesToAll,
    btHelp, btRename, btIgnoreAll, btViewLog, btElevate,
};
using TBtnTypes = quint16;
constexpr TBtnTypes Btn(TBtnType b) { return TBtnTypes(1u << unsigned(b)); }

// The button sets the workers use.
namespace ZMButtons {
constexpr TBtnTypes Ok = 4;
constexpr TBtnTypes OkCancel = 12;
constexpr TBtnTypes YesNoCancelAll = 203;
constexpr TBtnTypes CancelRename = 520;
constexpr TBtnTypes IgnoreRename = 544;
constexpr TBtnTypes CancelIgnoreRename = 552;
constexpr TBtnTypes YesNoCancelAllRename = 715;
constexpr TBtnTypes CancelIgnoreAll = 1064;
constexpr TBtnTypes YesCancelIgnoreAll = 1193;
constexpr TBtnTypes YesNoElevate = 4099;
constexpr TBtnTypes CancelElevate = 4104;
constexpr TBtnTypes YesCancelElevate = 4105;
constexpr TBtnTypes CancelIgnoreAllElevate = 5160;
constexpr TBtnTypes CancelRetryIgnoreAllElevate = 5176;
} // namespace ZMButtons

enum TDlgType : quint8 {
    dtWarning = 0, dtError = 1, dtInformation = 2, dtConfirmation = 3, dtCustom = 4, dtLockedFile = 5,
    // A password: OK answers with the typed text in TZMAnswer::RenamedPath.
    dtPassword = 6,
    // The destination lacks the space the items need: a task dialog whose
    // command links answer Cancel (stop) or OK (go on); Text is its body.
    dtDiskFull = 7,
};

enum TDlgMessModalResult : quint8 {
    dmmrNone = 0, dmmrOK = 1, dmmrCancel = 2, dmmrRetry = 3, dmmrIgnore = 4, dmmrYes = 5, dmmrNo = 6,
    dmmrNoToAll = 7, dmmrYesToAll = 8, dmmrHelp = 9, dmmrRename = 10, dmmrIgnoreAll = 11,
    dmmrTryElevated = 12,
};

// The question window turns Yes, No and Ignore into their "to all" answers
// while "Apply my choice to following similar questions" is ticked, whatever
// the question offers; asked with no such button, the answer is the plain one
// (Yes with the box ticked on a question that remembers nothing goes on).
// Ignore reaches a question that does not offer it only from the question
// that follows a cancelled rename ("this item only"): where the question can
// leave the item with No, Ignore is that No (and Ignore for all, No to all).
constexpr int AnswerWithinItsSet(int code, TBtnTypes buttons)
{
    const bool leavesWithNo = !(buttons & Btn(btIgnore)) && (buttons & Btn(btNo));
    if (code == dmmrIgnoreAll && !(buttons & Btn(btIgnoreAll)))
        code = leavesWithNo && (buttons & Btn(btNoToAll)) ? dmmrNoToAll : dmmrIgnore;
    if (code == dmmrIgnore && leavesWithNo)
        return dmmrNo;
    if (code == dmmrYesToAll && !(buttons & Btn(btYesToAll)))
        return dmmrYes;
    if (code == dmmrNoToAll && !(buttons & Btn(btNoToAll)))
        return dmmrNo;
    return code;
}

// A remembered answer: silent = the negative way without asking, confirm
// once = the positive way without asking, confirm all = ask every time.
enum TActionOnQuestion : quint8 { aqSilent = 0, aqConfirmOnce = 1, aqConfirmAll = 2 };

// The remembered answers of one operation; they live as long as it does.
struct TFileOpPolicies
{
    TActionOnQuestion ActOnLockedFile = aqConfirmAll;
    TActionOnQuestion ActOnReadOnly = aqConfirmAll;
    TActionOnQuestion ActOnSystemHidden = aqConfirmAll;
    TActionOnQuestion ActOnExistingDestination = aqConfirmAll;
    TActionOnQuestion ActOnNoDiskSpace = aqConfirmAll;
    TActionOnQuestion ActOnCannotDelete = aqConfirmAll;
    TActionOnQuestion ActOnDirNotEmpty = aqConfirmAll;
    TActionOnQuestion ActOnCannotReadFile = aqConfirmAll;
    TActionOnQuestion ActOnNukeOnDelete = aqConfirmAll;
};
