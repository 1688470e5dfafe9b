#pragma once
// The parts of a book container (the zip of an EPUB, XPS or zipped FB2), read
// once into memory through libarchive with every size checked before it is
// allocated, and the one way a reference inside the book becomes a part name:
// a reference that leaves the container resolves to nothing.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class QXmlStreamReader;

class TZMDocContainer
{
public:
    // Reads every regular entry of the archive in Data. False with *Error set
    // when the data is no archive or a part or the whole is over the limits.
    bool Load(const QByteArray &data, QString *error);

    bool Contains(const QString &name) const { return FParts.contains(name); }
    QByteArray Part(const QString &name) const { return FParts.value(name); }
    // Names in the archive's order.
    const QStringList &Names() const { return FNames; }
    // A part's name that matches Name without regard to case, or empty.
    QString FindNoCase(const QString &name) const;

    // The part a reference from the part Base points at (a relative reference
    // is taken from Base's folder; an absolute one from the container's root),
    // without its "#fragment", which goes to *Fragment. Empty for a reference
    // with a scheme, one that climbs above the root, or one with a NUL.
    static QString Resolve(const QString &base, const QString &reference, QString *fragment = nullptr);

private:
    QHash<QString, QByteArray> FParts;
    QStringList FNames;
};

// The value of the attribute of that local name on the element the reader
// stands on; empty when it has none.
QString ZMXmlAttribute(const QXmlStreamReader &reader, const char *name);
