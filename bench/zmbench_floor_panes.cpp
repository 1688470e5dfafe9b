// The floor of the pane benchmarks: the least a Qt Widgets program does to
// show folders, as a yardstick for the file manager measured beside it. It
// maps a window titled "floor panes" with one list view per folder given
// (read with readdir, names sorted) and nothing else.
//   zmbench_floor_panes FOLDER [FOLDER]
#include <QApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QStringListModel>
#include <QWidget>

#include <dirent.h>

#include <algorithm>
#include <cstring>

namespace {

QStringList Names(const char *folder)
{
    QStringList names;
    if (DIR *dir = opendir(folder)) {
        while (dirent *e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names << QString::fromLocal8Bit(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("floor panes"));
    auto *layout = new QHBoxLayout(&window);
    for (int i = 1; i < argc; ++i) {
        auto *view = new QListView;
        view->setUniformItemSizes(true);
        view->setModel(new QStringListModel(Names(argv[i]), view));
        layout->addWidget(view);
    }
    window.resize(1000, 700);
    window.show();
    return app.exec();
}
