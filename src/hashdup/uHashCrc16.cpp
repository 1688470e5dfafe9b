// CRC-16/AUG-CCITT: polynomial 0x1021, initial value 0x1D0F, MSB first, no
// reflection and no final XOR (check value of "123456789": E5CC). Eight bytes
// a step through eight tables ("slicing by 8"), the bytes of a step being
// independent look-ups instead of one long chain.
#include "hashdup/uHashImpl.h"

#include <array>

namespace {

using TTables = std::array<std::array<quint16, 256>, 8>;

TTables MakeTables()
{
    TTables t{};
    for (int n = 0; n < 256; ++n) {
        quint16 crc = quint16(n << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
        t[0][n] = crc;
    }
    // t[k][b]: the CRC of byte b followed by k zero bytes.
    for (int k = 1; k < 8; ++k)
        for (int n = 0; n < 256; ++n)
            t[k][n] = quint16((t[k - 1][n] << 8) ^ t[0][t[k - 1][n] >> 8]);
    return t;
}

class TCrc16 final : public THashFunction
{
public:
    void Update(const quint8 *data, size_t size) override
    {
        static const TTables t = MakeTables();
        quint16 crc = FCrc;
        for (; size >= 8; size -= 8, data += 8)
            crc = t[7][data[0] ^ (crc >> 8)] ^ t[6][data[1] ^ (crc & 0xFF)] ^ t[5][data[2]] ^ t[4][data[3]]
                  ^ t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
        for (; size > 0; --size, ++data)
            crc = quint16((crc << 8) ^ t[0][((crc >> 8) ^ *data) & 0xFF]);
        FCrc = crc;
    }
    QByteArray Final() override
    {
        const char bytes[2] = {char(FCrc >> 8), char(FCrc & 0xFF)};
        return QByteArray(bytes, 2);
    }

private:
    quint16 FCrc = 0x1D0F;
};

} // namespace

std::unique_ptr<THashFunction> CreateCrc16AugCcitt() { return std::make_unique<TCrc16>(); }
