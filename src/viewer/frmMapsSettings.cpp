/*
 * Lets the user pick a map service and enter the keys that some services need. The edits drive the
 * list: PutStoredKeys fills them from the key store, and RefillProviders then offers the services
 * that need no key or have one entered. On OK, accept turns the chosen name back into a service
 * number and stores it with the keys; until then, changes live only in the dialog's controls.
 * ShowMapsSettings opens the dialog and reports an accepted change.
 */
#include "viewer/frmMapsSettings.h"

#include "UtilsUI/uDarkStyle.h"
#include "Utils/uUserQuestions.h"
#include "lang/uLang.h"
#include "viewer/uZMMaps.h"
#include "UtilsUI/uTaskDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// Ties a key edit to its service number; KeyEdits skips services without a key, so a position in
// that list is not a service number.
const char *ServiceProperty = "ZMMapService";
}

TformMapsSettings::TformMapsSettings(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formMapsSettings"));
    setWindowTitle(ZMText("ZMMapsSettingsCaption"));
    // Comes before the first PutStoredKeys, because RefillProviders picks the saved service from
    // these settings while the list is still empty.
    LoadMapsSettings();
    auto *layout = new QVBoxLayout(this);
    auto *explain = new QLabel(ZMText("ZMMapsSettingsExplain"), this);
    explain->setWordWrap(true);
    layout->addWidget(explain);
    cboMapProviders = new QComboBox(this);
    cboMapProviders->setObjectName(QStringLiteral("cboMapProviders"));
    layout->addWidget(cboMapProviders);
    pnlKeys = new QWidget(this);
    pnlKeys->setObjectName(QStringLiteral("pnlKeys"));
    auto *keysLayout = new QVBoxLayout(pnlKeys);
    keysLayout->setContentsMargins(0, 0, 0, 0);
    for (int service = 0; service < msCount; ++service) {
        const TZMMapProvider &provider = MapProviders().at(service);
        if (!provider.NeedsKey)
            continue;
        auto *label = new QLabel(provider.Name, pnlKeys);
        label->setObjectName(QLatin1String("lbl_") + provider.SettingsKey);
        auto *edit = new QLineEdit(pnlKeys);
        edit->setObjectName(QLatin1String("Edit_") + provider.SettingsKey);
        edit->setEchoMode(QLineEdit::Password); // a key is never shown on screen
        edit->setProperty(ServiceProperty, service);
        connect(edit, &QLineEdit::editingFinished, this, &TformMapsSettings::RefillProviders);
        keysLayout->addWidget(label);
        keysLayout->addWidget(edit);
        KeyEdits << edit;
    }
    layout->addWidget(pnlKeys);
    lblSessionOnly = new QLabel(ZMText("ZMMapsKeysSessionOnly"), this);
    lblSessionOnly->setWordWrap(true);
    lblSessionOnly->hide();
    layout->addWidget(lblSessionOnly);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    NameStandardButtons(buttons);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TformMapsSettings::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    TZMMapKeys &keys = TZMMapKeys::Instance();
    // The store may answer after the dialog is shown.
    connect(&keys, &TZMMapKeys::KeysReady, this, &TformMapsSettings::PutStoredKeys);
    PutStoredKeys();
    resize(440, sizeHint().height());
}

void TformMapsSettings::PutStoredKeys()
{
    TZMMapKeys &keys = TZMMapKeys::Instance();
    // Only empty edits are filled, so keys that arrive late don't overwrite what the user has
    // typed.
    for (QLineEdit *edit : KeyEdits)
        if (edit->text().isEmpty())
            edit->setText(keys.Key(edit->property(ServiceProperty).toInt()));
    lblSessionOnly->setVisible(keys.SessionOnly());
    RefillProviders();
}

void TformMapsSettings::showEvent(QShowEvent *event)
{
    ApplySkinToControlTree(this);
    PutStoredKeys();
    QDialog::showEvent(event);
}

void TformMapsSettings::RefillProviders()
{
    // Kept by name, because clear drops the selection and row numbers shift as services come and
    // go.
    QString current = cboMapProviders->currentText();
    if (current.isEmpty())
        current = MapProviders().at(MapsSettings().Service).Name;
    QStringList offered;
    for (int service = 0; service < msCount; ++service) {
        const TZMMapProvider &provider = MapProviders().at(service);
        const auto edit = std::find_if(KeyEdits.begin(), KeyEdits.end(), [service](QLineEdit *e) {
            return e->property(ServiceProperty).toInt() == service;
        });
        if (!provider.NeedsKey || (edit != KeyEdits.end() && !(*edit)->text().trimmed().isEmpty()))
            offered << provider.Name;
    }
    cboMapProviders->clear();
    cboMapProviders->addItems(offered);
    // A service that lost its key is no longer offered: indexOf gives -1, which max raises to 0,
    // the first service offered.
    cboMapProviders->setCurrentIndex(std::max<qsizetype>(0, offered.indexOf(current)));
}

void TformMapsSettings::accept()
{
    // The list may leave services out, so its row is not the service number: with services 0, 1
    // and 2 and the key for 1 not entered, row 1 is service 2.
    int chosen = 0;
    for (int service = 0; service < msCount; ++service)
        if (MapProviders().at(service).Name == cboMapProviders->currentText())
            chosen = service;
    // Checked before anything is stored, so a refused OK leaves settings and keys as they were.
    for (QLineEdit *edit : KeyEdits)
        if (edit->property(ServiceProperty).toInt() == chosen && edit->text().trimmed().isEmpty()) {
            AskUser(ZMText("ZMMapsProviderNeedsAPIKey").arg(MapProviders().at(chosen).Name), ZMText("ZMTitleNormal"),
                    MB_OK | MB_ICONERROR, IDOK);
            return;
        }
    MapsSettings().Service = chosen;
    TZMMapKeys &keys = TZMMapKeys::Instance();
    for (QLineEdit *edit : KeyEdits)
        keys.SetKey(edit->property(ServiceProperty).toInt(), edit->text().trimmed());
    SaveMapsSettings();
    QDialog::accept();
}

// Returns while the dialog is still open; the dialog deletes itself on closing. onChanged runs
// only after OK, when accept has already stored the settings, and whatever it refers to must live
// until then.
void ShowMapsSettings(QWidget *parent, std::function<void()> onChanged)
{
    auto *dialog = new TformMapsSettings(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::accepted, dialog, [onChanged] {
        if (onChanged)
            onChanged();
    });
    dialog->open();
}
