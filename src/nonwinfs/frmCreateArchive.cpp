/*
 * Lets the user choose how an archive is to be made and turns the choices into one
 * TCompressionInfo. The option boxes form a chain: format decides levels, level decides methods,
 * method decides dictionary and word sizes, and solid blocks and threads follow from these. Each
 * change handler refills the boxes below its own, with their signals blocked, then renews the
 * proposed archive name. Settings are loaded before the boxes are rebuilt, both at construction
 * and at each showing. accept() checks the input, creates the destination folder and stores the
 * result, and done() saves the last format and level.
 */
#include "nonwinfs/frmCreateArchive.h"

#include "nonwinfs/frmUnArchive.h"

#include "Utils/uRecentDestinations.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uWebAddresses.h"
#include "UtilsUI/formSpComboList.h"
#include "UtilsUI/libFolderPickers.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uRollPanel.h"
#include "UtilsUI/uZMCommons.h"
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"
#include "platform/uOSServices.h"
#include "platform/uPosixFiles.h"
#include "UtilsUI/uTaskDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString ParamsSection = QStringLiteral("RecentArcParams");

// An editable box would by default add typed text to its list on Enter; NoInsert keeps the list as
// filled, so indexes and findText() go on telling presets from typed text.
QComboBox *NewBox(QWidget *parent, const char *name, bool editable = false)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(editable);
    if (editable)
        box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

QCheckBox *NewCheck(QWidget *parent, const char *name, const char *key)
{
    auto *check = new QCheckBox(ZMText(key), parent);
    check->setObjectName(QLatin1String(name));
    return check;
}

// The list's entries with their values; a disabled box keeps no selection.
void Fill(QComboBox *box, const TOptionList &list)
{
    // Clearing and refilling would emit currentIndexChanged several times and start the change
    // handlers on half-filled lists. With signals blocked nothing cascades, so whoever calls Fill
    // must refresh the dependent boxes itself.
    const QSignalBlocker block(box);
    box->clear();
    for (const TOptionEntry &entry : list.Entries)
        box->addItem(entry.Text, QVariant::fromValue<qulonglong>(entry.Value));
    // An index of -1 leaves the box without a selection, which Level(), Method() and ValueOf()
    // each handle as a case of its own.
    box->setCurrentIndex(list.Selected);
}

// The selected entry's value; fallback when fewer than two entries or none selected.
quint64 ValueOf(const QComboBox *box, quint64 fallback)
{
    // A list of one entry offers no choice, so it counts as unset even when that entry is
    // selected.
    if (box->count() < 2 || box->currentIndex() < 0)
        return fallback;
    return box->currentData().toULongLong();
}

// Disabling also discards the content: a box loses its selection and an edit its text. Enabling
// restores neither, so a box has to be filled again and a password typed again.
void Enable(QWidget *control, bool enabled)
{
    control->setEnabled(enabled);
    if (auto *box = qobject_cast<QComboBox *>(control); box && !enabled)
        box->setCurrentIndex(-1);
    if (auto *edit = qobject_cast<QLineEdit *>(control); edit && !enabled)
        edit->clear();
}

TRollPanel *NewPanel(QWidget *parent, const char *name, const char *key, QLayout *content)
{
    auto *panel = new TRollPanel(parent);
    panel->setObjectName(QLatin1String(name));
    panel->SetHeaderCaption(ZMText(key));
    panel->SetApplyHeightVariationToParent(true);
    auto *page = new QWidget(panel);
    page->setLayout(content);
    // Index 1 places the page after the panel's first layout item. The cast is unchecked and
    // relies on the panel having a QVBoxLayout.
    static_cast<QVBoxLayout *>(panel->layout())->insertWidget(1, page);
    return panel;
}

} // namespace

