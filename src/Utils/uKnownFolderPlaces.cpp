/*
 * Maps known-folder identifiers to the places they stand for. LookupKnownFolder checks an
 * identifier against the definition table, then asks for a virtual root and, only when there is
 * none, for a path, so a place never carries both. Paths are asked from the XDG helpers, the home
 * folder or Qt's font location at each lookup; what is kept between calls is just the tables of
 * identifiers and names.
 */
#include "Utils/uKnownFolderPlaces.h"

#include "platform/uXdgDirs.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>

namespace KnownFolderIds {
// These identifiers are filled during static initialisation, whose order between source files is
// not fixed, so static objects elsewhere must not rely on them while being built.
const QUuid Desktop = QUuid::fromString(QLatin1String("{90269AB6-4858-479F-9226-01A334740FD5}"));
const QUuid Documents = QUuid::fromString(QLatin1String("{FC2369C6-3E97-4D17-83CC-712C7A04F53F}"));
const QUuid Downloads = QUuid::fromString(QLatin1String("{D4661A05-06E5-43E6-ACF6-5709FF6C5685}"));
const QUuid Music = QUuid::fromString(QLatin1String("{CB3DF0B8-A22D-4729-B9DE-36F79742CF25}"));
const QUuid Pictures = QUuid::fromString(QLatin1String("{C27064D5-30F8-49AE-8B48-4DF54E2E9296}"));
const QUuid Videos = QUuid::fromString(QLatin1String("{823BC625-5075-45D5-8BA0-6BB0A19F47F6}"));
const QUuid Templates = QUuid::fromString(QLatin1String("{125F19EA-9765-4C4D-B784-87B2087299C3}"));
const QUuid Public = QUuid::fromString(QLatin1String("{C25978FB-18FE-4CC9-8AE9-03E13E571F60}"));
const QUuid Profile = QUuid::fromString(QLatin1String("{1336D61F-76FD-4116-9ABB-DB8B6532925E}"));
const QUuid RoamingAppData = QUuid::fromString(QLatin1String("{92FC6E39-F023-415C-AF4F-6BE88F3A1701}"));
const QUuid LocalAppData = QUuid::fromString(QLatin1String("{EDFAA974-5E43-438B-9BA7-F34DB216EF3E}"));
const QUuid InternetCache = QUuid::fromString(QLatin1String("{DDC57044-0F3C-4AFB-86AD-157EA219CBE8}"));
const QUuid Fonts = QUuid::fromString(QLatin1String("{8653D303-12AC-44E8-80D4-A1BC92E3E05F}"));
} // namespace KnownFolderIds

// In the order the list offers them.
const QList<TKnownFolderDef> &KnownFolderDefinitions()
{
    using namespace KnownFolderIds;
    // Made on the first call, because it copies the identifiers and they must be filled by then.
    // The home folder is listed twice under one language key: Profile as a plain folder with a
    // path, HomeRoot as a virtual root.
    static const QList<TKnownFolderDef> defs{
        {Desktop, "Desktop", KF_CATEGORY_PERUSER, "ZMShellDesktop"},
        {Documents, "Personal", KF_CATEGORY_PERUSER, "ZMKnownFolderDocuments"},
        {Downloads, "Downloads", KF_CATEGORY_PERUSER, "ZMKnownFolderDownloads"},
        {Music, "My Music", KF_CATEGORY_PERUSER, "ZMKnownFolderMusic"},
        {Pictures, "My Pictures", KF_CATEGORY_PERUSER, "ZMKnownFolderPictures"},
        {Videos, "My Video", KF_CATEGORY_PERUSER, "ZMKnownFolderVideos"},
        {Templates, "Templates", KF_CATEGORY_PERUSER, "ZMKnownFolderTemplates"},
        {Public, "Public", KF_CATEGORY_COMMON, "ZMKnownFolderPublic"},
        {Profile, "Profile", KF_CATEGORY_FIXED, "ZMShellHome"},
        {RoamingAppData, "AppData", KF_CATEGORY_PERUSER, "ZMKnownFolderRoamingAppData"},
        {LocalAppData, "Local AppData", KF_CATEGORY_PERUSER, "ZMKnownFolderLocalAppData"},
        {InternetCache, "Cache", KF_CATEGORY_PERUSER, "ZMKnownFolderCache"},
        {Fonts, "Fonts", KF_CATEGORY_PERUSER, "ZMKnownFolderFonts"},
        {HomeRoot, "HomeFolder", KF_CATEGORY_VIRTUAL, "ZMShellHome"},
        {ComputerFolder, "MyComputerFolder", KF_CATEGORY_VIRTUAL, "ZMShellComputer"},
        {NetworkFolder, "NetworkPlacesFolder", KF_CATEGORY_VIRTUAL, "ZMShellNetwork"},
        {RecycleBinFolder, "RecycleBinFolder", KF_CATEGORY_VIRTUAL, "ZMShellTrash"},
    };
    return defs;
}

