// The code view: the language table and its masks, files in each encoding,
// the style files (loaded once, colours turned over on dark backgrounds),
// positions, the minimap's rectangle and scrolling, search to the end of a
// big document, HTML export, and the viewer frame's use of it.
#include "viewer/frmCodeView.h"
#include "viewer/frmMiniMap.h"
#include "viewer/frmViewer.h"
#include "viewer/uCodeLexers.h"
#include "viewer/uViewerSearch.h"
#include "viewer/uZMATBinHex.h"

#include "Utils/uUserQuestions.h"
#include "zmFakeQuestions.h"

#include "zmTestEnv.h"
#include "zmXvfb.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QMenu>
#include <QRegularExpression>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Sci = QsciScintillaBase;

QString Temp(const QString &name, const QByteArray &bytes)
{
    static const QString dir = ZMTest::NewTempFolder(QStringLiteral("codeview"));
    EXPECT_TRUE(ZMTest::WriteFile(dir + name, bytes));
    return dir + name;
}

// Opens a file and waits until its last block is in.
void OpenAndWait(TfrmScintilla &view, const QString &path, const TZMTextEncoding *encoding = nullptr)
{
    ASSERT_TRUE(view.OpenFile(path, encoding));
    if (view.IsLoading()) {
        QSignalSpy loaded(&view, &TfrmScintilla::LoadFinished);
        ASSERT_TRUE(loaded.wait(60000));
    }
}

QByteArray Utf16(const QString &text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        bytes.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return bytes;
}

QString Lines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QString::number(i);
    return lines.join(u'\n');
}

} // namespace