// Processor count and memory size are read once here and limit the thread and dictionary lists for
// the dialog's lifetime. The change handlers are connected only after every control exists, since
// one handler touches many of them.
TformCreateArchive::TformCreateArchive(QWidget *parent)
    : QDialog(parent), Processors(UsableProcessorCount()), Memory(TotalPhysicalMemory())
{
    setObjectName(QStringLiteral("formCreateArchive"));
    setWindowTitle(ZMText("ZMArcCreateCaption"));
    // Messages go through this replaceable function, so a caller can answer the questions without
    // a dialog appearing.
    MessageBox = [](const QString &text, unsigned flags) { return TaskMessageBox(text, flags); };

    cboDest = new TZMPathHistoryCombo(this);
    cboDest->setObjectName(QStringLiteral("SpTBXBEPathAndHist"));
    cboDest->setMinimumWidth(380);
    connect(cboDest, &QComboBox::editTextChanged, this, [this](const QString &text) { cboDest->setToolTip(text); });
    auto *browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("btnBrowseFolder"));
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, [this] {
        // Browsing starts from the folder the typed text resolves to, and the box changes only
        // when the picker reports success.
        QString path = ResolvedDestination();
        if (BrowseForFolder(ZMText("ZMDialogOpenSelectDir"), path, false, this))
            SetDstPath(path);
    });
    auto *destRow = new QHBoxLayout;
    destRow->addWidget(cboDest, 1);
    destRow->addWidget(browse);
    cboOutArcMask = NewBox(this, "cboOutArcMask", true);
    cboFileFilter = NewBox(this, "cboFileFilter", true);
    cboFileFilter->addItem(QStringLiteral("*.*"));
    cboFileFilter->setToolTip(ZMText("ZMCommMaskHint"));
    cboArcFormat = NewBox(this, "cboArcFormat");
    // Rows are added in table order because Format() uses the row number as an index into
    // ArchiveFormats(), and the same number is saved as the last format. Sorting or filtering this
    // box would break both.
    for (const TFormatInfo &format : ArchiveFormats())
        cboArcFormat->addItem(format.Name);
    chkCreateSFX = NewCheck(this, "chkCreateSFX", "ZMArcCreateSFX");
    ChkOneArcByItemToHandle = NewCheck(this, "ChkOneArcByItemToHandle", "ZMArcCreateOnePerItem");
    chkCreateTarFirst = NewCheck(this, "chkCreateTarFirst", "ZMArcCreateTarFirst");

    auto *main = new QFormLayout;
    // The label's buddy is the control that takes focus from its shortcut. A separate layout is
    // passed when that control shares its row with another, as the destination does with its
    // browse button.
    auto row = [](QFormLayout *form, const char *key, QWidget *buddy, QLayout *field = nullptr) {
        auto *label = new QLabel(ZMText(key));
        label->setBuddy(buddy);
        if (field)
            form->addRow(label, field);
        else
            form->addRow(label, buddy);
    };
    row(main, "ZMArcCreateDestPath", cboDest, destRow);
    row(main, "ZMArcCreateName", cboOutArcMask);
    row(main, "ZMArcCreateMask", cboFileFilter);
    row(main, "ZMArcCreateFormat", cboArcFormat);
    main->addRow(chkCreateSFX);
    main->addRow(ChkOneArcByItemToHandle);
    main->addRow(chkCreateTarFirst);

    edPwdOri = new QLineEdit(this);
    edPwdOri->setObjectName(QStringLiteral("edPwdOri"));
    edPwdOri->setEchoMode(QLineEdit::Password);
    edConfirmPwd = new QLineEdit(this);
    edConfirmPwd->setObjectName(QStringLiteral("edConfirmPwd"));
    edConfirmPwd->setEchoMode(QLineEdit::Password);
    ChkShowPwd = NewCheck(this, "ChkShowPwd", "ZMArcCreateShowPwd");
    cboEncryptionFormat = NewBox(this, "cboEncryptionFormat");
    chkEncryptNames = NewCheck(this, "chkEncryptNames", "ZMArcCreateEncryptNames");
    auto *security = new QFormLayout;
    row(security, "ZMArcCreatePassword", edPwdOri);
    row(security, "ZMArcCreateConfirm", edConfirmPwd);
    security->addRow(ChkShowPwd);
    row(security, "ZMArcCreateEncryption", cboEncryptionFormat);
    security->addRow(chkEncryptNames);
    rpSecurity = NewPanel(this, "rpSecurity", "ZMArcCreateSecurity", security);

    cboCompressionLvl = NewBox(this, "cboCompressionLvl");
    cboCompressionMethod = NewBox(this, "cboCompressionMethod");
    cboDictionarySize = NewBox(this, "cboDictionarySize");
    cboWordSize = NewBox(this, "cboWordSize");
    cboSolidBlockSize = NewBox(this, "cboSolidBlockSize");
    cboNbrCPUThread = NewBox(this, "cboNbrCPUThread");
    lblTotCPU = new QLabel(this);
    lblTotCPU->setObjectName(QStringLiteral("lblTotCPU"));
    auto *threadRow = new QHBoxLayout;
    threadRow->addWidget(cboNbrCPUThread, 1);
    threadRow->addWidget(lblTotCPU);
    cboSplitVolumeSize = NewBox(this, "cboSplitVolumeSize", true);
    // The first entry must stay the "no split" choice: UpdateSplitState() returns to index 0, and
    // accept() takes an index above 0 as a request to split.
    cboSplitVolumeSize->addItems({ZMText("ZMArcSplitNone"), QStringLiteral("1.2 MB (disquette 5\u00BC)"),
                                  QStringLiteral("1.44 MB (disquette 3\u00BD)"),
                                  QStringLiteral("2.88 MB (disquette 3\u00BD XHD)"), QStringLiteral("3 MB"),
                                  QStringLiteral("4 MB"), QStringLiteral("5 MB"), QStringLiteral("100 MB (ZIP 100)"),
                                  QStringLiteral("250 MB (ZIP 250)"), QStringLiteral("650 MB (CD-ROM 74 min.)"),
                                  QStringLiteral("700 MB (CD-ROM 80 min.)"), QStringLiteral("4 GB (Max. FAT32 size)"),
                                  QStringLiteral("4.7 GB (DVD)")});
    auto *advanced = new QFormLayout;
    row(advanced, "ZMArcCreateLevel", cboCompressionLvl);
    row(advanced, "ZMArcCreateMethod", cboCompressionMethod);
    row(advanced, "ZMArcCreateDictionary", cboDictionarySize);
    row(advanced, "ZMArcCreateWordSize", cboWordSize);
    row(advanced, "ZMArcCreateSolid", cboSolidBlockSize);
    row(advanced, "ZMArcCreateThreads", cboNbrCPUThread, threadRow);
    row(advanced, "ZMArcCreateSplit", cboSplitVolumeSize);
    rpAdvanced = NewPanel(this, "rpAdvanced", "ZMArcCreateAdvanced", advanced);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    NameStandardButtons(buttons, QDialogButtonBox::Ok | QDialogButtonBox::Cancel); // Help has its own text
    QPushButton *help = buttons->button(QDialogButtonBox::Help);
    help->setObjectName(QStringLiteral("btnHelp"));
    help->setText(ZMText("ZMArcCreateHelp"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TformCreateArchive::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] { OpenWebAddress(WebAddress(waDoc)); });

    auto *columns = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addLayout(main);
    left->addWidget(rpSecurity);
    left->addStretch();
    columns->addLayout(left);
    // Rolled up, the panel keeps its bar at the top of its column.
    columns->addWidget(rpAdvanced, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(buttons);

    connect(cboArcFormat, &QComboBox::currentIndexChanged, this, [this] { FormatChanged(); });
    connect(cboCompressionLvl, &QComboBox::currentIndexChanged, this, [this] { LevelChanged(); });
    connect(cboCompressionMethod, &QComboBox::currentIndexChanged, this, [this] { MethodChanged(); });
    connect(cboDictionarySize, &QComboBox::currentIndexChanged, this, [this] { FillSolidBlocks(); });
    connect(cboWordSize, &QComboBox::currentIndexChanged, this, [this] { FillSolidBlocks(); });
    // Self-extracting archives have their own list of methods, so the methods are refilled first;
    // the name's extension and the split box depend on the tick as well.
    connect(chkCreateSFX, &QCheckBox::toggled, this, [this] {
        FillMethods();
        UpdateArchiveName();
        UpdateSplitState();
    });
    connect(chkCreateTarFirst, &QCheckBox::toggled, this, [this] { UpdateArchiveName(); });
    // One archive per item needs a name pattern instead of a fixed name. With GroupedNameBody
    // "Photos", ticking sets the mask to "*.*" and unticking sets it back to "Photos.*".
    connect(ChkOneArcByItemToHandle, &QCheckBox::toggled, this, [this](bool ticked) {
        SetDstFilenameMask(ticked ? QStringLiteral("*.*") : GroupedNameBody + QStringLiteral(".*"));
    });
    // A visible password needs no second typing, so the confirmation is disabled, which also
    // empties it. When the password is hidden again, the confirmation comes back only if the
    // password box itself is enabled.
    connect(ChkShowPwd, &QCheckBox::toggled, this, [this](bool shown) {
        edPwdOri->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        Enable(edConfirmPwd, !shown && edPwdOri->isEnabled());
    });
    // The saved format and level must be in place before the lists are built from them.
    LoadFromIni();
    RebuildAll();
}

