#pragma once
// The programs a test's code would start, recorded instead: the test clears
// GStarted and sets SetLaunchRunner(&CatchPlan).
#include "Utils/libShellExecute.h"

#include <QList>

inline QList<TLaunchPlan> GStarted;
inline int CatchPlan(const TLaunchPlan &plan)
{
    GStarted << plan;
    return seOk;
}
