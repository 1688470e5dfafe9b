// Reads every value of one large section, the way the handler table and the
// lists read theirs.
//   zmbench_inisection --fill FILE N     write a section of N keys to FILE
//   zmbench_inisection FILE [REPEAT]     read the section REPEAT times (1)
#include "platform/TZMIniFile.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

int Fill(const QString &fileName, int count)
{
    QByteArray text = "[Big]\n";
    for (int i = 0; i < count; ++i)
        text += "Key" + QByteArray::number(i) + "=value number " + QByteArray::number(i) + "\n";
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == "--fill")
        return Fill(args[1], args[2].toInt());
    if (args.isEmpty() || args.size() > 2) {
        std::fprintf(stderr, "usage: zmbench_inisection FILE [REPEAT] | --fill FILE COUNT\n");
        return 2;
    }
    const TZMIniFile ini(args[0]);
    const int repeat = args.size() == 2 ? args[1].toInt() : 1;
    qsizetype total = 0;
    for (int i = 0; i < repeat; ++i)
        total += ini.ReadSectionValues(QStringLiteral("big")).size();
    std::printf("%lld values\n", static_cast<long long>(total));
    return 0;
}
