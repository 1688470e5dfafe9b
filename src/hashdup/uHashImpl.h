#pragma once
// Constructors of the individual algorithms, for uHashAlgorithms.cpp only.
#include "hashdup/uHashAlgorithms.h"

std::unique_ptr<THashFunction> CreateCrc16AugCcitt();
std::unique_ptr<THashFunction> CreateHaval(int bits, int passes);
std::unique_ptr<THashFunction> CreateWhirlpoolT();
std::unique_ptr<THashFunction> CreateSapphireHash();

// The hashing module (platform/uModules.h) holds the algorithms taken from
// OpenSSL, Crypto++, librhash and zlib, and Square (Crypto++'s cipher): a
// process that hashes nothing never maps those libraries.
std::unique_ptr<THashFunction> CreateSquareHash();
// The library algorithms; null for others.
std::unique_ptr<THashFunction> CreateLibraryHash(THashAlgo algo);
extern "C" {
// The module's entry: a new hash of the module's algorithm Algo (a THashAlgo),
// owned by the caller; null for an algorithm it does not have.
THashFunction *ZMNewModuleHash(int algo);
}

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