// Falls back to the first format when nothing is selected, so callers need no check; the table
// must hold at least one entry.
const TFormatInfo &TformCreateArchive::Format() const
{
    const int index = cboArcFormat->currentIndex();
    return ArchiveFormats().at(index >= 0 && index < ArchiveFormats().size() ? index : 0);
}

int TformCreateArchive::Level() const
{
    return cboCompressionLvl->currentIndex() < 0 ? 0 : int(cboCompressionLvl->currentData().toULongLong());
}

// -1 means that no method is selected. Callers must test for it before converting the number to
// NCompressMethodID.
int TformCreateArchive::Method() const
{
    return cboCompressionMethod->currentIndex() < 0 ? -1 : int(cboCompressionMethod->currentData().toULongLong());
}

QString TformCreateArchive::DstPath() const { return cboDest->currentText(); }
void TformCreateArchive::SetDstPath(const QString &path)
{
    cboDest->setEditText(path);
    cboDest->setToolTip(path);
}
QString TformCreateArchive::Filter() const { return cboFileFilter->currentText(); }
void TformCreateArchive::SetFilter(const QString &mask) { cboFileFilter->setEditText(mask); }

// The name box is rewritten from this mask at each change of format, level or method, so a name
// that has to outlast such a change belongs in the mask and not in the box.
void TformCreateArchive::SetDstFilenameMask(const QString &mask)
{
    FDstFilenameMask = mask;
    UpdateArchiveName();
}

