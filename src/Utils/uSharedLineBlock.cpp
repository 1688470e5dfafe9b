#include "Utils/uSharedLineBlock.h"

#include "platform/uProcessMemory.h"

TSharedLineBlock::TSharedLineBlock(qsizetype capacity)
    : FBlock(capacity, Qt::Uninitialized)
{
    // Written from end to end: present at once, not a page fault at a time.
    MakeMemoryPresent(FBlock.data(), size_t(capacity) * sizeof(char16_t));
}

// The block's text through its data pointer: QString::data() would copy the
// whole block once a line shares it.
char16_t *TSharedLineBlock::Room(qsizetype n)
{
    return n + 1 <= FBlock.size() - FUsed ? FBlock.data_ptr().data() + FUsed : nullptr;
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
