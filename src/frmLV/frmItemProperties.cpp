/*
 * Builds a modeless form of labelled values for one item or a whole selection, filling in
 * everything that can be read at once from the constructor. Folder totals need a walk of the tree,
 * so StartTotals passes that to a background job, and the labels awaiting it are rewritten when
 * its result comes back. Labels are looked up again by object name, which ties the constructor,
 * the result callback and FieldText to the same strings. The walk shares nothing with the dialog
 * but a cancel flag, which the destructor sets.
 */
#include "frmLV/frmItemProperties.h"

#include "lang/uLang.h"
#include "platform/FindData.h"
#include "platform/uPathBytes.h"
#include "Utils/uPIDL.h"
#include "Utils/uZMJob.h"
#include "UtilsUI/uTaskDialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QVBoxLayout>

namespace {

struct TTotals
{
    qint64 Bytes = 0;
    qint64 Files = 0;
    qint64 Folders = 0;
};

// Everything below the folders; links are counted as themselves and never followed.
TTotals SumBelow(const QStringList &roots, const std::atomic<bool> &cancel)
{
    TTotals t;
    // Folders still to read. Each path must end in a slash, because entry names are appended to it
    // directly. The roots themselves are not counted in Folders.
    QStringList work = roots;
    while (!work.isEmpty() && !cancel.load()) {
        const QString folder = work.takeFirst();
        ReadFolderEntries(folder, false, [&](const QByteArray &raw, const FindData &d) {
            const bool link = d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
            if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !link) {
                ++t.Folders;
                work << folder + ZMPathFromBytes(raw) + u'/';
            } else {
                // Whatever is not a real directory lands here, including a link to a directory, so
                // a link cycle cannot keep the walk going.
                ++t.Files;
                t.Bytes += qint64(d.nFileSize);
            }
            // The flag is tested per entry as well as per folder, so one huge folder does not
            // delay cancelling. A cancelled walk returns partial sums.
            return !cancel.load();
        });
    }
    return t;
}

// Gives the rounded size and the exact count, e.g. 1536 becomes "1.50 KiB (1,536 B)" in an English
// locale.
QString SizeText(qint64 bytes)
{
    return QStringLiteral("%1 (%2 B)").arg(QLocale().formattedDataSize(bytes), QLocale().toString(bytes));
}

QString PermissionsText(QFileDevice::Permissions p)
{
    const std::pair<QFileDevice::Permission, char> bits[] = {
        {QFileDevice::ReadOwner, 'r'}, {QFileDevice::WriteOwner, 'w'}, {QFileDevice::ExeOwner, 'x'},
        {QFileDevice::ReadGroup, 'r'}, {QFileDevice::WriteGroup, 'w'}, {QFileDevice::ExeGroup, 'x'},
        {QFileDevice::ReadOther, 'r'}, {QFileDevice::WriteOther, 'w'}, {QFileDevice::ExeOther, 'x'}};
    QString text;
    int octal = 0;
    // The table order matters: each bit shifts the number left by one, owner read first. For
    // rw-r--r-- the bits 110100100 make 420, printed in octal as 644; padding keeps a leading
    // zero, as in 044.
    for (const auto &[bit, letter] : bits) {
        text += (p & bit) ? QChar::fromLatin1(letter) : u'-';
        octal = octal * 2 + ((p & bit) ? 1 : 0);
    }
    return QStringLiteral("%1 (%2)").arg(text, QString::number(octal, 8).rightJustified(3, u'0'));
}

// An invalid time gives an empty value, as when the file system records no creation time.
QString DateText(const QDateTime &t) { return t.isValid() ? QLocale().toString(t, QLocale::LongFormat) : QString(); }

} // namespace

