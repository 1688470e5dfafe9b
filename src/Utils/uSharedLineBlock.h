#pragma once
// The lines of one text held in one block of memory. Each line is a QString
// of its own that shares the block, the way copies of one QString share
// their text: the block lives while any line does, and a line changed later
// is copied out on its first change like any shared string. Reading 100,000
// lines then costs one allocation, not one per line.
// One thread fills a block; the lines it hands out go anywhere.
#include <QString>

class TSharedLineBlock
{
public:
    // Room for code units and one terminator per line, in total.
    explicit TSharedLineBlock(qsizetype capacity);

    // Where a line of n code units can be written, or null when the block
    // has no room left for it (the caller then makes a string of its own).
    char16_t *Room(qsizetype n);
    // The line of n code units just written where Room answered.
    QString Line(char16_t *at, qsizetype n);

private:
    void MakePresentUpTo(const char16_t *needed);

    QString FBlock;
    qsizetype FUsed = 0;
    size_t FStep = 0;                  // the large pages' size, 0 without them
    char16_t *FPresentEnd = nullptr;   // made present up to here
};
