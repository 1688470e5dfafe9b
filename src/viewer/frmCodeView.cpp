/*
 * Shows text and source files in a read-only QScintilla editor with syntax colours, folding,
 * search and an optional minimap, and exports the styled text as HTML. OpenFile settles the
 * encoding, language and decoder, then the file comes in block by block: the first at once, the
 * rest from a zero-interval timer. AppendBlock turns blocks into UTF-8, and FinishLoading restores
 * the change notices, undo and folding before it runs the calls queued by WhenLoaded. StopLoading
 * abandons a load and drops those calls. The minimap shares the editor's document, so it must let
 * go before the document is replaced and be deleted before the editor.
 */
#include "viewer/frmCodeView.h"

#include "platform/uAtomicFile.h"
#include "platform/uCodePages.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "lang/uLang.h"
#include "viewer/frmMiniMap.h"

#include <Qsci/qscidocument.h>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSplitter>
#include <QStringDecoder>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Sci = QsciScintillaBase;

// Scintilla packs a colour with red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue.
QColor SciColor(long bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// Works on UTF-8 bytes: the bytes of a multi-byte character are 0x80 or above, so none is mistaken
// for markup. Carriage returns are dropped, which turns CR LF line ends into LF. The extra eighth
// reserved is a guess that saves regrowing the buffer.
QByteArray HtmlEscaped(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\r': break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

TfrmScintilla::TfrmScintilla(QWidget *parent) : TZMCodeView(parent)
{
    setFont(QFont(QStringLiteral("Arial")));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FSplitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(FSplitter);

    editor = new QsciScintilla(FSplitter);
    editor->setFrameShape(QFrame::NoFrame);
    // Scintilla positions are byte offsets into this UTF-8 text, so the offsets and lengths in
    // this class count bytes, not characters: "é" takes two.
    editor->setUtf8(true);
    editor->setReadOnly(true);
    editor->setCaretLineVisible(true);
    editor->setMarginLineNumbers(0, true);
    editor->setMarginWidth(1, 0);
    editor->SendScintilla(Sci::SCI_SETIDLESTYLING, 3);
    editor->setSelectionBackgroundColor(palette().color(QPalette::Highlight));
    setFocusProxy(editor); // the frame's focus goes to the editor
    FSplitter->addWidget(editor);
    FSplitter->setStretchFactor(0, 1);
    FSplitter->setCollapsible(0, false);

    // The minimap's panel, docked on the right or the left of the editor.
    dckpnlDocumentMap = new QWidget(FSplitter);
    auto *panel = new QVBoxLayout(dckpnlDocumentMap);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(4, 1, 1, 1);
    // The caption is the panel's handle: dropped on the other half of the
    // view, the panel docks on that side.
    FMinimapCaption = new QLabel(ZMText("ZMViewDocumentMinimap"), dckpnlDocumentMap);
    FMinimapCaption->setCursor(Qt::SizeAllCursor);
    FMinimapCaption->installEventFilter(this);
    header->addWidget(FMinimapCaption, 1);
    auto *close = new QToolButton(dckpnlDocumentMap);
    close->setText(QStringLiteral("\u00D7"));
    close->setAutoRaise(true);
    // The panel is hidden before the signal goes out, so a listener finds the new state already in
    // place.
    connect(close, &QToolButton::clicked, this, [this] {
        SetMinimapVisible(false);
        emit CloseMinimap();
    });
    header->addWidget(close);
    panel->addLayout(header);
    dckpnlDocumentMap->hide();
    PlaceMinimapPanel();

    FLoadTimer = new QTimer(this);
    FLoadTimer->setSingleShot(true);
    // With no delay the timer fires once pending events are handled. LoadNextBlock starts it again
    // after each block but the last, which keeps the window responsive during a long load.
    FLoadTimer->setInterval(0);
    connect(FLoadTimer, &QTimer::timeout, this, &TfrmScintilla::LoadNextBlock);

    auto refresh = [this] {
        emit ScintillaUpdateUI();
        if (FMinimap)
            FMinimap->RefreshScrollPos();
    };
    connect(editor, &QsciScintillaBase::SCN_UPDATEUI, this, refresh);
    connect(editor, &QsciScintillaBase::SCN_ZOOM, this, refresh);
    // A fold opened or closed in the fold margin moves the lines the map marks.
    connect(editor, &QsciScintillaBase::SCN_MARGINCLICK, this, [this](int position, int, int margin) {
        const long line = editor->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
        // Margin 2 is the one SetFolding gives the fold marks to; the two numbers must stay the
        // same.
        if (margin == 2 && (editor->SendScintilla(Sci::SCI_GETFOLDLEVEL, static_cast<unsigned long>(line)) & 0x2000)
            && FMinimap)
            FMinimap->RefreshScrollPos();
    });
    // Needs the editor to exist, and so comes after the widgets are built.
    ApplyColors();
}

TfrmScintilla::~TfrmScintilla()
{
    // Ends the load while the editor is still there to take its event mask back.
    StopLoading();
    delete FMinimap; // before the editor, whose document it shares
    FMinimap = nullptr;
}

// --- loading ----------------------------------------------------------------

bool TfrmScintilla::OpenFile(const QString &fileName, const TZMTextEncoding *encoding)
{
    FFilename = fileName;
    StopLoading();
    if (!ZMPosix::IsRegularFile(fileName))
        return false;
    auto file = std::make_unique<QFile>();
    if (!ZMPosix::OpenFile(*file, fileName, QIODevice::ReadOnly))
        return false;
    // The old document is given up only now that the new file is open; the failing returns above
    // leave the shown text as it was.
    ResetDocument();
    editor->setReadOnly(false);
    // Without this the undo buffer would record each appended block, a second copy of the file in
    // memory. FinishLoading turns it on again.
    editor->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0UL);

    if (encoding) {
        // The given encoding; its own byte-order mark is not text.
        FCharSet = *encoding;
        // Indexed by the encoding's value, so the order must follow the enum. The empty entry
        // belongs to the 8-bit encoding, which has no mark.
        static const QByteArray marks[] = {QByteArray(), QByteArray("\xEF\xBB\xBF", 3), QByteArray("\xFF\xFE", 2),
                                           QByteArray("\xFE\xFF", 2)};
        const QByteArray &mark = marks[FCharSet];
        // Peeking leaves the read position at the start, so a file without the mark loses nothing.
        if (!mark.isEmpty() && file->peek(mark.size()) == mark)
            file->seek(mark.size());
    } else {
        FCharSet = DetectStreamEncoding(*file);
    }

    FLexerForMask = LexersForFileName(fileName);
    // With no matching lexer, value(0) is an empty name, and SetCurrentLanguage falls back to
    // NullLanguage.
    SetCurrentLanguage(FLexerForMask.value(0));
    editor->SendScintilla(Sci::SCI_SETCODEPAGE, 65001UL);
    editor->SendScintilla(Sci::SCI_SETIDLESTYLING, 3UL);
    // Folding stays off until FinishLoading. SetCurrentLanguage sets it as well, so this has to
    // come after that call.
    SetFolding(false);

    FAnsiCodePage = ZMSystemCodePage();
    if (FCurrentLanguage == QLatin1String("XML") && FCharSet == teAnsi) {
        // An XML file in an 8-bit encoding may name its code page in its declaration. The position
        // is put back after the look ahead, because the declaration is text to be shown too.
        const qint64 at = file->pos();
        const QByteArray declared = XmlDeclaredCodePage(file->read(256));
        file->seek(at);
        if (!declared.isEmpty())
            FAnsiCodePage = declared;
    }
    FDecoder.reset();
    // FDecoder stays null when the bytes are UTF-8 already or the code page has no usable decoder;
    // AppendBlock then takes the bytes as they are.
    if (FCharSet == teAnsi && FAnsiCodePage != "UTF-8") {
        FDecoder = std::make_unique<TZMTextDecoder>(FAnsiCodePage);
        if (!FDecoder->IsValid())
            FDecoder.reset();
    }
    FCarry.clear();
    // Room for the whole text at once, and no change notices while it comes
    // in: each notice counts the characters up to the change, which makes
    // appending block after block slow down with the size already in.
    const qint64 bytes = file->size() - file->pos();
    // An estimate of the size in UTF-8. Text taken as it is needs its own size; a single-byte code
    // page counts two bytes for one; the others count three for two, as a UTF-16 unit may need
    // three. 1000 bytes of UTF-16 are 500 units, hence 1500.
    const qint64 room = FCharSet == teUtf8 || (FCharSet == teAnsi && !FDecoder) ? bytes
                        : FCharSet == teAnsi && FDecoder->IsSingleByte() ? 2 * bytes
                                                                         : bytes / 2 * 3;
    editor->SendScintilla(Sci::SCI_ALLOCATE, static_cast<unsigned long>(room + 1));
    // The mask is saved for FinishLoading or StopLoading to put back; whichever ends the load must
    // do it, or the editor stays silent about later changes.
    FModEventMask = editor->SendScintilla(Sci::SCI_GETMODEVENTMASK);
    editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, 0UL);
    // From here on a set FLoadFile also tells StopLoading that the event mask is switched off and
    // FModEventMask holds the saved one.
    FLoadFile = std::move(file);
    // The first block at once: a small file is shown before this returns.
    LoadNextBlock();
    return true;
}

