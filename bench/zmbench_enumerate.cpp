// Lists one folder with the find data of every entry, the way a pane reads it.
//   zmbench_enumerate FOLDER             list it once, print the count
//   zmbench_enumerate --fill FOLDER N    first create N empty files there
#include "platform/ShellFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

int Fill(const QString &folder, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QFile::encodeName(folder) + "/file" + QByteArray::number(i) + ".dat";
        const int fd = open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return 1;
        close(fd);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == "--fill")
        return Fill(args[1], args[2].toInt());
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zmbench_enumerate FOLDER | --fill FOLDER COUNT\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    const ShellFolderPtr folder = FileSystemShellFolder(ItemIdList::Desktop(), QDir(args[0]).absolutePath());
    std::vector<TShellChild> children;
    int error = 0;
    if (!folder->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, children, &error)) {
        std::fprintf(stderr, "cannot list %s (errno %d)\n", qPrintable(args[0]), error);
        return 1;
    }
    quint64 bytes = 0;
    for (const TShellChild &c : children)
        bytes += c.Data.nFileSize;
    std::printf("%zu entries, %llu bytes, %lld ms\n", children.size(), static_cast<unsigned long long>(bytes),
                static_cast<long long>(timer.elapsed()));
    return 0;
}
