#pragma once
// The viewer's read-only source-code view as the viewer frame and its search
// see it. The view itself (a QScintilla editor, frmCodeView.h) lives in the
// "codeview" module (platform/uModules.h), loaded the first time a file goes
// to it: the main window and a viewer showing plain text never map
// QScintilla.
#include "Utils/uZMCommonsCore.h"

#include <QColor>
#include <QWidget>

#include <functional>

class TZMCodeView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The editor widget inside (its font, its context menu).
    virtual QWidget *EditorWidget() const = 0;
    // The whole text shown.
    virtual QString Text() const = 0;

    // Opens a file: encoding as given, or detected from its first bytes
    // (nullptr). False when the file cannot be read.
    virtual bool OpenFile(const QString &fileName, const TZMTextEncoding *encoding = nullptr) = 0;
    // Runs f once the file is in (at once when nothing loads).
    virtual void WhenLoaded(std::function<void()> f) = 0;
    virtual void Clear() = 0;
    // The encoding of the file shown.
    virtual TZMTextEncoding CodePage() const = 0;

    virtual QString CurrentLanguage() const = 0;
    virtual void SetCurrentLanguage(const QString &language) = 0;
    virtual QString CurrentExtensions() const = 0;

    // Loads a style file unless it was loaded since the last ClearStyles.
    virtual void SetStyles(const QString &styleFile) = 0;
    virtual void ClearStyles() = 0;

    virtual void SetShowNonPrintable(bool on) = 0;
    virtual void SetWordWrap(bool on) = 0;

    virtual void SetPosPercent(qint64 percent) = 0;
    virtual qint64 PosOffset() const = 0;
    virtual void SetPosOffset(qint64 offset) = 0;
    virtual qint64 PosLine() const = 0;
    virtual void SetPosLine(qint64 line) = 0;
    // The offset of the first line on the screen.
    virtual qint64 TopLinePosition() const = 0;
    virtual qint64 SelStart() const = 0;
    virtual qint64 SelLength() const = 0;
    virtual void SetSelection(qint64 start, qint64 length) = 0;
    // The caret's line from its start, for its length.
    virtual void SelectLine() = 0;
    // The word at the caret, when nothing is selected.
    virtual void SelectWordAtCaret() = 0;
    virtual QByteArray SelectedBytes() const = 0;
    virtual qint64 TextLength() const = 0;
    virtual qint64 CurrentColumn() const = 0;

    // The six colours; colour inversion is decided by EvaluateIfColorsNeedInversion.
    virtual void SetColors(const QColor &back, const QColor &fore, const QColor &backSel, const QColor &foreSel,
                           const QColor &backFoc, const QColor &foreFoc) = 0;
    virtual void EvaluateIfColorsNeedInversion() = 0;

    virtual bool MinimapVisible() const = 0;
    virtual void SetMinimapVisible(bool visible) = 0;
    virtual bool MinimapOnRight() const = 0;
    virtual void SetMinimapOnRight(bool right) = 0;

    // Finds needle (UTF-8 or raw bytes) between from and to (to < from
    // searches backwards); the match's start or -1. flags: 2 whole word, 4 case.
    virtual qint64 FindBytes(const QByteArray &needle, int flags, qint64 from, qint64 to, qint64 *matchEnd = nullptr) = 0;
    // Unfolds the line of position and selects [start, start + length).
    virtual void ShowMatch(qint64 start, qint64 length) = 0;
    // Marks every match with a rounded box under the text; or no match.
    virtual void HighlightMatches(const QByteArray &needle, int flags, const QColor &color) = 0;
    virtual void ClearHighlights() = 0;

    // Writes the styled text as an HTML page.
    virtual bool ExportToHtml(const QString &fileName, const QString &title, QString *error = nullptr) = 0;

signals:
    void ScintillaUpdateUI();
    void CloseMinimap();
    void LoadFinished();
};

extern "C" {
// A new code view, made by the codeview module.
TZMCodeView *ZMNewCodeView(QWidget *parent);
}

// A new code view, its module loaded on first use; null with *error saying
// why when the module cannot be used.
TZMCodeView *NewCodeView(QWidget *parent, QString *error);
