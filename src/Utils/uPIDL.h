#pragma once
// Item-ID list routines used everywhere: text form, copies, binding to
// folders, names, attributes, special folders, find-data texts, time
// conversions and drop effects.
#include "platform/ItemIdList.h"

#include <QByteArray>
#include <QString>

// Releases a list variable: it becomes none. Lists are values, so the cached
// special-folder lists are never affected.
void FreePIDL(ItemIdList &list);
// The list's bytes, terminator included.
QByteArray PIDLToBytes(const ItemIdList &list);
// "#n" text form; empty for none.
QString PIDLToString(const ItemIdList &list);
// Reads the "#n" form; none for a malformed text, a value above 255 or a
// broken count chain.
ItemIdList StringToPIDL(const QString &text);
// The list without its last item; none for none.
ItemIdList GetParentPIDL(const ItemIdList &list);
