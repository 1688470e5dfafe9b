#pragma once
// The reason of a system error as the user reads it.
#include <QString>

// A full volume or quota says so of the destination ("no space left on the
// destination"); any other error gives the system's own text.
QString ErrorReasonText(int code);
