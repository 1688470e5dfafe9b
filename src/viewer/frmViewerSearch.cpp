// The viewer frame's search pane and go-to: the pane above the status bar
// hands its value and options to the search of the shown view, Enter finds
// the next match, a result that went round or found nothing flashes the box.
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

void TFrmViewer::EnsureSearchPane()
{
    if (FSearchPane)
        return;
    FSearchPane = new QWidget(this);
    auto *row = new QHBoxLayout(FSearchPane);
    row->setContentsMargins(4, 2, 4, 2);
    FFindValue = new QComboBox(FSearchPane);
    FFindValue->setEditable(true);
    FFindValue->setInsertPolicy(QComboBox::NoInsert);
    FFindValue->setMinimumWidth(240);
    FFindValue->addItems(ZMSettings::ContentHistory);
    FFindValue->setCurrentText(QString());
    row->addWidget(FFindValue, 1);
    auto addButton = [&](const QString &text, auto slot) {
        auto *button = new QToolButton(FSearchPane);
        button->setText(text);
        connect(button, &QToolButton::clicked, this, slot);
        row->addWidget(button);
        return button;
    };
    addButton(QStringLiteral("\u25B2"), [this] { FindPrev(); });
    addButton(QStringLiteral("\u25BC"), [this] { FindNext(); });
    auto addToggle = [&](const char *key, const char *setting, void (TZMViewerSearch::*set)(bool)) {
        auto *button = new QToolButton(FSearchPane);
        button->setText(ZMText(key));
        button->setCheckable(true);
        const QString name = QString::fromLatin1(setting);
        connect(button, &QToolButton::toggled, this, [this, set, name](bool on) {
            FIni.SetBool(name, on);
            (FSearch->*set)(set == &TZMViewerSearch::SetHighlightAll ? on && HighlightAllFits() : on);
        });
        row->addWidget(button);
        return button;
    };
    FFindHexa = addToggle("ZMViewFindHexa", "FindHexa", &TZMViewerSearch::SetValueIsHexa);
    FFindCase = addToggle("ZMViewFindMatchCase", "CaseSensitive", &TZMViewerSearch::SetCaseSensitive);
    FFindWord = addToggle("ZMViewFindWholeWord", "FindWholeWord", &TZMViewerSearch::SetWholeWordOnly);
    FFindHighlight = addToggle("ZMViewFindHighlightAll", "FindHighlightAll", &TZMViewerSearch::SetHighlightAll);
    addButton(ZMText("ZMViewFindDone"), [this] { CloseSearchPane(); });
    connect(FFindValue, &QComboBox::editTextChanged, this, [this](const QString &text) { FSearch->SetSearchValue(text); });
    connect(FFindValue->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        const bool boxHadFocus = FFindValue->lineEdit()->hasFocus();
        FindNext();
        if (boxHadFocus)
            FocusSearchedView();
    });
    FFindValue->lineEdit()->installEventFilter(this);
    FSearchPane->hide();
    FClientLayout->insertWidget(FClientLayout->indexOf(FStatusBar), FSearchPane);
    ApplySearchSettings();
    RememberCaptions();
}

// The search's options from the settings, and the pane's buttons once it is made.
void TFrmViewer::ApplySearchSettings()
{
    for (auto [button, key, set] : {std::tuple{FFindHexa, "FindHexa", &TZMViewerSearch::SetValueIsHexa},
                                    std::tuple{FFindCase, "CaseSensitive", &TZMViewerSearch::SetCaseSensitive},
                                    std::tuple{FFindWord, "FindWholeWord", &TZMViewerSearch::SetWholeWordOnly},
                                    std::tuple{FFindHighlight, "FindHighlightAll", &TZMViewerSearch::SetHighlightAll}}) {
        const bool on = FIni.Bool(QString::fromLatin1(key));
        if (button) {
            button->blockSignals(true);
            button->setChecked(on);
            button->blockSignals(false);
        }
        (FSearch->*set)(set == &TZMViewerSearch::SetHighlightAll ? on && HighlightAllFits() : on);
    }
}

