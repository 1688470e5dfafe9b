// libFuzzer driver of the e-book readers (built only with -DZM_FUZZ=ON and
// clang); ZM_BOOK_ENTRY names the reader's entry.
#include "zmFuzzEntries.h"

#include <QGuiApplication>
#include <QtGlobal>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Qt's warnings about bad input would only slow the run down.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // The book is laid out with fonts, which need a GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    return ZMFuzz::ZM_BOOK_ENTRY(Data, Size);
}
