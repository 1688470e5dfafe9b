// Sapphire II hash: the hash mode of M. P. Johnson's public-domain "Sapphire
// II Stream Cipher" (1995). Every input byte goes through the keyless cipher;
// then the bytes 255..0 are encrypted, and 64 encryptions of 0 are the digest.
#include "hashdup/uHashImpl.h"

namespace {

class TSapphireHash final : public THashFunction
{
public:
    TSapphireHash()
    {
        for (int i = 0; i < 256; ++i)
            FCards[i] = quint8(255 - i);
    }

    void Update(const quint8 *data, size_t size) override
    {
        for (size_t i = 0; i < size; ++i)
            Encrypt(data[i]);
    }

    QByteArray Final() override
    {
        for (int i = 255; i >= 0; --i)
            Encrypt(quint8(i));
        QByteArray digest(64, '\0');
        for (char &c : digest)
            c = char(Encrypt(0));
        return digest;
    }

private:
    quint8 Encrypt(quint8 b)
    {
        quint8 *cards = FCards;
        FRatchet = quint8(FRatchet + cards[FRotor++]);
        const quint8 swap = cards[FLastCipher];
        cards[FLastCipher] = cards[FRatchet];
        cards[FRatchet] = cards[FLastPlain];
        cards[FLastPlain] = cards[FRotor];
        cards[FRotor] = swap;
        FAvalanche = quint8(FAvalanche + cards[swap]);
        const quint8 c = b ^ cards[quint8(cards[FRatchet] + cards[FRotor])]
                         ^ cards[cards[quint8(cards[FLastPlain] + cards[FLastCipher] + cards[FAvalanche])]];
        FLastPlain = b;
        FLastCipher = c;
        return c;
    }

    quint8 FCards[256];
    quint8 FRotor = 1, FRatchet = 3, FAvalanche = 5, FLastPlain = 7, FLastCipher = 11;
};

} // namespace

std::unique_ptr<THashFunction> CreateSapphireHash() { return std::make_unique<TSapphireHash>(); }