TEST(CodeLexers, LanguageFollowsTheNamePartOfTheFile)
{
    const struct
    {
        const char *File;
        QStringList Expected;
    } cases[] = {
        {"/src/main.cpp", {QStringLiteral("C++")}},
        {"/src/Widget.HPP", {QStringLiteral("C++")}},
        {"/p/CMakeLists.txt", {QStringLiteral("CMake")}},
        {"/p/Makefile", {QStringLiteral("Makefile")}},
        {"/p/calc.m", {QStringLiteral("Matlab"), QStringLiteral("Octave")}},
        {"/p/lib.rs", {QStringLiteral("Rust")}},
        {"/p/notes.txt", {}},
        {"/p/archive.cpp/readme", {}}, // only the name counts, not the folder
        {"/p/noext", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LexersForFileName(QString::fromUtf8(c.File)), c.Expected) << c.File;
    // A language without a lexer is listed and shows plain text.
    ASSERT_NE(FindCodeLanguage(QStringLiteral("rust")), nullptr);
    EXPECT_FALSE(FindCodeLanguage(QStringLiteral("Rust"))->HasLexer());
    EXPECT_TRUE(FindCodeLanguage(QStringLiteral("C++"))->HasLexer());
    // The table the menus read and the code view's module agree on which
    // languages have a lexer.
    QObject owner;
    for (const TZMCodeLanguage &language : CodeLanguages())
        EXPECT_EQ(MakeCodeLexer(language.Name, &owner) != nullptr, language.HasLexer()) << qPrintable(language.Name);
    EXPECT_EQ(StyleFileNameOf(QStringLiteral("HTML/PHP")), QStringLiteral("HTMLPHP.ini"));
}

TEST(CodeLexers, StyleValuesAndInversion)
{
    const struct
    {
        const char *Key, *Value;
        bool Invert;
        const char *Expected;
    } cases[] = {
        {"style.c++.5", "fore:#000080,bold", true, "fore:#FFFF7F,bold"}, // navy turns light yellow
        {"style.c++.5", "fore:#000080,back:#FFFFFF", true, "fore:#FFFF7F,back:#000000"},
        {"style.c++.5", "fore:#000080,bold", false, "fore:#000080,bold"},
        {"style.c++.5", "fore:nocolour,back:#FFFFFF", true, "fore:nocolour,back:#FFFFFF"}, // left whole
        {"style.*.1", "fore:red", true, "fore:#00FFFF"},
        {"foldmargincolor", "#102030", true, "#EFDFCF"},
        {"keywords.1", "#000000", true, "#000000"}, // other keys as they are
    };
    for (const auto &c : cases)
        EXPECT_EQ(AdaptStyleValue(QString::fromLatin1(c.Key), QString::fromLatin1(c.Value), c.Invert),
                  QString::fromLatin1(c.Expected))
            << c.Key << " " << c.Value;
    EXPECT_TRUE(ColorsNeedInversion(Qt::black));
    EXPECT_TRUE(ColorsNeedInversion(QColor(128, 128, 128)));
    EXPECT_FALSE(ColorsNeedInversion(QColor(129, 129, 129)));
    EXPECT_FALSE(ColorsNeedInversion(Qt::white));
}

TEST(CodeLexers, DeclaredXmlEncoding)
{
    const struct
    {
        const char *Head, *Expected;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><a/>", "WINDOWS-1251"},
        {"  <?XML VERSION='1.0' ENCODING='UTF-8'?>", "UTF-8"},
        {"<?xml version=\"1.0\" encoding=\"x-euc-jp\"?>", "EUC-JP"},         // a name iconv does not know
        {"<?xml version=\"1.0\" encoding=\"ks_c_5601-1987\"?>", "CP949"},
        {"<?xml version=\"1.0\" encoding=\"no-such-charset\"?>", ""},
        {"<?xml version=\"1.0\" encoding=\"windows-1251?>", ""}, // no closing quote
        {"<root encoding=\"windows-1251\"/>", ""},                 // no declaration
    };
    for (const auto &c : cases)
        EXPECT_EQ(XmlDeclaredCodePage(c.Head), QByteArray(c.Expected)) << c.Head;
}

TEST(CodeView, FilesInEachEncodingShowAsText)
{
    const QString text = QStringLiteral("Привет, мир\nsecond line");
    QByteArray cp1251 = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<a>";
    // "Привет" in windows-1251.
    cp1251 += QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2") + "</a>\n";
    const struct
    {
        const char *Name;
        QByteArray Bytes;
        TZMTextEncoding Encoding;
        QString Shown;
    } cases[] = {
        {"le.txt", Utf16(text, false), teUtf16LE, text},
        {"be.txt", Utf16(text, true), teUtf16BE, text},
        {"bom8.txt", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), teUtf8, text},
        {"cyr.xml", cp1251, teAnsi,
         QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<a>Привет</a>\n")},
    };
    TfrmScintilla view;
    for (const auto &c : cases) {
        OpenAndWait(view, Temp(QString::fromLatin1(c.Name), c.Bytes));
        EXPECT_EQ(view.CodePage(), c.Encoding) << c.Name;
        EXPECT_EQ(view.Editor()->text(), c.Shown) << c.Name;
        EXPECT_TRUE(view.Editor()->isReadOnly());
    }
    EXPECT_EQ(view.CurrentLanguage(), QStringLiteral("XML"));
    EXPECT_EQ(view.AnsiCodePage(), QByteArray("WINDOWS-1251"));
}

TEST(CodeView, Utf16CharacterAcrossABlockEndStaysWhole)
{
    // A surrogate pair whose halves land in two 2 MiB blocks.
    const int units = int(TfrmScintilla::LoadBlockSize / 2);
    QString text(units - 1, u'a');
    text += QString::fromUcs4(U"\U0001F600") + QStringLiteral("end");
    TfrmScintilla view;
    OpenAndWait(view, Temp(QStringLiteral("pair.txt"), Utf16(text, false)));
    const QString shown = view.Editor()->text();
    EXPECT_EQ(shown.size(), text.size());
    EXPECT_TRUE(shown.endsWith(QString::fromUcs4(U"\U0001F600") + QStringLiteral("end")));
    EXPECT_FALSE(shown.contains(QChar(0xFFFD)));
}

TEST(CodeView, MarginWidthsAndPositions)
{
    const struct
    {
        int Lines, Width;
    } cases[] = {{1, 16}, {9, 16}, {10, 24}, {99, 24}, {100, 32}, {999, 32}, {1000, 40}};
    TfrmScintilla view;
    for (const auto &c : cases) {
        OpenAndWait(view, Temp(QStringLiteral("lines.txt"), Lines(c.Lines).toUtf8()));
        EXPECT_EQ(view.LineCount(), c.Lines);
        EXPECT_EQ(view.LineNumberMarginWidth(), c.Width) << c.Lines;
    }
    OpenAndWait(view, Temp(QStringLiteral("empty.c"), QByteArray()));
    EXPECT_EQ(view.PosPercent(), 0);
    view.SetPosPercent(50);
    EXPECT_EQ(view.PosOffset(), 0);

    OpenAndWait(view, Temp(QStringLiteral("thousand.txt"), QByteArray(999, 'x') + '\n'));
    view.SetPosPercent(50);
    EXPECT_EQ(view.PosOffset(), 500);
    EXPECT_EQ(view.PosPercent(), 50);
    view.SetPosPercent(100);
    EXPECT_EQ(view.PosOffset(), 1000);
    view.SetPosLine(1);
    EXPECT_EQ(view.PosOffset(), 1000);
}

TEST(CodeView, StyleFileIsLoadedOnceAndTurnedOverOnDarkBackgrounds)
{
    const QString style = Temp(QStringLiteral("C++.ini"), "# keywords\nstyle.c++.5=fore:#000080,bold\n");
    TfrmScintilla view;
    OpenAndWait(view, Temp(QStringLiteral("a.cpp"), "int main() { return 0; }\n"));
    ASSERT_EQ(view.CurrentLanguage(), QStringLiteral("C++"));
    view.SetStyles(style);
    EXPECT_EQ(view.StyleFore(5), QColor(0x00, 0x00, 0x80));

    // Loaded once: a changed file is not read again until the styles are cleared.
    ZMTest::WriteFile(style, "style.c++.5=fore:#FF0000\n");
    view.SetStyles(style);
    EXPECT_EQ(view.StyleFore(5), QColor(0x00, 0x00, 0x80));
    view.ClearStyles();
    view.SetStyles(style);
    EXPECT_EQ(view.StyleFore(5), QColor(0xFF, 0x00, 0x00));

    // A black background turns every style colour over: navy becomes light yellow.
    ZMTest::WriteFile(style, "style.c++.5=fore:#000080,bold\n");
    view.ClearStyles();
    view.SetColors(Qt::black, Qt::white, Qt::darkBlue, Qt::white, QColor(30, 30, 30), Qt::white);
    view.EvaluateIfColorsNeedInversion();
    EXPECT_TRUE(view.ColorsAreInverted());
    view.SetStyles(style);
    EXPECT_EQ(view.StyleFore(5), QColor(0xFF, 0xFF, 0x7F));
    EXPECT_EQ(view.StyleBack(5), QColor(Qt::black));
    // The lexer's own colours turn over too: its default text is not black on black.
    EXPECT_NE(view.StyleFore(11), QColor(Qt::black));
}

TEST(CodeView, LanguageWithoutLexerShowsPlainText)
{
    TfrmScintilla view;
    OpenAndWait(view, Temp(QStringLiteral("lib.rs"), "fn main() {}\n"));
    EXPECT_EQ(view.CurrentLanguage(), QStringLiteral("Rust"));
    EXPECT_EQ(view.Editor()->lexer(), nullptr);
    OpenAndWait(view, Temp(QStringLiteral("b.py"), "def f():\n    pass\n"));
    ASSERT_NE(view.Editor()->lexer(), nullptr);
    EXPECT_STREQ(view.Editor()->lexer()->language(), "Python");
}

TEST(CodeView, TheSelectionIsItsColourHalfOverTheBackground)
{
    TfrmScintilla view;
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.SetColors(Qt::white, Qt::black, QColor(0, 0, 255), Qt::white, Qt::white, Qt::black);
    OpenAndWait(view, Temp(QStringLiteral("blanks.txt"), "a                    b\n\nc\n"));
    view.SetSelection(0, 21);
    QsciScintilla *editor = view.Editor();
    const int x = int(editor->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, 10L));
    const int y = int(editor->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, 10L))
                  + int(editor->SendScintilla(Sci::SCI_TEXTHEIGHT, 0UL)) / 2;
    // Blue at alpha 125 over white: (130, 130, 255).
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->viewport()->grab().toImage().pixelColor(x, y) == QColor(130, 130, 255); }))
        << editor->viewport()->grab().toImage().pixelColor(x, y).name().toStdString();
}

