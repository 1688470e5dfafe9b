// The hashing module's entry (uHashImpl.h).
#include "hashdup/uHashImpl.h"

THashFunction *ZMNewModuleHash(int algo)
{
    if (THashAlgo(algo) == THashAlgo::Square)
        return CreateSquareHash().release();
    return CreateLibraryHash(THashAlgo(algo)).release();
}
