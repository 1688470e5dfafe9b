// Which reader a document's name selects: the longest registered extension
// that ends the name wins, letters in any case; a name that is only the
// extension, or one no reader takes, gets none.
#include "viewer/uZMDocument.h"
#include "viewer/uZMViewerDocumentFormats.h"

#include <gtest/gtest.h>

namespace {

class TNamedDocument : public TZMDocument
{
public:
    explicit TNamedDocument(QString name) : Name(std::move(name)) {}
    int PageCount() const override { return 1; }
    QSizeF PageSize(int) const override { return {}; }
    QImage RenderPage(int, double) override { return {}; }
    QList<TZMDocTextBox> PageText(int) override { return {}; }
    QString Error() const override { return Name; }
    QString Name;
};

TZMDocumentOpener OpenerNamed(const QString &name)
{
    return [name](const QByteArray &, QString *) { return std::make_unique<TNamedDocument>(name); };
}

TEST(DocumentFormats, TheLongestExtensionThatEndsTheNameChoosesTheReader)
{
    ZMRegisterDocumentFormat({"zip-test"}, OpenerNamed("zip"));
    ZMRegisterDocumentFormat({"fb2-test", "fb2-test.zip-test"}, OpenerNamed("fb2"));

    struct Case { const char *path; const char *reader; };
    const Case cases[] = {
        {"/books/a.fb2-test.zip-test", "fb2"},
        {"/books/A.FB2-TEST.ZIP-TEST", "fb2"},
        {"/books/a.zip-test", "zip"},
        {"/books/a.fb2-test", "fb2"},
        {"/books/.zip-test", "zip"},
        {"/books/zip-test", nullptr},
        {"/books.zip-test/a.txt", nullptr},
        {"/books/a.zip-test.txt", nullptr},
    };
    for (const Case &c : cases) {
        QString error;
        std::unique_ptr<TZMDocument> document = ZMOpenDocument(c.path, &error);
        if (!c.reader) {
            EXPECT_EQ(document, nullptr) << c.path;
            EXPECT_FALSE(error.isEmpty()) << c.path;
            continue;
        }
        ASSERT_NE(document, nullptr) << c.path;
        EXPECT_EQ(document->Error(), QString::fromLatin1(c.reader)) << c.path;
    }
    EXPECT_TRUE(ZMDocumentExtensions().contains("fb2-test.zip-test"));
}

// The viewer's document mode finds a reader for every document kind it lists.
TEST(DocumentFormats, TheViewerRegistersAReaderForEveryDocumentKind)
{
    ZMRegisterViewerDocumentFormats();
    for (const char *name : {"a.pdf", "a.xps", "a.oxps", "a.djvu", "a.cbz", "a.cbr", "a.cb7", "a.cbt", "a.chm",
                             "a.epub", "a.mobi", "a.fb2", "a.fb2z", "a.zfb2", "a.fb2.zip", "a.pdb", "a.prc"})
        EXPECT_TRUE(ZMDocumentOpenerFor(QByteArray("/books/") + name)) << name;
}

} // namespace
