// The viewer frame's search pane and go-to: the pane above the status bar
// (TViewerSearchPane) hands its value and options to the frame, which gives
// them to the search of the shown view; Enter finds the next match.
#include "viewer/frmViewerSearch.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerStatusBar.h"

#include "Utils/uSettings.h"
#include "Utils/uSettingsLists.h"
#include "UtilsUI/uWindowServices.h"
#include "UtilsUI/uZMCommons.h"
#include "lang/uLang.h"
#include "viewer/frmDocumentHost.h"
#include "viewer/frmGoto.h"
#include "viewer/uCodeView.h"
#include "viewer/uViewerSearch.h"
#include "viewer/uZMATBinHex.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <climits>

namespace {

// Every match is marked only in files below this size.
constexpr qint64 HighlightAllSizeLimit = 524288000;

} // namespace

// The table is read by the enum's value, so its order must follow TOption, and soCount is not a
// valid argument. SetLastSearch writes three of these keys by their literal names; a renamed key
// has to change there too.
const char *TViewerSearchPane::OptionSetting(TOption option)
{
    static const char *const settings[soCount] = {"FindHexa", "CaseSensitive", "FindWholeWord", "FindHighlightAll"};
    return settings[option];
}

TViewerSearchPane::TViewerSearchPane(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    FValue = new QComboBox(this);
    FValue->setEditable(true);
    // The box adds nothing to its list by itself on Enter; KeepInHistory rebuilds the list
    // instead.
    FValue->setInsertPolicy(QComboBox::NoInsert);
    FValue->setMinimumWidth(240);
    FValue->addItems(ZMSettings::ContentHistory);
    // Filling the list makes its first item the current text, so the box is emptied again. This
    // happens before editTextChanged is connected, so no ValueEdited goes out while the pane is
    // being made.
    FValue->setCurrentText(QString());
    row->addWidget(FValue, 1);
    // Takes the pane's signal to raise, so a click is only passed on and the frame decides what it
    // does.
    auto addButton = [&](const QString &text, void (TViewerSearchPane::*asked)()) {
        auto *button = new QToolButton(this);
        button->setText(text);
        connect(button, &QToolButton::clicked, this, asked);
        row->addWidget(button);
    };
    addButton(QStringLiteral("\u25B2"), &TViewerSearchPane::FindPrevAsked);
    addButton(QStringLiteral("\u25BC"), &TViewerSearchPane::FindNextAsked);
    static const char *const captions[soCount] = {"ZMViewFindHexa", "ZMViewFindMatchCase", "ZMViewFindWholeWord",
                                                  "ZMViewFindHighlightAll"};
    for (int i = 0; i < soCount; ++i) {
        auto *button = new QToolButton(this);
        button->setText(ZMText(captions[i]));
        button->setCheckable(true);
        // A copy for the lambda to capture by value: the loop variable has moved on by the time
        // the button is toggled.
        const auto option = TOption(i);
        connect(button, &QToolButton::toggled, this, [this, option](bool on) { emit OptionToggled(option, on); });
        row->addWidget(button);
        FOptions[i] = button;
    }
    addButton(ZMText("ZMViewFindDone"), &TViewerSearchPane::CloseAsked);
    connect(FValue, &QComboBox::editTextChanged, this, &TViewerSearchPane::ValueEdited);
    // The focus is read at the moment of Enter and sent along, because the search that follows may
    // move it.
    connect(FValue->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { emit EnterPressed(FValue->lineEdit()->hasFocus()); });
    FValue->lineEdit()->installEventFilter(this);
}

QString TViewerSearchPane::Value() const { return FValue->currentText(); }

void TViewerSearchPane::SetValue(const QString &value) { FValue->setCurrentText(value); }

// Rebuilds the list from the shared content history with the present text added, then puts text
// and selection back as they were.
void TViewerSearchPane::KeepInHistory()
{
    const QString text = FValue->currentText();
    // Has to be read before clear(), which drops both the text and its selection.
    const bool wholeSelected = FValue->lineEdit()->selectedText() == text;
    QStringList history;
    AddToContentHistory(text, &history);
    // Without the block, clear() would send an empty ValueEdited and the frame would give the
    // search an empty value in the middle of a sequence.
    FValue->blockSignals(true);
    FValue->clear();
    FValue->addItems(history);
    FValue->setCurrentText(text);
    if (wholeSelected)
        FValue->lineEdit()->selectAll();
    FValue->blockSignals(false);
}

