/*
 * Checks the viewer program once at start-up and keeps the outcome in two globals; later calls
 * only pick files by MIME type and launch it, so InitOpenWithImageViewer must run first.
 */
#include "Utils/uOpenWithImageViewer.h"

#include "Utils/libShellExecute.h"
#include "Utils/uSettingsFiles.h"

#include <QFileInfo>
#include <QMimeDatabase>

QString ImageViewerPath;
bool ImageViewerPresent = false;

void InitOpenWithImageViewer()
{
    ImageViewerPath = ExeFolder + QStringLiteral("Resources/OpenImageApps/OpenImageViewer");
    if (const auto ini = OpenIniWithRetry(SettingsFilePath)) {
        const QString configured = ini->ReadString(QStringLiteral("QuickView"), QStringLiteral("ImageViewerPath"), QString()).trimmed();
        if (!configured.isEmpty())
            ImageViewerPath = configured;
    }
    // A relative path is refused, since it would depend on the current directory; a rejected
    // setting does not bring the default back.
    const QFileInfo info(ImageViewerPath);
    ImageViewerPresent = info.isAbsolute() && info.isFile() && info.isExecutable();
}

void CheckDefaultImageApp(const QString &file, bool &usePhotosProtocol, bool &useViewerProgram)
{
    usePhotosProtocol = false;
    useViewerProgram = false;
    if (!ImageViewerPresent)
        return;
    // Qt matches by name and content, so a PNG without an extension can still yield image/png.
    useViewerProgram = QMimeDatabase().mimeTypeForFile(file).name().startsWith(QLatin1String("image/"));
}

bool OpenWithImageViewer(const QString &file)
{
    bool photos = false, viewer = false;
    CheckDefaultImageApp(file, photos, viewer);
    if (!viewer)
        return false;
    return StartLaunchPlan(TLaunchPlan{ImageViewerPath, {file}, seOk}) == seOk;
}

bool OpenImageExternally(QObject *, const QString &file) { return OpenWithImageViewer(file); }
