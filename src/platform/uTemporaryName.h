#pragma once
// The name a file is written under before it is renamed over its target:
// hidden, beside the target, recognisable, and unlikely to be taken.
#include <QString>

// ".<name>.zmpart-<8 hex digits>"; the name is cut so the result stays a
// valid file name.
QString TemporarySiblingName(const QString &name);