namespace {
// The code view shown with its minimap; none when it did not show.
TZMSciMinimap *ShownWithMinimap(TfrmScintilla &view)
{
    view.resize(700, 400);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return nullptr;
    view.SetMinimapVisible(true);
    return view.Minimap();
}
} // namespace

// On X, with the mouse: the map of a long document shows only part of it,
// and its rectangle dragged to the panel's bottom still takes the main view
// to the last page (dragging by the map's own lines stopped at the last line
// the panel showed).
TEST(CodeView, TheMinimapsRectangleDraggedToTheBottomShowsTheLastPage)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    TfrmScintilla view;
    TZMSciMinimap *map = ShownWithMinimap(view);
    ASSERT_NE(map, nullptr);
    OpenAndWait(view, Temp(QStringLiteral("drag.txt"), Lines(3000).toUtf8()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return map->isVisible() && map->VisibleAreaRect().height() > 0; }));
    const QPoint grab = map->VisibleAreaRect().center();
    const QPoint from = map->mapToGlobal(grab), middle = map->mapToGlobal(QPoint(grab.x(), map->height() / 2)),
                 to = map->mapToGlobal(QPoint(grab.x(), map->height() - 1));
    QStringList drag{"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"};
    for (const QPoint &at : {middle, to})
        drag << "mousemove" << QString::number(at.x()) << QString::number(at.y());
    drag << "mouseup" << "1";
    QProcess xdo;
    xdo.start(QStringLiteral("xdotool"), drag);
    ASSERT_TRUE(xdo.waitForFinished(30000) && xdo.exitCode() == 0);
    QsciScintilla *editor = view.Editor();
    const long last = 3000 - editor->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE) == last; }))
        << editor->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE) << " of " << last;
    EXPECT_LE(map->VisibleAreaRect().bottom(), map->height());
}

