/*
 * Makes thumbnails by running external programs picked by MIME type. Generate drives the work: it
 * screens the path and any recorded failure, asks ForMimeType for a thumbnailer, expands its
 * command line with Arguments, runs it on a temporary folder and puts the image or a failure into
 * the shared cache. ForMimeType searches the list from Installed, which is kept under a mutex
 * until the folder signature changes. The time limit is atomic, so it can be changed while other
 * threads run programs.
 */
#include "platform/uDesktopThumbnailers.h"

#include "platform/FreedesktopThumbnails.h"
#include "platform/uPathBytes.h"
#include "platform/uProgramSearch.h"
#include "platform/uXdgApps.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <atomic>

namespace DesktopThumbnailers {

namespace {
// Failures are stored and looked up under this one name; the two calls in Generate must agree on
// it.
const QString FailureProgram = QStringLiteral("zelmarosh");
std::atomic<int> GTimeLimit{10000};

// Guards the two variables below, which change together: GList is what the folders held when their
// signature was GListSignature.
QMutex GListLock;
QStringList GListSignature;
QList<TThumbnailer> GList;

// The folders with their modification times: the list is read again when it
// changes.
QStringList FoldersSignature(const QStringList &Folders)
{
    QStringList signature;
    for (const QString &folder : Folders) {
        const QFileInfo info(folder);
        // A missing folder counts as -1, so its later creation changes the signature as well.
        signature << folder + QLatin1Char('@')
                         + QString::number(info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1);
    }
    return signature;
}

// Each folder must end in a slash, because file names are appended to it directly.
QList<TThumbnailer> ReadFolders(const QStringList &Folders)
{
    QList<TThumbnailer> list;
    QStringList seen;
    for (const QString &folder : Folders) {
        const QStringList files =
            QDir(folder).entryList({QStringLiteral("*.thumbnailer")}, QDir::Files, QDir::Name);
        for (const QString &name : files) {
            if (seen.contains(name))
                continue;
            // The name is marked before the entry is parsed, so an unusable file in a higher
            // folder still hides its namesake in a lower one.
            seen << name;
            const auto entry = ZMXdgApps::ReadDesktopEntry(folder + name, name,
                                                           QStringLiteral("Thumbnailer Entry"));
            if (!entry || entry->Exec.isEmpty() || entry->MimeTypes.isEmpty())
                continue;
            list << TThumbnailer{folder + name, entry->Exec, entry->TryExec, entry->MimeTypes};
        }
    }
    return list;
}

// The program as an absolute path; empty when it is not installed.
QString ResolveProgram(const QString &Program)
{
    return ZMFindProgram(Program);
}

bool IsRegularFile(const QString &Path)
{
    // stat follows symbolic links, so a link to a regular file passes, while folders, pipes and
    // devices do not.
    struct stat st {};
    return ::stat(ZMPathToBytes(Path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString TempParent()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
}

// Runs the program to its end or the time limit; true when it ended by itself.
bool RunWithLimit(const QString &Program, const QStringList &Arguments)
{
    QProcess process;
    process.setProgram(Program);
    process.setArguments(Arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    // The limit applies to the start and to the run separately, so the call can block for longer
    // than one limit.
    if (!process.waitForStarted(GTimeLimit.load()))
        return false;
    // The exit code is not looked at, only that the program did not crash; Generate judges success
    // by whether the output reads as an image.
    if (process.waitForFinished(GTimeLimit.load()))
        return process.exitStatus() == QProcess::NormalExit;
    process.kill();
    // Gives the killed child up to a second to be reaped before the QProcess is destroyed.
    process.waitForFinished(1000);
    return false;
}
} // namespace

QList<TThumbnailer> Installed()
{
    const QStringList folders = ZMXdgApps::DataFolders(QStringLiteral("thumbnailers/"));
    // Taken before the folders are read: if one changes during the reading, the older signature is
    // kept and the next call reads again.
    const QStringList signature = FoldersSignature(folders);
    QMutexLocker lock(&GListLock);
    if (signature != GListSignature) {
        GList = ReadFolders(folders);
        GListSignature = signature;
    }
    return GList;
}

std::optional<TThumbnailer> ForMimeType(const QString &MimeType)
{
    // The name as given comes first, then the database's own name and aliases, so a thumbnailer
    // that lists only an alias still matches.
    QStringList names{MimeType};
    const QMimeType type = QMimeDatabase().mimeTypeForName(MimeType);
    if (type.isValid())
        names << type.name() << type.aliases();
    for (const TThumbnailer &thumbnailer : Installed())
        for (const QString &name : names)
            if (thumbnailer.MimeTypes.contains(name, Qt::CaseInsensitive)) {
                // Leaves only the loop over names: a thumbnailer whose TryExec program is not
                // installed is passed over and the next one gets its chance.
                if (!thumbnailer.TryExec.isEmpty() && ResolveProgram(thumbnailer.TryExec).isEmpty())
                    break;
                return thumbnailer;
            }
    return std::nullopt;
}

// Splitting comes before replacing, so an input path with spaces stays within one argument.
QStringList Arguments(const QString &Exec, const QString &Input, const QString &Uri,
                      const QString &Output, int Size)
{
    QStringList arguments;
    for (const QString &word : ZMXdgApps::SplitExec(Exec)) {
        QString argument;
        for (qsizetype i = 0; i < word.size(); ++i) {
            // A "%" at the very end of a word has no code after it and is kept as it is.
            if (word[i] != QLatin1Char('%') || i + 1 >= word.size()) {
                argument += word[i];
                continue;
            }
            // The increment steps over the code letter, so replaced text is not scanned again.
            // With Size 256, "-s%s" becomes "-s256"; "%%i" becomes a literal "%i"; an unknown "%x"
            // stays "%x".
            switch (word[++i].unicode()) {
            case 'i': argument += Input; break;
            case 'u': argument += Uri; break;
            case 'o': argument += Output; break;
            case 's': argument += QString::number(Size); break;
            case '%': argument += QLatin1Char('%'); break;
            default: argument += QLatin1Char('%') + word[i]; break;
            }
        }
        arguments << argument;
    }
    return arguments;
}

int TimeLimit() { return GTimeLimit.load(); }
void SetTimeLimit(int Milliseconds) { GTimeLimit.store(Milliseconds); }

QImage Generate(const QString &Path, int WantedSize)
{
    // Cleaned first, so that ".." parts cannot hide a path inside the cache folder from the prefix
    // test below.
    const QString path = QDir::cleanPath(Path);
    // Absolute paths only: an argument starting with "-" would read as an option.
    if (!QDir::isAbsolutePath(path) || !IsRegularFile(path)
        || path.startsWith(FreedesktopThumbnails::CacheFolder()))
        return QImage();
    // Read before the program runs: if the file changes meanwhile, the result is filed under the
    // old time, not the new one.
    const qint64 mtime = FreedesktopThumbnails::FileMTime(path);
    if (mtime < 0 || FreedesktopThumbnails::HasFailure(path, mtime, FailureProgram))
        return QImage();
    const auto thumbnailer = ForMimeType(QMimeDatabase().mimeTypeForFile(path).name());
    if (!thumbnailer)
        return QImage();

    int size = 0;
    FreedesktopThumbnails::SizeFolderFor(WantedSize, size);
    QTemporaryDir work(TempParent() + QStringLiteral("/zmthumb-XXXXXX")); // 0700
    if (!work.isValid())
        return QImage();
    const QString output = work.filePath(QStringLiteral("thumbnail.png"));
    QStringList arguments = Arguments(thumbnailer->Exec, path, FreedesktopThumbnails::FileUri(path),
                                      output, size);
    // takeFirst also removes the program's name from the list, leaving just its arguments. When
    // the program is not found no failure is recorded, so the file gets another try once it is
    // installed.
    const QString program = arguments.isEmpty() ? QString() : ResolveProgram(arguments.takeFirst());
    if (program.isEmpty())
        return QImage();

    QImage image;
    if (RunWithLimit(program, arguments))
        image = QImageReader(output).read();
    // Covers a failed start, a crash, a timeout and a missing or unreadable output file alike.
    if (image.isNull()) {
        FreedesktopThumbnails::StoreFailure(path, mtime, FailureProgram);
        return QImage();
    }
    // A program may ignore the size it was given. Larger images are shrunk in proportion, such as
    // 512x256 to 256x128 for size 256; smaller ones are not enlarged.
    if (image.width() > size || image.height() > size)
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    FreedesktopThumbnails::Store(path, mtime, image, WantedSize);
    return image;
}

} // namespace DesktopThumbnailers
