#pragma once
// The last folder a pane showed on each volume, for this run only: a volume's
// button of the drives panel goes back there rather than to the volume's root.
#include <QHash>
#include <QString>

class TDriveMemory
{
public:
    // Remembers a folder of the disk shown (an absolute path) under the mount
    // point of the volume it is on.
    void Remember(const QString &folder);
    // The last folder shown on the volume whose root is given (with or
    // without its trailing slash); empty when none was.
    QString LastOn(const QString &volumeRoot) const;

private:
    QHash<QString, QString> FLast; // by mount point
};
