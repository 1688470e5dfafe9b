// Plays one file to its end in one of the player's engines with sound and
// picture sent nowhere, and says how long the first frame took.
// Usage: zmbench_media KIND FILE   (KIND 0 GStreamer, 1 FFmpeg, 2 VLC)
#include "viewer/uMMWrapper.h"
#include "viewer/uViewerModules.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: zmbench_media KIND FILE\n");
        return 2;
    }
    MMOutputs().NullAudio = MMOutputs().NullVideo = true;
    QWidget window;
    QWidget *panel = new QWidget(&window);
    QElapsedTimer clock;
    clock.start();
    int exitCode = 1;
    TBaseMMWrapper *engine = TMMWrapperFactory::Instance().CreateMMWrapper(
        QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath(), panel, QByteArray(argv[1]).toInt(), [&](TBaseMMWrapper *e) {
            QObject::connect(e, &TBaseMMWrapper::OnMediaOpen, [&] {
                std::printf("first frame after %lld ms\n", clock.elapsed());
            });
            QObject::connect(e, &TBaseMMWrapper::OnMediaEnded, [&] {
                std::printf("ended after %lld ms\n", clock.elapsed());
                exitCode = 0;
                app.quit();
            });
            QObject::connect(e, &TBaseMMWrapper::OnMediaError, [&] {
                std::fprintf(stderr, "error: %s\n", qPrintable(e->LastError()));
                app.quit();
            });
        });
    if (!engine) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(TMMWrapperFactory::Instance().LastError()));
        return 1;
    }
    QTimer::singleShot(60000, &app, &QApplication::quit);
    app.exec();
    TMMWrapperFactory::Instance().FreeAll();
    return exitCode;
}
