#pragma once
// One file of a hash run with its results and its VirusTotal state.
#include "hashdup/uHashAlgorithms.h"

#include <QList>
#include <QString>

// VirusTotal state of a file (TVirusTotal answers).
enum TVTResponse { vtrQueued = -2, vtrNoResponse = -1, vtrUnknown = 0, vtrReported = 1 };
// Pictures of the VirusTotal column.
enum TVTIcon { vtiInfected = 0, vtiClean = 1, vtiUnknown = 2, vtiSuspect = 3, vtiQueued = 4 };

struct THashInput
{
    QString FileToHash;   // full path
    int IconIndex = -1;   // shared system icon, taken when the row is first shown
    QString ErrorMsg;     // why the file has no values
    THashResultArray Hashes;

    int VTResponseCode = 0;
    int VTPositives = 0;
    int VTTotal = 0;
    int VTColIcon = 0;
    QString VTPermalink;
    QString VTVerboseMsg;
    QString VTColText;
    int VTRetrieved = 0;

    // The value of a result name; empty when the file has none.
    QString ValueOf(const QString &hashName) const
    {
        for (const THashResult &r : Hashes)
            if (r.HashName == hashName)
                return r.HashValue;
        return {};
    }
};

using THashInputList = QList<THashInput>;