void TformCreateArchive::RebuildAll()
{
    lblTotCPU->setText(QStringLiteral("/ ") + QString::number(Processors));
    FormatChanged();
    FillEncryptionModes();
}

// The order matters. Levels come first because filling them also fills methods, dictionary and
// word sizes, which the solid block and thread lists read. Availability follows the filling, since
// disabling a box drops the selection that Fill has just made.
void TformCreateArchive::FormatChanged()
{
    FillLevels();
    FillSolidBlocks();
    FillThreads();
    UpdateAvailability();
    UpdateArchiveName();
    FillEncryptionModes();
}

// Refills from the methods downward and leaves the level box alone, so the user's new choice
// stands.
void TformCreateArchive::LevelChanged()
{
    FillMethods();
    FillSolidBlocks();
    FillThreads();
    UpdateSfxState();
    UpdateArchiveName();
}

// The method list is left as it is for the same reason; only what depends on the method is
// rebuilt.
void TformCreateArchive::MethodChanged()
{
    FillDictionaryAndWords();
    FillSolidBlocks();
    FillThreads();
    UpdateSfxState();
    UpdateArchiveName();
}

void TformCreateArchive::FillLevels()
{
    Fill(cboCompressionLvl, LevelsFor(Format(), FLastLevelUsed));
    FillMethods();
}

