/*
 * Keeps an ordered list of location kinds and answers lookups from the front, so the first match
 * wins. A separate program-wide list of installers fills each pane's own registry. An installer
 * must be added before a pane runs the list to have its kinds there.
 */
#include "frmLV/uLocationRegistry.h"

#include <QDir>

#include <algorithm>

void TLocationRegistry::Register(TLocationKind kind)
{
    // A kind registered again replaces the one of the same name.
    std::erase_if(FKinds, [&kind](const TLocationKind &k) { return k.Name == kind.Name; });
    // Inserting moves the stored kinds, so pointers from ForText, ForItem or Find must not be kept
    // across a registration.
    FKinds.insert(FKinds.begin(), std::move(kind));
}

const TLocationKind *TLocationRegistry::ForText(const QString &text) const
{
    for (const TLocationKind &kind : FKinds) {
        for (const QString &scheme : kind.Schemes)
            if (text.startsWith(scheme, Qt::CaseInsensitive))
                return &kind;
        if (!kind.PathPrefix.isEmpty() && text.startsWith(u'/')) {
            const QString clean = QDir::cleanPath(text);
            const QString prefix = QDir::cleanPath(kind.PathPrefix);
            // The slash stops at a name boundary: a prefix "/data/zip" takes "/data/zip/a" but not
            // "/data/zipped". A prefix of "/" already ends in one.
            if (clean == prefix || clean.startsWith(prefix.endsWith(u'/') ? prefix : prefix + u'/'))
                return &kind;
        }
    }
    return nullptr;
}

const TLocationKind *TLocationRegistry::ForItem(const ItemIdList &item, bool force) const
{
    for (const TLocationKind &kind : FKinds)
        if (kind.ClaimsItem && kind.ClaimsItem(item, force))
            return &kind;
    return nullptr;
}

void TLocationRegistry::TellUnclaimed(const ItemIdList &item) const
{
    for (const TLocationKind &kind : FKinds)
        if (kind.Unclaimed) {
            // Stops after the first handler, so the user gets one explanation.
            kind.Unclaimed(item);
            return;
        }
}

const TLocationKind *TLocationRegistry::Find(const QString &name) const
{
    for (const TLocationKind &kind : FKinds)
        if (kind.Name == name)
            return &kind;
    return nullptr;
}

TLocationRegistry &TLocationRegistry::StartUp()
{
    // Made on the first call, so it can be used whatever the order of static initialisation.
    static TLocationRegistry registry;
    return registry;
}

namespace {

std::vector<std::pair<QString, TPaneKindsInstaller>> &PaneKindsInstallers()
{
    static std::vector<std::pair<QString, TPaneKindsInstaller>> installers;
    return installers;
}

} // namespace

void TLocationRegistry::AddPaneKinds(const QString &name, TPaneKindsInstaller install)
{
    auto &installers = PaneKindsInstallers();
    const auto same = std::find_if(installers.begin(), installers.end(), [&name](const auto &i) { return i.first == name; });
    // A replaced installer keeps its place in the running order.
    if (same != installers.end())
        same->second = std::move(install);
    else
        installers.emplace_back(name, std::move(install));
}

void TLocationRegistry::InstallPaneKinds(TLocationRegistry &kinds, TFrmLVControler &pane, const TFrmLVModelMakers &makers)
{
    for (const auto &installer : PaneKindsInstallers())
        installer.second(kinds, pane, makers);
}
