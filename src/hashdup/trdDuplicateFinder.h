#pragma once
// The worker of one duplicate-finder task: a job of the long-work shape
// (pause, resume and stop through its check points; Finished at the end).
#include "Utils/uZMJob.h"

enum TFindDuplicateContentTaskType : quint8 { ttScanDir, ttContent, ttName, ttEmptyFiles, ttEmptyFolders };

class TDuplicateFinderThread : public TZMJob
{
    Q_OBJECT
public:
    TDuplicateFinderThread(TFindDuplicateContentTaskType taskType, QObject *parent = nullptr)
        : TZMJob(parent), FTaskType(taskType)
    {
    }
    TFindDuplicateContentTaskType TaskType() const { return FTaskType; }

private:
    TFindDuplicateContentTaskType FTaskType;
};
