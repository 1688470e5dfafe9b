#include "lang/uLangDirection.h"

#include <algorithm>
#include <iterator>

bool LanguageReadsRightToLeft(int langID)
{
    // Primary language identifiers of the scripts written right to left:
    // Arabic, Hebrew, Urdu, Persian, Yiddish, Syriac, Pashto, Divehi,
    // Uyghur, Dari and Central Kurdish.
    static constexpr int RightToLeft[] = {0x01, 0x0D, 0x20, 0x29, 0x3D, 0x5A, 0x63, 0x65, 0x80, 0x8C, 0x92};
    const int primary = langID & 0x3FF;
    return langID > 0 && std::find(std::begin(RightToLeft), std::end(RightToLeft), primary) != std::end(RightToLeft);
}
