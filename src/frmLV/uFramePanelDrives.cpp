/*
 * Fills a side panel with rows of buttons, each made from a property record that fixes its
 * caption, hint, icon and target, and turns clicks, keys, menus and drops into calls of the
 * panel's callbacks. A rebuild deletes the rows and adds volumes, FTP connections, virtual folders
 * and the favourites button in that order, and key search and location matching depend on this
 * order. The button list and the gauge list run in parallel, so they must grow and be cleared
 * together. Volume buttons start with unknown space, and their gauge and hint are completed when
 * the answer arrives, at once if it is cached.
 */
#include "frmLV/uFramePanelDrives.h"

#include "frmLV/clsContextMenuManager.h"
#include "frmLV/clsShellContextMenu.h"
#include "frmLV/uDroppedData.h"
#include "frmLV/uLVDragDrop.h"
#include "frmLV/uPaneDropTargets.h"
#include "lang/uLang.h"
#include "platform/IconRegistry.h"
#include "platform/ShellFolder.h"
#include "platform/uPaths.h"
#include "Utils/libFileUtils.h"
#include "Utils/uImageLists.h"
#include "Utils/uPIDL.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QVBoxLayout>

namespace {

constexpr int ButtonHeight = 30;
constexpr int LabelHeight = ButtonHeight * 2 / 3;
constexpr int GaugeWidth = 8;

QString Bullet(const QString &line) { return QStringLiteral("• ") + line; }

QString KeyLine(const QString &key) { return Bullet(ZMText("ZMPressKey").arg(key)); }

QString NumPadKeyLine(int digit) { return KeyLine(ZMText("ZMNumPad").arg(digit)); }

QString FTPCaption(int n) { return QStringLiteral("[FTP #%1]").arg(n); }

QString MountPointName(const QString &mountPoint) { return QDir(ShownMountPoint(mountPoint)).dirName(); }

QChar FirstLetter(const QString &text)
{
    for (const QChar c : text)
        if (c.isLetter())
            return c.toUpper();
    // The null character tells AddDriveButtons that the label holds no letter, so the hint gets no
    // key line.
    return {};
}

// The digits serve both as keys and as the order of the buttons: AddVirtualButtons walks 0 to 3
// and prints the same digit in each hint. A new folder here needs that loop, DigitOfKey and the
// digit 4 of the favourites button changed along with it.
ItemIdList VirtualFolderOfDigit(int digit)
{
    switch (digit) {
    case 0: return PIDLDesktop;
    case 1: return PIDLMyComputer;
    case 2: return PIDLNetwork;
    case 3: return PIDLRecycleBin;
    default: return {};
    }
}

// The digit of a key: keypad 0-4 or a typed "0"-"4"; -1 otherwise.
int DigitOfKey(const QKeyEvent *e)
{
    // Qt reports keypad digits with the same key codes as typed ones, plus a keypad modifier, so
    // one range covers both. Shift is let through, while Ctrl and Alt leave the key to others.
    if (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_4 && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return e->key() - Qt::Key_0;
    return -1;
}

} // namespace

// Red rises and green falls by 2 per percent: 0 gives (0, 200, 0), 50 gives (100, 100, 0) and 100
// gives (200, 0, 0). The range check comes first because -1 stands for unknown and would make an
// invalid colour component.
QColor DriveGaugeColor(int percent)
{
    if (percent < 0 || percent > 100)
        return Qt::white;
    return QColor(2 * percent, 200 - 2 * percent, 0);
}

int DriveGaugePercent(qint64 total, qint64 free)
{
    if (total <= 0)
        return -1;
    // The division cuts off the fraction of the free share, so the used share rounds up: 1 free of
    // 3 gives 100 - 33 = 67. The bounds keep the result within 0 to 100 even if the free figure
    // exceeds the total.
    return int(qBound(qint64(0), 100 - free * 100 / total, qint64(100)));
}

// Either name is enough: a volume labelled "Data" whose mount point is named "backup" answers both
// D and B. Buttons of other types never answer a letter, whatever their captions.
bool VolumeAnswersLetter(const TBtnProperties &props, QChar letter)
{
    const QChar up = letter.toUpper();
    return props.ButtonType == TBtnProperties::btMappedDrives
           && (props.VolumeLabel.startsWith(up, Qt::CaseInsensitive)
               || MountPointName(props.DrivePath).startsWith(up, Qt::CaseInsensitive));
}

QString DriveButtonHint(const TBtnProperties &props, bool asked)
{
    QStringList lines;
    if (props.DriveKind == TDriveKind::Network && !props.MountSource.isEmpty())
        lines << Bullet(props.MountSource);
    // Before the answer the total is still 0, just as for a volume that failed to answer. The flag
    // keeps "not ready" out of the hint while the question is open.
    if (asked) {
        if (props.ggTotalDiskSpace <= 0)
            lines << Bullet(ZMText("ZMDiskNotReady"));
        else
            lines << Bullet(ZMText("ZMDiskFreeSpaceDynUnit")
                                .arg(FormatFileSize(ZMSizeFormatDynamic, props.ggFreeDiskSpace),
                                     FormatFileSize(ZMSizeFormatDynamic, props.ggTotalDiskSpace)));
    }
    if (!props.DriveLetterUC.isNull())
        lines << KeyLine(QString(props.DriveLetterUC));
    return lines.join(u'\n');
}

// ---------------------------------------------------------------- button

TZMspTBXButton::TZMspTBXButton(const TBtnProperties &props, QWidget *parent) : QToolButton(parent), FBtnProperties(props)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    // Checkable so that the panel's exclusive button group can mark the current location.
    setCheckable(true);
    setFixedHeight(ButtonHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(props.btnCaption);
    setToolTip(props.btnHint);
    setIconSize(QSize(16, 16)); // the small system icons
    // Without an index the icon stays null; PictureRect is then empty and the caption starts at
    // the left padding.
    if (props.btnImageIndex >= 0)
        setIcon(IconRegistry::Instance().Icon(props.btnImageIndex));
}

// A tool button centres its label; these buttons read as a list: picture and
// caption from the left, the caption cut with an ellipsis.
constexpr int KCaptionPadding = 4;

// The picture is centred vertically: a 16-pixel icon in a button 30 high sits at x 4, y 7.
// Painting and CaptionRect both take their positions from here.
QRect TZMspTBXButton::PictureRect() const
{
    const QSize size = icon().isNull() ? QSize(0, 0) : iconSize();
    return QRect(QPoint(KCaptionPadding, (height() - size.height()) / 2), size);
}

QRect TZMspTBXButton::CaptionRect() const
{
    const QRect picture = PictureRect();
    // QRect::right() is the last column inside the rectangle, hence the + 1. With a 16-pixel icon
    // it is 19, so the caption starts at 19 + 1 + 8 = 28.
    const int left = picture.isEmpty() ? KCaptionPadding : picture.right() + 1 + 2 * KCaptionPadding;
    // A button narrower than its margins would give a negative width; it is held at 0.
    return QRect(left, 0, qMax(0, width() - left - KCaptionPadding), height());
}

QString TZMspTBXButton::ShownCaption() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, CaptionRect().width());
}

