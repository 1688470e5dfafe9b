#pragma once
// Constructors of the individual algorithms, for uHashAlgorithms.cpp only.
#include "hashdup/uHashAlgorithms.h"

std::unique_ptr<THashFunction> CreateCrc16AugCcitt();
std::unique_ptr<THashFunction> CreateHaval(int bits, int passes);
std::unique_ptr<THashFunction> CreateWhirlpoolT();
std::unique_ptr<THashFunction> CreateSquareHash();
std::unique_ptr<THashFunction> CreateSapphireHash();
// Algorithms taken from OpenSSL, Crypto++, librhash and zlib; null for others.
std::unique_ptr<THashFunction> CreateLibraryHash(THashAlgo algo);

#include <algorithm>
#include <cstring>

// Gathers input into blocks of Size bytes for a block-wise compression.
template <size_t Size>
struct TBlockFeeder
{
    quint8 Block[Size] = {};
    size_t Fill = 0;
    quint64 Length = 0; // bytes fed in all

    template <class TCompress>
    void Feed(const quint8 *data, size_t size, TCompress compress)
    {
        Length += size;
        while (size > 0) {
            const size_t take = std::min(size, Size - Fill);
            std::memcpy(Block + Fill, data, take);
            Fill += take;
            data += take;
            size -= take;
            if (Fill == Size) {
                compress();
                Fill = 0;
            }
        }
    }
};
