/*
 * Builds the key dialog and keeps its buttons in step with what is typed. The constructor lays out
 * the texts, the key field and the buttons, and then each change of the text runs edUserKeyChange,
 * which asks TVirusTotal whether the key is valid. A caller reads the outcome from the dialog
 * result together with Key() and SharedKeyChosen().
 */
#include "hashdup/frmVirusTotalKey.h"

#include "hashdup/uVirusTotal.h"
#include "lang/uLang.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmVirusTotalKey::TfrmVirusTotalKey(const QString &currentKey, bool sharedKeyAvailable, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(ZMText("ZMHashVTKeyCaption"));
    auto *layout = new QVBoxLayout(this);
    auto addLabel = [&](const QString &text) {
        auto *label = new QLabel(text, this);
        label->setWordWrap(true);
        layout->addWidget(label);
        return label;
    };
    addLabel(ZMText("ZMHashVTKeyExplain"));
    QLabel *site = addLabel(QStringLiteral("<a href=\"https://www.virustotal.com/\">%1</a>").arg(ZMText("ZMHashVTKeySite").toHtmlEscaped()));
    site->setOpenExternalLinks(true);
    addLabel(ZMText("ZMHashVTKeyInstructions"));
    edUserKey = new QLineEdit(currentKey, this);
    edUserKey->setEchoMode(QLineEdit::Password);
    // A longer paste is cut to its first 64 characters, not refused.
    edUserKey->setMaxLength(64);
    layout->addWidget(edUserKey);
    if (sharedKeyAvailable)
        addLabel(ZMText("ZMHashVTKeyNote"));
    auto *buttons = new QDialogButtonBox(this);
    btnDone = buttons->addButton(ZMText("ZMHashVTKeyDone"), QDialogButtonBox::AcceptRole);
    btnDone->setDefault(true);
    if (sharedKeyAvailable) {
        // Not the box's reject role: the choice must be known before the dialog ends.
        btnUseZMKey = buttons->addButton(ZMText("ZMHashVTKeyUseInternal"), QDialogButtonBox::ActionRole);
        connect(btnUseZMKey, &QPushButton::clicked, this, [this] {
            // Must be set before reject(), which ends the dialog with the same result as Escape;
            // this flag alone tells the two apart.
            FSharedKeyChosen = true;
            reject();
        });
    } else {
        btnCancel = buttons->addButton(ZMText("ZMHashVTKeyCancel"), QDialogButtonBox::RejectRole);
    }
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(edUserKey, &QLineEdit::textChanged, this, &TfrmVirusTotalKey::edUserKeyChange);
    // The field got its text before the signal was connected, so the first button state is set
    // here, once the buttons exist.
    edUserKeyChange();
    resize(460, sizeHint().height());
}

QString TfrmVirusTotalKey::Key() const { return edUserKey->text(); }

void TfrmVirusTotalKey::edUserKeyChange()
{
    // A complete personal key is the way forward; until then, the shared one.
    const bool valid = TVirusTotal::IsValidApiKey(edUserKey->text());
    btnDone->setEnabled(valid);
    // Null when there is no shared key.
    if (btnUseZMKey)
        btnUseZMKey->setEnabled(!valid);
}