// Asks for room for the picture and an ellipsis only. The inherited hint grows with the caption,
// so a long volume name would keep the panel from being made narrow.
QSize TZMspTBXButton::minimumSizeHint() const
{
    return QSize(PictureRect().width() + 3 * KCaptionPadding + fontMetrics().horizontalAdvance(QStringLiteral("\u2026")),
                 ButtonHeight);
}

void TZMspTBXButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The text and icon are emptied so that the style draws the button without them; both are
    // painted below at the positions of PictureRect and CaptionRect.
    option.text.clear();
    option.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option); // the frame and its states
    if (!icon().isNull())
        icon().paint(&painter, PictureRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled,
                     isChecked() ? QIcon::On : QIcon::Off);
    painter.drawItemText(CaptionRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, palette(), isEnabled(),
                         ShownCaption(), QPalette::ButtonText);
}

// Qt sends ShortcutOverride to the focused widget before it looks for a matching shortcut.
// Accepting it makes the key arrive as an ordinary press, which keyPressEvent passes to
// FOnKeyDown. Without this, a window shortcut on the same F-key would win.
bool TZMspTBXButton::event(QEvent *e)
{
    if (e->type() == QEvent::ShortcutOverride && FTakesKey && FTakesKey(static_cast<QKeyEvent *>(e))) {
        e->accept(); // the key press comes to this button
        return true;
    }
    return QToolButton::event(e);
}