void TformCreateArchive::FillMethods()
{
    // A tick in a disabled box does not count. The same double test is used wherever the
    // self-extracting or tar choice is read.
    Fill(cboCompressionMethod, MethodsFor(Format(), chkCreateSFX->isEnabled() && chkCreateSFX->isChecked()));
    FillDictionaryAndWords();
}

void TformCreateArchive::FillDictionaryAndWords()
{
    const int method = Method();
    // The thread count is read from the entry's text, so "4" gives 4, and no selection counts as
    // one thread. Together with the physical memory it goes into the choice of dictionary sizes.
    const int threads = cboNbrCPUThread->currentIndex() < 0 ? 1 : cboNbrCPUThread->currentText().toInt();
    // Without a method there is nothing to size: both lists are emptied, and accept() then reports
    // them as OptionUnset.
    if (method < 0) {
        Fill(cboDictionarySize, {});
        Fill(cboWordSize, {});
        return;
    }
    Fill(cboDictionarySize, DictionarySizesFor(Format(), Level(), NCompressMethodID(method), threads, Memory));
    Fill(cboWordSize, WordSizesFor(Level(), NCompressMethodID(method)));
}

void TformCreateArchive::FillSolidBlocks()
{
    // The solid block list is built from the dictionary size; 1 stands in when the dictionary box
    // offers no real choice.
    const quint64 dictionary = cboDictionarySize->count() < 2 ? 1 : ValueOf(cboDictionarySize, 1);
    Fill(cboSolidBlockSize, SolidBlocksFor(Format(), Level(), dictionary));
}

void TformCreateArchive::FillThreads() { Fill(cboNbrCPUThread, ThreadsFor(Format(), Method(), Processors)); }

void TformCreateArchive::FillEncryptionModes()
{
    const QSignalBlocker block(cboEncryptionFormat);
    cboEncryptionFormat->clear();
    cboEncryptionFormat->addItems(EncryptionModesFor(Format()));
    // The first mode is preselected and acts as the default, as accept() passes on a mode name
    // only for a later one.
    cboEncryptionFormat->setCurrentIndex(cboEncryptionFormat->count() > 0 ? 0 : -1);
}

void TformCreateArchive::UpdateAvailability()
{
    const TFormatInfo &format = Format();
    Enable(cboSolidBlockSize, format.Solid);
    Enable(cboNbrCPUThread, format.MultiThread);
    // The casts give the braced list one element type, which the loop needs because the controls
    // are of different classes.
    for (QWidget *control : {static_cast<QWidget *>(edPwdOri), static_cast<QWidget *>(edConfirmPwd),
                             static_cast<QWidget *>(ChkShowPwd), static_cast<QWidget *>(cboEncryptionFormat)})
        Enable(control, format.Encrypt);
    // The loop has just enabled the confirmation together with the password, so it is switched off
    // again while the password is shown.
    if (format.Encrypt && ChkShowPwd->isChecked())
        Enable(edConfirmPwd, false);
    chkEncryptNames->setEnabled(format.EncryptFileNames);
    // A tar archive needs no tar step before it, so the choice is offered for the other formats
    // only.
    chkCreateTarFirst->setEnabled(format.ArcType != atTar);
    UpdateSfxState();
}

namespace {
// No self-extracting module ships with the program, and the archive writer
// writes one file: both choices stay off rather than hand the user
// something else than what was chosen.
constexpr bool SfxModuleAvailable = false;
constexpr bool VolumeWriterAvailable = false;
} // namespace

