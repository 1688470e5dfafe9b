// The viewer frame's status bar and file label: the place in the shown text,
// its size and code page under the views; the shown path above them,
// shortened to its width, an edit to copy it from on a click.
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

// The shown path, shortened to the width; a click turns it into an edit
// to select and copy from, leaving it (or Escape) turns it back.
void TFrmViewer::BuildFileLabel()
{
    FFileLabel = new QLabel(FBars->centralWidget());
    FFileLabel->setObjectName(QStringLiteral("lblFileName"));
    FFileLabel->setContentsMargins(4, 2, 4, 2);
    FFileLabel->setMinimumWidth(1);
    FFileLabel->setCursor(Qt::IBeamCursor);
    FFileLabel->installEventFilter(this);
    FClientLayout->addWidget(FFileLabel);
    // The edit in its place is made on the first click (see ShowFileEdit).
}

// The place in the text and the file's size, in labels under the views.
void TFrmViewer::BuildStatusBar()
{
    FStatusBar = new QWidget(FBars->centralWidget());
    auto *status = new QHBoxLayout(FStatusBar);
    status->setContentsMargins(4, 1, 4, 1);
    for (int i = 0; i < 6; ++i) {
        auto *label = new QLabel(FStatusBar);
        FStatusLabels << label;
        status->addWidget(label);
    }
    status->addStretch(1);
    FClientLayout->addWidget(FStatusBar);
}

// The status bar's first field: the code page, a menu to choose another.
void TFrmViewer::AddCodePageButton()
{
    FCodePageButton = new QToolButton(FStatusBar);
    FCodePageButton->setMenu(FMenuCodePage);
    FCodePageButton->setPopupMode(QToolButton::InstantPopup);
    FCodePageButton->setAutoRaise(true);
    static_cast<QBoxLayout *>(FStatusBar->layout())->insertWidget(0, FCodePageButton);
    FCodePageButton->hide();
}

void TFrmViewer::UpdateStatusBar()
{
    const bool codeView = FCodeView && CurrentViewer() == FCodeView;
    const bool textView = CurrentViewer() == FBinHex && FBinHex->IsOpen();
    const bool richText = FRichEdit && CurrentViewer() == FRichEdit;
    FStatusBar->setVisible(textView || codeView || richText);
    // The code view's encoding is shown; the text view's is chosen there;
    // rich text has none.
    FCodePageButton->setVisible(textView);
    FStatusLabels.first()->setVisible(codeView);
    if (codeView)
        UpdateCodeViewStatus();
    else if (FLexerButton)
        FLexerButton->hide();
    const auto number = [](qint64 n) { return n == 0 ? QStringLiteral("--") : QString::number(n); };
    const auto showPlace = [&](qint64 row, qint64 column, qint64 offset, qint64 selLength, qint64 size) {
        const QStringList texts = {
            ZMText("ZMViewPosRow").arg(number(row)),
            ZMText("ZMViewPosColumn").arg(number(column)),
            ZMText("ZMViewPosOffset").arg(offset).arg(QStringLiteral("%1").arg(offset, 8, 16, QLatin1Char('0')).toUpper()),
            ZMText("ZMViewPosSelLength").arg(selLength),
            ZMText("ZMViewPosFileSize").arg(size).arg(FormatFileSize(DynamicSizeFormat, size)),
        };
        for (int i = 1; i < FStatusLabels.size(); ++i)
            FStatusLabels[i]->setText(texts.value(i - 1));
    };
    if (richText) {
        // Places in the text shown: the offset counts characters from 1, the
        // column from the start of the caret's line.
        const QTextCursor cursor = FRichEdit->textCursor();
        const qint64 offset = cursor.selectionStart() + 1;
        const QTextBlock block = FRichEdit->document()->findBlock(cursor.selectionStart());
        showPlace(block.blockNumber() + 1, offset - block.position(), offset,
                  cursor.selectionEnd() - cursor.selectionStart(), FFileSize);
        return;
    }
    if (!textView)
        return;
    const bool unicode = FBinHex->IsUnicodeMode();
    qint64 offset = FBinHex->CaretPositionOffset(), column = FBinHex->CaretColumnNumber();
    qint64 selLength = FBinHex->SelLength();
    const qint64 row = FBinHex->CaretRowNumber();
    if (unicode) {
        offset = offset / 2 + 1;
        selLength /= 2;
    }
    const qint64 size = FBinHex->FileSize();
    const QString codePage = ZMText("ZMViewCodepage") + QStringLiteral(" - ")
                             + (unicode ? ZMText(FBinHex->UnicodeBigEndian() ? "ZMViewUnicodeBE" : "ZMViewUnicodeLE")
                                        : QString::fromLatin1(FBinHex->CodePage()));
    FStatusLabels.first()->setText(codePage);
    FCodePageButton->setText(codePage);
    showPlace(row, size == 0 ? 0 : column, offset, selLength, size);
}

QStringList TFrmViewer::StatusTexts() const
{
    QStringList texts;
    for (const QLabel *label : FStatusLabels)
        texts << label->text();
    return texts;
}

void TFrmViewer::SetFileLabelText(const QString &text)
{
    FFileLabelText = text;
    ElideFileLabel();
    if (FFileEdit && FFileEdit->isVisible())
        ShowFileLabel();
}

void TFrmViewer::ElideFileLabel()
{
    const int room = FFileLabel->width() - FFileLabel->contentsMargins().left() - FFileLabel->contentsMargins().right();
    const QFontMetrics metrics(FFileLabel->font());
    // A label without a buddy shows "&" as it is: the path needs no escaping.
    FFileLabel->setText(EllipsizeText(&metrics, FFileLabelText, qMax(1, room), 0));
}

void TFrmViewer::ShowFileEdit(const QPoint *contextMenuAt)
{
    if (!FFileEdit) {
        FFileEdit = new QLineEdit(this);
        FFileEdit->setObjectName(QStringLiteral("edCurFile"));
        FFileEdit->setReadOnly(true);
        FFileEdit->installEventFilter(this);
        FClientLayout->insertWidget(FClientLayout->indexOf(FFileLabel) + 1, FFileEdit);
    }
    FFileEdit->setText(FFileLabelText.trimmed());
    FFileLabel->hide();
    FFileEdit->show();
    FFileEdit->selectAll();
    FFileEdit->setFocus();
    if (contextMenuAt) {
        const QPoint at = FFileEdit->mapFromGlobal(*contextMenuAt);
        QTimer::singleShot(0, FFileEdit, [this, at] {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, FFileEdit->mapToGlobal(at));
            QApplication::sendEvent(FFileEdit, &menu);
        });
    }
}

void TFrmViewer::ShowFileLabel()
{
    if (FFileEdit)
        FFileEdit->hide();
    FFileLabel->show();
}

// A click on the file label shows the edit (a right click with its menu);
// Escape or leaving the edit shows the label again.
bool TFrmViewer::FileLabelEvent(QObject *watched, QEvent *event)
{
    if (watched == FFileLabel && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        ShowFileEdit(mouse->button() == Qt::RightButton ? &global : nullptr);
        return true;
    }
    if (watched == FFileLabel && event->type() == QEvent::Resize)
        ElideFileLabel();
    if (watched == FFileEdit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        ShowFileLabel();
        return true;
    }
    // Leaving the edit, except for its own context menu.
    if (watched == FFileEdit && event->type() == QEvent::FocusOut
        && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
        ShowFileLabel();
    return false;
}
