#pragma once
// A fake application for tests that start real programs: a script writing
// each argument it receives on a line of an output file (moved into place
// whole, so a reader never sees half of it).
#include "zmTestEnv.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

namespace ZMTest {

inline QString MakeRecorder(const QString &folder, const QString &outFile)
{
    const QString script = folder + QStringLiteral("recorder.sh");
    WriteFile(script, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"%1.part\"\nmv \"%1.part\" \"%1\"\n")
                          .arg(outFile).toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// The lines the recorder wrote, waiting up to five seconds for them.
inline QStringList WaitForLines(const QString &file)
{
    if (!QTest::qWaitFor([&] { return QFile::exists(file); }, 5000))
        return {QStringLiteral("<nothing received>")};
    return QString::fromUtf8(ReadFile(file)).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace ZMTest
