/*
 * Builds one sorted list of lower-case picture format names, without duplicates, from a fixed
 * table plus the keys declared in plug-in metadata. The first call scans the imageformats folder
 * under each Qt library path, and later calls return the same list.
 */
#include "Utils/uImageFormats.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>

namespace {

// Qt Gui's own readers.
const char *const BuiltInFormats[] = {"bmp", "pbm", "pgm", "png", "ppm", "xbm", "xpm"};

// A library without plug-in metadata yields an empty object here, and so no keys.
QStringList PluginKeys(const QString &pluginFile)
{
    // QPluginLoader reads the metadata from the file; the library is not loaded.
    const QJsonObject meta = QPluginLoader(pluginFile).metaData().value(QLatin1String("MetaData")).toObject();
    QStringList keys;
    for (const QJsonValue key : meta.value(QLatin1String("Keys")).toArray())
        keys << key.toString().toLower();
    return keys;
}

} // namespace

const QStringList &ReadableImageFormats()
{
    static const QStringList formats = [] {
        QStringList list;
        for (const char *format : BuiltInFormats)
            list << QString::fromLatin1(format);
        for (const QString &root : QCoreApplication::libraryPaths()) {
            const QDir folder(root + QLatin1String("/imageformats"));
            for (const QFileInfo &file : folder.entryInfoList(QDir::Files))
                if (QLibrary::isLibrary(file.fileName()))
                    list << PluginKeys(file.absoluteFilePath());
        }
        // A plug-in may name a format that the built-in table or another plug-in also names.
        list.removeDuplicates();
        list.sort();
        return list;
    }();
    return formats;
}
