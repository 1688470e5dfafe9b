#include "fileops/frmConfirmationdlg.h"

#include "lang/uLang.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

struct TButtonInfo
{
    TBtnType Type;
    const char *Caption;
    const char *Hint;
    int Result;
};

// In the order they are shown.
const TButtonInfo KButtons[] = {
    {btYes, "ZMConfirmYes", nullptr, dmmrYes},
    {btNo, "ZMConfirmNo", nullptr, dmmrNo},
    {btOK, "ZMConfirmOK", nullptr, dmmrOK},
    {btCancel, "ZMConfirmCancel", "ZMConfirmHintCancel", dmmrCancel},
    {btRetry, "ZMConfirmRetry", "ZMConfirmHintRetry", dmmrRetry},
    {btIgnore, "ZMConfirmIgnore", "ZMConfirmHintIgnore", dmmrIgnore},
    {btRename, "ZMConfirmRename", "ZMConfirmHintRename", dmmrRename},
    {btElevate, "ZMConfirmElevate", "ZMConfirmHintElevate", dmmrTryElevated},
    {btViewLog, "ZMConfirmViewLog", "ZMConfirmHintViewLog", dmmrNone},
};

constexpr int KTextWidth = 750;
constexpr int KTextMinHeight = 100;

} // namespace

QIcon ZMQuestionIcon(TDlgType type)
{
    QStyle *style = QApplication::style();
    switch (type) {
    case dtWarning: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case dtError: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case dtConfirmation: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case dtInformation:
    case dtLockedFile: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    default: return {};
    }
}

TfrmConfirmDialog::TfrmConfirmDialog(QWidget *parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    FLog = new QPlainTextEdit(this);
    FLog->setReadOnly(true);
    FLog->hide();
    layout->addWidget(FLog);

    auto *textRow = new QHBoxLayout;
    FIcon = new QLabel(this);
    FIcon->setAlignment(Qt::AlignTop);
    FText = new QLabel(this);
    FText->setTextFormat(Qt::PlainText); // "&" shows as itself
    FText->setWordWrap(true);
    FText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    FText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textRow->addWidget(FIcon);
    textRow->addWidget(FText, 1);
    layout->addLayout(textRow, 1);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    for (const TButtonInfo &info : KButtons) {
        auto *button = new QPushButton(ZMText(info.Caption), this);
        if (info.Hint)
            button->setToolTip(ZMText(info.Hint));
        button->setAutoDefault(false);
        button->hide();
        buttonRow->addWidget(button);
        FButtons.insert(info.Type, button);
        connect(button, &QPushButton::clicked, this, [this, type = info.Type] { Choose(type); });
    }
    layout->addLayout(buttonRow);

    FApplyPanel = new QWidget(this);
    auto *applyRow = new QHBoxLayout(FApplyPanel);
    applyRow->setContentsMargins(0, 0, 0, 0);
    FApplyToAll = new QCheckBox(ZMText("ZMConfirmApplyToAll"), FApplyPanel);
    FApplyToAll->setFocusPolicy(Qt::NoFocus); // the focus stays on the buttons
    applyRow->addWidget(FApplyToAll);
    applyRow->addStretch();
    layout->addWidget(FApplyPanel);
}

void TfrmConfirmDialog::Design(TBtnTypes buttons, TDlgType type, const QString &text, const QString &title,
                               int defaultButton)
{
    if (defaultButton >= 0 && !(buttons & Btn(TBtnType(defaultButton))))
        defaultButton = -1;
    setWindowTitle(title.isEmpty() ? ZMText("ZMTitle") : title);
    FText->setText(text);
    const QIcon icon = ZMQuestionIcon(type);
    FIcon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(32, 32));
    FIcon->setVisible(!icon.isNull());
    bool first = true;
    for (const TButtonInfo &info : KButtons) {
        const bool shown = buttons & Btn(info.Type);
        QPushButton *button = FButtons.value(info.Type);
        button->setVisible(shown);
        button->setDefault(false);
        if (shown && (defaultButton >= 0 ? info.Type == defaultButton : first)) {
            button->setDefault(true);
            button->setFocus();
        }
        if (shown)
            first = false;
    }
    FApplyPanel->setVisible(buttons & (Btn(btYes) | Btn(btNo) | Btn(btIgnore)));
    // Wrap at 750 pixels; a short text still gets a text area 100 pixels high.
    const QRect box = FText->fontMetrics().boundingRect(QRect(0, 0, KTextWidth, 100000), Qt::TextWordWrap, text);
    FText->setMinimumWidth(qMin(KTextWidth, box.width() + 2));
    FText->setMinimumHeight(qMax(KTextMinHeight, box.height()));
    adjustSize();
}

void TfrmConfirmDialog::SetLog(const QString &log)
{
    FLog->setPlainText(log);
}

void TfrmConfirmDialog::Choose(TBtnType type)
{
    int code = dmmrNone;
    for (const TButtonInfo &info : KButtons)
        if (info.Type == type)
            code = info.Result;
    if (type == btViewLog) {
        FButtons.value(btViewLog)->setEnabled(false);
        FLog->show();
        resize(width(), height() + FLog->sizeHint().height());
        return;
    }
    if (type == btRename) {
        AskNewName();
        return;
    }
    if (FApplyToAll->isChecked() && FApplyPanel->isVisible()) {
        if (code == dmmrYes)
            code = dmmrYesToAll;
        else if (code == dmmrNo)
            code = dmmrNoToAll;
        else if (code == dmmrIgnore)
            code = dmmrIgnoreAll;
    }
    done(code);
    emit Answered(Answer());
}

void TfrmConfirmDialog::AskNewName()
{
    const QFileInfo current(FRenamePath);
    auto *save = new QFileDialog(this, ZMText("ZMOpsTrdSaveAs"), current.absolutePath());
    save->setAttribute(Qt::WA_DeleteOnClose);
    save->setAcceptMode(QFileDialog::AcceptSave);
    save->setOption(QFileDialog::DontConfirmOverwrite); // the worker asks about an existing name
    save->setOption(QFileDialog::DontUseNativeDialog);
    save->selectFile(current.fileName());
    if (!current.suffix().isEmpty())
        save->setDefaultSuffix(current.suffix());
    connect(save, &QFileDialog::fileSelected, this, [this](const QString &path) {
        FRenamePath = path;
        done(dmmrRename);
        emit Answered(Answer());
    });
    connect(save, &QFileDialog::rejected, this, &TfrmConfirmDialog::NewNameAborted);
    save->open();
}

void TfrmConfirmDialog::NewNameAborted()
{
    auto *again = new TfrmConfirmDialog(this);
    again->Design(ZMButtons::CancelIgnoreRename & ~Btn(btRename), dtConfirmation, ZMText("ZMOpsTrdSaveAsAborted"));
    // Its Rename goes back to the save dialog rather than to a path of its own.
    again->FButtons.value(btRename)->show();
    disconnect(again->FButtons.value(btRename), nullptr, again, nullptr);
    connect(again->FButtons.value(btRename), &QPushButton::clicked, this, [this, again] {
        again->close();
        AskNewName();
    });
    connect(again, &TfrmConfirmDialog::Answered, this, [this](const TZMAnswer &answer) {
        done(answer.Code == dmmrIgnore || answer.Code == dmmrIgnoreAll ? dmmrIgnore : dmmrCancel);
        emit Answered(Answer());
    });
    again->open();
}