namespace {

QString UserFontsFolder()
{
    const QString fonts = QStandardPaths::writableLocation(QStandardPaths::FontsLocation);
    // The fallback adds no separator, so it relies on XdgDataHome() ending in a slash. cleanPath
    // drops a trailing slash, so the other branch puts one back: /x/fonts// becomes /x/fonts/.
    return fonts.isEmpty() ? XdgDataHome() + "fonts/" : QDir::cleanPath(fonts) + '/';
}

QString PathOf(const QUuid &id)
{
    using namespace KnownFolderIds;
    // The strings are XDG keys, not the canonical names of the definitions: Downloads asks for
    // DOWNLOAD and Public for PUBLICSHARE.
    static const QList<QPair<QUuid, QString>> userDirs{
        {Desktop, "DESKTOP"}, {Documents, "DOCUMENTS"}, {Downloads, "DOWNLOAD"}, {Music, "MUSIC"},
        {Pictures, "PICTURES"}, {Videos, "VIDEOS"}, {Templates, "TEMPLATES"}, {Public, "PUBLICSHARE"}};
    for (const auto &pair : userDirs)
        if (pair.first == id)
            return XdgUserDir(pair.second);
    if (id == Profile)
        return HomeFolder();
    if (id == RoamingAppData)
        return XdgConfigHome();
    if (id == LocalAppData)
        return XdgDataHome();
    if (id == InternetCache)
        return XdgCacheHome();
    if (id == Fonts)
        return UserFontsFolder();
    // A new file-system definition needs a branch above; without one, LookupKnownFolder would
    // still return true, but with an empty path.
    return {};
}

ItemIdList VirtualListOf(const QUuid &id)
{
    if (id == KnownFolderIds::ComputerFolder)
        return ItemIdList::RootItem(TItemRoot::Computer);
    if (id == KnownFolderIds::NetworkFolder)
        return ItemIdList::RootItem(TItemRoot::Network);
    if (id == KnownFolderIds::RecycleBinFolder)
        return ItemIdList::RootItem(TItemRoot::Trash);
    if (id == KnownFolderIds::HomeRoot)
        return ItemIdList::RootItem(TItemRoot::Home);
    // An empty list tells LookupKnownFolder to look for a path instead.
    return {};
}

} // namespace

bool LookupKnownFolder(const QUuid &id, TKnownFolderPlace &place)
{
    const auto &defs = KnownFolderDefinitions();
    // Being in the table is what makes an identifier known; for any other, place is left
    // unchanged.
    if (std::none_of(defs.begin(), defs.end(), [&](const TKnownFolderDef &d) { return d.Id == id; }))
        return false;
    // The root is settled first because the path depends on it. Downloads has no root, so PathOf
    // supplies its folder; ComputerFolder has one, so Path is cleared, even in a place reused from
    // an earlier lookup.
    place.VirtualList = VirtualListOf(id);
    place.Path = place.VirtualList.IsNone() ? PathOf(id) : QString();
    return true;
}
