// The floors of the pane benchmarks: the least a Qt Widgets program does to
// show folders, as yardsticks for the file manager measured beside them.
// Names alone: a window titled "floor panes" with one list view per folder
// given (read with readdir, names sorted) and nothing else. With --details:
// a window titled "floor details" with one tree view per folder on Qt's own
// file-system model, which shows what a pane shows (sizes, types, dates and
// icons) and reads them as Qt reads them.
//   zmbench_floor_panes [--details] FOLDER [FOLDER]
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QListView>
#include <QStringListModel>
#include <QTreeView>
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

QWidget *NamesView(const char *folder)
{
    auto *view = new QListView;
    view->setUniformItemSizes(true);
    view->setModel(new QStringListModel(Names(folder), view));
    return view;
}

QWidget *DetailsView(const char *folder)
{
    auto *view = new QTreeView;
    view->setUniformRowHeights(true);
    view->setRootIsDecorated(false);
    auto *model = new QFileSystemModel(view);
    model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    const QString path = QString::fromLocal8Bit(folder);
    view->setModel(model);
    view->setRootIndex(model->setRootPath(path));
    view->setSortingEnabled(true);
    view->sortByColumn(0, Qt::AscendingOrder);
    return view;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool details = argc > 1 && std::strcmp(argv[1], "--details") == 0;
    QWidget window;
    window.setWindowTitle(details ? QStringLiteral("floor details") : QStringLiteral("floor panes"));
    auto *layout = new QHBoxLayout(&window);
    for (int i = details ? 2 : 1; i < argc; ++i)
        layout->addWidget(details ? DetailsView(argv[i]) : NamesView(argv[i]));
    // Three quarters of the screen, as the windows it is set beside open.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    window.resize(area.width() * 3 / 4, area.height() * 3 / 4);
    window.show();
    return app.exec();
}
