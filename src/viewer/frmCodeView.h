#pragma once
// The viewer's read-only source-code view (part of the codeview module; the
// viewer sees it as a TZMCodeView): one QScintilla editor that loads a
// file in its encoding, picks the language from the file name, takes its
// styles from our style files (adapting their colours to a dark background),
// folds, numbers lines and can show the document minimap beside itself.
//
// The editor always holds UTF-8: UTF-16 and 8-bit files are converted while
// they load. Big files load in 2 MiB blocks, one block per pass of the event
// loop (a zero-time timer), so the window stays live and nothing pumps
// events; LoadFinished says when the whole file is in.
#include "viewer/uCodeLexers.h"
#include "viewer/uCodeView.h"

#include <QColor>
#include <QFile>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QSplitter;
class QTimer;
class QsciLexer;
class QsciScintilla;
class TZMSciMinimap;
class TZMTextDecoder;

class TfrmScintilla : public TZMCodeView
{
    Q_OBJECT
public:
    static constexpr qint64 LoadBlockSize = 2 * 1024 * 1024;

    explicit TfrmScintilla(QWidget *parent = nullptr);
    ~TfrmScintilla() override;

    QsciScintilla *Editor() const { return editor; }
    QWidget *EditorWidget() const override;
    QString Text() const override;

    // Opens a file: encoding as given, or detected from its first bytes
    // (nullptr). False when the file cannot be read.
    bool OpenFile(const QString &fileName, const TZMTextEncoding *encoding = nullptr) override;
    bool IsLoading() const { return FLoadFile != nullptr; }
    // Runs f once the file is in (at once when nothing loads).
    void WhenLoaded(std::function<void()> f) override;
    void Clear() override;
    QString Filename() const { return FFilename; }
    // The encoding of the file shown.
    TZMTextEncoding CodePage() const override { return FCharSet; }
    void SetCodePage(TZMTextEncoding encoding) { FCharSet = encoding; }
    // The 8-bit code page an ANSI file was read in (an XML file may declare its own).
    QByteArray AnsiCodePage() const { return FAnsiCodePage; }

    QString CurrentLanguage() const override { return FCurrentLanguage; }
    void SetCurrentLanguage(const QString &language) override;
    QString CurrentExtensions() const override { return FCurrentExtensions; }
    QStringList LexerForMask() const { return FLexerForMask; }

    // Loads a style file unless it was loaded since the last ClearStyles.
    void SetStyles(const QString &styleFile) override;
    QString Styles() const { return FStyles; }
    void ClearStyles() override;
    // The style (foreground, background) the editor uses for a style number.
    QColor StyleFore(int style) const;
    QColor StyleBack(int style) const;

    bool ShowNonPrintable() const { return FShowNonPrintable; }
    void SetShowNonPrintable(bool on) override;
    void SetWordWrap(bool on) override;

    qint64 PosPercent() const;
    void SetPosPercent(qint64 percent) override;
    qint64 PosOffset() const override;
    void SetPosOffset(qint64 offset) override;
    qint64 PosLine() const override;
    void SetPosLine(qint64 line) override;
    qint64 SelStart() const override;
    qint64 SelLength() const override;
    void SetSelection(qint64 start, qint64 length) override;
    qint64 TopLinePosition() const override;
    void SelectWordAtCaret() override;
    // The caret's line from its start, for its length.
    void SelectLine() override;
    QByteArray SelectedBytes() const override;
    qint64 TextLength() const override;
    qint64 LineCount() const;
    qint64 CurrentColumn() const override;
    int LineNumberMarginWidth() const;

    // The six colours; colour inversion is decided by EvaluateIfColorsNeedInversion.
    void SetColors(const QColor &back, const QColor &fore, const QColor &backSel, const QColor &foreSel,
                   const QColor &backFoc, const QColor &foreFoc) override;
    QColor ColorBackGround() const { return FColorBackGround; }
    QColor ColorForeGround() const { return FColorForeGround; }
    void EvaluateIfColorsNeedInversion() override;
    bool ColorsAreInverted() const { return FColorsAreInverted; }

    TZMSciMinimap *Minimap() const { return FMinimap; }
    bool MinimapVisible() const override { return FMinimapVisible; }
    void SetMinimapVisible(bool visible) override;
    bool MinimapOnRight() const override { return FMinimapOnRight; }
    void SetMinimapOnRight(bool right) override;

    // Finds needle (UTF-8 or raw bytes) between from and to (to < from
    // searches backwards); the match's start or -1. flags: 2 whole word, 4 case.
    qint64 FindBytes(const QByteArray &needle, int flags, qint64 from, qint64 to, qint64 *matchEnd = nullptr) override;
    // Unfolds the line of position and selects [start, start + length).
    void ShowMatch(qint64 start, qint64 length) override;
    // Marks every match with a rounded box under the text; or no match.
    void HighlightMatches(const QByteArray &needle, int flags, const QColor &color) override;
    void ClearHighlights() override;
    bool IsHighlighted(qint64 position) const;

    // Writes the styled text as an HTML page.
    bool ExportToHtml(const QString &fileName, const QString &title, QString *error = nullptr) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ApplyColors();
    void ApplyLexerStyles(QsciLexer *lexer);
    void SetFolding(bool on);
    void LoadNextBlock();
    void AppendBlock(const QByteArray &bytes, bool last);
    void FinishLoading();
    void StopLoading();
    void SetLineNumberMarginWidth();
    void PlaceMinimapPanel();
    void ShareSplitter();
    void ResetDocument();

    QString FCurrentLanguage = NullLanguage;
    QString FCurrentExtensions;
    QString FFilename;
    TZMTextEncoding FCharSet = teAnsi;
    QByteArray FAnsiCodePage;
    QString FStyles;
    QStringList FLexerForMask;
    bool FShowNonPrintable = false;
    QStringList FLoadedStyles;
    TZMStyleSet FStyleSet;
    QColor FColorForeGroundSel, FColorBackGroundSel, FColorForeGroundFoc, FColorBackGroundFoc;
    QColor FColorForeGround = Qt::black, FColorBackGround = Qt::white;
    bool FColorsAreInverted = false;
    TZMSciMinimap *FMinimap = nullptr;
    bool FMinimapVisible = false;
    bool FMinimapOnRight = true;

    QSplitter *FSplitter = nullptr;
    QWidget *dckpnlDocumentMap = nullptr;
    QLabel *FMinimapCaption = nullptr;
    QsciScintilla *editor = nullptr;
    QsciLexer *FLexer = nullptr;

    // The file being loaded, block by block.
    std::unique_ptr<QFile> FLoadFile;
    std::unique_ptr<TZMTextDecoder> FDecoder; // 8-bit text not in UTF-8
    QByteArray FCarry;                        // bytes of a character cut by a block's end
    long FModEventMask = 0;                   // the change notices asked for, off while loading
    QTimer *FLoadTimer = nullptr;
    QList<std::function<void()>> FWhenLoaded;
};