// One step of the load. It either starts the timer for the next step or calls FinishLoading, never
// both. A timeout that comes when no file is being loaded does nothing.
void TfrmScintilla::LoadNextBlock()
{
    if (!FLoadFile)
        return;
    const QByteArray block = FLoadFile->read(LoadBlockSize);
    // Asking atEnd as well catches a file whose size is an exact multiple of the block size: its
    // last full block ends the load without another, empty read.
    const bool last = block.size() < LoadBlockSize || FLoadFile->atEnd();
    if (block.isEmpty() && !FLoadFile->atEnd() && FLoadFile->error() != QFileDevice::NoError) {
        FinishLoading(); // a read error ends the loading with what is in
        return;
    }
    AppendBlock(block, last);
    if (last)
        FinishLoading();
    else
        FLoadTimer->start();
}

// Converts one block to UTF-8 and adds it at the end of the document. Blocks must come in file
// order, since FCarry holds the cut-off bytes of the one before; "last" makes it take what is
// left, complete or not.
void TfrmScintilla::AppendBlock(const QByteArray &bytes, bool last)
{
    QByteArray text;
    switch (FCharSet) {
    case teUtf16LE:
    case teUtf16BE: {
        // A character cut by a block's end (an odd byte, a lone high
        // surrogate) is carried into the next block.
        const QByteArray all = FCarry + bytes;
        // Clearing the lowest bit rounds down to whole two-byte units: of 7 bytes, 6 are decoded
        // and the seventh is carried. The last block is decoded to its end.
        const qsizetype whole = last ? all.size() : all.size() & ~qsizetype(1);
        // The decoder is made anew for each block and keeps no state, so FCarry alone links the
        // blocks.
        QString decoded = QStringDecoder(FCharSet == teUtf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                                         QStringConverter::Flag::Stateless)
                              .decode(QByteArrayView(all.constData(), whole));
        // A high surrogate at the end waits for its partner.
        if (!last && !decoded.isEmpty() && decoded.back().isHighSurrogate()) {
            // The surrogate is taken out of the text, and its two bytes are carried instead, along
            // with an odd byte after them, so the carry holds up to three bytes.
            decoded.chop(1);
            FCarry = all.mid(whole - 2);
        } else {
            FCarry = all.mid(whole);
        }
        text = decoded.toUtf8();
        break;
    }
    case teAnsi:
        if (FDecoder) {
            const QByteArray all = FCarry + bytes;
            const auto *data = reinterpret_cast<const uchar *>(all.constData());
            qsizetype at = 0;
            // A character may take up to four bytes: the tail of a block that
            // could be cut waits for the next block.
            const qsizetype stop = last || FDecoder->IsSingleByte() ? all.size() : all.size() - 3;
            QString decoded;
            decoded.reserve(all.size());
            while (at < stop) {
                char32_t ch = 0;
                // Next has to report at least one byte taken, even for a malformed sequence, or
                // this loop would not end.
                at += FDecoder->Next(data + at, all.size() - at, ch);
                decoded.append(QStringView(QChar::fromUcs4(ch)));
            }
            FCarry = all.mid(at);
            text = decoded.toUtf8();
            break;
        }
        [[fallthrough]];
    case teUtf8:
        // No carry is needed: Scintilla stores bytes, so a character cut by the block's end is
        // whole again once the next block is appended.
        text = bytes;
        break;
    }
    // Scintilla refuses changes to a read-only document, its owner's included, so the lock is
    // lifted for the append alone.
    editor->setReadOnly(false);
    // The length is passed along, so NUL bytes in the file do not end the text early.
    editor->SendScintilla(Sci::SCI_APPENDTEXT, static_cast<uintptr_t>(text.size()), text.constData());
    editor->setReadOnly(true);
    SetLineNumberMarginWidth();
    if (FMinimap)
        FMinimap->RefreshScrollPos();
}

