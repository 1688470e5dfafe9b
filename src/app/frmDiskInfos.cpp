/*
 * Describes one mounted volume in three roll-up tables and a used-space gauge. The constructor
 * builds the widgets and reads the mount list once into FMounts; the caller then sets
 * DiskToAnalyse and calls Populate. A choice in the combo box goes through ComboBoxEx1Click, which
 * moves DiskToAnalyse only after the volume has answered a space query, and then calls Populate
 * again. Populate refills the tables from empty, hands the space to ApplyGauge and fits the lists
 * and the dialog to what was written.
 */
#include "app/frmDiskInfos.h"

#include "lang/uLang.h"
#include "platform/IconRegistry.h"
#include "platform/uVolumeFacts.h"
#include "platform/uPaths.h"
#include "Utils/uImageLists.h"
#include "Utils/uPIDL.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uRollPanel.h"
#include "UtilsUI/uZMCommons.h"
#include "UtilsUI/uTaskDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QProgressBar>
#include <QStyle>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString KindText(TDriveKind kind)
{
    switch (kind) {
    case TDriveKind::Removable: return ZMText("ZMDriveTypeRemovable");
    case TDriveKind::Fixed: return ZMText("ZMDriveTypeFixed");
    case TDriveKind::Network: return ZMText("ZMDriveTypeRemote");
    case TDriveKind::Optical: return ZMText("ZMDriveTypeCDROM");
    case TDriveKind::Ram: return ZMText("ZMDriveTypeRamDisk");
    }
    return ZMText("ZMDriveTypeUnkown");
}

QString ComboText(const QString &mountPoint) { return u'[' + ShownMountPoint(mountPoint) + u']'; }

QString YesNo(bool value) { return ZMText(value ? "ZMYes" : "ZMNo"); }

