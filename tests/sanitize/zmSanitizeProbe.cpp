// What the sanitizer run must see, run by scripts/sanitize.sh before the
// tests (built only with -DZM_SANITIZE=ON). Each mode is one process:
//   icon-leak   our own code loses 4 KiB where Qt GUI called it (an icon
//               engine's pixmap): must be reported;
//   child-leak  a clean process whose child (started as the tests start the
//               program, its output read by nobody) loses that memory: the
//               child's report must be found.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QProcess>

#include <cstdio>
#include <cstring>

namespace {

char *volatile LostBlock = nullptr;

class TLeakyIconEngine final : public QIconEngine
{
public:
    void paint(QPainter *, const QRect &, QIcon::Mode, QIcon::State) override {}
    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        char *block = new char[4096];
        std::memset(block, 'x', 4096);
        LostBlock = block;
        LostBlock = nullptr; // the last pointer to it is gone
        QPixmap pixmap(size);
        pixmap.fill(Qt::red);
        return pixmap;
    }
    QIconEngine *clone() const override { return new TLeakyIconEngine; }
};

int IconLeak(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QIcon icon(new TLeakyIconEngine);
    return icon.pixmap(QSize(16, 16)).isNull() ? 1 : 0;
}

int ChildLeak(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("icon-leak")});
    if (!child.waitForFinished(120000))
        return 1;
    return 0; // the child's exit code (the leak report's) is not ours to pass on
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "icon-leak")
        return IconLeak(argc, argv);
    if (mode == "child-leak")
        return ChildLeak(argc, argv);
    std::fprintf(stderr, "usage: %s icon-leak|child-leak\n", argv[0]);
    return 2;
}
