#pragma once
// The drives side panel of a pane: one button per volume of Computer (with a
// bar of how full it is and its free space in the hint), one per open FTP
// connection, the Desktop, Computer, Network and Trash, and "More..." for the
// favourites manager. It never navigates: it raises its events and the pane
// acts. Keys: a letter jumps to the first volume whose label or mount-point
// name starts with it; keypad or typed 0-4 to the virtual folders and "More...".
//
// Free space is asked in the background (a hanging network mount shows
// "Disk not ready" once the short time-out has passed); UI thread only.
#include "platform/ItemIdList.h"
#include "platform/uMounts.h"
#include "platform/uVolumeSpace.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;
class QMimeData;
class QScrollArea;
class QVBoxLayout;

struct TBtnProperties
{
    // The question protocol has its own TBtnTypes: this one lives in the record.
    enum TBtnTypes { btMappedDrives, btVirtualFolders, btFTPs, btUser };

    QString btnCaption;
    int btnImageIndex = -1; // in the icon registry
    QString btnHint;
    bool ggShowGauge = false;
    int ggGaugePercent = -1; // used space, 0-100; -1 unknown
    qint64 ggTotalDiskSpace = 0;
    qint64 ggFreeDiskSpace = 0;
    ItemIdList FullPIDL; // none for FTP and user buttons
    TBtnTypes ButtonType = btUser;
    QChar DriveLetterUC; // the key that reaches the button; null for none
    QString DrivePath;   // mount point, with a trailing "/"
    TDriveKind DriveKind = TDriveKind::Fixed;
    QString MountSource; // a network volume's server and export
    QString VolumeLabel;
};

// Colour of the fill bar: green when empty, red when full, white when unknown.
QColor DriveGaugeColor(int percent);
// Used percentage of a volume; -1 when its size is unknown (0).
int DriveGaugePercent(qint64 total, qint64 free);
// The hint of a volume button: its server for a network volume, its free
// space or "Disk not ready" once asked (asked false: not yet answered), and
// its key when it has one.
QString DriveButtonHint(const TBtnProperties &props, bool asked);
// Whether a typed letter reaches the volume: its label or its mount point's
// own name starts with it.
bool VolumeAnswersLetter(const TBtnProperties &props, QChar letter);

class TZMspTBXButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TZMspTBXButton(const TBtnProperties &props, QWidget *parent = nullptr);
    TBtnProperties FBtnProperties;
    std::function<bool(QKeyEvent *)> FOnKeyDown; // true: handled
    // Keys the button takes ahead of the window's shortcuts (F-keys of FTP connections).
    std::function<bool(const QKeyEvent *)> FTakesKey;

    // The caption as painted: left-aligned after the picture, cut with an
    // ellipsis where the button is too narrow for it.
    QString ShownCaption() const;
    QRect CaptionRect() const;
    QRect PictureRect() const;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
};

class TfrmPanelDrive2 : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmPanelDrive2(QWidget *parent = nullptr);
    ~TfrmPanelDrive2() override;

    // Rebuilds the buttons: always when forced, otherwise only when the
    // volumes or the FTP connections differ from the last build.
    void Populate(bool forceRefresh);
    void UnPopulate();
    // Checks the button of the location (or of its nearest ancestor) and focuses it.
    void FocusAndCheckBtn(const ItemIdList &fullPIDL);

    // The pane's open FTP connections, one connection text each.
    QStringList FTPList;

    std::function<void(const ItemIdList &)> OnBtnPIDLClick;
    std::function<void(const QString &ftpConnection)> OnBtnFTPClick;
    std::function<void()> OnBtnPlusClick;
    std::function<void(const ItemIdList &target, const QList<ItemIdList> &items, int effect)> OnDropItems;
    std::function<void(const QMimeData *data, const ItemIdList &target)> OnDropDataNoPIDL;
    std::function<void(const QStringList &folderPaths)> OnQuerySearchInFolder;
    std::function<void(const ItemIdList &)> OnQueryRenameDrive;

    const QList<TZMspTBXButton *> &Buttons() const { return FBtnDrives; }
    TZMspTBXButton *ButtonOfCaption(const QString &caption) const;
    // The fill bar beside a button (for its colour); null without one.
    QWidget *GaugeOf(const TZMspTBXButton *button) const;
    // Runs a button as a click does.
    void ButtonClick(TZMspTBXButton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RebuildButtons();
    void AddGroupLabel(const QString &title);
    TZMspTBXButton *AddButton(const TBtnProperties &props);
    void AddDriveButtons(const QList<TMountEntry> &mounts);
    void AddFTPButtons();
    void AddVirtualButtons();
    void AskSpace(TZMspTBXButton *button);
    void ApplySpace(TZMspTBXButton *button, const ZMVolumeSpace::TSpace &space);
    bool ButtonKeyDown(QKeyEvent *e);
    // The connection an F-key opens (F1 the first; 1-based), or 0.
    int FTPOfKey(const QKeyEvent *e) const;
    void ButtonContextPopup(TZMspTBXButton *button, const QPoint &globalPos);
    void CtxtMenuReturned(int result);
    void VirtualFolderClick(int digit);
    int DropEffectOn(TZMspTBXButton *button, const QMimeData *data, Qt::KeyboardModifiers keys);
    void SetBold(TZMspTBXButton *button, bool bold);
    QString BuildSignature() const;

    QScrollArea *PgScrller = nullptr;
    QWidget *pnlButtons = nullptr;
    QVBoxLayout *FLayout = nullptr;
    QButtonGroup *FGroup = nullptr;
    QList<TZMspTBXButton *> FBtnDrives;
    QList<QWidget *> FGauges; // one per button, null when it has none
    QList<QLabel *> FLabels;
    QString FLastSignature; // volumes and FTP connections at the last build
    int FButtonTagUnderCtxtMenu = -1;
    int FLastDropEffect = -1;
    ItemIdList FLastPIDLDropEffect;
};
