// A kind of location written as a new one would be, from docs/architecture.md
// alone: "mem://" texts name folders of a small fixed tree held in
// memory. It lists, moves through its folders and copies its items out
// through the operation service on a job of its own; it takes nothing in.
// One class, one job, one registration: nothing else of the program knows it.
#pragma once

#include "frmLV/clsZMColumnHeader.h"
#include "frmLV/uLocationRegistry.h"
#include "frmLV/uNonFSModelIntf.h"
#include "Utils/uPIDL.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <memory>

namespace ZMMemLocation {

inline const QString Scheme = QStringLiteral("mem://");

// The tree: folders end with "/", files hold their content.
inline const QMap<QString, QByteArray> &Tree()
{
    static const QMap<QString, QByteArray> tree{
        {QStringLiteral("docs/"), {}},
        {QStringLiteral("docs/deep/"), {}},
        {QStringLiteral("docs/deep/leaf.txt"), "leaf"},
        {QStringLiteral("docs/plan.txt"), "the plan"},
        {QStringLiteral("readme.txt"), "read me first"},
    };
    return tree;
}

class TMemLocation : public TLocationSource, public TPerformingLocation
{
public:
    // The registration a program makes once at start-up.
    static TLocationKind Kind()
    {
        TLocationKind kind;
        kind.Name = QStringLiteral("mem");
        kind.Schemes = {Scheme};
        kind.MakeLocation = [] { return std::make_unique<TMemLocation>(); };
        return kind;
    }

    // ---- the core
    bool OpenFolder(const QString &text) override
    {
        QString folder = text;
        if (folder.startsWith(Scheme, Qt::CaseInsensitive))
            folder.remove(0, Scheme.size());
        folder = QDir::cleanPath(u'/' + folder).mid(1); // no "." or ".." left, no slash at either end
        if (!folder.isEmpty() && !Tree().contains(folder + u'/'))
            return false;
        FFolder = folder;
        return true;
    }
    QString FolderText() const override { return Scheme + FFolder; }
    // The address bar: the root, then each folder down to the one shown.
    TLocationCrumbs Crumbs() override
    {
        TLocationCrumbs crumbs;
        crumbs.OpenPrefix = Scheme;
        crumbs.Segments.append({Scheme, ItemIdList(), QString()});
        QString folder;
        for (const QString &name : FFolder.split(u'/', Qt::SkipEmptyParts)) {
            folder += (folder.isEmpty() ? QString() : QStringLiteral("/")) + name;
            crumbs.Segments.append({name, ItemIdList(), folder});
        }
        return crumbs;
    }
    QString ParentFolder() const override
    {
        return FFolder.isEmpty() ? QString() : Scheme + FFolder.left(std::max<qsizetype>(FFolder.lastIndexOf(u'/'), 0));
    }
    TZMJob::TWork ListingWork(TLocationBatchSink sink) override
    {
        QList<PFSItem> records;
        const QString prefix = FFolder.isEmpty() ? QString() : FFolder + u'/';
        for (auto it = Tree().cbegin(); it != Tree().cend(); ++it) {
            const QString path = it.key();
            const bool folder = path.endsWith(u'/');
            if (!path.startsWith(prefix) || path.size() == prefix.size())
                continue;
            const QString name = path.mid(prefix.size()).chopped(folder ? 1 : 0);
            if (name.contains(u'/'))
                continue;
            auto *record = new TFSItem;
            record->DisplayName = record->FileData.cFileName = name;
            record->SetFullPath(Scheme + prefix + name);
            record->IsFolder = folder;
            record->FileData.dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
            record->FileData.nFileSize = quint64(it.value().size());
            records << record;
        }
        return [records, sink](TZMJob &) mutable {
            sink(std::move(records));
            return TZMJobResult::Done();
        };
    }
    TLocationCapabilities Capabilities() const override
    {
        TLocationCapabilities caps;
        caps.CopyOut = true;
        caps.FolderSizes = false;
        return caps;
    }
    QString ItemText(PFSItem item, int column, int) override
    {
        if (column == dcName)
            return item->DisplayName;
        return column == dcSize && !item->IsFolder ? QString::number(item->FileData.nFileSize) : QString();
    }

    // ---- copies out, through the service and this location's job
    TLocationAnswer MakeJob(const TLocationRequest &request) override
    {
        if (request.Kind != okCopy || !request.Items.isEmpty() || !Host())
            return TLocationAnswer::Refused(NotSupportedText()); // nothing comes in
        TZMOperationRequest copy;
        copy.Kind = okCopy;
        copy.Target = PathOfAbsoluteList(request.Target);
        copy.Sources = request.Entries;
        if (copy.Sources.isEmpty())
            for (PFSItem item : Host()->ActionItems())
                copy.Sources << item->FullPath();
        return StartPerformed(copy, request.Callbacks);
    }
    bool PerformOperation(const TZMOperationRequest &request, const TZMJobAttach &attach) override
    {
        if (request.Kind != okCopy || request.Sources.isEmpty() || !QFileInfo(request.Target).isDir())
            return RefusePerforming({});
        auto *job = new TZMJob;
        QObject::connect(job, &TZMJob::Finished, job, &QObject::deleteLater);
        attach(*job, job);
        return job->Start([sources = request.Sources, target = request.Target](TZMJob &) {
            for (const QString &source : sources)
                if (!CopyOut(source.mid(Scheme.size()), QDir(target).filePath(source.section(u'/', -1))))
                    return TZMJobResult::Error(QStringLiteral("cannot write into ") + target);
            return TZMJobResult::Done();
        });
    }

private:
    // An item of the tree (a file, or a folder with what it holds) written to a path.
    static bool CopyOut(const QString &item, const QString &to)
    {
        if (!Tree().contains(item + u'/')) {
            QFile file(to);
            return Tree().contains(item) && file.open(QIODevice::WriteOnly) && file.write(Tree().value(item)) >= 0;
        }
        if (!QDir().mkpath(to))
            return false;
        const QString below = item + u'/';
        for (auto it = Tree().cbegin(); it != Tree().cend(); ++it) {
            if (!it.key().startsWith(below) || it.key() == below)
                continue;
            const QString rest = it.key().mid(below.size()).chopped(it.key().endsWith(u'/') ? 1 : 0);
            if (!rest.contains(u'/') && !CopyOut(below + rest, QDir(to).filePath(rest)))
                return false;
        }
        return true;
    }

    QString FFolder; // "" for the root, else "docs" or "docs/deep"
};

} // namespace ZMMemLocation
