// Which operations of the list-model contract each model still leaves to
// the base, where they raise EZMAbstractError. A new model (archive, FTP,
// search) starts from this list; when a model implements one more operation,
// its line below goes.
#include "frmLV/clsCommonFrmLVModel.h"
#include "frmLV/clsIShellFolderList.h"

#include <QMimeData>
#include <gtest/gtest.h>

#include <functional>

namespace {

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpmf-conversions"
// The function a virtual call on the model reaches (a GCC extension).
template <typename TMember>
const void *Resolved(TBaseFrmLVModel &model, TMember member)
{
    return reinterpret_cast<const void *>((void (*)())(model.*member));
}
#define ZM_RESOLVES_MEMBERS 1
#endif

struct TContractOperation
{
    const char *Name;
    std::function<const void *(TBaseFrmLVModel &)> Target;
};

#ifdef ZM_RESOLVES_MEMBERS
#define ZM_OP(name) TContractOperation{#name, [](TBaseFrmLVModel &m) { return Resolved(m, &TBaseFrmLVModel::name); }}
#define ZM_OVERLOAD(name, result, args)                                                                           \
    TContractOperation{#name #args, [](TBaseFrmLVModel &m) {                                                       \
        return Resolved(m, static_cast<result(TBaseFrmLVModel::*) args>(&TBaseFrmLVModel::name));                  \
    }}

const QList<TContractOperation> &ContractOperations()
{
    static const QList<TContractOperation> operations{
        ZM_OP(SetAlternativeView),
        ZM_OP(ClearItems),
        ZM_OP(UpdateAlternativeView),
        ZM_OP(CompareItems),
        ZM_OP(SetSortOrderAsc),
        ZM_OP(SetbSortFolders),
        ZM_OP(SetSortColumnIndex),
        ZM_OP(SortItems),
        ZM_OP(ItemPassesFilter),
        ZM_OP(GetSortText),
        ZM_OP(GetSortDate),
        ZM_OP(GetSortSize),
        ZM_OP(ThumbGenerated),
        ZM_OP(IconGenerated),
        ZM_OP(InitFS),
        ZM_OP(CloseFS),
        ZM_OVERLOAD(SetPath, bool, (const QString &, bool)),
        ZM_OVERLOAD(SetPath, bool, (const ItemIdList &, const ItemIdList &, int)),
        ZM_OP(ReReadSource),
        ZM_OP(GetFSItemFocused),
        ZM_OVERLOAD(GetFSItem, PFSItem, (int)),
        ZM_OVERLOAD(GetFSItem, PFSItem, (const ItemIdList &)),
        ZM_OVERLOAD(GetItemName, QString, (bool)),
        ZM_OVERLOAD(GetItemName, QString, (int, bool)),
        ZM_OVERLOAD(GetItemName, QString, (PFSItem, bool)),
        ZM_OP(GetItemTextColor),
        ZM_OP(ReturnSelectionStats),
        ZM_OP(ColumnIsDate),
        ZM_OP(ColumnIsSize),
        ZM_OP(ColumnsAreShell),
        ZM_OP(SortList),
        ZM_OP(ComparePIDLs),
        ZM_OP(SetFocusedItem),
        ZM_OP(SetFocusedByPidl),
        ZM_OP(SetFocusedByFileName),
        ZM_OP(SetFocusedByCaption),
        ZM_OP(SetFocusedByFullPath),
        ZM_OP(FindLVIndexByCaption),
        ZM_OP(FindLVIndexByFileName),
        ZM_OP(DeselectAll),
        ZM_OP(SelectAll),
        ZM_OP(InvertSelection),
        ZM_OP(DeselectByFilter),
        ZM_OP(SelectByFilter),
        ZM_OP(InitFSItems),
        ZM_OP(ListviewGetText),
        ZM_OP(ListviewGetImageIndex),
        ZM_OP(ListViewDblClick),
        ZM_OP(ListViewKeyDown),
        ZM_OP(Back),
        ZM_OP(GenerateThumbnail),
        ZM_OP(CreateRightIcone),
        ZM_OP(GetHintText),
        ZM_OP(RenameItem),
        ZM_OP(IsItemRenamable),
        ZM_OP(GetDisplaynameForRenaming),
        ZM_OP(CreateShortcut),
        ZM_OP(ContextMenuPopup),
        ZM_OP(ShowProperties),
        ZM_OP(CanCreateDir),
        ZM_OP(CreateNewDir),
        ZM_OP(DirSize),
        ZM_OP(GetItemCapabilities),
        ZM_OVERLOAD(LaunchFileOperation, bool, (const ItemIdList &, const TFileOpCallbacks &, const QList<ItemIdList> &, TOperationBetweenFrames, Qt::KeyboardModifiers, bool, bool)),
        ZM_OVERLOAD(LaunchFileOperation, bool, (const ItemIdList &, const TFileOpCallbacks &, TOperationBetweenFrames, bool, bool, bool)),
        ZM_OP(GetDropEffectOnPath),
        ZM_OP(GetDropEffectOnItem),
        ZM_OP(CutItemsToClipboard),
        ZM_OP(CopyItemsToClipboard),
        ZM_OP(PasteItemFromClipboard),
        ZM_OP(BeginDrag),
        ZM_OP(DoDrop),
        ZM_OP(DoDropDataNoPIDL),
        ZM_OP(DragOverWichItem),
        ZM_OP(DoDragOver),
        ZM_OP(DoDragLeave),
        ZM_OP(DoDragSourceOnDrop),
        ZM_OP(IsThisPathRelative),
        ZM_OP(IsThisPathAbsolute),
        ZM_OP(IsPathStillAvailable),
        ZM_OP(WMCommonThreadCallback),
        ZM_OP(EnumeratePIDL),
        ZM_OP(EnumeratePath),
        ZM_OP(HasSubFolder),
        ZM_OP(SetUpDirIcons),
        ZM_OP(LanguageHasChanged),
    };
    return operations;
}