TEST(CodeView, MinimapRectangleFollowsTheMainView)
{
    TfrmScintilla view;
    TZMSciMinimap *map = ShownWithMinimap(view);
    ASSERT_NE(map, nullptr);
    QsciScintillaBase *small = map->Minimap();

    // A short document: the rectangle covers exactly its lines, inside the panel.
    OpenAndWait(view, Temp(QStringLiteral("short.txt"), Lines(5).toUtf8()));
    QApplication::processEvents();
    const int g = int(small->SendScintilla(Sci::SCI_TEXTHEIGHT, 0UL));
    EXPECT_EQ(map->VisibleAreaRect().height(), 5 * g);
    EXPECT_EQ(map->VisibleAreaRect().top(), 0);
    EXPECT_TRUE(map->rect().contains(map->VisibleAreaRect()));
    EXPECT_EQ(small->SendScintilla(Sci::SCI_GETDOCPOINTER), view.Editor()->SendScintilla(Sci::SCI_GETDOCPOINTER));

    // Dragging the rectangle to the bottom shows the main view's last page.
    OpenAndWait(view, Temp(QStringLiteral("long.txt"), Lines(3000).toUtf8()));
    QApplication::processEvents();
    const QRect area = map->VisibleAreaRect();
    map->MousePress(area.center());
    map->MouseMove(QPoint(area.center().x(), map->height() * 1000));
    map->MouseRelease();
    QsciScintilla *editor = view.Editor();
    const long onScreen = editor->SendScintilla(Sci::SCI_LINESONSCREEN);
    EXPECT_EQ(editor->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), 3000 - onScreen);
    EXPECT_LE(map->VisibleAreaRect().bottom(), map->height());
    EXPECT_GT(map->VisibleAreaRect().top(), map->height() / 2);

    // A click elsewhere centres the rectangle there; the wheel scrolls by three lines.
    map->MousePress(QPoint(5, 2));
    const long first = editor->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
    EXPECT_LT(first, 3000 - onScreen);
    map->Wheel(3);
    EXPECT_EQ(editor->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), first + 3);

    // Zooming the small view snaps back.
    small->SendScintilla(Sci::SCI_SETZOOM, 4UL);
    EXPECT_EQ(small->SendScintilla(Sci::SCI_GETZOOM), TZMSciMinimap::MinimapZoom);
    QTest::keyClick(small, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(small->SendScintilla(Sci::SCI_GETZOOM), TZMSciMinimap::MinimapZoom);

    // Its caption dropped on the other half of the view docks the panel on that side.
    QLabel *caption = nullptr;
    for (QLabel *label : view.findChildren<QLabel *>())
        if (label->text() == QLatin1String("Document Minimap"))
            caption = label;
    ASSERT_NE(caption, nullptr);
    const auto dragCaptionTo = [&](int x) {
        QTest::mousePress(caption, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(caption, Qt::LeftButton, {}, caption->mapFrom(&view, QPoint(x, view.height() / 2)));
    };
    const auto mapIsLeftOfEditor = [&] { return map->mapTo(&view, QPoint()).x() < editor->mapTo(&view, QPoint()).x(); };
    ASSERT_TRUE(view.MinimapOnRight());
    EXPECT_FALSE(mapIsLeftOfEditor());
    dragCaptionTo(view.width() - 10); // dropped on its own side: it stays
    EXPECT_TRUE(view.MinimapOnRight());
    dragCaptionTo(10);
    EXPECT_FALSE(view.MinimapOnRight());
    EXPECT_TRUE(QTest::qWaitFor(mapIsLeftOfEditor));
    dragCaptionTo(view.width() - 10);
    EXPECT_TRUE(view.MinimapOnRight());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !mapIsLeftOfEditor(); }));

    // Closing it from its panel says so.
    QSignalSpy closed(&view, &TfrmScintilla::CloseMinimap);
    view.SetMinimapVisible(false);
    EXPECT_EQ(view.Minimap(), nullptr);
    EXPECT_FALSE(view.MinimapVisible());
}

