// HAVAL (Zheng, Pieprzyk, Seberry, AUSCRYPT'92), reference implementation
// version 1: 128-byte blocks of little-endian words, 3, 4 or 5 passes, pad byte
// 0x01, a tail word (version | passes << 3 | bits << 6) and the 64-bit bit count,
// then the "tailoring" that folds the 256-bit state to the digest length.
#include "hashdup/uHashImpl.h"

#include <cstring>

namespace {

// The fraction of pi: the initial state, then the constants of passes 2 to 5.
const quint32 PiWords[136] = {
0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344, 0xA4093822, 0x299F31D0, 0x082EFA98, 0xEC4E6C89,
0x452821E6, 0x38D01377, 0xBE5466CF, 0x34E90C6C, 0xC0AC29B7, 0xC97C50DD, 0x3F84D5B5, 0xB5470917,
0x9216D5D9, 0x8979FB1B, 0xD1310BA6, 0x98DFB5AC, 0x2FFD72DB, 0xD01ADFB7, 0xB8E1AFED, 0x6A267E96,
0xBA7C9045, 0xF12C7F99, 0x24A19947, 0xB3916CF7, 0x0801F2E2, 0x858EFC16, 0x636920D8, 0x71574E69,
0xA458FEA3, 0xF4933D7E, 0x0D95748F, 0x728EB658, 0x718BCD58, 0x82154AEE, 0x7B54A41D, 0xC25A59B5,
0x9C30D539, 0x2AF26013, 0xC5D1B023, 0x286085F0, 0xCA417918, 0xB8DB38EF, 0x8E79DCB0, 0x603A180E,
0x6C9E0E8B, 0xB01E8A3E, 0xD71577C1, 0xBD314B27, 0x78AF2FDA, 0x55605C60, 0xE65525F3, 0xAA55AB94,
0x57489862, 0x63E81440, 0x55CA396A, 0x2AAB10B6, 0xB4CC5C34, 0x1141E8CE, 0xA15486AF, 0x7C72E993,
0xB3EE1411, 0x636FBC2A, 0x2BA9C55D, 0x741831F6, 0xCE5C3E16, 0x9B87931E, 0xAFD6BA33, 0x6C24CF5C,
0x7A325381, 0x28958677, 0x3B8F4898, 0x6B4BB9AF, 0xC4BFE81B, 0x66282193, 0x61D809CC, 0xFB21A991,
0x487CAC60, 0x5DEC8032, 0xEF845D5D, 0xE98575B1, 0xDC262302, 0xEB651B88, 0x23893E81, 0xD396ACC5,
0x0F6D6FF3, 0x83F44239, 0x2E0B4482, 0xA4842004, 0x69C8F04A, 0x9E1F9B5E, 0x21C66842, 0xF6E96C9A,
0x670C9C61, 0xABD388F0, 0x6A51A0D2, 0xD8542F68, 0x960FA728, 0xAB5133A3, 0x6EEF0B6C, 0x137A3BE4,
0xBA3BF050, 0x7EFB2A98, 0xA1F1651D, 0x39AF0176, 0x66CA593E, 0x82430E88, 0x8CEE8619, 0x456F9FB4,
0x7D84A5C3, 0x3B8B5EBE, 0xE06F75D8, 0x85C12073, 0x401A449F, 0x56C16AA6, 0x4ED3AA62, 0x363F7706,
0x1BFEDF72, 0x429B023D, 0x37D0D724, 0xD00A1248, 0xDB0FEAD3, 0x49F1C09B, 0x075372C9, 0x80991B7B,
0x25D479D8, 0xF6E8DEF7, 0xE3FE501A, 0xB6794C3B, 0x976CE0BD, 0x04C006BA, 0xC1A94FB6, 0x409F60C4};

// Word order of passes 2 to 5 (pass 1 takes the words in order).
const quint8 WordOrder[4][32] = {
    {5, 14, 26, 18, 11, 28, 7, 16, 0, 23, 20, 22, 1, 10, 4, 8, 30, 3, 21, 9, 17, 24, 29, 6, 19, 12, 15, 13, 2, 25, 31, 27},
    {19, 9, 4, 20, 28, 17, 8, 22, 29, 14, 25, 12, 24, 30, 16, 26, 31, 15, 7, 3, 1, 0, 18, 27, 13, 6, 21, 10, 23, 11, 5, 2},
    {24, 4, 0, 14, 2, 7, 28, 23, 26, 6, 30, 20, 18, 25, 19, 3, 22, 11, 31, 21, 8, 27, 12, 9, 1, 29, 5, 15, 17, 10, 16, 13},
    {27, 3, 21, 26, 17, 11, 20, 29, 19, 0, 12, 7, 13, 8, 31, 10, 5, 9, 14, 30, 18, 6, 28, 24, 2, 23, 16, 22, 4, 1, 25, 15},
};

// phi(passes, pass): which of x6..x0 feed the arguments x6..x0 of the pass's
// Boolean function.
const quint8 Phi[3][5][7] = {
    {{1, 0, 3, 5, 6, 2, 4}, {4, 2, 1, 0, 5, 3, 6}, {6, 1, 2, 3, 4, 5, 0}, {}, {}},
    {{2, 6, 1, 4, 5, 3, 0}, {3, 5, 2, 0, 1, 6, 4}, {1, 4, 3, 6, 0, 2, 5}, {6, 4, 0, 5, 2, 1, 3}, {}},
    {{3, 4, 1, 0, 5, 2, 6}, {6, 2, 1, 0, 3, 4, 5}, {2, 6, 0, 4, 3, 1, 5}, {1, 5, 3, 2, 0, 4, 6}, {2, 5, 0, 6, 4, 3, 1}},
};

// Boolean function of one pass, counted from 0, so pass 4 is the default case. Its arguments must
// already be permuted: Compress picks them through a Phi row, whose entries run from x6 down to
// x0.
quint32 F(int pass, quint32 x6, quint32 x5, quint32 x4, quint32 x3, quint32 x2, quint32 x1, quint32 x0)
{
    switch (pass) {
    case 0:
        return (x1 & (x0 ^ x4)) ^ (x2 & x5) ^ (x3 & x6) ^ x0;
    case 1:
        return (x2 & ((x1 & ~x3) ^ (x4 & x5) ^ x6 ^ x0)) ^ (x4 & (x1 ^ x5)) ^ (x3 & x5) ^ x0;
    case 2:
        return (x3 & ((x1 & x2) ^ x6 ^ x0)) ^ (x1 & x4) ^ (x2 & x5) ^ x0;
    case 3:
        return (x4 & ((x5 & ~x2) ^ (x3 & ~x6) ^ x1 ^ x6 ^ x0)) ^ (x3 & ((x1 & x2) ^ x5 ^ x6)) ^ (x2 & x6) ^ x0;
    default:
        return (x0 & ((x1 & x2 & x3) ^ ~x5)) ^ (x1 & x4) ^ (x2 & x5) ^ (x3 & x6);
    }
}

// n must be 1 to 31, as n = 0 would shift left by all 32 bits, which is undefined.
inline quint32 Rotr(quint32 x, int n) { return (x >> n) | (x << (32 - n)); }

// FState carries the chain of eight words from block to block. Final pads into the buffer and
// folds FState, so an object yields one digest and takes no input afterwards.
class THaval final : public THashFunction
{
public:
    // passes must be 3 to 5, because Compress picks its Phi table with passes - 3. For bits,
    // Tailor folds 128, 160, 192 and 224 and leaves the state whole for other values.
    THaval(int bits, int passes) : FBits(bits), FPasses(passes) { std::memcpy(FState, PiWords, sizeof FState); }