void TZMspTBXButton::keyPressEvent(QKeyEvent *e)
{
    // Keys the panel does not handle go on to the base class, which keeps Space and the focus keys
    // working.
    if (FOnKeyDown && FOnKeyDown(e))
        return;
    QToolButton::keyPressEvent(e);
}

// ---------------------------------------------------------------- panel

TfrmPanelDrive2::TfrmPanelDrive2(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmPanelDrive1"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    PgScrller = new QScrollArea(this);
    PgScrller->setObjectName(QStringLiteral("PgScrller"));
    // The inner widget follows the width of the scroll area, and with the horizontal bar off the
    // captions are shortened instead of scrolled sideways.
    PgScrller->setWidgetResizable(true);
    PgScrller->setFrameShape(QFrame::NoFrame);
    PgScrller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pnlButtons = new QWidget(PgScrller);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    FLayout = new QVBoxLayout(pnlButtons);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    PgScrller->setWidget(pnlButtons);
    outer->addWidget(PgScrller);
    FGroup = new QButtonGroup(this);
    FGroup->setExclusive(true);
    // Forced, because the signature holds no translated text: a new language alone would look like
    // no change.
    connect(&TZMLanguageTable::Instance(), &TZMLanguageTable::LanguageChanged, this, [this] { Populate(true); });
}

TfrmPanelDrive2::~TfrmPanelDrive2() = default;

// Joins mount points and sources, then the FTP texts after a separator of their own. The separator
// is there even when both lists are empty, so the first Populate always differs from the empty
// FLastSignature and builds. A volume whose label alone changed gives the same signature and needs
// a forced call.
QString TfrmPanelDrive2::BuildSignature() const
{
    QStringList parts;
    for (const TMountEntry &m : VisibleMounts())
        parts << m.MountPoint + u'|' + m.Source;
    return parts.join(u'\n') + u'\x1f' + FTPList.join(u'\n');
}

void TfrmPanelDrive2::Populate(bool forceRefresh)
{
    const QString signature = BuildSignature();
    if (!forceRefresh && signature == FLastSignature)
        return;
    RebuildButtons();
    FLastSignature = signature;
}

// Deleting a row also deletes the button and gauge inside it, since they are its children. From
// then until the lists are cleared at the end, their pointers must not be used.
void TfrmPanelDrive2::UnPopulate()
{
    for (TZMspTBXButton *b : std::as_const(FBtnDrives))
        FGroup->removeButton(b);
    // takeAt hands over ownership of the layout item, but not of the widget it manages, so each is
    // deleted separately. The closing stretch is an item without a widget.
    while (QLayoutItem *item = FLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            delete w;
        delete item;
    }
    FBtnDrives.clear();
    FGauges.clear();
    FLabels.clear();
}

void TfrmPanelDrive2::RebuildButtons()
{
    UnPopulate();
    // The remembered drop effect is forgotten with the buttons it was worked out for.
    FLastDropEffect = -1;
    FLastPIDLDropEffect = ItemIdList();
    AddGroupLabel(ZMText("frmDrivePanelLblMappedDrives"));
    AddDriveButtons(VisibleMounts());
    if (!FTPList.isEmpty()) {
        AddGroupLabel(ZMText("frmDrivePanelLblFTP"));
        AddFTPButtons();
    }
    AddGroupLabel(ZMText("frmDrivePanelLblVirtuals"));
    AddVirtualButtons();
    AddGroupLabel(ZMText("frmDrivePanelLblUser"));
    TBtnProperties more;
    more.ButtonType = TBtnProperties::btUser;
    more.btnCaption = ZMText("ZMDriveMoreFav");
    // The 4 must match the digit that VirtualFolderClick sends to OnBtnPlusClick.
    more.btnHint = Bullet(ZMText("ZMDrivePointsToFav")) + u'\n' + NumPadKeyLine(4);
    more.btnImageIndex = IconRegistry::Instance().IndexOf({QStringLiteral("folder-favorites"), QStringLiteral("emblem-favorite")},
                                                          TFallbackIcon::Folder);
    AddButton(more);
    // Takes up the spare height, so the rows stay together at the top.
    FLayout->addStretch(1);
}