// The list must not be empty, since the first path is read unconditionally; ShowItemProperties
// checks this beforehand.
TfrmItemProperties::TfrmItemProperties(const QList<ItemIdList> &items, QWidget *parent)
    : QDialog(parent), FCancel(std::make_shared<std::atomic<bool>>(false)), FCountRoots(items.size() > 1)
{
    setObjectName(QStringLiteral("frmItemProperties"));
    auto *layout = new QVBoxLayout(this);
    FForm = new QFormLayout;
    layout->addLayout(FForm);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    NameStandardButtons(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    QStringList paths;
    for (const ItemIdList &item : items)
        paths << PIDLToPath(item);
    static const QMimeDatabase db;
    if (items.size() == 1) {
        const QString path = paths.first();
        const QString name = items.first().IsDesktop() ? ZMText("ZMShellDesktop") : GetPIDLDisplayName(items.first());
        setWindowTitle(ZMText("ZMPropTitle").arg(name));
        AddField("ZMPropName", QStringLiteral("lblName"), name);
        // Without a leading slash this is no absolute file path, so there is nothing to query on
        // disk and the form ends after the location.
        if (!path.startsWith(u'/')) {
            AddField("ZMPropLocation", QStringLiteral("lblLocation"), path);
            return;
        }
        const QFileInfo info(path);
        // isDir() follows links, so links are excluded explicitly; a link to a folder is shown as
        // a link and its target is not summed.
        const bool folder = info.isDir() && !info.isSymLink();
        AddField("ZMPropType", QStringLiteral("lblType"),
                 folder ? ZMText("ZMShellFileFolder") : db.mimeTypeForFile(info).comment());
        AddField("ZMPropLocation", QStringLiteral("lblLocation"), info.path());
        if (info.isSymLink())
            AddField("ZMPropLinkTarget", QStringLiteral("lblLinkTarget"), info.symLinkTarget());
        if (folder) {
            AddField("ZMPropSize", QStringLiteral("lblSize"), ZMText("ZMPropComputing"));
            AddField("ZMPropContains", QStringLiteral("lblContains"), ZMText("ZMPropComputing"));
        } else {
            AddField("ZMPropSize", QStringLiteral("lblSize"), SizeText(info.size()));
        }
        AddField("ZMPropModified", QStringLiteral("lblModified"), DateText(info.lastModified()));
        AddField("ZMPropAccessed", QStringLiteral("lblAccessed"), DateText(info.lastRead()));
        AddField("ZMPropCreated", QStringLiteral("lblCreated"), DateText(info.birthTime()));
        AddField("ZMPropOwner", QStringLiteral("lblOwner"), info.owner() + u':' + info.group());
        AddField("ZMPropPermissions", QStringLiteral("lblPermissions"), PermissionsText(info.permissions()));
        if (folder)
            StartTotals({path.endsWith(u'/') ? path : path + u'/'}, 0, 0);
        return;
    }
    // Several items: how many, and their total size.
    setWindowTitle(ZMText("ZMPropTitle").arg(ZMText("ZMPropItems").arg(items.size())));
    AddField("ZMPropName", QStringLiteral("lblName"), ZMText("ZMPropItems").arg(items.size()));
    AddField("ZMPropLocation", QStringLiteral("lblLocation"), QFileInfo(paths.first()).path());
    QStringList folders;
    qint64 bytes = 0;
    int files = 0;
    for (const QString &p : std::as_const(paths)) {
        const QFileInfo info(p);
        if (info.isDir() && !info.isSymLink()) {
            folders << (p.endsWith(u'/') ? p : p + u'/');
        } else {
            bytes += info.size();
            ++files;
        }
    }
    // With no folders chosen this size is already final, no job starts and TotalsReady is not
    // emitted.
    AddField("ZMPropSize", QStringLiteral("lblSize"), folders.isEmpty() ? SizeText(bytes) : ZMText("ZMPropComputing"));
    AddField("ZMPropContains", QStringLiteral("lblContains"),
             ZMText("ZMPropContainsText").arg(files).arg(folders.size()));
    if (!folders.isEmpty())
        StartTotals(folders, bytes, files);
}

// Only signals the walk and does not wait for it; the job holds its own reference to the flag,
// which therefore outlives the dialog if needed.
TfrmItemProperties::~TfrmItemProperties() { FCancel->store(true); }

QLabel *TfrmItemProperties::AddField(const char *captionKey, const QString &name, const QString &value)
{
    auto *label = new QLabel(value, this);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FForm->addRow(ZMText(captionKey), label);
    return label;
}

// Call this after the lblSize and lblContains fields are added, because the callback uses both
// without a null check. filesSize and files cover the chosen items that are not folders.
void TfrmItemProperties::StartTotals(const QStringList &folders, qint64 filesSize, int files)
{
    FComputing = true;
    auto cancel = FCancel;
    const int topFolders = FCountRoots ? int(folders.size()) : 0; // several items: the chosen folders count too
    RunInBackground(
        this,
        [folders, cancel] {
            const TTotals t = SumBelow(folders, *cancel);
            return QVariant::fromValue(QList<qint64>{t.Bytes, t.Files, t.Folders});
        },
        [this, filesSize, files, topFolders](const QVariant &v) {
            const QList<qint64> t = v.value<QList<qint64>>();
            FComputing = false;
            // A result that does not hold the three sums leaves the labels as they are and emits
            // nothing.
            if (t.size() != 3)
                return;
            findChild<QLabel *>(QStringLiteral("lblSize"))->setText(SizeText(t[0] + filesSize));
            // With 2 folders and 3 files chosen, and 10 files and 4 folders found below, this
            // shows 13 files and 6 folders.
            findChild<QLabel *>(QStringLiteral("lblContains"))
                ->setText(ZMText("ZMPropContainsText").arg(t[1] + files).arg(t[2] + topFolders));
            emit TotalsReady();
        });
}

// An unknown name and a blank value both give an empty string.
QString TfrmItemProperties::FieldText(const QString &name) const
{
    const QLabel *label = findChild<QLabel *>(name);
    return label ? label->text() : QString();
}

void ShowItemProperties(QWidget *parent, const QList<ItemIdList> &items)
{
    if (items.isEmpty())
        return;
    auto *dialog = new TfrmItemProperties(items, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}
