// Square hash: Matyas-Meyer-Oseas over the Square block cipher (Daemen,
// Knudsen, Rijmen, FSE 1997; 128-bit key, 8 rounds). For each 16-byte block M,
// H := E_H(M) xor M with H starting at zero. Padding: 0x80, zeros, and the bit
// length as a 64-bit big-endian number in the last 8 bytes of a block.
#include "hashdup/uHashImpl.h"

#include <cryptopp/square.h>

#include <cstring>

namespace {

class TSquareHash final : public THashFunction
{
public:
    void Update(const quint8 *data, size_t size) override
    {
        FFeed.Feed(data, size, [this] { Compress(FFeed.Block); });
    }

    QByteArray Final() override
    {
        const quint64 bits = quint64(FFeed.Length) * 8;
        FFeed.Block[FFeed.Fill++] = 0x80;
        if (FFeed.Fill > 8) {
            std::memset(FFeed.Block + FFeed.Fill, 0, 16 - FFeed.Fill);
            Compress(FFeed.Block);
            FFeed.Fill = 0;
        }
        std::memset(FFeed.Block + FFeed.Fill, 0, 8 - FFeed.Fill);
        for (int i = 0; i < 8; ++i)
            FFeed.Block[8 + i] = quint8(bits >> (56 - 8 * i));
        Compress(FFeed.Block);
        return QByteArray(reinterpret_cast<const char *>(FState), 16);
    }

private:
    void Compress(const quint8 *block)
    {
        CryptoPP::Square::Encryption cipher(FState, 16);
        cipher.ProcessAndXorBlock(block, block, FState);
    }

    quint8 FState[16] = {};
    TBlockFeeder<16> FFeed;
};

} // namespace

std::unique_ptr<THashFunction> CreateSquareHash() { return std::make_unique<TSquareHash>(); }
