// CRC-16/AUG-CCITT: polynomial 0x1021, initial value 0x1D0F, MSB first, no
// reflection and no final XOR (check value of "123456789": E5CC).
#include "hashdup/uHashImpl.h"

#include <array>

namespace {

std::array<quint16, 256> MakeTable()
{
    std::array<quint16, 256> table{};
    for (int n = 0; n < 256; ++n) {
        quint16 crc = quint16(n << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
        table[n] = crc;
    }
    return table;
}

class TCrc16 final : public THashFunction
{
public:
    void Update(const quint8 *data, size_t size) override
    {
        static const std::array<quint16, 256> table = MakeTable();
        quint16 crc = FCrc;
        for (size_t i = 0; i < size; ++i)
            crc = quint16((crc << 8) ^ table[((crc >> 8) ^ data[i]) & 0xFF]);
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
