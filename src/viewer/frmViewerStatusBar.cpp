// The viewer frame's status bar and file label: the place in the shown text,
// its size and code page under the views; the shown path above them,
// shortened to its width, an edit to copy it from on a click.
#include "viewer/frmViewerStatusBar.h"
#include "viewer/frmViewer.h"

#include "Utils/libFileUtils.h"
#include "UtilsUI/uZMCommons.h"
#include "lang/uLang.h"
#include "viewer/uCodeView.h"
#include "viewer/uZMATBinHex.h"

#include <QApplication>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

TViewerStatusBar::TViewerStatusBar(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 1, 4, 1);
    // Label 0 is the code page; labels 1 to 5 take the five texts of ShowPlace in order. A text
    // added there needs another label here.
    for (int i = 0; i < 6; ++i) {
        auto *label = new QLabel(this);
        FLabels << label;
        row->addWidget(label);
    }
    // The stretch keeps the labels at the left; buttons added later without first land beyond it,
    // at the right edge.
    row->addStretch(1);
}

// Puts a button that opens the menu at the far left (first) or the right end. The button does not
// take ownership of the menu, so the caller must keep it alive. It starts hidden, and the one
// added with first becomes the code page button, which ShowCodePageAs then shows.
QToolButton *TViewerStatusBar::AddMenuButton(QMenu *menu, bool first)
{
    auto *button = new QToolButton(this);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    if (first)
        static_cast<QBoxLayout *>(layout())->insertWidget(0, button);
    else
        layout()->addWidget(button);
    button->hide();
    if (first)
        FCodePageButton = button;
    return button;
}

void TViewerStatusBar::ShowCodePageAs(bool button, bool label)
{
    if (FCodePageButton)
        FCodePageButton->setVisible(button);
    FLabels.first()->setVisible(label);
}

// Label and button both get the text, whichever is visible, so Texts() reports the code page even
// while the button stands in for the label.
void TViewerStatusBar::SetCodePage(const QString &text)
{
    FLabels.first()->setText(text);
    if (FCodePageButton)
        FCodePageButton->setText(text);
}

void TViewerStatusBar::ShowPlace(qint64 row, qint64 column, qint64 offset, qint64 selLength, qint64 size)
{
    // Rows and columns count from 1, so 0 means there is none and shows as "--".
    const auto number = [](qint64 n) { return n == 0 ? QStringLiteral("--") : QString::number(n); };
    // The order here is that of labels 1 to 5. The offset is given twice, decimal and as at least
    // eight hexadecimal digits: 255 also appears as 000000FF.
    const QStringList texts = {
        ZMText("ZMViewPosRow").arg(number(row)),
        ZMText("ZMViewPosColumn").arg(number(column)),
        ZMText("ZMViewPosOffset").arg(offset).arg(QStringLiteral("%1").arg(offset, 8, 16, QLatin1Char('0')).toUpper()),
        ZMText("ZMViewPosSelLength").arg(selLength),
        ZMText("ZMViewPosFileSize").arg(size).arg(FormatFileSize(TFrmViewer::DynamicSizeFormat, size)),
    };
    for (int i = 1; i < FLabels.size(); ++i)
        FLabels[i]->setText(texts.value(i - 1));
}

// Reads the labels whether shown or hidden, code page first, so an entry's position does not
// depend on the view.
QStringList TViewerStatusBar::Texts() const
{
    QStringList texts;
    for (const QLabel *label : FLabels)
        texts << label->text();
    return texts;
}

TViewerFileLabel::TViewerFileLabel(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    FLabel = new QLabel(this);
    FLabel->setObjectName(QStringLiteral("lblFileName"));
    FLabel->setContentsMargins(4, 2, 4, 2);
    // A label otherwise asks for the width of its text, and a long path would keep the window from
    // getting narrower. With a minimum of 1 it can shrink and Elide shortens the path to fit.
    FLabel->setMinimumWidth(1);
    FLabel->setCursor(Qt::IBeamCursor);
    // The label's clicks and size changes are handled in eventFilter.
    FLabel->installEventFilter(this);
    column->addWidget(FLabel);
}

// FText keeps the whole path; the label holds only a shortened copy. An open edit would still show
// the old path, so it gives way to the label.
void TViewerFileLabel::SetText(const QString &text)
{
    FText = text;
    Elide();
    if (FEdit && FEdit->isVisible())
        ShowLabel();
}

void TViewerFileLabel::Elide()
{
    // The room for text is the width less the side margins: 200 wide with 4 on each side leaves
    // 192. It can be zero or less in a very narrow label, hence the qMax below.
    const int room = FLabel->width() - FLabel->contentsMargins().left() - FLabel->contentsMargins().right();
    const QFontMetrics metrics(FLabel->font());
    // A label without a buddy shows "&" as it is: the path needs no escaping.
    FLabel->setText(EllipsizeText(&metrics, FText, qMax(1, room), 0));
}