// Puts back what OpenFile switched off, shows the start of the text and tells those waiting. It
// runs after a read error too, so finishing does not prove that the whole file is in.
void TfrmScintilla::FinishLoading()
{
    editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, static_cast<unsigned long>(FModEventMask));
    FLoadFile.reset();
    FDecoder.reset();
    FCarry.clear();
    // Emptied before collecting starts again, so undo has nothing from the load to take back.
    editor->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    editor->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1UL);
    SetLineNumberMarginWidth();
    editor->SendScintilla(Sci::SCI_GOTOPOS, 0UL);
    editor->setReadOnly(true);
    // Folding waits for the complete text, since fold levels depend on the lines before.
    SetFolding(true);
    if (FMinimap)
        FMinimap->InitMinimap();
    // The list is moved out before the calls run: one of them may open another file or queue a new
    // call, which would change the list under the loop.
    const auto pending = std::exchange(FWhenLoaded, {});
    for (const auto &f : pending)
        f();
    emit LoadFinished();
}

// Abandons a load without running the queued calls or emitting LoadFinished. The text already in
// stays. Calling it with no load running is harmless to the editor: the mask is put back only when
// FLoadFile shows that it was taken.
void TfrmScintilla::StopLoading()
{
    if (FLoadFile)
        editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, static_cast<unsigned long>(FModEventMask));
    FLoadTimer->stop();
    FLoadFile.reset();
    FDecoder.reset();
    FCarry.clear();
    FWhenLoaded.clear();
}

