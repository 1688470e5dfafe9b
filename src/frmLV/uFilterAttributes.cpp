/*
 * Tests one entry's find data against a pane's filter: past the exemption for folders, each
 * enabled part can only reject, so an entry passes when none does.
 */
#include "frmLV/uFilterAttributes.h"

#include "Utils/uZMMask.h"

namespace {

bool InRange(quint64 time, quint64 from, quint64 to)
{
    // A range whose start lies after its end matches no time.
    return from <= time && time <= to;
}

} // namespace

bool FilterAttributesPass(const FindData &data, const TFilterAttributes &filter, const TZMMask &mask)
{
    const quint32 attributes = data.dwFileAttributes;
    if (!filter.bFilterOnFNIncFolder && ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || attributes == 0))
        return true;
    if (filter.bFilterOnFN && !mask.Matches(data.cFileName))
        return false;
    if (filter.bFilterOnModDate && !InRange(data.ftLastWriteTime, filter.CurFilterModDateFrom, filter.CurFilterModDateTo))
        return false;
    if (filter.bFilterOnCreatDate
        && !InRange(data.ftCreationTime, filter.CurFilterCreatDateFrom, filter.CurFilterCreatDateTo))
        return false;
    if (filter.bFilterOnLastAccDate
        && !InRange(data.ftLastAccessTime, filter.CurFilterLastAccDateFrom, filter.CurFilterLastAccDateTo))
        return false;
    if (filter.bFilterOnAttr) {
        // Bits outside All are ignored, the rest must all be set: with 0x3 required, attributes
        // 0x1 fail and 0x23 pass.
        const quint32 required = filter.CurFilterAttributes & TFilterAttrBits::All;
        if ((attributes & required) != required)
            return false;
    }
    return true;
}