void TformCreateArchive::UpdateSfxState()
{
    const TFormatInfo &format = Format();
    const int method = Method();
    // Three conditions must hold: a module exists, the format allows it, and the method is either
    // unselected or one the module can unpack. With SfxModuleAvailable false the box is disabled
    // for every format.
    chkCreateSFX->setEnabled(SfxModuleAvailable && format.SFX
                             && (method < 0 || IsSfxMethod(NCompressMethodID(method))));
    // An unsuitable method only disables the box and keeps the tick, so going back to a suitable
    // one restores the choice; a format without the feature removes it. Removing a tick fires the
    // toggled handler, which refills the methods and renews the name.
    if (!format.SFX || !SfxModuleAvailable)
        chkCreateSFX->setChecked(false);
    chkCreateSFX->setToolTip(SfxModuleAvailable ? QString() : ZMText("ZMArcSFXUnavailable"));
    UpdateSplitState();
}

void TformCreateArchive::UpdateSplitState()
{
    // A self-extracting archive and split volumes exclude each other, so an active tick turns
    // splitting off.
    const bool enabled = VolumeWriterAvailable && !(chkCreateSFX->isEnabled() && chkCreateSFX->isChecked());
    cboSplitVolumeSize->setEnabled(enabled);
    cboSplitVolumeSize->setToolTip(VolumeWriterAvailable ? QString() : ZMText("ZMArcSplitUnavailable"));
    if (!enabled)
        cboSplitVolumeSize->setCurrentIndex(0);
}

void TformCreateArchive::UpdateArchiveName()
{
    const bool sfx = chkCreateSFX->isEnabled() && chkCreateSFX->isChecked();
    const bool tar = chkCreateTarFirst->isEnabled() && chkCreateTarFirst->isChecked();
    cboOutArcMask->setEditText(ArchiveNameOfMask(FDstFilenameMask, ArchiveExtension(Format(), sfx, tar)));
}

void TformCreateArchive::LoadFromIni()
{
    const QString file = SettingsFile.isEmpty() ? SettingsFilePath : SettingsFile;
    const std::unique_ptr<TZMIniFile> ini = OpenIniWithRetry(file);
    // clear() also wipes the text of an editable box, and adding entries can select the first one.
    // The destination set by the caller is therefore kept aside, then put back after the selection
    // is removed.
    const QString preset = DstPath();
    cboDest->clear();
    if (ini) {
        cboDest->addItems(ZMRecentDestinations::Read(*ini));
        FLastLevelUsed = ini->ReadInteger(ParamsSection, QStringLiteral("LastLevel"), 5);
        FLastArcFormatUsed = ini->ReadInteger(ParamsSection, QStringLiteral("LastFormat"), 0);
    }
    cboDest->setCurrentIndex(-1);
    cboDest->setEditText(preset);
    // The stored number may not fit the present table; anything out of range becomes the first
    // format.
    if (FLastArcFormatUsed < 0 || FLastArcFormatUsed >= cboArcFormat->count())
        FLastArcFormatUsed = 0;
    // Blocked so that restoring the format does not start FormatChanged(); the caller must run
    // RebuildAll() afterwards.
    const QSignalBlocker block(cboArcFormat);
    cboArcFormat->setCurrentIndex(FLastArcFormatUsed);
}

// When the settings file cannot be opened nothing is saved and no message appears, so closing the
// dialog is not held up.
void TformCreateArchive::SaveToIni()
{
    const QString file = SettingsFile.isEmpty() ? SettingsFilePath : SettingsFile;
    if (const std::unique_ptr<TZMIniFile> ini = OpenIniWithRetry(file)) {
        ini->WriteInteger(ParamsSection, QStringLiteral("LastFormat"), FLastArcFormatUsed);
        ini->WriteInteger(ParamsSection, QStringLiteral("LastLevel"), FLastLevelUsed);
        ini->UpdateFile();
    }
}