TEST(CodeView, SearchFindsAMatchAtTheEndOf150MB)
{
    // Mostly holes: a line break every MiB, the word at the very end.
    const QString path = Temp(QStringLiteral("big.log"), QByteArray());
    constexpr qint64 size = 150LL * 1024 * 1024;
    const QByteArray word = "NEEDLE";
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        for (qint64 at = (1 << 20) - 1; at < size; at += 1 << 20)
            ASSERT_EQ(::pwrite(fd, "\n", 1, at), 1);
        ASSERT_EQ(::pwrite(fd, word.constData(), word.size(), size - word.size() - 1), word.size());
        ::close(fd);
    }
    TfrmScintilla view;
    OpenAndWait(view, path);
    ASSERT_EQ(view.TextLength(), size);

    TZMViewerSearch search;
    search.SetViewerObject(&view);
    QSignalSpy results(&search, &TZMViewerSearch::FindResult);
    search.SetSearchValue(QStringLiteral("needle"));
    ASSERT_TRUE(search.SearchNext());
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0][0].toBool());
    EXPECT_EQ(view.SelStart(), size - word.size() - 1);
    EXPECT_EQ(view.SelLength(), word.size());
    // Once more: round to the same, only match, and say it wrapped.
    ASSERT_TRUE(search.SearchNext());
    EXPECT_TRUE(results[1][0].toBool());
    EXPECT_TRUE(results[1][1].toBool());
    EXPECT_EQ(view.SelStart(), size - word.size() - 1);
}

TEST(CodeView, SearchSequencesCaseWordAndHex)
{
    TfrmScintilla view;
    OpenAndWait(view, Temp(QStringLiteral("s.cpp"), "int Alpha; // alpha alphabet\nalpha = 1;\n"));
    TZMViewerSearch search;
    search.SetViewerObject(&view);
    QSignalSpy results(&search, &TZMViewerSearch::FindResult);
    auto next = [&](bool backward = false) {
        backward ? search.SearchPrev() : search.SearchNext();
        return results.last()[0].toBool() ? view.SelStart() : -1;
    };
    search.SetSearchValue(QStringLiteral("alpha"));
    EXPECT_EQ(next(), 4); // the first match of the document, any case
    EXPECT_EQ(next(), 14);
    EXPECT_EQ(next(), 20);
    EXPECT_EQ(next(true), 14);
    // A changed option searches again, from the document's first match.
    const auto shown = [&] { return results.last()[0].toBool() ? view.SelStart() : -1; };
    const qsizetype before = results.size();
    search.SetCaseSensitive(true);
    EXPECT_EQ(shown(), 14);
    search.SetWholeWordOnly(true);
    EXPECT_EQ(shown(), 14);
    EXPECT_EQ(results.size(), before + 2);
    EXPECT_EQ(next(), 29);
    EXPECT_EQ(next(), 14);
    EXPECT_TRUE(results.last()[1].toBool()); // wrapped
    // Highlight all marks every match; switched off, none.
    search.SetHighlightAll(true);
    EXPECT_EQ(shown(), 14);
    for (const qint64 at : {14, 18, 29, 33})
        EXPECT_TRUE(view.IsHighlighted(at)) << at;
    for (const qint64 at : {4, 20, 25})
        EXPECT_FALSE(view.IsHighlighted(at)) << at;
    search.SetHighlightAll(false);
    EXPECT_FALSE(view.IsHighlighted(14));
    search.SetSearchValue(QStringLiteral("omega"));
    EXPECT_EQ(next(), -1);
    EXPECT_EQ(view.SelLength(), 0);
    // Hexadecimal: the bytes themselves.
    search.SetValueIsHexa(true);
    search.SetSearchValue(QStringLiteral("3D2031")); // "= 1"
    EXPECT_EQ(next(), 35);
    QSignalSpy invalid(&search, &TZMViewerSearch::InvalidHexValue);
    search.SetSearchValue(QStringLiteral("xyz"));
    EXPECT_FALSE(search.SearchNext());
    EXPECT_EQ(invalid.size(), 1);
}