void TViewerSearchPane::FocusValue()
{
    FValue->setFocus();
    FValue->lineEdit()->selectAll();
}

bool TViewerSearchPane::Option(TOption option) const { return FOptions[option]->isChecked(); }

// Asks for the button's own hidden flag, not isVisible(), which would also be false while the pane
// around it is hidden.
bool TViewerSearchPane::OptionShown(TOption option) const { return !FOptions[option]->isHidden(); }

// The signal is blocked because OptionToggled makes the frame write the setting; a value just read
// from the settings would be written straight back.
void TViewerSearchPane::SetOption(TOption option, bool on)
{
    FOptions[option]->blockSignals(true);
    FOptions[option]->setChecked(on);
    FOptions[option]->blockSignals(false);
}

void TViewerSearchPane::OfferByteOptions(bool offered)
{
    FOptions[soHighlight]->setVisible(offered);
    FOptions[soHexa]->setVisible(offered);
    int optionWidth = 0;
    // An earlier call fixed the widths, so both limits are lifted before measuring. Hidden buttons
    // are measured too, which keeps the common width the same whether or not the byte options are
    // offered.
    for (QToolButton *option : FOptions) {
        option->setMinimumWidth(0);
        option->setMaximumWidth(QWIDGETSIZE_MAX);
        optionWidth = std::max(optionWidth, option->sizeHint().width());
    }
    for (QToolButton *option : FOptions)
        option->setFixedWidth(optionWidth);
}

// Stores the colours for the result as the resting palette, then flashes if needed. FResting must
// be set before Flash, which derives its lit colours from it and returns to it.
void TViewerSearchPane::ShowResult(bool found, bool wrapped, const QColor &failColor)
{
    // This may be the lit palette of a flash still running, but that differs from the resting one
    // in Base and Text only, and a failed search sets both anew.
    QPalette palette = FValue->palette();
    if (found) {
        palette = QApplication::palette(FValue);
    } else {
        palette.setColor(QPalette::Base, failColor);
        // White text on a dark colour, black on a light one, by the sum of the three channels:
        // (200, 0, 0) gives 200 and white text, (255, 128, 128) gives 511 and black.
        palette.setColor(QPalette::Text,
                         failColor.red() + failColor.green() + failColor.blue() <= 384 ? Qt::white : Qt::black);
    }
    FResting = palette;
    SetBoxPalette(palette);
    if (wrapped || !found)
        Flash();
}

// The line edit inside the box is a widget of its own, so it is given the palette directly as
// well.
void TViewerSearchPane::SetBoxPalette(const QPalette &palette)
{
    FValue->setPalette(palette);
    if (FValue->lineEdit())
        FValue->lineEdit()->setPalette(palette);
}

// Counts FFlashSteps down from 4, one step each 150 ms: 4 lit at once, 3 resting, 2 lit, 1
// resting, and at 0 the timer stops with the resting colours shown. A new call during a flash
// starts the count again.
void TViewerSearchPane::Flash()
{
    constexpr int StepMs = 150;
    if (!FFlash) {
        FFlash = new QTimer(this);
        FFlash->setInterval(StepMs);
        connect(FFlash, &QTimer::timeout, this, [this] {
            if (--FFlashSteps <= 0)
                FFlash->stop();
            ShowFlashStep();
        });
    }
    FFlashSteps = 4; // lit, resting, lit, resting
    ShowFlashStep();
    FFlash->start();
}

void TViewerSearchPane::ShowFlashStep()
{
    // Odd steps and the end show the resting colours. They are read from FResting at each step, so
    // a result that arrives during a flash shows its own colours from the next step on.
    if (FFlashSteps <= 0 || FFlashSteps % 2 == 1) {
        SetBoxPalette(FResting);
        return;
    }
    QPalette lit = FResting;
    lit.setColor(QPalette::Base, FResting.color(QPalette::Highlight));
    lit.setColor(QPalette::Text, FResting.color(QPalette::HighlightedText));
    SetBoxPalette(lit);
}

