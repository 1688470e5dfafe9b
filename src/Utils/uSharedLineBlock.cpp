#include "Utils/uSharedLineBlock.h"

#include "platform/uProcessMemory.h"

#include <algorithm>
#include <cstdint>

// Written from end to end, often not to its end (its room is for the worst
// case): made present a large page at a time as the lines reach it, or at
// once where it holds none, rather than a page fault every few lines.
TSharedLineBlock::TSharedLineBlock(qsizetype capacity)
    : FBlock(capacity, Qt::Uninitialized)
{
    char16_t *const start = FBlock.data_ptr().data();
    const size_t bytes = size_t(capacity) * sizeof(char16_t);
    FStep = LargePagesFor(start, bytes);
    FPresentEnd = start;
    if (FStep == 0) {
        MakeMemoryPresent(start, bytes);
        FPresentEnd = start + capacity;
    }
}

// The block's text through its data pointer: QString::data() would copy the
// whole block once a line shares it.
char16_t *TSharedLineBlock::Room(qsizetype n)
{
    if (n + 1 > FBlock.size() - FUsed)
        return nullptr;
    char16_t *const at = FBlock.data_ptr().data() + FUsed;
    if (at + n + 1 > FPresentEnd)
        MakePresentUpTo(at + n + 1);
    return at;
}

void TSharedLineBlock::MakePresentUpTo(const char16_t *needed)
{
    char16_t *const blockEnd = FBlock.data_ptr().data() + FBlock.size();
    const uintptr_t boundary = (reinterpret_cast<uintptr_t>(needed) + FStep - 1) & ~uintptr_t(FStep - 1);
    char16_t *const upTo = std::min(blockEnd, reinterpret_cast<char16_t *>(boundary));
    MakeMemoryPresent(FPresentEnd, size_t(upTo - FPresentEnd) * sizeof(char16_t));
    FPresentEnd = upTo;
}

QString TSharedLineBlock::Line(char16_t *at, qsizetype n)
{
    Q_ASSERT(at == FBlock.data_ptr().data() + FUsed);
    at[n] = u'\0'; // a string's text ends with one, as every QString's does
    FUsed += n + 1;
    QString::DataPointer &block = FBlock.data_ptr();
    block.d_ptr()->ref();
    return QString(QString::DataPointer(block.d_ptr(), at, n));
}