// Runs the call at once when nothing is loading, otherwise after the load. A queued call is
// dropped without notice when StopLoading ends the load, so nothing that must happen may depend on
// it.
void TfrmScintilla::WhenLoaded(std::function<void()> f)
{
    if (IsLoading())
        FWhenLoaded << std::move(f);
    else
        f();
}

void TfrmScintilla::Clear()
{
    StopLoading();
    ResetDocument();
    FFilename.clear();
    SetLineNumberMarginWidth();
}

// The map gets an empty document of its own first: documents are reference-counted, and a map
// still holding the old one would keep its buffers alive.
void TfrmScintilla::ResetDocument()
{
    // A new, empty document: the buffers of a big file go back to the
    // system instead of staying as the view's high-water mark.
    if (FMinimap)
        FMinimap->Minimap()->SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, 0L);
    editor->setDocument(QsciDocument());
    // The code page and the read-only state belong to the document, not the view, so a new
    // document needs both set again.
    editor->setUtf8(true);
    editor->setReadOnly(true);
    if (FMinimap)
        FMinimap->InitMinimap();
}

void TfrmScintilla::SetLineNumberMarginWidth()
{
    const qint64 lines = LineCount();
    // Up to 999 lines the width goes in fixed steps, which keeps the text from shifting with small
    // changes. From 1000 on the digits are measured: 123456 lines take the width of "123456" plus
    // 8 pixels, but at least 40.
    int width = lines <= 9 ? 16 : lines <= 99 ? 24 : lines <= 999 ? 32 : 40;
    // Never narrower than the biggest number needs.
    const int needed = editor->SendScintilla(Sci::SCI_TEXTWIDTH, 33UL, QByteArray::number(lines).constData()) + 8;
    if (lines >= 1000)
        width = qMax(width, needed);
    editor->setMarginWidth(0, width);
}

int TfrmScintilla::LineNumberMarginWidth() const { return editor->marginWidth(0); }

void TfrmScintilla::SetFolding(bool on)
{
    // The constructor's margin click handler relies on the fold marks being in margin 2.
    editor->setFolding(on ? QsciScintilla::BoxedTreeFoldStyle : QsciScintilla::NoFoldStyle, 2);
    if (on)
        editor->SendScintilla(Sci::SCI_SETFOLDFLAGS, 16UL); // a line below contracted headers
}

// --- language and styles ----------------------------------------------------

void TfrmScintilla::SetCurrentLanguage(const QString &language)
{
    // An empty or unknown name leaves no entry, which means NullLanguage, no extensions and no
    // lexer.
    const TZMCodeLanguage *entry = language.isEmpty() ? nullptr : FindCodeLanguage(language);
    FCurrentLanguage = entry ? entry->Name : NullLanguage;
    FCurrentExtensions = entry ? entry->Masks : QString();
    QsciLexer *lexer = entry && entry->HasLexer() ? MakeCodeLexer(entry->Name, this) : nullptr;
    if (lexer)
        ApplyLexerStyles(lexer);
    editor->setLexer(lexer);
    // The old lexer is deleted only after the editor has let go of it. FLexer must hold the new
    // one before ApplyColors, which asks whether there is a lexer.
    delete FLexer;
    FLexer = lexer;
    ApplyColors();
    // The loaded styles come after ApplyColors so that they win over the view's colours; the same
    // goes for the fold margin, which ApplyColors paints in the background colour.
    FStyleSet.ApplyToEditor(editor, FCurrentLanguage);
    if (FStyleSet.FoldMargin.isValid())
        editor->setFoldMarginColors(FStyleSet.FoldMarginHighlight.isValid() ? FStyleSet.FoldMarginHighlight
                                                                             : FStyleSet.FoldMargin,
                                    FStyleSet.FoldMargin);
    // Keeps folding off if the language changes in the middle of a load.
    SetFolding(!IsLoading());
    if (FMinimap)
        FMinimap->RefreshStyling();
}

void TfrmScintilla::ApplyLexerStyles(QsciLexer *lexer)
{
    // The lexer's own colours are made for a light background: turned over on a dark one.
    // Styles without a colour of their own take the view's text colour.
    const QFont base = editor->font();
    // The lexer's colours are read before its defaults are replaced below: a style without its own
    // colour reports the default, and would report the view's colour if asked later.
    const QColor plain = lexer->defaultColor();
    QHash<int, QColor> own;
    for (int style = 0; style < 128; ++style)
        if (!lexer->description(style).isEmpty())
            own.insert(style, lexer->defaultColor(style));
    lexer->setDefaultPaper(FColorBackGround);
    lexer->setDefaultColor(FColorForeGround);
    lexer->setPaper(FColorBackGround, -1);
    for (auto it = own.cbegin(); it != own.cend(); ++it) {
        const int style = it.key();
        // A plain style gets the view's text colour as it is, since that already suits the
        // background. Only a colour of the lexer's own is inverted.
        const QColor color = it.value() == plain ? FColorForeGround : it.value();
        lexer->setColor(FColorsAreInverted && it.value() != plain ? InvertedColor(color) : color, style);
        // Family and size come from the editor; the lexer contributes bold and italic alone, so
        // the text keeps one font.
        QFont font = base;
        font.setBold(lexer->defaultFont(style).bold());
        font.setItalic(lexer->defaultFont(style).italic());
        lexer->setFont(font, style);
    }
    // Comes last, so a loaded style file has the final say over the colours set above.
    FStyleSet.ApplyTo(lexer, FCurrentLanguage);
}