    void Update(const quint8 *data, size_t size) override
    {
        FFeed.Feed(data, size, [this] { Compress(); });
    }

    QByteArray Final() override
    {
        // Length counts input bytes only, since the padding below goes straight into Block and not
        // through Feed.
        const quint64 bitCount = FFeed.Length * 8;
        FFeed.Block[FFeed.Fill++] = 0x01;
        // The last 10 bytes hold the tail word and the bit count. With 117 bytes left over, Fill
        // becomes 118 and one block is enough; with 118 it becomes 119, so this block is zeroed to
        // its end and the tail goes into another.
        if (FFeed.Fill > 118) {
            std::memset(FFeed.Block + FFeed.Fill, 0, 128 - FFeed.Fill);
            Compress();
            FFeed.Fill = 0;
        }
        std::memset(FFeed.Block + FFeed.Fill, 0, 118 - FFeed.Fill);
        // For 256 bits and 5 passes this is 1 | 0x28 | 0x4000 = 0x4029, stored as 0x29, 0x40.
        const quint16 tail = quint16(1 | (FPasses << 3) | (FBits << 6));
        FFeed.Block[118] = quint8(tail);
        FFeed.Block[119] = quint8(tail >> 8);
        for (int i = 0; i < 8; ++i)
            FFeed.Block[120 + i] = quint8(bitCount >> (8 * i));
        Compress();
        Tailor();
        // Words go out low byte first and the rest of the state is dropped: 160 bits give 20
        // bytes, FState[0] to FState[4].
        QByteArray digest(FBits / 8, '\0');
        for (int i = 0; i < FBits / 8; ++i)
            digest[i] = char(FState[i / 4] >> (8 * (i % 4)));
        return digest;
    }

private:
    void Compress()
    {
        quint32 w[32];
        for (int i = 0; i < 32; ++i)
            w[i] = quint32(FFeed.Block[4 * i]) | quint32(FFeed.Block[4 * i + 1]) << 8 | quint32(FFeed.Block[4 * i + 2]) << 16
                   | quint32(FFeed.Block[4 * i + 3]) << 24;
        quint32 t[8];
        std::memcpy(t, FState, sizeof t);
        const quint8(*phi)[7] = Phi[FPasses - 3];
        for (int pass = 0; pass < FPasses; ++pass) {
            for (int step = 0; step < 32; ++step) {
                // The eight words stay in place and the view of them turns: at step 1, x[0] is
                // t[7], the word written by step 0, and x[7] is t[6]. The mask brings negative
                // differences back to 0..7.
                quint32 x[8];
                for (int i = 0; i < 8; ++i)
                    x[i] = t[(i - step) & 7];
                const quint8 *p = phi[pass];
                const quint32 f = F(pass, x[p[0]], x[p[1]], x[p[2]], x[p[3]], x[p[4]], x[p[5]], x[p[6]]);
                quint32 sum = Rotr(f, 7) + Rotr(x[7], 11);
                // Pass 0 has no constant. Later passes read 32 words each from index 8 on: pass 1
                // uses 8 to 39 and pass 4 uses 104 to 135, the end of the table.
                if (pass == 0)
                    sum += w[step];
                else
                    sum += w[WordOrder[pass - 1][step]] + PiWords[8 + 32 * (pass - 1) + step];
                // This slot held the step's x[7], which is already in the sum and not needed
                // again.
                t[(7 - step) & 7] = sum;
            }
        }
        for (int i = 0; i < 8; ++i)
            FState[i] += t[i];
    }

