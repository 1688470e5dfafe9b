#pragma once
// The viewer's read-only source-code view: one QScintilla editor that loads a
// file in its encoding, picks the language from the file name, takes its
// styles from our style files (adapting their colours to a dark background),
// folds, numbers lines and can show the document minimap beside itself.
//
// The editor always holds UTF-8: UTF-16 and 8-bit files are converted while
// they load. Big files load in 2 MiB blocks, one block per pass of the event
// loop (a zero-time timer), so the window stays live and nothing pumps
// events; LoadFinished says when the whole file is in.
#include "Utils/uZMCommonsCore.h"
#include "viewer/uCodeLexers.h"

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

class TfrmScintilla : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 LoadBlockSize = 2 * 1024 * 1024;

    explicit TfrmScintilla(QWidget *parent = nullptr);
    ~TfrmScintilla() override;

    QsciScintilla *Editor() const { return editor; }

    // Opens a file: encoding as given, or detected from its first bytes
    // (nullptr). False when the file cannot be read.
    bool OpenFile(const QString &fileName, const TZMTextEncoding *encoding = nullptr);
    bool IsLoading() const { return FLoadFile != nullptr; }
    // Runs f once the file is in (at once when nothing loads).
    void WhenLoaded(std::function<void()> f);
    void Clear();
    QString Filename() const { return FFilename; }
    // The encoding of the file shown.
    TZMTextEncoding CodePage() const { return FCharSet; }
    void SetCodePage(TZMTextEncoding encoding) { FCharSet = encoding; }
    // The 8-bit code page an ANSI file was read in (an XML file may declare its own).
    QByteArray AnsiCodePage() const { return FAnsiCodePage; }

    QString CurrentLanguage() const { return FCurrentLanguage; }
    void SetCurrentLanguage(const QString &language);
    QString CurrentExtensions() const { return FCurrentExtensions; }
    QStringList LexerForMask() const { return FLexerForMask; }

    // Loads a style file unless it was loaded since the last ClearStyles.
    void SetStyles(const QString &styleFile);
    QString Styles() const { return FStyles; }
    void ClearStyles();
    // The style (foreground, background) the editor uses for a style number.
    QColor StyleFore(int style) const;
    QColor StyleBack(int style) const;

    bool ShowNonPrintable() const { return FShowNonPrintable; }
    void SetShowNonPrintable(bool on);
    void SetWordWrap(bool on);

    qint64 PosPercent() const;
    void SetPosPercent(qint64 percent);
    qint64 PosOffset() const;
    void SetPosOffset(qint64 offset);
    qint64 PosLine() const;
    void SetPosLine(qint64 line);
    qint64 SelStart() const;
    qint64 SelLength() const;
    void SetSelection(qint64 start, qint64 length);
    // The caret's line from its start, for its length.
    void SelectLine();
    QByteArray SelectedBytes() const;
    qint64 TextLength() const;
    qint64 LineCount() const;
    qint64 CurrentColumn() const;
    int LineNumberMarginWidth() const;

    // The six colours; colour inversion is decided by EvaluateIfColorsNeedInversion.
    void SetColors(const QColor &back, const QColor &fore, const QColor &backSel, const QColor &foreSel,
                   const QColor &backFoc, const QColor &foreFoc);
    QColor ColorBackGround() const { return FColorBackGround; }
    QColor ColorForeGround() const { return FColorForeGround; }
    void EvaluateIfColorsNeedInversion();
    bool ColorsAreInverted() const { return FColorsAreInverted; }

    TZMSciMinimap *Minimap() const { return FMinimap; }
    bool MinimapVisible() const { return FMinimapVisible; }
    void SetMinimapVisible(bool visible);
    bool MinimapOnRight() const { return FMinimapOnRight; }
    void SetMinimapOnRight(bool right);

    // Finds needle (UTF-8 or raw bytes) between from and to (to < from
    // searches backwards); the match's start or -1. flags: 2 whole word, 4 case.
    qint64 FindBytes(const QByteArray &needle, int flags, qint64 from, qint64 to, qint64 *matchEnd = nullptr);
    // Unfolds the line of position and selects [start, start + length).
    void ShowMatch(qint64 start, qint64 length);
    // Marks every match with a rounded box under the text; or no match.
    void HighlightMatches(const QByteArray &needle, int flags, const QColor &color);
    void ClearHighlights();
    bool IsHighlighted(qint64 position) const;

    // Writes the styled text as an HTML page.
    bool ExportToHtml(const QString &fileName, const QString &title, QString *error = nullptr);

signals:
    void ScintillaUpdateUI();
    void CloseMinimap();
    void LoadFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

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