TEST(CodeView, HtmlExportKeepsTextAndStyles)
{
    // Over a MiB, so that the export's chunks meet inside the text.
    QByteArray source = "#include <iostream>\n";
    while (source.size() < (1 << 20) + 5000)
        source += "int f(int a) { return a < 3 && a > 1 ? \"x\" : 'y'; } // note\n";
    const QString style = Temp(QStringLiteral("C++.ini"), "style.c++.5=fore:#00007F,bold\n");
    TfrmScintilla view;
    OpenAndWait(view, Temp(QStringLiteral("x.cpp"), source));
    view.SetStyles(style);
    const QString out = Temp(QStringLiteral("x.cpp.html"), QByteArray());
    QString error;
    ASSERT_TRUE(view.ExportToHtml(out, QStringLiteral("x & y.cpp"), &error)) << error.toStdString();
    const QByteArray html = ZMTest::ReadFile(out);
    EXPECT_TRUE(html.contains("<title>x &amp; y.cpp</title>"));
    EXPECT_TRUE(html.contains(".s5{color:#00007f;") && html.contains("font-weight:bold;"));
    EXPECT_TRUE(html.contains("<span class=\"s5\">int</span>"));
    // Without its tags and escapes the page holds the text exactly.
    const qsizetype start = html.indexOf("<pre>") + 5, end = html.lastIndexOf("</pre>");
    QString plain = QString::fromUtf8(html.mid(start, end - start)).remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    plain.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    EXPECT_EQ(plain.toUtf8(), source);
    EXPECT_FALSE(view.ExportToHtml(QStringLiteral("/nonexistent-folder/x.html"), QString(), &error));
}

// --- the viewer frame -------------------------------------------------------

namespace {

} // namespace