// Ctrl+Enter in the box finds the next match as Enter does; Escape closes the pane.
bool TViewerSearchPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FValue->lineEdit() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() & Qt::ControlModifier) {
            // Raises the line edit's own signal, so Ctrl+Enter runs through the same connection as
            // Enter and also reports whether the box had the focus.
            emit FValue->lineEdit()->returnPressed();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            emit EscapePressed();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Makes the pane on first need and leaves it hidden; later calls do nothing. Methods that use
// FSearchPane without a null check rely on this having run. FSearch must exist by then, as the
// settings are applied to it here.
void TFrmViewer::EnsureSearchPane()
{
    if (FSearchPane)
        return;
    FSearchPane = new TViewerSearchPane(this);
    connect(FSearchPane, &TViewerSearchPane::FindPrevAsked, this, [this] { FindPrev(); });
    connect(FSearchPane, &TViewerSearchPane::FindNextAsked, this, [this] { FindNext(); });
    connect(FSearchPane, &TViewerSearchPane::CloseAsked, this, [this] { CloseSearchPane(); });
    connect(FSearchPane, &TViewerSearchPane::OptionToggled, this, &TFrmViewer::SetSearchOption);
    connect(FSearchPane, &TViewerSearchPane::ValueEdited, this, [this](const QString &text) { FSearch->SetSearchValue(text); });
    // The search runs first, then the focus goes to the view, where FindNextOnKeyEnter takes the
    // next Enter. If the box did not have the focus, it is left where it is.
    connect(FSearchPane, &TViewerSearchPane::EnterPressed, this, [this](bool boxHadFocus) {
        FindNext();
        if (boxHadFocus)
            FocusSearchedView();
    });
    // Unlike the Done button, Escape moves the focus to the view whatever ForceFocusInTextMode
    // says.
    connect(FSearchPane, &TViewerSearchPane::EscapePressed, this, [this] {
        CloseSearchPane();
        FocusSearchedView();
    });
    FSearchPane->hide();
    // The status bar's index puts the pane directly above it, so the bar must already be in the
    // layout; for an unknown widget the index is -1 and the pane would land at the end.
    FClientLayout->insertWidget(FClientLayout->indexOf(FStatusBar), FSearchPane);
    ApplySearchSettings();
    RememberCaptions();
}

// An option the user switched: kept in the settings, given to the search.
void TFrmViewer::SetSearchOption(TViewerSearchPane::TOption option, bool on)
{
    FIni.SetBool(QString::fromLatin1(TViewerSearchPane::OptionSetting(option)), on);
    ApplySearchOption(option, on);
}

// Gives one option to the search without touching settings or buttons. The default case is
// soHighlight, which also depends on the file's size: the button may be on while the search is
// told off.
void TFrmViewer::ApplySearchOption(TViewerSearchPane::TOption option, bool on)
{
    switch (option) {
    case TViewerSearchPane::soHexa: FSearch->SetValueIsHexa(on); break;
    case TViewerSearchPane::soCase: FSearch->SetCaseSensitive(on); break;
    case TViewerSearchPane::soWord: FSearch->SetWholeWordOnly(on); break;
    default: FSearch->SetHighlightAll(on && HighlightAllFits()); break;
    }
}

// The search's options from the settings, and the pane's buttons once it is made.
void TFrmViewer::ApplySearchSettings()
{
    for (int i = 0; i < TViewerSearchPane::soCount; ++i) {
        const auto option = TViewerSearchPane::TOption(i);
        const bool on = FIni.Bool(QString::fromLatin1(TViewerSearchPane::OptionSetting(option)));
        if (FSearchPane)
            FSearchPane->SetOption(option, on);
        ApplySearchOption(option, on);
    }
}

// The limit is 500 * 1024 * 1024 bytes; a file of exactly that size no longer fits.
bool TFrmViewer::HighlightAllFits() const { return FFileSize < HighlightAllSizeLimit; }

bool TFrmViewer::SearchPaneVisible() const { return FSearchPane && !FSearchPane->isHidden(); }

void TFrmViewer::ShowSearchPane(const QString &value) { OpenSearchPane(value, true); }

// Points the search at the view now shown, starts a new sequence with the value and puts the pane
// on screen. If no searchable view is shown, it returns before showing the pane or touching the
// search.
void TFrmViewer::OpenSearchPane(const QString &value, bool findNext)
{
    EnsureSearchPane();
    FSearchPane->OfferByteOptions(!IsShowing(FDocHost) && !IsShowing(FRichEdit));
    if (FCodeView && CurrentViewer() == FCodeView)
        FSearch->SetViewerObject(FCodeView);
    else if (CurrentViewer() == FBinHex)
        FSearch->SetViewerObject(FBinHex);
    else if (IsShowing(FDocHost) && FDocHost->IsLoaded())
        FSearch->SetViewerObject(FDocHost);
    else if (IsShowing(FRichEdit))
        FSearch->SetViewerObject(FRichEdit);
    else
        return;
    FSearchPane->show();
    FSearch->CloseSearch(); // a new sequence
    // Applied again here because the answer depends on the size of the file shown now, not on the
    // one at the time the button was switched.
    FSearch->SetHighlightAll(FSearchPane->Option(TViewerSearchPane::soHighlight) && HighlightAllFits());
    FSearch->SetSearchValue(value);
    FSearch->Init();
    // The box takes the value back from the search after Init, so both hold the same text.
    FSearchPane->SetValue(FSearch->SearchValue());
    FSearchPane->FocusValue();
    // Hexadecimal stays on only for a value that is hexadecimal.
    if (FSearchPane->Option(TViewerSearchPane::soHexa) && FSearchPane->OptionShown(TViewerSearchPane::soHexa)
        && !IsValidHexText(FSearch->SearchValue())) {
        // SetOption is silent, so the setting and the search are told separately. The switched-off
        // state is therefore stored. While the button is hidden the user's choice is left alone.
        FSearchPane->SetOption(TViewerSearchPane::soHexa, false);
        SetSearchOption(TViewerSearchPane::soHexa, false);
    }
    if (findNext)
        FindNext();
}

// With the pane hidden, this hands over to OpenSearchPane, which calls back here. That ends after
// one round, because the pane is shown before the call back, and an early return there makes no
// call.
void TFrmViewer::FindNext()
{
    EnsureSearchPane();
    if (!SearchPaneVisible()) {
        // Opened with the last value, the pane finds its next match itself.
        OpenSearchPane(LastSearchValue(), true);
        return;
    }
    FSearch->SetSearchValue(FSearchPane->Value());
    // The search runs in either case; a value enters the history only if it was found and is not
    // blank.
    if (FSearch->SearchNext() && !FSearchPane->Value().trimmed().isEmpty())
        FSearchPane->KeepInHistory();
}

// Opens a hidden pane with findNext false, since the pane would otherwise search forward first,
// and then goes on to search backward itself.
void TFrmViewer::FindPrev()
{
    EnsureSearchPane();
    if (!SearchPaneVisible())
        OpenSearchPane(LastSearchValue(), false);
    FSearch->SetSearchValue(FSearchPane->Value());
    FSearch->SearchPrev();
}

// Prefers the value last searched for and falls back to the box's text. It reads FSearchPane
// unchecked: call EnsureSearchPane first, as both callers do.
QString TFrmViewer::LastSearchValue() const
{
    return FSearch->LastSearchValueUsed().isEmpty() ? FSearchPane->Value() : FSearch->LastSearchValueUsed();
}

// Enter in the searched view while the pane shows a value: the next match.
bool TFrmViewer::FindNextOnKeyEnter(QObject *watched, QEvent *event)
{
    // SearchPaneVisible comes before the value is read because it also covers a pane not made yet.
    if (event->type() != QEvent::KeyPress || !SearchPaneVisible() || FSearchPane->Value().trimmed().isEmpty())
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    // For the code view the keys arrive at its inner editor widget, so that is compared, not the
    // view. Other widgets keep their Enter.
    if (watched != FBinHex && !(FCodeView && watched == FCodeView->EditorWidget()) && !(FRichEdit && watched == FRichEdit))
        return false;
    FindNext();
    return true;
}

void TFrmViewer::CloseSearchPane()
{
    if (!FSearchPane || FSearchPane->isHidden())
        return;
    FSearchPane->hide();
    FSearch->CloseSearch();
    if (ForceFocusInTextMode)
        FocusSearchedView();
}

void TFrmViewer::FocusSearchedView()
{
    if (FCodeView && CurrentViewer() == FCodeView)
        FCodeView->EditorWidget()->setFocus();
    else if (CurrentViewer())
        CurrentViewer()->setFocus();
}

// Stores the options and value of a search made elsewhere, so that the next find here continues
// with them. The pane is made if needed but not shown, and the highlight option stays as it was.
void TFrmViewer::SetLastSearch(bool caseSensitive, bool wholeWord, bool hexa, const QString &value)
{
    FIni.SetBool(QStringLiteral("CaseSensitive"), caseSensitive);
    FIni.SetBool(QStringLiteral("FindWholeWord"), wholeWord);
    FIni.SetBool(QStringLiteral("FindHexa"), hexa);
    UpdateViewerSettings();
    EnsureSearchPane();
    FSearchPane->SetValue(value);
    // Given directly as well, since the box sends no ValueEdited when its text was already the
    // same.
    FSearch->SetSearchValue(value);
}

void TFrmViewer::OnFindResult(bool found, bool wrapped)
{
    EnsureSearchPane();
    FSearchPane->ShowResult(found, wrapped, FIni.FindFailColor());
    if (wrapped || !found)
        FlashWindowCaption(window(), 2);
}




void TFrmViewer::ShowGotoDialog()
{
    if (CurrentViewer() != FBinHex && !(FCodeView && CurrentViewer() == FCodeView) && !IsShowing(FRichEdit)) {
        QApplication::beep();
        return;
    }
    // Made once: it offers the value given last time.
    if (!FGotoDialog) {
        FGotoDialog = new TZMFrmGoto(this);
        // The validator does the jump itself: ApplyGoto checks the text and moves the caret in one
        // go. The mode is stored only after a success, so a rejected entry does not change the
        // mode offered next time.
        FGotoDialog->SetValidator([this](int mode, const QString &text, QString *error) {
            if (!ApplyGoto(mode, text, error))
                return false;
            FIni.SetInt(QStringLiteral("TextGotoMode"), mode);
            return true;
        });
    }
    FGotoDialog->SetMode(FIni.GotoMode());
    FGotoDialog->open();
}

// Modes: 0 is a line, 1 a percentage, 3 a hexadecimal offset, anything else a decimal offset.
// Returns false only for text that is not a number, with the message in error if one was passed;
// empty text counts as such.
bool TFrmViewer::ApplyGoto(int mode, const QString &text, QString *error)
{
    bool ok = false;
    const QString t = text.trimmed();
    qint64 value = 0;
    if (mode == 3) {
        // One leading "$" is dropped: "$1F" and "1F" both give 31.
        value = (t.startsWith(u'$') ? t.mid(1) : t).toLongLong(&ok, 16);
        if (!ok && error)
            *error = ZMText("ZMListFindErrHexaCaption").arg(text);
    } else {
        value = t.toLongLong(&ok);
        if (!ok && error)
            *error = ZMText("ZMErrNumericValueCaption").arg(text);
    }
    if (!ok)
        return false;
    if (FCodeView && CurrentViewer() == FCodeView) {
        // Lines and offsets count from 1.
        if (mode == 0)
            FCodeView->SetPosLine(value - 1);
        else if (mode == 1)
            FCodeView->SetPosPercent(value);
        else
            FCodeView->SetPosOffset(value - 1);
        return true;
    }
    if (IsShowing(FRichEdit)) {
        // The rich text's characters: a line is a paragraph, the caret goes there without a selection.
        QTextCursor cursor(FRichEdit->document());
        // The count includes the final paragraph separator, so "abc" counts 4 and the last caret
        // position is 3; an empty document gives 0.
        const qint64 length = FRichEdit->document()->characterCount() - 1;
        if (mode == 0) {
            const QTextBlock block = FRichEdit->document()->findBlockByNumber(int(std::clamp<qint64>(value - 1, 0, INT_MAX)));
            if (!block.isValid())
                return true; // past the last line: the caret stays
            cursor.setPosition(block.position());
        } else {
            // Whole-number division rounds down: 50 percent of 25 characters is position 12.
            // Offsets count from 1, so 1 becomes position 0; the clamp below keeps 0 and numbers
            // past the end inside the text.
            const qint64 at = mode == 1 ? length * std::clamp<qint64>(value, 0, 100) / 100 : value - 1;
            cursor.setPosition(int(std::clamp<qint64>(at, 0, length)));
        }
        // The cursor is a separate object; the caret moves only when it is set back on the edit.
        FRichEdit->setTextCursor(cursor);
        FRichEdit->ensureCursorVisible();
        return true;
    }
    switch (mode) {
    case 0:
        FBinHex->SetPosLine(value);
        break;
    case 1:
        FBinHex->SetPosPercent(value);
        break;
    // In the Unicode modes a character takes two bytes: character 5 starts at byte 8.
    // UpdateStatusBar does the reverse.
    default:
        // Offsets count from 1; in the Unicode modes they count characters.
        FBinHex->SetPosOffset(FBinHex->IsUnicodeMode() ? 2 * value - 2 : value - 1);
        break;
    }
    return true;
}

