// Whirlpool-T: the 2001 revision of Whirlpool (Barreto, Rijmen). It is the
// final ISO/IEC 10118-3:2004 Whirlpool in everything (S-box built from the
// mini-boxes E, E^-1 and R, 10 rounds, Miyaguchi-Preneel, 256-bit length
// field) except the MixRows matrix: circ(1, 1, 3, 1, 5, 8, 9, 5) where the
// final version has circ(1, 1, 4, 1, 8, 5, 2, 9).
#include "hashdup/uHashImpl.h"

#include <array>
#include <cstring>

namespace {

constexpr int Rounds = 10;

// Multiplies in GF(2^8) by shift and add: a doubles each turn and is added where b has a bit set.
// GfMul(0x80, 2) shifts the top bit out and folds it back as 0x1D.
quint8 GfMul(quint8 a, quint8 b)
{
    quint8 product = 0;
    while (b) {
        if (b & 1)
            product ^= a;
        a = quint8((a << 1) ^ ((a & 0x80) ? 0x1D : 0)); // x^8 + x^4 + x^3 + x^2 + 1
        b >>= 1;
    }
    return product;
}

// The constructor fills these in a fixed order: SBox needs Einv, and Mix and RoundConstant need
// SBox.
struct TTables
{
    std::array<quint8, 256> SBox{};
    std::array<std::array<quint64, 256>, 8> Mix{}; // column k of MixRows after the S-box
    std::array<quint64, Rounds + 1> RoundConstant{};

    TTables()
    {
        static const quint8 E[16] = {0x1, 0xB, 0x9, 0xC, 0xD, 0x6, 0xF, 0x3, 0xE, 0x8, 0x7, 0x4, 0xA, 0x2, 0x5, 0x0};
        static const quint8 R[16] = {0x7, 0xC, 0xB, 0xD, 0xE, 0x4, 0x9, 0xF, 0x6, 0x3, 0x8, 0xA, 0x2, 0x5, 0x1, 0x0};
        quint8 Einv[16];
        for (int i = 0; i < 16; ++i)
            Einv[E[i]] = quint8(i);
        // For x = 0, hi = 1, lo = 15 and r = R[14] = 1, which gives E[0] = 1 and Einv[14] = 8, so
        // SBox[0] = 0x18.
        for (int x = 0; x < 256; ++x) {
            const quint8 hi = E[x >> 4], lo = Einv[x & 0xF];
            const quint8 r = R[hi ^ lo];
            SBox[x] = quint8((E[hi ^ r] << 4) | Einv[lo ^ r]);
        }
        static const quint8 C[8] = {1, 1, 3, 1, 5, 8, 9, 5};
        for (int x = 0; x < 256; ++x)
            for (int k = 0; k < 8; ++k) {
                quint64 row = 0;
                for (int j = 0; j < 8; ++j)
                    row |= quint64(GfMul(SBox[x], C[(j - k) & 7])) << (56 - 8 * j);
                Mix[k][x] = row;
            }
        // Eight S-box entries per round: 0 to 7 for round 1, 72 to 79 for round 10. Slot 0 is not
        // used.
        for (int r = 1; r <= Rounds; ++r) {
            quint64 row = 0;
            for (int j = 0; j < 8; ++j)
                row |= quint64(SBox[8 * (r - 1) + j]) << (56 - 8 * j);
            RoundConstant[r] = row;
        }
    }

    // gamma, pi and theta of one state (rows as big-endian words).
    void Round(const quint64 in[8], quint64 out[8]) const
    {
        // Byte k comes from row i - k, which is the cyclic shift of column k: row 0 takes its byte
        // 1 from row 7. in and out must be different arrays, as later rows still read the whole
        // input.
        for (int i = 0; i < 8; ++i) {
            quint64 row = 0;
            for (int k = 0; k < 8; ++k)
                row ^= Mix[k][quint8(in[(i - k) & 7] >> (56 - 8 * k))];
            out[i] = row;
        }
    }
};

const TTables &Tables()
{
    static const TTables tables;
    return tables;
}

class TWhirlpoolT final : public THashFunction
{
public:
    void Update(const quint8 *data, size_t size) override
    {
        FFeed.Feed(data, size, [this] { Compress(); });
    }

    QByteArray Final() override
    {
        FFeed.Block[FFeed.Fill++] = 0x80;
        // The length field takes the last 32 bytes: 31 bytes left over still fit with the pad
        // byte, 32 need another block.
        if (FFeed.Fill > 32) {
            std::memset(FFeed.Block + FFeed.Fill, 0, 64 - FFeed.Fill);
            Compress();
            FFeed.Fill = 0;
        }
        std::memset(FFeed.Block + FFeed.Fill, 0, 64 - FFeed.Fill);
        const quint64 bits = FFeed.Length * 8; // the upper words of the 256-bit field stay zero
        for (int i = 0; i < 8; ++i)
            FFeed.Block[56 + i] = quint8(bits >> (56 - 8 * i));
        // Multiplying by 8 loses the top three bits of Length; they belong in the byte just above
        // the 64-bit part.
        FFeed.Block[55] = quint8(FFeed.Length >> 61);
        Compress();
        QByteArray digest(64, '\0');
        for (int i = 0; i < 64; ++i)
            digest[i] = char(FHash[i / 8] >> (56 - 8 * (i % 8)));
        return digest;
    }

private:
    void Compress()
    {
        const TTables &t = Tables();
        quint64 message[8], key[8], state[8], next[8];
        for (int i = 0; i < 8; ++i) {
            quint64 row = 0;
            for (int j = 0; j < 8; ++j)
                row = (row << 8) | FFeed.Block[8 * i + j];
            message[i] = row;
            key[i] = FHash[i];
            state[i] = row ^ key[i];
        }
        // The key moves first, because the state of round r is mixed with the key of that same
        // round; next is scratch for both.
        for (int r = 1; r <= Rounds; ++r) {
            t.Round(key, next);
            next[0] ^= t.RoundConstant[r];
            std::memcpy(key, next, sizeof key);
            t.Round(state, next);
            for (int i = 0; i < 8; ++i)
                state[i] = next[i] ^ key[i];
        }
        // FHash still holds the old hash here, and message was kept apart from state for this
        // step.
        for (int i = 0; i < 8; ++i)
            FHash[i] ^= state[i] ^ message[i];
    }

    quint64 FHash[8] = {};
    TBlockFeeder<64> FFeed;
};

} // namespace

std::unique_ptr<THashFunction> CreateWhirlpoolT() { return std::make_unique<TWhirlpoolT>(); }
