// libFuzzer driver (built only with -DZM_FUZZ=ON and clang): the archive
// extraction job over the fuzzer's bytes.
#include "zmFuzzEntries.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The job runs on a thread of its own and reports through the event loop.
    static QCoreApplication application(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    return ZMFuzz::ArchiveExtract(Data, Size);
}
