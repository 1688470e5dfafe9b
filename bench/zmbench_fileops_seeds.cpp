// Runs the randomized data-safety scenario of the file-operation tests for
// many seeds and reports how many lost data or left a temporary copy.
// Usage: zmbench_fileops_seeds [count] [first seed]
#include "zmFileOpsTestKit.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? atoi(argv[1]) : 1000;
    const quint32 first = argc > 2 ? quint32(atoi(argv[2])) : 1;
    int lost = 0, leftovers = 0, unfinished = 0;
    for (quint32 seed = first; seed < first + quint32(count); ++seed) {
        const ZMFileOpsTest::TSeedOutcome o = ZMFileOpsTest::RunSeededScenario(seed);
        if (!o.Lost.isEmpty()) {
            ++lost;
            printf("seed %u lost: %s\n", seed, qPrintable(o.Lost.join(", ")));
        }
        if (!o.Leftovers.isEmpty())
            ++leftovers;
        if (!o.Finished)
            ++unfinished;
    }
    printf("%d seeds: %d lost data, %d left temporary files, %d did not finish\n", count, lost, leftovers,
           unfinished);
    return lost || leftovers || unfinished ? 1 : 0;
}