// Runs at each showing, so a dialog object that is used again starts from the current settings,
// without the earlier passwords or ticks.
void TformCreateArchive::showEvent(QShowEvent *event)
{
    LoadFromIni();
    RebuildAll();
    ChkOneArcByItemToHandle->setEnabled(EnabledCreateOneArcPerItem);
    {
        // Blocked because the toggled handler would replace the mask the caller has set with one
        // made from GroupedNameBody.
        const QSignalBlocker block(ChkOneArcByItemToHandle);
        ChkOneArcByItemToHandle->setChecked(false);
    }
    edPwdOri->clear();
    edConfirmPwd->clear();
    // Unticking after RebuildAll() lets the toggled handler hide the text and enable the
    // confirmation according to the format now selected.
    ChkShowPwd->setChecked(false);
    // Folders complete as they are typed, relative ones from the folder a
    // relative destination is made under.
    SetEditAutoComplete(cboDest->lineEdit(), true, BaseFolder.isEmpty() ? QDir::homePath() : BaseFolder);
    ApplySkinToControlTree(this);
    cboDest->setFocus();
    QDialog::showEvent(event);
}

// QDialog::accept() and reject() both end here, so the settings are saved whichever way the dialog
// is closed.
void TformCreateArchive::done(int result)
{
    SaveToIni();
    QDialog::done(result);
}

// Shows the error and moves the focus to the control to correct, selecting the text if it is a
// line edit. The dialog stays open because accept() returns right after the call.
bool TformCreateArchive::Fail(const QString &text, QWidget *focus)
{
    MessageBox(text, MB_OK | MB_ICONERROR);
    if (focus) {
        focus->setFocus();
        if (auto *edit = qobject_cast<QLineEdit *>(focus))
            edit->selectAll();
    }
    return false;
}

QString TformCreateArchive::ResolvedDestination() const { return ResolveTypedFolder(DstPath(), BaseFolder); }