bool TFrmViewer::HighlightAllFits() const { return FFileSize < HighlightAllSizeLimit; }

bool TFrmViewer::SearchPaneVisible() const { return FSearchPane && !FSearchPane->isHidden(); }

void TFrmViewer::ShowSearchPane(const QString &value) { OpenSearchPane(value, true); }

void TFrmViewer::OpenSearchPane(const QString &value, bool findNext)
{
    EnsureSearchPane();
    // A document's pages and rich text hold text, not bytes: no marks, no hexadecimal.
    const bool characters = IsShowing(FDocHost) || IsShowing(FRichEdit);
    FFindHighlight->setVisible(!characters);
    FFindHexa->setVisible(!characters);
    // The option buttons share one width, the widest caption's.
    int optionWidth = 0;
    for (QToolButton *option : {FFindHexa, FFindCase, FFindWord, FFindHighlight}) {
        option->setMinimumWidth(0);
        option->setMaximumWidth(QWIDGETSIZE_MAX);
        optionWidth = std::max(optionWidth, option->sizeHint().width());
    }
    for (QToolButton *option : {FFindHexa, FFindCase, FFindWord, FFindHighlight})
        option->setFixedWidth(optionWidth);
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
    FSearch->SetHighlightAll(FFindHighlight->isChecked() && HighlightAllFits());
    FSearch->SetSearchValue(value);
    FSearch->Init();
    FFindValue->setCurrentText(FSearch->SearchValue());
    FFindValue->setFocus();
    FFindValue->lineEdit()->selectAll();
    // Hexadecimal stays on only for a value that is hexadecimal.
    if (FFindHexa->isChecked() && !FFindHexa->isHidden() && !IsValidHexText(FSearch->SearchValue()))
        FFindHexa->setChecked(false);
    if (findNext)
        FindNext();
}

void TFrmViewer::FindNext()
{
    EnsureSearchPane();
    if (!SearchPaneVisible()) {
        // Opened with the last value, the pane finds its next match itself.
        OpenSearchPane(LastSearchValue(), true);
        return;
    }
    FSearch->SetSearchValue(FFindValue->currentText());
    if (FSearch->SearchNext() && !FFindValue->currentText().trimmed().isEmpty()) {
        const QString text = FFindValue->currentText();
        // A value shown whole selected (the word the pane opened with) stays
        // so: what the user types next replaces it.
        const bool wholeSelected = FFindValue->lineEdit()->selectedText() == text;
        QStringList history;
        AddToContentHistory(text, &history);
        FFindValue->blockSignals(true);
        FFindValue->clear();
        FFindValue->addItems(history);
        FFindValue->setCurrentText(text);
        if (wholeSelected)
            FFindValue->lineEdit()->selectAll();
        FFindValue->blockSignals(false);
    }
}

void TFrmViewer::FindPrev()
{
    EnsureSearchPane();
    if (!SearchPaneVisible())
        OpenSearchPane(LastSearchValue(), false);
    FSearch->SetSearchValue(FFindValue->currentText());
    FSearch->SearchPrev();
}

QString TFrmViewer::LastSearchValue() const
{
    return FSearch->LastSearchValueUsed().isEmpty() ? FFindValue->currentText() : FSearch->LastSearchValueUsed();
}

// Enter in the searched view while the pane shows a value: the next match.
bool TFrmViewer::FindNextOnKeyEnter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !SearchPaneVisible() || FFindValue->currentText().trimmed().isEmpty())
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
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