// Loads a style file once; a second call with the same path, in any letter case, does nothing
// until ClearStyles. A file that fails to load is not recorded and can be tried again. The
// inversion flag is handed to the loader, so EvaluateIfColorsNeedInversion belongs before this
// call.
void TfrmScintilla::SetStyles(const QString &styleFile)
{
    if (FLoadedStyles.contains(styleFile, Qt::CaseInsensitive) || !ZMPosix::IsRegularFile(styleFile))
        return;
    if (!FStyleSet.LoadFile(ZMPathForDisplay(styleFile), FColorsAreInverted))
        return;
    FStyles = styleFile;
    FLoadedStyles << styleFile;
    SetCurrentLanguage(FCurrentLanguage);
}

// Forgets the styles without repainting: the lexer keeps its colours until SetCurrentLanguage
// builds a new one.
void TfrmScintilla::ClearStyles()
{
    FLoadedStyles.clear();
    FStyleSet.Clear();
}

QColor TfrmScintilla::StyleFore(int style) const
{
    return SciColor(editor->SendScintilla(Sci::SCI_STYLEGETFORE, static_cast<unsigned long>(style)));
}

QColor TfrmScintilla::StyleBack(int style) const
{
    return SciColor(editor->SendScintilla(Sci::SCI_STYLEGETBACK, static_cast<unsigned long>(style)));
}

// --- colours ----------------------------------------------------------------

void TfrmScintilla::SetColors(const QColor &back, const QColor &fore, const QColor &backSel, const QColor &foreSel,
                              const QColor &backFoc, const QColor &foreFoc)
{
    FColorBackGround = back;
    FColorForeGround = fore;
    FColorBackGroundSel = backSel;
    FColorForeGroundSel = foreSel;
    FColorBackGroundFoc = backFoc;
    FColorForeGroundFoc = foreFoc;
    ApplyColors();
}

// Judges the background stored by SetColors, which does not call this itself. Styles applied
// earlier keep the old flag until they are applied again.
void TfrmScintilla::EvaluateIfColorsNeedInversion() { FColorsAreInverted = ColorsNeedInversion(FColorBackGround); }

void TfrmScintilla::ApplyColors()
{
    // With a lexer set, paper and text colour come from its styles.
    if (!FLexer) {
        editor->setPaper(FColorBackGround);
        editor->setColor(FColorForeGround);
    }
    editor->setFoldMarginColors(FColorBackGround, FColorBackGround);
    editor->setMarginsBackgroundColor(FColorBackGround);
    // A light grey for line numbers on a dark background, a dark grey on a light one.
    editor->setMarginsForegroundColor(FColorsAreInverted ? QColor(160, 160, 160) : QColor(96, 96, 96));
    if (FColorBackGroundFoc.isValid())
        editor->setCaretLineBackgroundColor(FColorBackGroundFoc);
    // The caret takes the focused text colour, or the normal one when none is given.
    editor->setCaretForegroundColor(FColorForeGroundFoc.isValid() ? FColorForeGroundFoc : FColorForeGround);
    if (FColorForeGroundSel.isValid())
        editor->setSelectionForegroundColor(FColorForeGroundSel);
    // The selection lies under the text, which takes the selection's text
    // colour: its colour at alpha 125 over the view's background.
    if (FColorBackGroundSel.isValid()) {
        // Integer blend of one channel: selection 200 over background 40 gives (200 * 125 + 40 *
        // 130) / 255 = 118.
        const auto over = [](int sel, int back) { return (sel * 125 + back * (255 - 125)) / 255; };
        editor->setSelectionBackgroundColor(QColor(over(FColorBackGroundSel.red(), FColorBackGround.red()),
                                                   over(FColorBackGroundSel.green(), FColorBackGround.green()),
                                                   over(FColorBackGroundSel.blue(), FColorBackGround.blue())));
    }
    if (FMinimap)
        FMinimap->RefreshStyling();
}

void TfrmScintilla::SetShowNonPrintable(bool on)
{
    FShowNonPrintable = on;
    editor->setEolVisibility(on);
    editor->setWhitespaceVisibility(on ? QsciScintilla::WsVisible : QsciScintilla::WsInvisible);
}