void TfrmPanelDrive2::AddDriveButtons(const QList<TMountEntry> &mounts)
{
    // Bound once for all volumes. If it fails, the labels stay empty and the buttons still appear
    // with their mount points.
    const ShellFolderPtr computer = BindToAbsolute(PIDLMyComputer);
    QList<QChar> lettersTaken;
    for (const TMountEntry &m : mounts) {
        const ItemIdList item = ItemIdList::VolumeItem(m.MountPoint, m.FsType);
        TBtnProperties props;
        props.ButtonType = TBtnProperties::btMappedDrives;
        props.FullPIDL = PIDLMyComputer.Appended(item);
        props.DrivePath = m.MountPoint;
        props.DriveKind = DriveKindOf(m);
        props.MountSource = m.Source;
        props.VolumeLabel = computer ? computer->GetDisplayNameOf(item, SHGDN_INFOLDER | SHGDN_FOREDITING) : QString();
        props.btnCaption = u'[' + ShownMountPoint(m.MountPoint) + QStringLiteral("] ") + props.VolumeLabel;
        props.ggShowGauge = true;
        props.btnImageIndex = TZMImageList::GetSystemIconIndex(props.FullPIDL);
        // Only the first volume a letter reaches shows that letter as its key.
        const QChar letter = FirstLetter(props.VolumeLabel);
        // With the labels "Data" and "Disk" only the first gets D, in line with ButtonKeyDown,
        // which stops at the first volume that answers.
        if (!letter.isNull() && !lettersTaken.contains(letter)) {
            props.DriveLetterUC = letter;
            lettersTaken << letter;
        }
        props.btnHint = DriveButtonHint(props, false);
        // Space is asked only after AddButton has put the button and its gauge into the lists,
        // because a cached answer is applied at once and GaugeOf looks the button up there.
        AskSpace(AddButton(props));
    }
}

// The number in the caption is the link back to the connection: ButtonClick reads it from the
// text, and ButtonKeyDown finds the button by it. FullPIDL stays none, so these buttons get no
// context menu and refuse drops.
void TfrmPanelDrive2::AddFTPButtons()
{
    for (int i = 0; i < FTPList.size(); ++i) {
        TBtnProperties props;
        props.ButtonType = TBtnProperties::btFTPs;
        props.btnCaption = FTPCaption(i + 1);
        props.btnHint = Bullet(FTPList[i]) + u'\n' + KeyLine(QStringLiteral("F%1").arg(i + 1));
        props.btnImageIndex = IconRegistry::Instance().IndexOf({QStringLiteral("folder-remote"), QStringLiteral("network-server")},
                                                               TFallbackIcon::Folder);
        AddButton(props);
    }
}

void TfrmPanelDrive2::AddVirtualButtons()
{
    for (int digit = 0; digit < 4; ++digit) {
        TBtnProperties props;
        props.ButtonType = TBtnProperties::btVirtualFolders;
        props.FullPIDL = VirtualFolderOfDigit(digit);
        props.btnCaption = GetPIDLDisplayName(props.FullPIDL);
        props.btnImageIndex = TZMImageList::GetSystemIconIndex(props.FullPIDL);
        props.btnHint = Bullet(props.btnCaption) + u'\n' + NumPadKeyLine(digit);
        AddButton(props);
    }
}

void TfrmPanelDrive2::AddGroupLabel(const QString &title)
{
    auto *label = new QLabel(title, pnlButtons);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    // 20 + 10 makes a title as high as a button; the bottom alignment leaves the gap above it,
    // towards the previous group.
    label->setFixedHeight(LabelHeight + 10);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    FLayout->addWidget(label);
    FLabels << label;
}