void TFrmViewer::SetLastSearch(bool caseSensitive, bool wholeWord, bool hexa, const QString &value)
{
    FIni.SetBool(QStringLiteral("CaseSensitive"), caseSensitive);
    FIni.SetBool(QStringLiteral("FindWholeWord"), wholeWord);
    FIni.SetBool(QStringLiteral("FindHexa"), hexa);
    UpdateViewerSettings();
    EnsureSearchPane();
    FFindValue->setCurrentText(value);
    FSearch->SetSearchValue(value);
}

void TFrmViewer::OnFindResult(bool found, bool wrapped)
{
    EnsureSearchPane();
    QPalette palette = FFindValue->palette();
    if (found) {
        palette = QApplication::palette(FFindValue);
    } else {
        const QColor fail = FIni.FindFailColor();
        palette.setColor(QPalette::Base, fail);
        palette.setColor(QPalette::Text, fail.red() + fail.green() + fail.blue() <= 384 ? Qt::white : Qt::black);
    }
    FFindBoxResting = palette;
    SetFindBoxPalette(palette);
    if (wrapped || !found) {
        FlashWindowCaption(window(), 2);
        FlashFindBox();
    }
}

void TFrmViewer::SetFindBoxPalette(const QPalette &palette)
{
    FFindValue->setPalette(palette);
    if (FFindValue->lineEdit())
        FFindValue->lineEdit()->setPalette(palette);
}

// A search that went round past the end, or found nothing, says so where
// the user looks too: the search box flashes twice with the caption.
void TFrmViewer::FlashFindBox()
{
    constexpr int StepMs = 150;
    if (!FFindBoxFlash) {
        FFindBoxFlash = new QTimer(this);
        FFindBoxFlash->setInterval(StepMs);
        connect(FFindBoxFlash, &QTimer::timeout, this, [this] {
            if (--FFindBoxFlashSteps <= 0)
                FFindBoxFlash->stop();
            ShowFindBoxFlashStep();
        });
    }
    FFindBoxFlashSteps = 4; // lit, resting, lit, resting
    ShowFindBoxFlashStep();
    FFindBoxFlash->start();
}

void TFrmViewer::ShowFindBoxFlashStep()
{
    if (FFindBoxFlashSteps <= 0 || FFindBoxFlashSteps % 2 == 1) {
        SetFindBoxPalette(FFindBoxResting);
        return;
    }
    QPalette lit = FFindBoxResting;
    lit.setColor(QPalette::Base, FFindBoxResting.color(QPalette::Highlight));
    lit.setColor(QPalette::Text, FFindBoxResting.color(QPalette::HighlightedText));
    SetFindBoxPalette(lit);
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

bool TFrmViewer::ApplyGoto(int mode, const QString &text, QString *error)
{
    bool ok = false;
    const QString t = text.trimmed();
    qint64 value = 0;
    if (mode == 3) {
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
        const qint64 length = FRichEdit->document()->characterCount() - 1;
        if (mode == 0) {
            const QTextBlock block = FRichEdit->document()->findBlockByNumber(int(std::clamp<qint64>(value - 1, 0, INT_MAX)));
            if (!block.isValid())
                return true; // past the last line: the caret stays
            cursor.setPosition(block.position());
        } else {
            const qint64 at = mode == 1 ? length * std::clamp<qint64>(value, 0, 100) / 100 : value - 1;
            cursor.setPosition(int(std::clamp<qint64>(at, 0, length)));
        }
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
    default:
        // Offsets count from 1; in the Unicode modes they count characters.
        FBinHex->SetPosOffset(FBinHex->IsUnicodeMode() ? 2 * value - 2 : value - 1);
        break;
    }
    return true;
}

// Ctrl+Enter in the search box finds the next match as Enter does; Escape closes the pane.
bool TFrmViewer::SearchBoxKey(QObject *watched, QEvent *event)
{
    if (!FFindValue || watched != FFindValue->lineEdit() || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() & Qt::ControlModifier) {
        emit FFindValue->lineEdit()->returnPressed();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        CloseSearchPane();
        FocusSearchedView();
        return true;
    }
    return false;
}