    // Adds the words beyond the digest length into those that are kept, so that a shorter digest
    // still depends on them. Each case cuts the surplus words into bit fields and uses every field
    // once.
    void Tailor()
    {
        quint32 *fp = FState;
        const quint32 t4 = fp[4], t5 = fp[5], t6 = fp[6], t7 = fp[7];
        switch (FBits) {
        case 128:
            fp[0] += Rotr((t7 & 0x000000FF) | (t6 & 0xFF000000) | (t5 & 0x00FF0000) | (t4 & 0x0000FF00), 8);
            fp[1] += Rotr((t7 & 0x0000FF00) | (t6 & 0x000000FF) | (t5 & 0xFF000000) | (t4 & 0x00FF0000), 16);
            fp[2] += Rotr((t7 & 0x00FF0000) | (t6 & 0x0000FF00) | (t5 & 0x000000FF) | (t4 & 0xFF000000), 24);
            fp[3] += (t7 & 0xFF000000) | (t6 & 0x00FF0000) | (t5 & 0x0000FF00) | (t4 & 0x000000FF);
            break;
        // Fields of 6, 6, 7, 6 and 7 bits from the low end, one from each of t5, t6 and t7 per
        // sum. Where they wrap round the word's end a rotation joins them: in fp[0], Rotr by 19
        // brings the t5 field down to bit 0.
        case 160:
            fp[0] += Rotr((t7 & 0x3F) | (t6 & (0x7Fu << 25)) | (t5 & (0x3Fu << 19)), 19);
            fp[1] += Rotr((t7 & (0x3Fu << 6)) | (t6 & 0x3F) | (t5 & (0x7Fu << 25)), 25);
            fp[2] += (t7 & (0x7Fu << 12)) | (t6 & (0x3Fu << 6)) | (t5 & 0x3F);
            fp[3] += ((t7 & (0x3Fu << 19)) | (t6 & (0x7Fu << 12)) | (t5 & (0x3Fu << 6))) >> 6;
            fp[4] += ((t7 & (0x7Fu << 25)) | (t6 & (0x3Fu << 19)) | (t5 & (0x7Fu << 12))) >> 12;
            break;
        case 192:
            fp[0] += Rotr((t7 & 0x1F) | (t6 & (0x3Fu << 26)), 26);
            fp[1] += (t7 & (0x1Fu << 5)) | (t6 & 0x1F);
            fp[2] += ((t7 & (0x3Fu << 10)) | (t6 & (0x1Fu << 5))) >> 5;
            fp[3] += ((t7 & (0x1Fu << 16)) | (t6 & (0x3Fu << 10))) >> 10;
            fp[4] += ((t7 & (0x1Fu << 21)) | (t6 & (0x1Fu << 16))) >> 16;
            fp[5] += ((t7 & (0x3Fu << 26)) | (t6 & (0x1Fu << 21))) >> 21;
            break;
        // Only t7 is surplus. From the top its fields have 5, 5, 4, 5, 4, 5 and 4 bits, one for
        // each kept word.
        case 224:
            fp[0] += (t7 >> 27) & 0x1F;
            fp[1] += (t7 >> 22) & 0x1F;
            fp[2] += (t7 >> 18) & 0x0F;
            fp[3] += (t7 >> 13) & 0x1F;
            fp[4] += (t7 >> 9) & 0x0F;
            fp[5] += (t7 >> 4) & 0x1F;
            fp[6] += t7 & 0x0F;
            break;
        default:
            break;
        }
    }

    int FBits, FPasses;
    quint32 FState[8];
    TBlockFeeder<128> FFeed;
};

} // namespace

std::unique_ptr<THashFunction> CreateHaval(int bits, int passes) { return std::make_unique<THaval>(bits, passes); }