// Builds one row and enters it in the group and in both lists. Callers get the button back to
// finish it, as AddDriveButtons does with its space.
TZMspTBXButton *TfrmPanelDrive2::AddButton(const TBtnProperties &props)
{
    auto *row = new QWidget(pnlButtons);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 8, 0);
    rowLayout->setSpacing(8);
    QWidget *gauge = nullptr;
    if (props.ggShowGauge) {
        gauge = new QWidget(row);
        gauge->setObjectName(QStringLiteral("DriveGauge"));
        gauge->setFixedSize(GaugeWidth, ButtonHeight);
        // The gauge is a plain widget with no painting of its own: its colour is the palette's
        // Window colour, which shows only with this switched on.
        gauge->setAutoFillBackground(true);
        rowLayout->addWidget(gauge);
    } else {
        // An empty strip of the gauge's width keeps the buttons of all groups aligned.
        rowLayout->addSpacing(GaugeWidth);
    }
    auto *button = new TZMspTBXButton(props, row);
    button->setProperty("tag", int(FBtnDrives.size()));
    rowLayout->addWidget(button, 1);
    FLayout->addWidget(row);
    FGroup->addButton(button);
    FBtnDrives << button;
    // A null is added too for a button without a gauge; otherwise the indexes of the two lists
    // would drift apart.
    FGauges << gauge;
    if (gauge) {
        QPalette pal = gauge->palette();
        pal.setColor(QPalette::Window, DriveGaugeColor(props.ggGaugePercent));
        gauge->setPalette(pal);
    }
    connect(button, &QToolButton::clicked, this, [this, button] { ButtonClick(button); });
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &QWidget::customContextMenuRequested, this,
            [this, button](const QPoint &pos) { ButtonContextPopup(button, button->mapToGlobal(pos)); });
    button->FOnKeyDown = [this](QKeyEvent *e) { return ButtonKeyDown(e); };
    // Only F-keys that stand for a connection are claimed ahead of shortcuts; digits and letters
    // arrive as normal presses if no shortcut uses them.
    button->FTakesKey = [this](const QKeyEvent *e) { return FTPOfKey(e) > 0; };
    // "More..." takes no drops.
    if (props.ButtonType != TBtnProperties::btUser) {
        button->setAcceptDrops(true);
        button->installEventFilter(this);
    }
    return button;
}

void TfrmPanelDrive2::AskSpace(TZMspTBXButton *button)
{
    const QString path = button->FBtnProperties.DrivePath;
    // Two levels of emptiness: no cached entry means nothing is known yet, while an entry with an
    // empty TSpace is an answer too and shows the volume as not ready.
    if (const auto cached = ZMVolumeSpace::Cached(path)) {
        ApplySpace(button, *cached);
        return;
    }
    // The button is the context: a rebuilt panel drops answers for the old one.
    ZMVolumeSpace::Request(path, button, [this, button](const ZMVolumeSpace::TSpace &space) { ApplySpace(button, space); });
}

// An empty answer becomes a total of 0, which gives -1 percent, a white gauge and the "not ready"
// line. A total of 200 with 50 free gives 75 percent and the colour (150, 50, 0). The tooltip must
// be set again because the button does not follow its record.
void TfrmPanelDrive2::ApplySpace(TZMspTBXButton *button, const ZMVolumeSpace::TSpace &space)
{
    TBtnProperties &props = button->FBtnProperties;
    props.ggTotalDiskSpace = space ? space->Total : 0;
    props.ggFreeDiskSpace = space ? space->AvailableToUser : 0;
    props.ggGaugePercent = DriveGaugePercent(props.ggTotalDiskSpace, props.ggFreeDiskSpace);
    props.btnHint = DriveButtonHint(props, true);
    button->setToolTip(props.btnHint);
    if (QWidget *gauge = GaugeOf(button)) {
        QPalette pal = gauge->palette();
        pal.setColor(QPalette::Window, DriveGaugeColor(props.ggGaugePercent));
        gauge->setPalette(pal);
    }
}

QWidget *TfrmPanelDrive2::GaugeOf(const TZMspTBXButton *button) const
{
    const int i = int(FBtnDrives.indexOf(const_cast<TZMspTBXButton *>(button)));
    return i >= 0 ? FGauges.value(i) : nullptr;
}

TZMspTBXButton *TfrmPanelDrive2::ButtonOfCaption(const QString &caption) const
{
    for (TZMspTBXButton *b : FBtnDrives)
        if (b->FBtnProperties.btnCaption == caption)
            return b;
    return nullptr;
}

