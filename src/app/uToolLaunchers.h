#pragma once
// Starting the comparison tool, the hash tool and the duplicate finder: each
// is this program again in its role, as a process of its own started with an
// argument list; the comparison may instead go to the program the user
// configured. Only plans are made here; the window starts them and reports a
// failure.
#include "Utils/libShellExecute.h"

#include <QString>
#include <QStringList>

// This executable in a role ("-ZMDiff", "-ZMHash", "-ZMDupFinder").
TLaunchPlan OwnRolePlan(const QString &role, const QStringList &arguments);

// Two paths to compare: the configured comparison program when it is chosen
// and exists ("%1" and "%2" of its parameters filled in per argument, a path
// without its placeholder appended), else the comparison tool.
TLaunchPlan ComparisonPlan(const QString &first, const QString &second);

// The hand-over list of the hash tool: "ZMHash.lst" in a new private folder
// of the program's temporary folder, UTF-16 with a byte-order mark, one path a
// line ending in CR LF. Its path, empty when it could not be written.
QString WriteHashListFile(const QStringList &paths);

// The hash tool on files: one file directly, several through the list file.
// A plan with an error when the list could not be written.
TLaunchPlan HashToolPlan(const QStringList &files);