void TformCreateArchive::accept()
{
    const TFormatInfo &format = Format();
    const bool oneByItem = ChkOneArcByItemToHandle->isEnabled() && ChkOneArcByItemToHandle->isChecked();
    // A single-file format cannot hold several items or a folder without a tar around them. Three
    // files going into one archive raise the question; with one archive per item they do not,
    // unless a folder is among them. Any answer but yes returns to the dialog, and yes ticks the
    // box, which also renews the archive name.
    if (chkCreateTarFirst->isEnabled() && !chkCreateTarFirst->isChecked() && format.MonoFile
        && ((ForMultipleItems && !oneByItem) || ForAtLeastOneFolder)) {
        const QString question = ZMText("ZMArcConfirmTARBeforeCompress").replace(QLatin1String("%s"), format.Name);
        if (MessageBox(question, MB_YESNO | MB_ICONQUESTION) != mrYes)
            return;
        chkCreateTarFirst->setChecked(true);
    }
    FLastArcFormatUsed = cboArcFormat->currentIndex();
    FLastLevelUsed = LevelOfName(cboCompressionLvl->currentText());
    const QString password = edPwdOri->text();
    if (edPwdOri->isEnabled() && !password.isEmpty()) {
        // While the password is shown the confirmation is disabled and empty, so comparing the two
        // would refuse every password.
        if (!ChkShowPwd->isChecked() && password != edConfirmPwd->text())
            return void(Fail(ZMText("ZMArcPasswordsDoNotMatch"), edConfirmPwd));
        if (format.Name.toUpper() == QLatin1String("ZIP")) {
            // Zip passwords are limited to character codes 32 to 127: "é", code 233, is refused
            // and the password box gets the focus.
            for (const QChar c : password)
                if (c.unicode() < 32 || c.unicode() >= 128)
                    return void(Fail(ZMText("ZMArcErrPWCharSetZip"), edPwdOri));
            // Without an AES mode 99 characters pass and 100 are refused.
            if (!cboEncryptionFormat->currentText().contains(QLatin1String("AES")) && password.size() > 99)
                return void(Fail(ZMText("ZMArcErrPWTooLong"), edPwdOri));
        }
    }
    QList<quint64> volumes;
    const QString split = cboSplitVolumeSize->currentText();
    // Text that matches no entry was typed by hand and has to be parsed. findText() respects case,
    // so the "no split" text in another case arrives here too and is let through by the comparison
    // below.
    const bool typedSplit = cboSplitVolumeSize->isEnabled() && cboSplitVolumeSize->findText(split) < 0;
    if (typedSplit && !split.trimmed().isEmpty()
        && split.compare(cboSplitVolumeSize->itemText(0), Qt::CaseInsensitive) != 0
        && !ParseVolumeSizes(split, volumes)) {
        cboSplitVolumeSize->setFocus();
        return void(Fail(ZMText("ZMArcErrVolume"), cboSplitVolumeSize));
    }
    // The folder is created only after the password and volume checks, so refused input leaves no
    // new folder behind. An empty destination is allowed and skips this step.
    const QString destination = ResolvedDestination();
    if (!destination.isEmpty() && !ZMPosix::MakePath(destination))
        return void(Fail(ZMText("ZMErrDestPathCannotCreate"), cboDest));

    TCompressionInfo ci;
    const QString name = cboOutArcMask->currentText().trimmed();
    // A resolved destination is joined by plain concatenation and so has to end with a separator.
    // Without one the name goes under BaseFolder, where "/data" and "a.zip" give "/data/a.zip", or
    // stays bare when that is empty too.
    ci.DestMask = destination.isEmpty() ? (BaseFolder.isEmpty() ? name : QDir(BaseFolder).filePath(name)) : destination + name;
    ci.Filter = Filter();
    ci.OneArcByItem = oneByItem;
    ci.ArcFormat = format.ArcType;
    ci.ArcType = nwtARCZMX;
    ci.ArcPrecedeByTar = chkCreateTarFirst->isEnabled() && chkCreateTarFirst->isChecked();
    ci.CreateSFX = chkCreateSFX->isEnabled() && chkCreateSFX->isChecked();
    ci.secEncrypt = edPwdOri->isEnabled() && !password.isEmpty();
    ci.secPassWord = ci.secEncrypt ? password : QString();
    // The first mode leaves secEncryptMode at its default. A later one is passed without hyphens,
    // so "AES-256" becomes "AES256".
    if (cboEncryptionFormat->count() > 1 && cboEncryptionFormat->currentIndex() > 0)
        ci.secEncryptMode = cboEncryptionFormat->currentText().remove(u'-');
    ci.secEncryptHeaderAllowed = chkEncryptNames->isEnabled();
    ci.secEncryptHeaderNames = chkEncryptNames->isEnabled() && chkEncryptNames->isChecked();
    // OptionUnset marks a setting the user had no real choice in, which keeps it apart from a
    // chosen value of 0.
    ci.optComprLvl = quint32(ValueOf(cboCompressionLvl, OptionUnset));
    ci.optComprMthd = quint32(ValueOf(cboCompressionMethod, OptionUnset));
    ci.optDictSize = quint32(ValueOf(cboDictionarySize, OptionUnset));
    ci.optOrder = quint32(ValueOf(cboWordSize, OptionUnset));
    ci.optNbrThread = cboNbrCPUThread->count() < 2 || cboNbrCPUThread->currentIndex() < 0
                          ? OptionUnset
                          : cboNbrCPUThread->currentText().toUInt();
    if (cboSolidBlockSize->isEnabled()) {
        // -1 stands for no choice and is converted by SolidBlockBytes() like the listed values; a
        // disabled box leaves the field at its default.
        const qint64 value = cboSolidBlockSize->count() < 2 || cboSolidBlockSize->currentIndex() < 0
                                 ? -1
                                 : qint64(cboSolidBlockSize->currentData().toULongLong());
        ci.optSolidBlockSize = SolidBlockBytes(value);
    }
    ci.optSplitVolumes = cboSplitVolumeSize->isEnabled() && (cboSplitVolumeSize->currentIndex() > 0 || !volumes.isEmpty());
    ci.optVolumesSizes = volumes;
    // Stored only once every check has passed, so a refused attempt leaves the previous result
    // untouched.
    FCompressionInfo = ci;
    // The history keeps the text as typed, not the resolved path, so a relative destination stays
    // relative when it is picked again.
    if (!destination.isEmpty())
        ZMRecentDestinations::Remember(SettingsFile.isEmpty() ? SettingsFilePath : SettingsFile, DstPath().trimmed());
    QDialog::accept();
}
