// Opens a document through the viewer's document readers and draws its last
// page, as the viewer does when the user jumps to the end; writes the page
// (as a PPM for the comparison) so that the work matches a command-line
// renderer's.
//   zmbench_docpage FILE WIDTH OUT.ppm|OUT.png
// The page is drawn WIDTH pixels wide. Pair it with, for a DjVu file,
//   ddjvu -format=ppm -page=LAST -size=WIDTHxHEIGHT FILE OUT.ppm
// (doc_pages_data.sh makes the 300-page DjVu and EPUB files).
#include "viewer/uDocBookFormats.h"
#include "viewer/uZMDocument.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: zmbench_docpage FILE WIDTH OUT.ppm\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    ZMRegisterBookDocumentFormats();
    QString error;
    const std::unique_ptr<TZMDocument> document = ZMOpenDocument(QByteArray(argv[1]), &error);
    if (!document) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const int last = document->PageCount() - 1;
    const double scale = QByteArray(argv[2]).toDouble() / document->PageSize(last).width();
    const QImage page = document->RenderPage(last, scale);
    if (page.isNull() || !page.save(QString::fromLocal8Bit(argv[3]))) {
        std::fprintf(stderr, "%s\n", qPrintable(document->Error()));
        return 1;
    }
    std::printf("%d pages, last %dx%d\n", last + 1, page.width(), page.height());
    return 0;
}
