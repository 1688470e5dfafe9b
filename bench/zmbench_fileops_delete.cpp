// Deletes items for good through the operation engine, every question
// answered Yes (as a user who confirmed the deletion): to be timed side by
// side with rm -rf on copies of the same tree, from the start of the process
// to the end of the deletion.
// Usage: zmbench_fileops_delete ITEM...
// Each run needs a tree of its own: make a pool of copies beforehand, one
// folder of copies for each side, and let each run take the first one left:
//   sh -c 'for d in POOL/zm/*; do exec zmbench_fileops_delete "$d"; done'
//   sh -c 'for d in POOL/rm/*; do exec rm -rf "$d"; done'
// Like the copy benchmark, the program links the engine without any window
// code.
#include "zmBenchFileOps.h"

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: %s ITEM...\n", argv[0]);
        return 2;
    }
    QStringList items;
    for (int i = 1; i < argc; ++i)
        items << QString::fromLocal8Bit(argv[i]);
    return RunEngineOperation(okKill, QString(), items) ? 0 : 1;
}