// The operations the model does not implement: they reach the base's body.
QStringList StillRaising(TBaseFrmLVModel &model)
{
    TBaseFrmLVModel base;
    QStringList raising;
    for (const TContractOperation &op : ContractOperations())
        if (op.Target(model) == op.Target(base))
            raising << QString::fromLatin1(op.Name);
    return raising;
}
#endif

} // namespace

TEST(ModelContract, EveryBaseOperationRaises)
{
    TBaseFrmLVModel base;
    EXPECT_THROW(base.ReReadSource(), EZMAbstractError);
    EXPECT_THROW(base.GetFSItem(0), EZMAbstractError);
    EXPECT_THROW(base.ListviewGetText(0, 0, 0), EZMAbstractError);
}

TEST(ModelContract, OperationsEachModelStillLeavesToTheBase)
{
#ifndef ZM_RESOLVES_MEMBERS
    GTEST_SKIP() << "needs the compiler to resolve virtual members";
#else
    TCommonFrmLVModel common;
    TIShellFolderList shell;
    const struct
    {
        const char *Model;
        TBaseFrmLVModel *Instance;
        QStringList Raising;
    } models[] = {
        // What every model shares; a new model implements the rest.
        {"TCommonFrmLVModel", &common,
                {
                 "GetSortText",
                 "GetSortDate",
                 "GetSortSize",
                 "SetPath(const QString &, bool)",
                 "SetPath(const ItemIdList &, const ItemIdList &, int)",
                 "ReReadSource",
                 "GetItemName(bool)",
                 "GetItemName(int, bool)",
                 "GetItemName(PFSItem, bool)",
                 "ColumnIsDate",
                 "ColumnIsSize",
                 "ColumnsAreShell",
                 "SortList",
                 "ComparePIDLs",
                 "InitFSItems",
                 "ListviewGetText",
                 "ListViewDblClick",
                 "ListViewKeyDown",
                 "Back",
                 "GenerateThumbnail",
                 "GetHintText",
                 "RenameItem",
                 "IsItemRenamable",
                 "GetDisplaynameForRenaming",
                 "CreateShortcut",
                 "ContextMenuPopup",
                 "ShowProperties",
                 "CanCreateDir",
                 "CreateNewDir",
                 "DirSize",
                 "GetItemCapabilities",
                 "LaunchFileOperation(const ItemIdList &, const TFileOpCallbacks &, const QList<ItemIdList> &, TOperationBetweenFrames, Qt::KeyboardModifiers, bool, bool)",
                 "LaunchFileOperation(const ItemIdList &, const TFileOpCallbacks &, TOperationBetweenFrames, bool, bool, bool)",
                 "GetDropEffectOnPath",
                 "GetDropEffectOnItem",
                 "CutItemsToClipboard",
                 "CopyItemsToClipboard",
                 "PasteItemFromClipboard",
                 "BeginDrag",
                 "DoDrop",
                 "DoDragSourceOnDrop",
                 "IsThisPathRelative",
                 "IsThisPathAbsolute",
                 "IsPathStillAvailable",
                 "WMCommonThreadCallback",
                 "EnumeratePIDL",
                 "EnumeratePath",
                 "HasSubFolder",
                 "LanguageHasChanged",
                }},
        {"TIShellFolderList", &shell,
                {
                 "CreateShortcut",
                 "ContextMenuPopup",
                 "ShowProperties",
                 "CanCreateDir",
                 "CreateNewDir",
                 "GetItemCapabilities",
                 "GetDropEffectOnPath",
                 "GetDropEffectOnItem",
                 "CutItemsToClipboard",
                 "CopyItemsToClipboard",
                 "PasteItemFromClipboard",
                 "BeginDrag",
                 "DoDrop",
                 "DoDragSourceOnDrop",
                }},
    };
    for (const auto &m : models)
        EXPECT_EQ(StillRaising(*m.Instance).join(u'\n').toStdString(), m.Raising.join(u'\n').toStdString())
            << m.Model << ": the list of operations it still leaves to the base changed; update it here";
#endif
}