// An empty, read-only list with titles left and values right. With no scroll bars, a row beyond
// the widget's height would be out of sight, so FitToRows has to run after each fill.
QTableWidget *NewValueList(QWidget *parent)
{
    auto *list = new QTableWidget(0, 2, parent);
    list->horizontalHeader()->hide();
    list->verticalHeader()->hide();
    // Titles keep their whole width, whenever the list is measured; values take the rest.
    list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    list->horizontalHeader()->setStretchLastSection(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setShowGrid(false);
    // Rows a line of text high, as few as the panel holds: a panel is as tall
    // as its rows and never scrolls (FitToRows).
    const int rowHeight = list->fontMetrics().height() + 2;
    list->verticalHeader()->setMinimumSectionSize(rowHeight);
    list->verticalHeader()->setDefaultSectionSize(rowHeight);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

// A value list as large as its rows and texts, so that every row shows.
void FitToRows(QTableWidget *list)
{
    list->resizeColumnToContents(0);
    list->resizeColumnToContents(1);
    const int frame = 2 * list->frameWidth();
    // length() is the summed height of the rows, so the list must be filled before this call. With
    // 3 rows of 18 pixels and a frame width of 1, that gives 54 + 2 = 56.
    list->setFixedHeight(list->verticalHeader()->length() + frame);
    list->setMinimumWidth(list->columnWidth(0) + list->columnWidth(1) + frame);
}

void AddRow(QTableWidget *list, const QString &title, const QString &value)
{
    const int row = list->rowCount();
    list->insertRow(row);
    list->setItem(row, 0, new QTableWidgetItem(title));
    list->setItem(row, 1, new QTableWidgetItem(value));
}

// The full byte count, then the scaled one in brackets: 1536 gives 1,536 (1.5 Ko) in an English
// locale.
QString BytesRow(qint64 bytes) { return FormatDiskNumber(double(bytes), 0) + QStringLiteral(" (") + FormatDiskNumber(double(bytes), 3) + u')'; }

} // namespace

QString FormatDiskNumber(double value, int mode)
{
    QString unit;
    if (mode == 3) {
        unit = QStringLiteral(" o");
        // Divides by 1024 while the value is above 1024, and stops at Go. Exactly 1024 stays 1,024
        // o, 1536 becomes 1.5 Ko, and 2 TiB passes all three steps and shows as 2,048 Go.
        for (const char *next : {" Ko", " Mo", " Go"}) {
            if (value <= 1024)
                break;
            value /= 1024;
            unit = QString::fromLatin1(next);
        }
    }
    // "###,###,###,###,###,##0.#": group separators, one decimal at most.
    const QLocale locale;
    QString text = locale.toString(value, 'f', 1);
    // Built from the locale's own decimal point and zero, so 12.0 and 12,0 both end as 12, while
    // 1.5 keeps its decimal.
    const QString zeroDecimal = locale.decimalPoint() + locale.zeroDigit();
    if (text.endsWith(zeroDecimal))
        text.chop(zeroDecimal.size());
    return text + unit;
}

QColor DiskInfosGaugeColor(int percent)
{
    // Clamped so that neither channel leaves 0 to 200: 0 gives (0, 200, 0), 25 gives (50, 150, 0)
    // and 100 gives (200, 0, 0).
    const int p = qBound(0, percent, 100);
    return QColor(2 * p, 2 * (100 - p), 0);
}

TDiskInfos::TDiskInfos(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DiskInfos"));
    setWindowTitle(ZMText("ZMDiskPropertiesTitle"));
    auto *layout = new QVBoxLayout(this);
    ComboBoxEx1 = new QComboBox(this);
    ComboBoxEx1->setObjectName(QStringLiteral("ComboBoxEx1"));
    ComboBoxEx1->installEventFilter(this);
    layout->addWidget(ComboBoxEx1);
    QTableWidget **lists[] = {&ValueListEditor1, &ValueListEditor2, &ValueListEditor3};
    for (int i = 0; i < 3; ++i) {
        FPanels[i] = new TRollPanel(this);
        FPanels[i]->setObjectName(QStringLiteral("RollPanel%1").arg(i + 1));
        FPanels[i]->SetApplyHeightVariationToParent(true);
        auto *page = new QWidget(FPanels[i]);
        auto *panelLayout = new QHBoxLayout(page);
        *lists[i] = NewValueList(page);
        panelLayout->addWidget(*lists[i], 1);
        // The cast is unchecked and relies on the roll panel having a vertical box layout; index 1
        // puts the page after the panel's first layout item.
        static_cast<QVBoxLayout *>(FPanels[i]->layout())->insertWidget(1, page);
        layout->addWidget(FPanels[i]);
    }
    FPanels[0]->SetHeaderCaption(ZMText("ZMDriveLetterAndType").arg(QString()));
    FPanels[1]->SetHeaderCaption(ZMText("ZMDriveSize"));
    FPanels[2]->SetHeaderCaption(ZMText("ZMDriveFileSystem"));
    // Created under the panel, then moved by addWidget into the page of the size list, whose
    // horizontal layout sets it to the right of the list.
    Gauge1 = new QProgressBar(FPanels[1]);
    Gauge1->setOrientation(Qt::Vertical);
    Gauge1->setTextVisible(false);
    Gauge1->setFixedWidth(18);
    (*lists[1])->parentWidget()->layout()->addWidget(Gauge1);
    layout->addStretch(1);
    // The bottom bar: the volume's picture, then OK.
    auto *bottom = new QHBoxLayout;
    FPicture = new QLabel(this);
    FPicture->setObjectName(QStringLiteral("DrivePicture"));
    bottom->addWidget(FPicture);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setToolTip(ZMText("ZMDriveCloseHint"));
    NameStandardButtons(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    bottom->addWidget(buttons, 1);
    layout->addLayout(bottom);
    OnMessage = [this](const QString &text) { TaskMessageBox(text, MB_OK | MB_ICONERROR); };
    FillCombo();
    // activated fires on a user's choice only, so the setCurrentIndex calls in this class do not
    // start ComboBoxEx1Click again.
    connect(ComboBoxEx1, &QComboBox::activated, this, &TDiskInfos::ComboBoxEx1Click);
    resize(420, 560);
}

// Fills FMounts and the combo box in one pass. Each entry carries its raw mount point as data, and
// the other methods look a volume up by that value, not by the bracketed text.
void TDiskInfos::FillCombo()
{
    FMounts = VisibleMounts();
    ComboBoxEx1->clear();
    for (const TMountEntry &m : FMounts) {
        const ItemIdList volume = PIDLMyComputer.Appended(ItemIdList::VolumeItem(m.MountPoint, m.FsType));
        ComboBoxEx1->addItem(IconRegistry::Instance().Icon(TZMImageList::GetSystemIconIndex(volume)), ComboText(m.MountPoint),
                             m.MountPoint);
    }
}

void TDiskInfos::ComboBoxEx1Click(int index)
{
    const QString chosen = ComboBoxEx1->itemData(index).toString();
    // The readiness test: a statvfs within the time-out, never a change of folder.
    if (!ZMVolumeSpace::Query(chosen)) {
        if (OnMessage)
            OnMessage(ZMText("ZMDriveNotReady"));
        // DiskToAnalyse still names the volume on display, so the box goes back to it; a path that
        // is not in the list gives index -1, which clears the choice.
        ComboBoxEx1->setCurrentIndex(ComboBoxEx1->findData(DiskToAnalyse));
        return;
    }
    DiskToAnalyse = chosen;
    Populate();
}

void TDiskInfos::Populate()
{
    for (QTableWidget *list : {ValueListEditor1, ValueListEditor2, ValueListEditor3})
        list->setRowCount(0);
    const auto mount = std::find_if(FMounts.cbegin(), FMounts.cend(),
                                    [&](const TMountEntry &m) { return m.MountPoint == DiskToAnalyse; });
    // A volume that is gone or does not answer shows empty fields, never another's.
    const TMountEntry m = mount != FMounts.cend() ? *mount : TMountEntry{DiskToAnalyse, {}, {}};
    const ZMVolumeSpace::TSpace space = ZMVolumeSpace::Query(DiskToAnalyse);
    const TVolumeFacts facts = VolumeFactsOf(m);
    const TFsFeatures features = FsFeaturesOf(m);
    const ZMPosix::TZMVolumeSpace s = space.value_or(ZMPosix::TZMVolumeSpace{});

    FPanels[0]->SetHeaderCaption(ZMText("ZMDriveLetterAndType").arg(ShownMountPoint(DiskToAnalyse)));
    AddRow(ValueListEditor1, ZMText("ZMDriveName"), facts.Label);
    AddRow(ValueListEditor1, ZMText("ZMDriveSerial"), facts.Uuid);
    AddRow(ValueListEditor1, ZMText("ZMDriveType"), KindText(DriveKindOf(m)));

    FPanels[1]->SetHeaderCaption(ZMText("ZMDriveSize"));
    // 4096-byte fragments over 512-byte sectors give 8. An unknown sector size of 0 gives 0
    // instead of a division by zero.
    const quint64 sectorsPerCluster = facts.SectorSize > 0 ? s.FragmentSize / quint64(facts.SectorSize) : 0;
    AddRow(ValueListEditor2, ZMText("ZMDriveInfosSectorCluster"), FormatDiskNumber(double(sectorsPerCluster), 0));
    AddRow(ValueListEditor2, ZMText("ZMDriveInfosBytesSector"), FormatDiskNumber(facts.SectorSize, 0));
    AddRow(ValueListEditor2, ZMText("ZMDriveFreeClusters"), FormatDiskNumber(double(s.BlocksAvailable), 0));
    AddRow(ValueListEditor2, ZMText("ZMDriveTotalClusters"), FormatDiskNumber(double(s.Blocks), 0));
    AddRow(ValueListEditor2, ZMText("ZMDriveTotalBytes"), BytesRow(s.Total));
    AddRow(ValueListEditor2, ZMText("ZMDriveFreeBytes"), BytesRow(s.AvailableToUser));
    ApplyGauge(space);

    FPanels[2]->SetHeaderCaption(ZMText("ZMDriveFileSystem"));
    AddRow(ValueListEditor3, ZMText("ZMDriveFileSystem"), space ? QString::fromUtf8(m.FsType) : QString());
    // The array order is the row order. A flag reads Yes only if the feature is set and the volume
    // also answered the space query.
    const std::pair<const char *, bool> flags[] = {
        {"ZMDriveCase", features.CasePreserved},           {"ZMDriveCaseSearch", features.CaseSensitiveSearch},
        {"ZMDriveUnicode", features.UnicodeOnDisk},        {"ZMDrivePersistentACL", features.PersistentAcls},
        {"ZMDriveSupportCompress", features.SupportsCompression}, {"ZMDriveCompressed", features.VolumeCompressed}};
    for (const auto &[key, value] : flags)
        AddRow(ValueListEditor3, ZMText(key), YesNo(value && space));
    // Needed when a caller has set DiskToAnalyse itself; after a user's choice the box is already
    // there. With index -1 the icon below is null and the picture is emptied.
    ComboBoxEx1->setCurrentIndex(ComboBoxEx1->findData(DiskToAnalyse));
    const QIcon picture = ComboBoxEx1->itemIcon(ComboBoxEx1->currentIndex());
    const int side = 2 * style()->pixelMetric(QStyle::PM_SmallIconSize);
    FPicture->setPixmap(picture.isNull() ? QPixmap() : picture.pixmap(side, side));
    for (QTableWidget *list : {ValueListEditor1, ValueListEditor2, ValueListEditor3})
        FitToRows(list);
    // The dialog grows to show every row of the volume now shown.
    layout()->activate();
    // The layout is activated first so that the minimum size counts the new list heights.
    // expandedTo takes the larger of each dimension, so the dialog grows but does not shrink for a
    // volume that needs less room.
    resize(size().expandedTo(minimumSizeHint()));
}

void TDiskInfos::ApplyGauge(const ZMVolumeSpace::TSpace &space)
{
    // In MiB; a volume under 1 MiB or of unknown size shows an empty gauge.
    const qint64 maximum = space ? space->Total / 1024 / 1024 : 0;
    // Used is the total less what the user can still get, so blocks held back from the user count
    // as used.
    const qint64 used = space ? (space->Total - space->AvailableToUser) / 1024 / 1024 : 0;
    Gauge1->setRange(0, int(qMin<qint64>(maximum, INT_MAX)));
    Gauge1->setValue(maximum > 0 ? int(qMin(used, maximum)) : 0);
    // A 500 GiB volume with 375 GiB available has maximum 512000 and used 128000, so 25 percent.
    // The test avoids dividing by a maximum of 0.
    const int percent = maximum > 0 ? int(used * 100 / maximum) : 0;
    Gauge1->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }").arg(DiskInfosGaugeColor(percent).name()));
    Gauge1->setProperty("percent", percent);
}

QStringList TDiskInfos::Rows(const QTableWidget *list)
{
    QStringList rows;
    for (int r = 0; r < list->rowCount(); ++r)
        rows << list->item(r, 0)->text() + u'=' + list->item(r, 1)->text();
    return rows;
}

void TDiskInfos::showEvent(QShowEvent *e)
{
    ApplySkinToControlTree(this); // the colours in force now, a skin or the user's
    QDialog::showEvent(e);
}

void TDiskInfos::keyPressEvent(QKeyEvent *e)
{
    // Escape closes with the accepted result, where QDialog alone would reject.
    if (e->key() == Qt::Key_Escape) {
        accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TDiskInfos::eventFilter(QObject *watched, QEvent *event)
{
    // Typing in the volume list changes nothing; Escape and the other keys
    // that type no character still reach the dialog.
    if (watched == ComboBoxEx1 && event->type() == QEvent::KeyPress) {
        // Arrow keys have no text and Escape has an unprintable one, so they pass. A printable
        // character, the space included, is swallowed, which stops the box from jumping to an
        // entry by its first letters.
        const QString typed = static_cast<QKeyEvent *>(event)->text();
        if (!typed.isEmpty() && typed.at(0).isPrint())
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
