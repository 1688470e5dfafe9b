#pragma once
// Finding a program by name the way the system's exec would, but safely: only
// absolute PATH entries are searched. An empty entry or a relative one (".",
// "bin") would make the answer depend on the current folder, which for a file
// manager is wherever the user happens to be browsing: such entries are
// skipped. Any thread.
#include <QString>

// The program as an absolute path: an absolute name is taken as it is, a bare
// name is looked up in the absolute entries of PATH. Only an executable
// regular file counts. Empty when none is found, and for a relative name
// with a "/" (it would be resolved against the current folder).
QString ZMFindProgram(const QString &program);
