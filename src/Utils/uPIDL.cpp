#include "Utils/uPIDL.h"

void FreePIDL(ItemIdList &list) { list = ItemIdList(); }

QByteArray PIDLToBytes(const ItemIdList &list) { return list.Bytes(); }

QString PIDLToString(const ItemIdList &list) { return list.ToText(); }

ItemIdList StringToPIDL(const QString &text) { return ItemIdList::FromText(text); }

ItemIdList GetParentPIDL(const ItemIdList &list) { return list.IsNone() ? list : list.Parent(); }