void TfrmScintilla::SetWordWrap(bool on)
{
    editor->setWrapMode(on ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    // A wrapped line is marked in the line number margin and not in the text, where a mark could
    // pass for content.
    editor->setWrapVisualFlags(QsciScintilla::WrapFlagNone, QsciScintilla::WrapFlagInMargin);
}

// --- positions --------------------------------------------------------------

qint64 TfrmScintilla::TextLength() const { return editor->SendScintilla(Sci::SCI_GETTEXTLENGTH); }
qint64 TfrmScintilla::LineCount() const { return editor->SendScintilla(Sci::SCI_GETLINECOUNT); }
qint64 TfrmScintilla::PosOffset() const { return editor->SendScintilla(Sci::SCI_GETCURRENTPOS); }

// An offset outside the text moves to the nearest end, so a position kept from a longer text can
// be passed in.
void TfrmScintilla::SetPosOffset(qint64 offset)
{
    editor->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(std::clamp<qint64>(offset, 0, TextLength())));
}

qint64 TfrmScintilla::PosLine() const
{
    return editor->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(PosOffset()));
}

void TfrmScintilla::SetPosLine(qint64 line)
{
    // Lines count from 0, so with 10 lines the highest is 9.
    editor->SendScintilla(Sci::SCI_GOTOLINE, static_cast<unsigned long>(std::clamp<qint64>(line, 0, qMax<qint64>(0, LineCount() - 1))));
}

qint64 TfrmScintilla::PosPercent() const
{
    const qint64 length = TextLength();
    // An empty text reports 0 and avoids a division by zero.
    return length == 0 ? 0 : PosOffset() * 100 / length;
}

void TfrmScintilla::SetPosPercent(qint64 percent)
{
    const qint64 length = TextLength();
    percent = std::clamp<qint64>(percent, 0, 100);
    // Splitting the length avoids multiplying all of it by the percentage: 50 % of 1050 is 10 * 50
    // + 50 * 50 / 100 = 525. Rounding down can make PosPercent read one less than was set: 33 %
    // gives offset 346, which reads back as 32.
    SetPosOffset(length / 100 * percent + length % 100 * percent / 100);
}

qint64 TfrmScintilla::CurrentColumn() const
{
    // Scintilla counts columns with tabs expanded, so this is not the number of characters before
    // the caret.
    return editor->SendScintilla(Sci::SCI_GETCOLUMN, static_cast<unsigned long>(PosOffset()));
}

qint64 TfrmScintilla::SelStart() const { return editor->SendScintilla(Sci::SCI_GETSELECTIONSTART); }

// Scintilla orders the two ends itself, so the length is not negative when the caret stands before
// the anchor.
qint64 TfrmScintilla::SelLength() const { return editor->SendScintilla(Sci::SCI_GETSELECTIONEND) - SelStart(); }

// The range is cut to the text: start 8 with length 5 in a text of 10 bytes selects 8 to 10. The
// caret goes to the end of the selection.
void TfrmScintilla::SetSelection(qint64 start, qint64 length)
{
    const qint64 size = TextLength();
    start = std::clamp<qint64>(start, 0, size);
    editor->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(start), long(qMin(start + length, size)));
}

QWidget *TfrmScintilla::EditorWidget() const { return editor; }

QString TfrmScintilla::Text() const { return editor->text(); }

qint64 TfrmScintilla::TopLinePosition() const
{
    // Scintilla counts displayed lines, which folding and wrapping shift, so the number is turned
    // into a document line first. If a wrapped line is scrolled partly out at the top, the result
    // is still its beginning.
    const long topLine = editor->SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE, editor->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE));
    return editor->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(topLine));
}

// Keeps a selection that is already there. Away from a word both searches stay at the caret, and
// the selection is empty.
void TfrmScintilla::SelectWordAtCaret()
{
    if (SelLength() > 0)
        return;
    const unsigned long caret = editor->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long start = editor->SendScintilla(Sci::SCI_WORDSTARTPOSITION, caret, 1L);
    const long end = editor->SendScintilla(Sci::SCI_WORDENDPOSITION, caret, 1L);
    SetSelection(start, end - start);
}

void TfrmScintilla::SelectLine()
{
    const auto line = static_cast<unsigned long>(PosLine());
    // Scintilla's line length includes the line end, so the line break is selected too.
    SetSelection(editor->SendScintilla(Sci::SCI_POSITIONFROMLINE, line), editor->SendScintilla(Sci::SCI_LINELENGTH, line));
}

QByteArray TfrmScintilla::SelectedBytes() const
{
    const qint64 start = SelStart(), length = SelLength();
    // Scintilla writes a NUL after the text; it falls on the terminator QByteArray reserves beyond
    // its size.
    QByteArray bytes(length, Qt::Uninitialized);
    if (length > 0)
        editor->SendScintilla(Sci::SCI_GETTEXTRANGE, long(start), long(start + length), bytes.data());
    return bytes;
}

// --- search -----------------------------------------------------------------