// An exact match wins over every ancestor, which is why it has a loop of its own. The second loop
// takes the first button whose location begins the given one; volumes stand before Computer in the
// list, so a folder on a volume marks that volume and not Computer.
void TfrmPanelDrive2::FocusAndCheckBtn(const ItemIdList &fullPIDL)
{
    if (fullPIDL.IsNone() || !PIDLIsReachable(fullPIDL))
        return;
    TZMspTBXButton *found = nullptr;
    for (TZMspTBXButton *b : std::as_const(FBtnDrives))
        if (b->FBtnProperties.FullPIDL == fullPIDL)
            found = b;
    for (TZMspTBXButton *b : std::as_const(FBtnDrives)) {
        const ItemIdList &own = b->FBtnProperties.FullPIDL;
        if (!found && !own.IsNone() && fullPIDL.StartsWith(own))
            found = b;
    }
    if (!found)
        return;
    // setChecked does not emit clicked, so marking the location raises no navigation.
    found->setChecked(true);
    if (found->isVisible())
        found->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- activation

void TfrmPanelDrive2::ButtonClick(TZMspTBXButton *button)
{
    const TBtnProperties &props = button->FBtnProperties;
    switch (props.ButtonType) {
    case TBtnProperties::btMappedDrives:
    case TBtnProperties::btVirtualFolders:
        if (OnBtnPIDLClick)
            OnBtnPIDLClick(props.FullPIDL);
        break;
    case TBtnProperties::btFTPs: {
        // "[FTP #n]": the n-th connection.
        const int n = props.btnCaption.mid(6).remove(u']').toInt();
        // FTPList is public and may have changed since the buttons were built, so the number is
        // checked against the list as it is now.
        if (OnBtnFTPClick && n >= 1 && n <= FTPList.size())
            OnBtnFTPClick(FTPList[n - 1]);
        break;
    }
    case TBtnProperties::btUser:
        if (OnBtnPlusClick)
            OnBtnPlusClick();
        break;
    }
}

void TfrmPanelDrive2::VirtualFolderClick(int digit)
{
    if (digit == 4) {
        if (OnBtnPlusClick)
            OnBtnPlusClick();
    } else if (OnBtnPIDLClick) {
        OnBtnPIDLClick(VirtualFolderOfDigit(digit));
    }
}

// Shows 0 for a key that has no connection: with two entries F2 gives 2 and F3 gives 0. Qt numbers
// F1 to F35 consecutively, which the subtraction relies on. Both the shortcut claim and
// ButtonKeyDown use this answer, so they agree on which keys belong to the panel.
int TfrmPanelDrive2::FTPOfKey(const QKeyEvent *e) const
{
    const int n = e->key() - Qt::Key_F1 + 1;
    const bool plain = !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    return plain && e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F35 && n <= FTPList.size() ? n : 0;
}

// Tries digits, then F-keys, then letters, and returns true for a key that is used up. F-keys and
// letters check the button before running it, as ButtonClick itself does not move the mark; digits
// raise their event without checking one.
bool TfrmPanelDrive2::ButtonKeyDown(QKeyEvent *e)
{
    if (const int digit = DigitOfKey(e); digit >= 0) {
        VirtualFolderClick(digit);
        return true;
    }
    // The F-key each FTP button's hint names.
    if (const int n = FTPOfKey(e)) {
        if (TZMspTBXButton *b = ButtonOfCaption(FTPCaption(n))) {
            b->setChecked(true);
            ButtonClick(b);
        }
        return true;
    }
    const QString text = e->text();
    // Goes by the typed text, not the key code, so the letter follows the keyboard layout and
    // Shift does no harm.
    if (text.size() != 1 || !text[0].isLetter() || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    for (TZMspTBXButton *b : std::as_const(FBtnDrives)) {
        if (VolumeAnswersLetter(b->FBtnProperties, text[0])) {
            b->setChecked(true);
            ButtonClick(b);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- context menu

void TfrmPanelDrive2::ButtonContextPopup(TZMspTBXButton *button, const QPoint &globalPos)
{
    if (button->FBtnProperties.FullPIDL.IsNone())
        return;
    // The index is kept rather than the pointer, so that a rebuild while the menu is open cannot
    // leave a pointer to a deleted button.
    FButtonTagUnderCtxtMenu = int(FBtnDrives.indexOf(button));
    TShellCtxtMenuManager *manager = GetShellCtxtMenuManager(qApp, this);
    manager->Clear();
    manager->AddFullPidl(button->FBtnProperties.FullPIDL);
    manager->OnShellCtxtMenuReturned = [this](TShellCtxtMenuManager *sender) { CtxtMenuReturned(sender->LastResult()); };
    manager->ShowMenu(globalPos.x(), globalPos.y());
}

void TfrmPanelDrive2::CtxtMenuReturned(int result)
{
    // Reading the index also resets it, so one menu result is acted on once; the range check
    // covers a list that has become shorter meanwhile.
    const int tag = std::exchange(FButtonTagUnderCtxtMenu, -1);
    if (tag < 0 || tag >= FBtnDrives.size())
        return;
    const TBtnProperties &props = FBtnDrives[tag]->FBtnProperties;
    if (result == ZMCtxtCmdRename && OnQueryRenameDrive)
        OnQueryRenameDrive(props.FullPIDL);
    else if (result == ZMCtxtCmdFind && OnQuerySearchInFolder)
        OnQuerySearchInFolder({PIDLToPath(props.FullPIDL)});
    else if (result == ZMCtxtCmdFind) // nobody searches here: the item's properties instead
        ExecuteContextMenuVerbOnItem(this, this, QStringLiteral("properties"), props.FullPIDL);
}

// ---------------------------------------------------------------- drops

void TfrmPanelDrive2::SetBold(TZMspTBXButton *button, bool bold)
{
    QFont font = button->font();
    font.setBold(bold);
    button->setFont(font);
}

// Works out the effect when a new target is reached and reuses it for the moves that follow over
// the same button. -1 means nothing is remembered; leaving, dropping and rebuilding set it back.
// Buttons without a location, and items that are no drop target, give DROPEFFECT_NONE.
int TfrmPanelDrive2::DropEffectOn(TZMspTBXButton *button, const QMimeData *data, Qt::KeyboardModifiers keys)
{
    const ItemIdList &target = button->FBtnProperties.FullPIDL;
    ShellFolderPtr folder;
    ItemIdList child;
    // The Desktop is the root and has no parent folder to bind to, so it skips the drop target
    // test.
    if (target.IsNone() || (!target.IsDesktop() && (!BindToParentFolder(target, folder, child) || !ShellItemIsDropTarget(folder, child)))) {
        FLastDropEffect = -1;
        FLastPIDLDropEffect = ItemIdList();
        return DROPEFFECT_NONE;
    }
    if (FLastDropEffect < 0 || FLastPIDLDropEffect != target) {
        FLastDropEffect = DropEffectOnFolder(data, target, keys);
        FLastPIDLDropEffect = target;
    }
    return FLastDropEffect;
}

bool TfrmPanelDrive2::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<TZMspTBXButton *>(watched);
    if (!button || !FBtnDrives.contains(button))
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(event);
        if (event->type() == QEvent::DragEnter) {
            // Clears the bold of every button first, so that only the one under the pointer stands
            // out.
            for (TZMspTBXButton *b : std::as_const(FBtnDrives))
                SetBold(b, false);
            SetBold(button, true);
        }
        const Qt::DropAction action = DropActionOfEffect(DropEffectOn(button, e->mimeData(), e->modifiers()));
        e->setDropAction(action);
        e->setAccepted(action != Qt::IgnoreAction);
        return true;
    }
    case QEvent::DragLeave:
        SetBold(button, false);
        FLastDropEffect = -1;
        FLastPIDLDropEffect = ItemIdList();
        return true;
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        // Taken before the reset below, so the drop uses the effect shown during the drag.
        const int effect = DropEffectOn(button, e->mimeData(), e->modifiers());
        SetBold(button, false);
        FLastDropEffect = -1;
        FLastPIDLDropEffect = ItemIdList();
        // A copy, not a reference: it stays valid if a callback rebuilds the panel and deletes the
        // button.
        const ItemIdList target = button->FBtnProperties.FullPIDL;
        if (target.IsNone() || effect == DROPEFFECT_NONE) {
            e->ignore();
            return true;
        }
        // Files travel as items; anything else (text, links, contents) as data.
        const QList<ItemIdList> items = DraggedItems(e->mimeData());
        if (items.isEmpty()) {
            if (OnDropDataNoPIDL)
                OnDropDataNoPIDL(e->mimeData(), target);
        } else if (OnDropItems) {
            OnDropItems(target, items, effect);
        }
        // Tells the drag's source which action was carried out.
        e->setDropAction(DropActionOfEffect(effect));
        e->accept();
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}
