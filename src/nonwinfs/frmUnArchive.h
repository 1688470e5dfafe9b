#pragma once
// The dialog shown before entries are extracted from an archive, several
// archives are extracted at once, or server entries are downloaded: the
// destination (with the shared list of recent destinations), a mask of the
// entries to take, the archive's password and whether each archive gets a
// folder of its own. Shown with open(); the caller goes on from finished().
#include "nonwinfs/frmLVNonFSModel.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;

// A folder typed in a destination box: "~" is home, a relative one lies
// under baseFolder (home when empty); with its end "/", empty for no text.
QString ResolveTypedFolder(const QString &text, const QString &baseFolder);

class TformExtractArchive : public QDialog
{
    Q_OBJECT
public:
    explicit TformExtractArchive(QWidget *parent = nullptr);

    // The destination as typed / shown.
    QString DstPath() const;
    void SetDstPath(const QString &path);
    QString Filter() const;
    void SetFilter(const QString &mask);
    // What the user typed: the box starts empty at every showing, also for an
    // archive whose password is known (extraction goes on with that one).
    QString Password() const;
    bool CreateOneFolderPerArc() const;
    // The next showing is a download from a server: no password, no folder per archive.
    bool ConfirmForFTP = false;
    // A relative destination is taken from this folder, the one the dialog
    // proposes: a program started from a desktop has a working folder the
    // user never sees.
    QString BaseFolder;
    // The settings file holding the recent destinations.
    QString SettingsFile;

    // The destination the dialog accepted: absolute, or empty when the field was.
    QString ResolvedDstPath() const;
    QComboBox *DestinationBox() const { return FDest; }
    QCheckBox *FolderPerArchiveBox() const { return FFolderPerArchive; }
    QLineEdit *PasswordEdit() const { return FPassword; }

    // OK: the destination is made (with its parents) and goes to the top of
    // the recent list; a destination that cannot be made keeps the dialog open.
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BrowseClick();

    QComboBox *FDest;
    QComboBox *FMask;
    QCheckBox *FFolderPerArchive;
    QGroupBox *FPasswordBox;
    QLineEdit *FPassword;
    QCheckBox *FShowPassword;
};

// Opens the dialog (window-modal, freed when it closes) with the preset:
// an extraction, or a download from a server with forFTP. Exactly one of
// accepted (with the absolute destination) and cancelled runs, later.
void OpenExtractDialog(QWidget *owner, const TExtractChoice &preset, bool forFTP,
                       std::function<void(const TExtractChoice &)> accepted, std::function<void()> cancelled);
