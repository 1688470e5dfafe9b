// Expanding a big folder in the folder tree and selecting a folder deep below
// it, as a pane does when it opens its tree on a location: the pause a user
// feels on the UI thread. The tree lists the subfolders of every folder on
// the way (the big one and the 12 levels of the chain), reads each one's
// attributes and sorts them by name ignoring case. For a whole-process timer
// beside the peer that does the same work (`find -type d` alone neither reads
// the entries' data nor sorts, and lists one folder only):
//   sh -c 'cd FOLDER && find . d00000 d00000/level1 ... d00000/level1/.../level11
//          -mindepth 1 -maxdepth 1 -type d -printf "%f %s %T@ %m\n" | sort -f'
// (run the program once first: it fills the folder).
//   zmbench_tree FOLDER [SUBFOLDERS]
// FOLDER is filled with SUBFOLDERS folders (20000) and one chain 12 levels
// deep below the first when it holds fewer. Prints the milliseconds the
// selection took and how many nodes the big folder got.
#include "frmLV/frmShellTree.h"
#include "platform/ShellFolder.h"
#include "Utils/uPIDL.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: zmbench_tree FOLDER [SUBFOLDERS]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + u'/';
    const int count = argc > 2 ? std::atoi(argv[2]) : 20000;
    QString deep = folder + QStringLiteral("d00000");
    for (int level = 1; level < 12; ++level)
        deep += QStringLiteral("/level%1").arg(level);
    if (QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() < count) {
        for (int i = 0; i < count; ++i)
            QDir().mkpath(folder + QStringLiteral("d%1").arg(i, 5, 10, QLatin1Char('0')));
        QDir().mkpath(deep);
    }
    InitSpecialFolderPIDLs();
    TframeShellTree tree;
    tree.InitShellTree();
    const ItemIdList target = AbsoluteListOfPath(deep);
    QElapsedTimer clock;
    clock.start();
    tree.SelectNodeByPIDL(target);
    const qint64 ms = clock.elapsed();
    const QModelIndex big = tree.Model()->IndexOf(tree.Model()->Node(tree.TreeView()->currentIndex()));
    QModelIndex up = big;
    for (int level = 0; level < 11 && up.isValid(); ++level)
        up = up.parent();
    const bool found = tree.GetFullPIDL() == target;
    std::printf("select %lld ms, big folder nodes %d, found %s\n", ms, tree.Model()->rowCount(up.parent()),
                found ? "yes" : "no");
    return found ? 0 : 1;
}