qint64 TfrmScintilla::FindBytes(const QByteArray &needle, int flags, qint64 from, qint64 to, qint64 *matchEnd)
{
    if (needle.isEmpty())
        return -1;
    editor->SendScintilla(Sci::SCI_SETSEARCHFLAGS, static_cast<unsigned long>(flags));
    // A "from" greater than "to" makes Scintilla search backwards.
    editor->SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(from), long(to));
    const long found = editor->SendScintilla(Sci::SCI_SEARCHINTARGET, static_cast<uintptr_t>(needle.size()), needle.constData());
    // The end is asked for, not computed, since a regular expression can match a length other than
    // the needle's. Without a match *matchEnd is left as it was.
    if (found >= 0 && matchEnd)
        *matchEnd = editor->SendScintilla(Sci::SCI_GETTARGETEND);
    return found;
}

void TfrmScintilla::ShowMatch(qint64 start, qint64 length)
{
    const long line = editor->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
    // Opens the folds around the match first; selected inside a closed fold, it would stay hidden.
    editor->SendScintilla(Sci::SCI_ENSUREVISIBLE, static_cast<unsigned long>(line));
    SetSelection(start, length);
    editor->SendScintilla(Sci::SCI_SCROLLCARET);
}

void TfrmScintilla::HighlightMatches(const QByteArray &needle, int flags, const QColor &color)
{
    constexpr unsigned long indicator = 0;
    editor->SendScintilla(Sci::SCI_INDICSETSTYLE, indicator, long(Sci::INDIC_ROUNDBOX));
    editor->SendScintilla(Sci::SCI_INDICSETUNDER, indicator, 1L);
    editor->SendScintilla(Sci::SCI_INDICSETFORE, indicator, color);
    editor->SendScintilla(Sci::SCI_INDICSETALPHA, indicator, 100L);
    editor->SendScintilla(Sci::SCI_INDICSETOUTLINEALPHA, indicator, 120L);
    // Besides removing the old marks, this makes indicator 0 the current one, which the fill calls
    // below paint with.
    ClearHighlights();
    if (needle.isEmpty())
        return;
    const qint64 length = TextLength();
    qint64 from = 0, end = 0;
    // The search goes on after the match, and at least one byte further, so an empty match cannot
    // hold it in place: one at 10 ending at 10 continues from 11.
    for (qint64 found; from < length && (found = FindBytes(needle, flags, from, length, &end)) >= 0;
         from = qMax(end, found + 1))
        editor->SendScintilla(Sci::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(found), long(end - found));
}

void TfrmScintilla::ClearHighlights()
{
    editor->SendScintilla(Sci::SCI_SETINDICATORCURRENT, 0UL);
    editor->SendScintilla(Sci::SCI_INDICATORCLEARRANGE, 0UL, long(TextLength()));
}

bool TfrmScintilla::IsHighlighted(qint64 position) const
{
    return editor->SendScintilla(Sci::SCI_INDICATORVALUEAT, 0UL, long(position)) != 0;
}

// --- minimap ----------------------------------------------------------------

void TfrmScintilla::SetMinimapVisible(bool visible)
{
    // Set first because ShareSplitter reads it.
    FMinimapVisible = visible;
    if (visible) {
        if (!FMinimap) {
            FMinimap = new TZMSciMinimap(dckpnlDocumentMap, editor);
            static_cast<QVBoxLayout *>(dckpnlDocumentMap->layout())->addWidget(FMinimap, 1);
        }
        // The panel has to be shown before its width is shared out, and the map can adapt only
        // once it has that width.
        FMinimap->RefreshStyling();
        dckpnlDocumentMap->show();
        ShareSplitter();
        FMinimap->AdaptOnResize();
    } else {
        // The map exists only while shown, which is why the other methods test FMinimap before
        // using it.
        delete FMinimap;
        FMinimap = nullptr;
        dckpnlDocumentMap->hide();
    }
}

void TfrmScintilla::ShareSplitter()
{
    // The map takes an eighth of the width unless the user gave it (and the
    // editor) a usable width already.
    const int total = FSplitter->width();
    if (!FMinimapVisible || total <= 0 || (editor->width() >= 80 && dckpnlDocumentMap->width() >= 40))
        return;
    // A view 1000 pixels wide gives the map 125; at 400 the lower limit of 60 applies, at 2000 the
    // upper one of 200.
    const int map = qBound(60, total / 8, 200);
    QList<int> sizes = FSplitter->sizes();
    for (int i = 0; i < sizes.size(); ++i)
        sizes[i] = FSplitter->widget(i) == dckpnlDocumentMap ? map : qMax(0, total - map);
    FSplitter->setSizes(sizes);
}

// Also catches up for a minimap switched on while the splitter had no width, when ShareSplitter
// returned without doing anything.
void TfrmScintilla::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ShareSplitter();
}

void TfrmScintilla::SetMinimapOnRight(bool right)
{
    FMinimapOnRight = right;
    PlaceMinimapPanel();
}

