// The floor of the viewer benchmark: the least a Qt Widgets program does to
// show the last screen of a text file. It maps a window titled "floor text"
// and paints the lines at the end of the file (read from its tail only) in a
// fixed-pitch font.
//   zmbench_floor_text FILE
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QWidget>

namespace {

class TLastScreen : public QWidget
{
public:
    explicit TLastScreen(const QString &path)
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const qint64 tail = 64 * 1024;
            file.seek(std::max<qint64>(0, file.size() - tail));
            FLines = QString::fromUtf8(file.read(tail)).split(QLatin1Char('\n'));
            if (!FLines.isEmpty() && FLines.last().isEmpty())
                FLines.removeLast();
        }
        setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int line = fontMetrics().lineSpacing();
        const int rows = height() / line;
        const qsizetype first = std::max<qsizetype>(0, FLines.size() - rows);
        for (qsizetype i = first; i < FLines.size(); ++i)
            p.drawText(4, int(i - first) * line + fontMetrics().ascent(), FLines.at(i));
    }

private:
    QStringList FLines;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    TLastScreen window(QString::fromLocal8Bit(argv[1]));
    window.setWindowTitle(QStringLiteral("floor text"));
    // Three quarters of the screen, as the windows it is set beside open.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    window.resize(area.width() * 3 / 4, area.height() * 3 / 4);
    window.show();
    return app.exec();
}
