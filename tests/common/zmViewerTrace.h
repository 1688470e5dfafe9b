// What viewer processes started by a test report, one line per event
// ("list: ...", "shown: PATH", "cleared", "embedded", "detached"), through
// ZM_VIEWER_TRACE.
#pragma once

#include "zmTestEnv.h"
#include "zmTimeLimits.h"

#include <QStringList>
#include <QTest>

namespace ZMTest {

struct TViewerTrace
{
    QString Path = NewTempFolder() + "trace.txt";
    TViewerTrace() { qputenv("ZM_VIEWER_TRACE", Path.toUtf8()); }
    ~TViewerTrace() { qunsetenv("ZM_VIEWER_TRACE"); }
    QStringList Lines() const { return QString::fromUtf8(ReadFile(Path)).split('\n', Qt::SkipEmptyParts); }
    QString Text() const { return Lines().join('\n'); }
    // Up to timeoutMs as the normal build counts it (TimeLimit).
    bool WaitFor(const QString &line, int timeoutMs = 15000) const
    {
        return QTest::qWaitFor([&] { return Lines().contains(line); }, TimeLimit(timeoutMs));
    }
    // Lines after the first n.
    QStringList Since(qsizetype n) const { return Lines().mid(n); }
};

} // namespace ZMTest