// Swaps the label for a read-only edit with the full path selected, made on first use. With
// contextMenuAt, a global position, the edit's context menu opens there as well.
void TViewerFileLabel::ShowEdit(const QPoint *contextMenuAt)
{
    if (!FEdit) {
        FEdit = new QLineEdit(this);
        FEdit->setObjectName(QStringLiteral("edCurFile"));
        FEdit->setReadOnly(true);
        FEdit->installEventFilter(this);
        layout()->addWidget(FEdit);
    }
    FEdit->setText(FText.trimmed());
    FLabel->hide();
    FEdit->show();
    FEdit->selectAll();
    // The focus is needed for closing too: eventFilter returns to the label when the edit loses
    // it.
    FEdit->setFocus();
    if (contextMenuAt) {
        const QPoint at = FEdit->mapFromGlobal(*contextMenuAt);
        // Sent from the event loop, once the mouse event that led here is done. The point is
        // captured by value, since contextMenuAt refers to a local of the caller, and FEdit as
        // context drops the call if the edit is gone by then.
        QTimer::singleShot(0, FEdit, [this, at] {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, FEdit->mapToGlobal(at));
            QApplication::sendEvent(FEdit, &menu);
        });
    }
}

void TViewerFileLabel::ShowLabel()
{
    if (FEdit)
        FEdit->hide();
    FLabel->show();
}

bool TViewerFileLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FLabel && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        // A right click passes its position so the edit opens with its menu; other buttons open
        // the edit alone.
        ShowEdit(mouse->button() == Qt::RightButton ? &global : nullptr);
        return true;
    }
    // Shortens the path again for the new width. The event is not consumed, so the label still
    // handles its own resize.
    if (watched == FLabel && event->type() == QEvent::Resize)
        Elide();
    if (watched == FEdit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        ShowLabel();
        return true;
    }
    // Leaving the edit, except for its own context menu.
    if (watched == FEdit && event->type() == QEvent::FocusOut
        && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
        ShowLabel();
    return QWidget::eventFilter(watched, event);
}

// The frame's side: the bars made in the client area, and what they say of the shown view.

void TFrmViewer::BuildFileLabel()
{
    FFileLabel = new TViewerFileLabel(FBars->centralWidget());
    FClientLayout->addWidget(FFileLabel);
}

// EnsureSearchPane looks this bar up in the layout to place itself, so it has to be built before
// the search pane.
void TFrmViewer::BuildStatusBar()
{
    FStatusBar = new TViewerStatusBar(FBars->centralWidget());
    FClientLayout->addWidget(FStatusBar);
}

// Shows the bar for the text, code or rich text view and hides it for others. The code view fills
// it in through UpdateCodeViewStatus; the other two are worked out here.
void TFrmViewer::UpdateStatusBar()
{
    const bool codeView = FCodeView && CurrentViewer() == FCodeView;
    const bool textView = CurrentViewer() == FBinHex && FBinHex->IsOpen();
    const bool richText = FRichEdit && CurrentViewer() == FRichEdit;
    FStatusBar->setVisible(textView || codeView || richText);
    // The code view's encoding is shown; the text view's is chosen there;
    // rich text has none.
    FStatusBar->ShowCodePageAs(textView, codeView);
    if (codeView)
        UpdateCodeViewStatus();
    else if (FLexerButton)
        FLexerButton->hide();
    if (richText) {
        // Places in the text shown: the offset counts characters from 1, the
        // column from the start of the caret's line.
        const QTextCursor cursor = FRichEdit->textCursor();
        // With the selection starting at position 12 in a paragraph that begins at 10, the offset
        // is 13 and the column 3. Rows are paragraphs, numbered from 0 by the document, so 1 is
        // added.
        const qint64 offset = cursor.selectionStart() + 1;
        const QTextBlock block = FRichEdit->document()->findBlock(cursor.selectionStart());
        FStatusBar->ShowPlace(block.blockNumber() + 1, offset - block.position(), offset,
                              cursor.selectionEnd() - cursor.selectionStart(), FFileSize);
        return;
    }
    if (!textView)
        return;
    const bool unicode = FBinHex->IsUnicodeMode();
    qint64 offset = FBinHex->CaretPositionOffset(), column = FBinHex->CaretColumnNumber();
    qint64 selLength = FBinHex->SelLength();
    const qint64 row = FBinHex->CaretRowNumber();
    // The view counts bytes, two to a character here: byte 8 is character 5, and a selection of 6
    // bytes is 3 characters. ApplyGoto turns such an offset back into bytes.
    if (unicode) {
        offset = offset / 2 + 1;
        selLength /= 2;
    }
    const qint64 size = FBinHex->FileSize();
    const QString codePage = ZMText("ZMViewCodepage") + QStringLiteral(" - ")
                             + (unicode ? ZMText(FBinHex->UnicodeBigEndian() ? "ZMViewUnicodeBE" : "ZMViewUnicodeLE")
                                        : QString::fromLatin1(FBinHex->CodePage()));
    FStatusBar->SetCodePage(codePage);
    // An empty file has no column to show; the 0 passed for it appears as "--".
    FStatusBar->ShowPlace(row, size == 0 ? 0 : column, offset, selLength, size);
}

QStringList TFrmViewer::StatusTexts() const { return FStatusBar->Texts(); }
