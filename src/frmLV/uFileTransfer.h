#pragma once
// Copies, moves or links files into a folder (a paste, a drop, the menu's
// Paste), until the file-operation engine takes the work over.
#include <QByteArray>
#include <QList>
#include <QString>

// dropEffect: DROPEFFECT_COPY, DROPEFFECT_MOVE or DROPEFFECT_LINK. A file
// copied into its own folder gets a free name; other collisions are asked.
// True when every item arrived; a link that could not be made leaves its
// reason in errorText.
bool TransferFilesInto(const QList<QByteArray> &sources, const QString &targetFolder, int dropEffect,
                       QString *errorText = nullptr);