bool TfrmScintilla::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FMinimapCaption && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Qt sends the release to the widget where the press began, so it arrives here even
            // when the pointer has left the caption. In a view 800 pixels wide, a drop at x = 500
            // means the right side.
            const bool right = mapFromGlobal(mouse->globalPosition().toPoint()).x() >= width() / 2;
            if (right != FMinimapOnRight)
                SetMinimapOnRight(right);
        }
    }
    return TZMCodeView::eventFilter(watched, event);
}

// Inserting a widget the splitter already holds moves it, so this serves both for the first
// placing and for changing sides.
void TfrmScintilla::PlaceMinimapPanel() { FSplitter->insertWidget(FMinimapOnRight ? 1 : 0, dckpnlDocumentMap); }

// --- HTML export ------------------------------------------------------------

bool TfrmScintilla::ExportToHtml(const QString &fileName, const QString &title, QString *error)
{
    TZMFileReplacement out(fileName);
    if (out.Error() != 0) {
        if (error)
            *error = out.ErrorText();
        return false;
    }
    // Styling is normally done piece by piece, so the whole text is styled now; otherwise parts
    // not yet visited would be exported without their colours.
    editor->SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
    const qint64 length = TextLength();
    // Which styles the text uses, then one CSS class each.
    constexpr qint64 Chunk = 1 << 20;
    // Scintilla returns two bytes for a position, the character and its style, and closes with two
    // NULs; hence twice the chunk plus 2.
    QByteArray styled(2 * Chunk + 2, Qt::Uninitialized);
    bool used[256] = {};
    for (qint64 at = 0; at < length; at += Chunk) {
        const qint64 end = qMin(at + Chunk, length);
        editor->SendScintilla(Sci::SCI_GETSTYLEDTEXT, long(at), long(end), styled.data());
        for (qint64 i = 0; i < end - at; ++i)
            used[uchar(styled[2 * i + 1])] = true;
    }
    auto css = [this](int style) {
        const QColor fore = StyleFore(style), back = StyleBack(style);
        QByteArray rule = "color:" + fore.name().toLatin1() + ";background:" + back.name().toLatin1() + ";";
        // The editor keeps Qt's weights, negated.
        if (std::abs(editor->SendScintilla(Sci::SCI_STYLEGETWEIGHT, static_cast<unsigned long>(style))) >= 600)
            rule += "font-weight:bold;";
        if (editor->SendScintilla(Sci::SCI_STYLEGETITALIC, static_cast<unsigned long>(style)))
            rule += "font-style:italic;";
        return rule;
    };
    char font[256] = {};
    // Asked with a null pointer, Scintilla returns the name's length without its NUL. A name that
    // would not fit leaves the buffer empty, and the CSS falls back to monospace.
    if (editor->SendScintilla(Sci::SCI_STYLEGETFONT, 32UL, static_cast<const char *>(nullptr)) < long(sizeof font))
        editor->SendScintilla(Sci::SCI_STYLEGETFONT, 32UL, static_cast<const char *>(font));
    QByteArray head = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>"
                      + HtmlEscaped(title.toUtf8()) + "</title>\n<style>\nbody{" + css(32) + "}\npre{font-family:'"
                      + HtmlEscaped(QByteArray(font)) + "',monospace;font-size:"
                      + QByteArray::number(editor->SendScintilla(Sci::SCI_STYLEGETSIZE, 32UL)) + "pt;}\n";
    for (int style = 0; style < 256; ++style)
        if (used[style])
            head += ".s" + QByteArray::number(style) + "{" + css(style) + "}\n";
    head += "</style>\n</head>\n<body>\n<pre>";
    out.Write(head);
    // -1 means that no span is open yet. The value lives across chunks, so a span carries on over
    // a chunk border.
    int current = -1;
    QByteArray run, html;
    for (qint64 at = 0; at < length; at += Chunk) {
        const qint64 end = qMin(at + Chunk, length);
        editor->SendScintilla(Sci::SCI_GETSTYLEDTEXT, long(at), long(end), styled.data());
        html.clear();
        for (qint64 i = 0; i < end - at; ++i) {
            const int style = uchar(styled[2 * i + 1]);
            // On a change of style the text gathered so far is written before its span is closed.
            // "int x" with styles 5 and 0 becomes a span "s5" holding "int", then a span "s0"
            // holding " x".
            if (style != current) {
                html += HtmlEscaped(run);
                run.clear();
                if (current >= 0)
                    html += "</span>";
                html += "<span class=\"s" + QByteArray::number(style) + "\">";
                current = style;
            }
            run += styled[2 * i];
        }
        // Flushed at the chunk's end to bound the memory used. A character cut here is still whole
        // in the file, as its bytes are written one after the other.
        html += HtmlEscaped(run);
        run.clear();
        if (!out.Write(html))
            break;
    }
    // An empty text has opened no span, so none is closed.
    out.Write(QByteArray(current >= 0 ? "</span></pre>\n</body>\n</html>\n" : "</pre>\n</body>\n</html>\n"));
    if (!out.Commit()) {
        if (error)
            *error = out.ErrorText();
        return false;
    }
    return true;
}
