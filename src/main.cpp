#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelmarosh"));

    // The main window is not built yet: a bare top-level window stands in.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zelmarosh"));
    window.resize(1000, 700);
    window.show();
    return app.exec();
}