TEST(CodeViewFrame, SourcesOpenInTheCodeViewAndTheLexerMenuSwitches)
{
    TFakeQuestions questions;
    SetUserQuestions(&questions);
    TFrmViewer frame;
    frame.resize(900, 500);
    frame.show();
    const QString cpp = Temp(QStringLiteral("frame.cpp"), "int main()\n{\n    return 42;\n}\n");
    ASSERT_TRUE(frame.OpenPath(cpp));
    ASSERT_NE(frame.CodeView(), nullptr);
    EXPECT_EQ(frame.CurrentViewer(), frame.CodeView());
    EXPECT_EQ(frame.CurrentMode(), vZMmodeText); // an ANSI file
    EXPECT_EQ(frame.CodeView()->CurrentLanguage(), QStringLiteral("C++"));
    EXPECT_TRUE(frame.StatusTexts().value(0).contains(QStringLiteral("ANSI")));

    // Go to: lines and offsets count from 1.
    ASSERT_TRUE(frame.ApplyGoto(0, QStringLiteral("3")));
    EXPECT_EQ(frame.CodeView()->PosLine(), 2);
    ASSERT_TRUE(frame.ApplyGoto(2, QStringLiteral("5")));
    EXPECT_EQ(frame.CodeView()->PosOffset(), 4);

    // Search through the pane: it starts with the word at the caret and
    // finds its first match in the document.
    ASSERT_TRUE(frame.ApplyGoto(2, QStringLiteral("20")));
    frame.ShowSearchPane();
    frame.FindNext();
    EXPECT_EQ(frame.CodeView()->SelStart(), 17);
    frame.CloseSearchPane();

    // No highlighting: the text view; a forced lexer: back in the code view.
    frame.ApplyLexer(NullLanguage);
    EXPECT_EQ(frame.CurrentViewer(), frame.BinHex());
    frame.ApplyLexer(QStringLiteral("Python"));
    EXPECT_EQ(frame.CurrentViewer(), frame.CodeView());
    EXPECT_EQ(frame.CodeView()->CurrentLanguage(), QStringLiteral("Python"));
    // The menu lists the file's own lexers.
    QMenu *menu = frame.LexerMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->title().contains(QStringLiteral("Python")));

    // A forced lexer on a file without one: shown highlighted; a plain text
    // file otherwise stays in the text view.
    const QString txt = Temp(QStringLiteral("plain.txt"), "just text\n");
    ASSERT_TRUE(frame.OpenPath(txt));
    EXPECT_EQ(frame.CurrentViewer(), frame.BinHex());
    frame.ApplyLexer(QStringLiteral("SQL"));
    EXPECT_EQ(frame.CurrentViewer(), frame.CodeView());
    EXPECT_EQ(frame.CodeView()->CurrentLanguage(), QStringLiteral("SQL"));

    // Export to HTML writes the shown file's page.
    const QString html = Temp(QStringLiteral("plain.html"), QByteArray());
    QString error;
    ASSERT_TRUE(frame.ExportHtmlTo(html, &error)) << error.toStdString();
    EXPECT_TRUE(ZMTest::ReadFile(html).contains("<title>plain.txt</title>"));

    // UTF-16 shows in the code view in the Unicode mode.
    ASSERT_TRUE(frame.OpenPath(Temp(QStringLiteral("wide.cpp"), Utf16(QStringLiteral("int x;\n"), false))));
    EXPECT_EQ(frame.CurrentViewer(), frame.CodeView());
    EXPECT_EQ(frame.CurrentMode(), vZMmodeUnicode);
    EXPECT_TRUE(questions.Texts.isEmpty());
    SetUserQuestions(nullptr);
}

// A source that grew, reloaded when the user says so, shows its new size in
// the status bar (it kept the size it had when first opened).
TEST(CodeViewFrame, AReloadedSourceShowsItsNewSize)
{
    TFakeQuestions questions;
    questions.Answer = IDYES;
    SetUserQuestions(&questions);
    TFrmViewer frame;
    frame.resize(900, 500);
    frame.show();
    const QByteArray source = "int main()\n{\n}\n";
    const QString cpp = Temp(QStringLiteral("grows.cpp"), source);
    ASSERT_TRUE(frame.OpenPath(cpp));
    ASSERT_EQ(frame.CurrentViewer(), frame.CodeView());
    EXPECT_TRUE(frame.StatusTexts().join(u'|').contains(QStringLiteral("File size: %1 ").arg(source.size())));
    QFile file(cpp);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write("// one more line\n"), 17);
    file.close();
    // Back in the window after the watch has seen the change: asked, and reloaded.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        frame.ReloadIfNeeded();
        return !questions.Texts.isEmpty();
    }, 10000));
    EXPECT_EQ(frame.CodeView()->TextLength(), source.size() + 17);
    EXPECT_TRUE(frame.StatusTexts().join(u'|').contains(QStringLiteral("File size: %1 ").arg(source.size() + 17)))
        << qPrintable(frame.StatusTexts().join(u'|'));
    SetUserQuestions(nullptr);
}

TEST(CodeViewFrame, ForcedLexerOnATooBigFileIsRefusedWithAMessage)
{
    TFakeQuestions questions;
    SetUserQuestions(&questions);
    TFrmViewer frame;
    const QString path = Temp(QStringLiteral("huge.txt"), QByteArray());
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), TFrmViewer::MaxCodeViewSize + 1), 0);
    ASSERT_TRUE(frame.OpenPath(path));
    frame.ApplyLexer(QStringLiteral("C++"));
    EXPECT_NE(frame.CurrentViewer(), frame.CodeView());
    ASSERT_EQ(questions.Texts.size(), 1);
    EXPECT_TRUE(questions.Texts[0].contains(QStringLiteral("too large")));
    SetUserQuestions(nullptr);
}
