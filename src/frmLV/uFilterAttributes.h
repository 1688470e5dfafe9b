#pragma once
// A pane's display and selection rule: a name mask, three date ranges and
// required attributes, each with its own switch. The filter dialog edits it;
// the list models test items against it.
#include "platform/FindData.h"

#include <QString>
#include <QtGlobal>

class TZMMask;

// The attribute bits a rule can require.
namespace TFilterAttrBits {
constexpr quint32 ReadOnly = 0x1;
constexpr quint32 Hidden = 0x2;
constexpr quint32 System = 0x4;
constexpr quint32 Archive = 0x20;
constexpr quint32 Compressed = 0x800;
constexpr quint32 All = ReadOnly | Hidden | System | Archive | Compressed;
} // namespace TFilterAttrBits

struct TFilterAttributes
{
    QString CurFilterFN;                 // masks separated by ";"
    quint64 CurFilterModDateFrom = 0;    // UTC file times, both bounds included
    quint64 CurFilterCreatDateFrom = 0;
    quint64 CurFilterLastAccDateFrom = 0;
    quint64 CurFilterModDateTo = 0;
    quint64 CurFilterCreatDateTo = 0;
    quint64 CurFilterLastAccDateTo = 0;
    quint32 CurFilterAttributes = 0;
    bool bFilterOnFN = false;
    bool bFilterOnModDate = false;
    bool bFilterOnCreatDate = false;
    bool bFilterOnLastAccDate = false;
    bool bFilterOnAttr = false;
    bool bFilterOnFNIncFolder = false;   // rules apply to folders too
};

enum TFilterUsage : quint8 { fuFilterList, fuSelect, fuDeselect };
enum TFilterMode : quint8 { fmNone, fmFileName, fmModDate, fmCreatDate, fmLastAccDate, fmAttributes };

// The rule for one item: folders and items without attributes pass unless
// the rule includes folders; then every enabled part must hold. The mask is
// compiled from CurFilterFN by the caller (so that a long list is tested
// with one compiled mask).
bool FilterAttributesPass(const FindData &data, const TFilterAttributes &filter, const TZMMask &mask);
