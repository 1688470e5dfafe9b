// libFuzzer driver (built only with -DZM_FUZZ=ON and clang).
#include "zmFuzzEntries.h"

#include <QtGlobal>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Qt's warnings about bad input would only slow the run down.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    return ZMFuzz::IniStore(Data, Size);
}
