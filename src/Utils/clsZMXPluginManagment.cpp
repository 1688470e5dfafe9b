/*
 * Loads thumbnail libraries, keeps those that identify themselves as plug-ins, and sends thumbnail
 * requests to them by file extension. LoadZMXPlugins fills a new host from the settings records
 * and then publishes it; GetPluginThumbnail reads the published pointer, prepares a white canvas
 * and hands it through the host to the first plug-in that claims the extension. The host's plug-in
 * list is read without a lock, so it must not change while requests run; only the calls into one
 * plug-in are serialised.
 */
#include "Utils/clsZMXPluginManagment.h"

#include "Utils/uSettingsLists.h"
#include "Utils/uZMXPluginInterface.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <atomic>
#include <new>

namespace {
constexpr int NameCapacity = 1024;

std::unique_ptr<TZMPluginManagment> GHost;
std::atomic<TZMPluginManagment *> GHostView{nullptr};

// The extension with its dot as the host compares it: the text from the
// file name's last dot.
QString ExtensionOf(const QString &Path)
{
    // "a.tar.gz" gives ".gz"; a name without a dot gives an empty text, which HandlesExtension
    // refuses.
    const QString name = QFileInfo(Path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

// The cast checks nothing: T must match the exported function's real signature, and callers test
// the result for null before calling it.
template<typename T>
T Export(const TDynamicLibrary &Library, const char *Name)
{
    return reinterpret_cast<T>(Library.Symbol(Name));
}
} // namespace

// ---------------------------------------------------------------------------
// TZMPlugin

TZMPlugin::TZMPlugin(const QString &ZMXFullPath)
    : FPath(ZMXFullPath)
{
    if (!FLibrary.Load(ZMXFullPath))
        return;
    try {
        const auto isPlugin = Export<TZMIsPluginForZM>(FLibrary, "IsPluginForZM");
        const auto pluginName = Export<TZMPluginName>(FLibrary, "PluginName");
        if (isPlugin && isPlugin() != 0 && pluginName) {
            std::vector<uint16_t> text(NameCapacity, 0);
            ZMPluginNameText name{text.data(), NameCapacity};
            pluginName(&name);
            text.back() = 0; // whatever the plug-in wrote, the text ends here
            ZMPIName = QFileInfo(ZMXFullPath).fileName() + QStringLiteral(" : ")
                       + QString::fromUtf16(reinterpret_cast<const char16_t *>(text.data()));
            IsValidZMXPlugin = true;
        }
    } catch (...) {
        IsValidZMXPlugin = false;
    }
    if (!IsValidZMXPlugin)
        FLibrary.Unload();
}

bool TZMPlugin::HandlesExtension(const QString &Extension) const
{
    return !Extension.isEmpty() && Extensions.contains(Extension, Qt::CaseInsensitive);
}

bool TZMPlugin::HandleThumb(const QString &aFilePath, QImage &Thumb)
{
    if (Thumb.isNull() || Thumb.format() != QImage::Format_BGR888)
        return false;
    QMutexLocker lock(&FCallLock);
    if (!FLibrary.IsLoaded() && !FLibrary.Load(FPath))
        return false;
    const auto givesView = Export<TZMDoYouGiveViewForThumbnail>(FLibrary, "DoYouGiveViewForThumbnail");
    const auto view = Export<TZMViewForThumbnail>(FLibrary, "ViewForThumbnail");
    if (!givesView || !view)
        return false;
    bool drawn = false;
    try {
        if (givesView() == 0)
            return false;
        // The plug-in draws straight into Thumb's pixels, valid only during this call. It must
        // step by the row length, not by width * 3: rows are padded to four bytes, so 101 pixels
        // take 304 bytes, not 303.
        ZMThumbCanvas canvas{Thumb.width(), Thumb.height(), int32_t(Thumb.bytesPerLine()),
                             Thumb.bits()};
        drawn = view(reinterpret_cast<const uint16_t *>(aFilePath.utf16()), &canvas) != 0;
    } catch (...) {
        return false;
    }
    return drawn && !Thumb.isNull();
}

// ---------------------------------------------------------------------------
// TZMPluginManagment

bool TZMPluginManagment::TestAndHandleZMX(const QString &ZMXFullPath, const QStringList &ExtLst)
{
    auto plugin = std::make_unique<TZMPlugin>(ZMXFullPath);
    if (!plugin->IsValidZMXPlugin)
        return false;
    for (QString ext : ExtLst) {
        ext = ext.trimmed();
        if (ext.isEmpty())
            continue;
        if (!ext.startsWith(QLatin1Char('.')))
            ext.prepend(QLatin1Char('.'));
        plugin->Extensions.append(ext);
    }
    plugin->Extensions.sort(Qt::CaseInsensitive);
    ZMPlugins.push_back(std::move(plugin));
    return true;
}

bool TZMPluginManagment::GiveMeThumbForThisFile(const QString &FilePath, QImage &Thumb)
{
    const QString ext = ExtensionOf(FilePath);
    // The first match decides alone: when that plug-in fails, later ones with the same extension
    // are not tried.
    for (const auto &plugin : ZMPlugins)
        if (plugin->HandlesExtension(ext))
            return plugin->HandleThumb(FilePath, Thumb);
    return false;
}

// ---------------------------------------------------------------------------
// The program's host and the pipeline's route

TZMPluginManagment *ZMPluginManagment() { return GHostView.load(); }

void SetZMPluginManagment(std::unique_ptr<TZMPluginManagment> Host)
{
    // The new pointer is published before the old host is destroyed by the move, so the view never
    // names a dead host. A call that already fetched the old pointer is not waited for, so replace
    // the host only while no thumbnail is being asked for.
    GHostView.store(Host.get());
    GHost = std::move(Host);
}

void LoadZMXPlugins(const QList<ZMXPlugins> &Plugins, const QString &ProgramFolder)
{
    auto host = std::make_unique<TZMPluginManagment>();
    const QDir folder(QDir(ProgramFolder).filePath(QStringLiteral("Plugins")));
    for (const ZMXPlugins &record : Plugins)
        host->TestAndHandleZMX(folder.absoluteFilePath(record.Name), record.ExtLst);
    SetZMPluginManagment(std::move(host));
}

bool GetPluginThumbnail(const QString &Path, QImage &Bitmap, int Height, int Width)
{
    TZMPluginManagment *host = ZMPluginManagment();
    if (!host || Width <= 0 || Height <= 0)
        return false;
    try {
        Bitmap = QImage(Width, Height, QImage::Format_BGR888);
        if (Bitmap.isNull())
            return false;
        // A new QImage has undefined pixels; the fill makes whatever the plug-in leaves undrawn
        // white.
        Bitmap.fill(Qt::white);
        if (host->GiveMeThumbForThisFile(Path, Bitmap))
            return true;
    } catch (const std::bad_alloc &) {
    }
    // A failed call may have left a half-drawn picture, so the caller gets a null image. The early
    // return for a missing host or a bad size leaves Bitmap as it was.
    Bitmap = QImage();
    return false;
}
